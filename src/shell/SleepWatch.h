#pragma once

#include <QObject>

class QDBusConnection;

namespace hourglen {

/// Tells when the machine has woken from sleep, so the window can re-read the day at once
/// instead of when its next timer happens to fire. On Linux it follows logind's
/// PrepareForSleep signal on the system bus; where that is missing it never reports.
class SleepWatch : public QObject {
    Q_OBJECT
public:
    /// Listens on the system bus.
    explicit SleepWatch(QObject* parent = nullptr);
    /// Listens on the given bus (tests use a session bus of their own).
    SleepWatch(const QDBusConnection& bus, QObject* parent = nullptr);

    bool listening() const { return m_listening; }

signals:
    void woke();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    bool m_listening = false;
};

} // namespace hourglen
