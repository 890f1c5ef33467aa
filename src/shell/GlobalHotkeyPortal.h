#pragma once

#include "GlobalHotkey.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QVariantMap>

namespace hourglen {

/// One shortcut as the desktop portal takes it: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s);
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s);

/// The global shortcut on Wayland, where no program may grab a key: asked of the desktop
/// portal's GlobalShortcuts, which binds it (the person may be asked, or choose another
/// key) and says when it is pressed. Without the portal it is simply absent.
class GlobalHotkeyPortal final : public QObject, public GlobalHotkey {
    Q_OBJECT
public:
    static constexpr const char* SHORTCUT_ID = "toggle";

    explicit GlobalHotkeyPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    /// True once the request is under way: the portal is on the bus. The binding itself
    /// is answered later.
    bool start(std::function<void()> onPress) override;
    /// Whether the portal bound the shortcut.
    bool isBound() const { return m_bound; }

private slots:
    void onResponse(const QDBusMessage& message);
    void onActivated(const QDBusMessage& message);

private:
    enum class Step { Idle, CreatingSession, Binding, Done };
    QString requestPath(const QString& token) const;
    bool request(const QString& method, const QList<QVariant>& args, const QString& token);

    QDBusConnection m_bus;
    std::function<void()> m_onPress;
    Step m_step = Step::Idle;
    QString m_pendingPath;
    QString m_session;
    bool m_bound = false;
    int m_requests = 0;
};

} // namespace hourglen

Q_DECLARE_METATYPE(hourglen::PortalShortcut)
