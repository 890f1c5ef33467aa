#pragma once

// A real desktop session for tests that run the program itself.
//
// One `RealSession` per test binary starts: an X server (Xvfb, on a display it picks and
// reports itself), a reparenting window manager (openbox), a system tray (trayer), and
// three private buses, each a dbus-daemon of its own: the session bus, a bus standing in
// for the system bus (a program finds it through DBUS_SYSTEM_BUS_ADDRESS), and an
// accessibility bus, over which `AccessibleApp` reads what a program's windows show. `environment()` gives a
// program started in the session all of them. The session bus carries the accessibility launcher's answer, as
// a desktop's does; other desktop services are played on the buses by the tests (DesktopFakes.h).
//
// A test skips, with the reason, only when the X server cannot start: anything else that
// is missing is a failure, since CI installs it all (scripts/install-deps).

#include "DesktopFakes.h"
#include "XServer.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace hourglen::testing {

/// Spins the event loop until `condition` holds or `timeoutMs` has passed; whether it held.
/// For waiting on what another process does: generous limits, never a fixed pause.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000);

class RealSession {
public:
    struct Options {
        int width = 1600;
        int height = 1000;
    };

    RealSession()
        : RealSession(Options{}) {}
    explicit RealSession(Options options);
    ~RealSession();
    RealSession(const RealSession&) = delete;
    RealSession& operator=(const RealSession&) = delete;

    /// Everything is running.
    bool ready() const { return m_failure.isEmpty(); }
    /// Only the X server failed: tests skip rather than fail.
    bool xServerMissing() const { return m_xServerMissing; }
    const QString& failure() const { return m_failure; }

    const QString& display() const { return m_display; }
    const QString& sessionBus() const { return m_sessionBus; }
    const QString& systemBus() const { return m_systemBus; }
    const QString& accessibilityBus() const { return m_accessibilityBus; }
    QSize screenSize() const { return {m_options.width, m_options.height}; }

    /// `base` with the display and the three buses of this session.
    QProcessEnvironment
    environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    /// A connection of the test's own to the X server.
    XServer& x() { return *m_x; }

    /// Runs xdotool (keys, typing, the pointer); whether it succeeded.
    bool xdotool(const QStringList& arguments);
    /// The whole screen as it is now.
    QImage grabScreen();
    /// Saves the screen as `name`.png in the test's build folder; the path written.
    QString screenshot(const QString& name);

private:
    bool startBus(QProcess& daemon, QString& address);

    Options m_options;
    QString m_failure;
    bool m_xServerMissing = false;
    QString m_display;
    QString m_sessionBus;
    QString m_systemBus;
    QString m_accessibilityBus;
    // Stopped in reverse order: the buses and the desktop before the server they run on.
    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_tray;
    QProcess m_session;
    QProcess m_system;
    QProcess m_accessibility;
    std::unique_ptr<XServer> m_x;
    std::unique_ptr<FakeAccessibilityLauncher> m_launcher;
};

} // namespace hourglen::testing
