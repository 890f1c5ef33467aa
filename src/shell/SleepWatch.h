#pragma once

#include <QObject>

class QDBusConnection;

namespace hourglen {

/// Tells when the machine has woken from sleep, and when the screen was unlocked, so the
/// window can re-read the day and ask about an absence at once instead of when its next
/// timer happens to fire (a timer's wait stands still while the machine sleeps). On Linux
/// it follows logind's PrepareForSleep signal on the system bus and the screen saver's
/// ActiveChanged on the session bus; where they are missing it never reports.
class SleepWatch : public QObject {
    Q_OBJECT
public:
    /// Listens on the system and the session bus.
    explicit SleepWatch(QObject* parent = nullptr);
    /// Listens for both on the given bus (tests use a bus of their own).
    SleepWatch(const QDBusConnection& bus, QObject* parent = nullptr);
    SleepWatch(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
               QObject* parent = nullptr);

    bool listening() const { return m_listening; }
    bool listeningToScreenSaver() const { return m_screenSaver; }

signals:
    void woke();
    void unlocked();

private slots:
    void onPrepareForSleep(bool sleeping);
    void onScreenSaverActive(bool active);

private:
    bool m_listening = false;
    bool m_screenSaver = false;
};

} // namespace hourglen
