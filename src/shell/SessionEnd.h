#pragma once

#include <QObject>

class QDBusConnection;
class QSocketNotifier;

namespace hourglen {

/// Hears when the desktop wants the program to end, so that it ends the way "Quit" does:
/// the note being typed and any waiting save are written first. SIGTERM is what a session
/// ending, `systemd --user` and a shutdown send; SIGINT and SIGHUP come from a terminal.
/// The signals are carried to the event loop through a pipe, since nothing else may be done
/// inside a signal handler. The session manager's end of the session reaches Qt as a quit
/// request, and logind announces a shutdown with PrepareForShutdown.
class SessionEnd final : public QObject {
    Q_OBJECT
public:
    /// Handles the three signals and watches the application's quit requests; listens to
    /// logind on `systemBus`. One at a time per process.
    explicit SessionEnd(const QDBusConnection& systemBus, QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    /// Whether signals will be heard (the pipe could be made).
    bool handlingSignals() const { return m_notifier != nullptr; }
    /// Whether logind's shutdown announcement will be heard.
    bool listeningToLogind() const { return m_logind; }

signals:
    /// End now, as "Quit" does.
    void endRequested();
    /// The session manager asks for what is unsaved to be saved; the program may go on.
    void saveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPrepareForShutdown(bool starting);

private:
    void onSignalled();

    QSocketNotifier* m_notifier = nullptr;
    bool m_logind = false;
};

} // namespace hourglen
