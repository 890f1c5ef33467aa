#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <filesystem>
#include <optional>
#include <string>

class QDBusMessage;
class QWidget;

namespace hourglen {

/// Follows the time zone the machine is in, so that days, weeks and quiet hours move with a
/// person who travels or changes the zone, without a restart. It re-reads the zone when
/// timedated announces a new Timezone on the system bus (putting that zone in force itself,
/// as the link it has just changed would), and whenever TZ or /etc/localtime names another
/// zone at one of its looks: every coarse tick, and when asked (waking, window activation).
class ZoneWatch final : public QObject {
    Q_OBJECT
public:
    /// How often the zone in force is compared with the one last seen.
    static constexpr int LOOK_MS = 30'000;

    /// Listens on `systemBus`; `root` stands for "/" (tests point it elsewhere).
    explicit ZoneWatch(const QDBusConnection& systemBus, QObject* parent = nullptr,
                       std::filesystem::path root = "/");

    bool listening() const { return m_listening; }
    /// Looks whether the zone in force changed since the last look; re-reads it then, or
    /// always when `reload` is set. Whether it changed.
    bool check(bool reload = false);
    /// Puts the named zone ("Europe/Berlin") in force. False for a name that is no zone.
    bool apply(const std::string& zone);
    /// The zone named by TZ, else by the /etc/localtime link; nothing when neither names one.
    std::optional<std::string> zoneInForce() const;
    /// Also looks, re-reading the zone, whenever `window` is activated.
    void watchWindow(QWidget* window);

signals:
    /// The zone changed and has been re-read.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);
    void onTimezoneRead(const QDBusMessage& reply);

private:
    std::string fingerprint() const;
    std::optional<std::string> systemZone() const;
    bool isZone(const std::string& name) const;

    QDBusConnection m_bus;
    std::filesystem::path m_root;
    bool m_listening = false;
    std::string m_seen;
    /// The zone this watch put in TZ, and the system's zone at that moment: when the system
    /// names another zone later, TZ is given back to it.
    std::optional<std::string> m_ownZone;
    std::optional<std::string> m_systemWhenOwned;
    QTimer m_look;
};

} // namespace hourglen
