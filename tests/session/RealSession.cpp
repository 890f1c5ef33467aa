/*
 * Builds a private desktop out of child processes, in an order where each step uses what earlier
 * ones gave: the display, the buses, the accessibility launcher, then the window manager and the
 * tray. The constructor stops at the first failure and leaves its reason in `m_failure`, which
 * `ready` reads. `environment` hands the display and bus addresses to programs started later.
 */
#include "RealSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <cstdlib>

namespace hourglen::testing {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Asked before the deadline is looked at, so the condition is tried at least once, even
        // with a limit of 0.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Keeps the loop from spinning when no events are pending.
        QThread::msleep(50);
    }
}

namespace {

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // A process gets 10 s to end by itself and 5 s after the kill, so each one takes about 15 s at
    // worst.
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The first line a process writes, or nothing within the limit.
QString firstLine(QProcess& process, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Waits in short slices, so that a process that dies early ends the loop before the limit.
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(200);
    return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
}

} // namespace

RealSession::RealSession(Options options)
    : m_options(options) {
    // Xvfb picks a free display and writes its number on the descriptor it is given.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // Descriptor 1 is standard output, where `firstLine` reads the number. The default options
    // give a screen of 1600x1000x24.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(options.width).arg(options.height),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QString number = m_server.waitForStarted(20000) ? firstLine(m_server, 30000) : QString();
    if (number.isEmpty()) {
        m_xServerMissing = true;
        m_failure = QStringLiteral("Xvfb could not be started (is it installed?)");
        return;
    }
    m_display = QStringLiteral(":") + number;
    // The desktop's own programs find the display here.
    qputenv("DISPLAY", m_display.toUtf8());
    m_x = std::make_unique<XServer>(m_display.toStdString());
    if (!m_x->ok()) {
        m_xServerMissing = true;
        m_failure = QStringLiteral("the test cannot reach Xvfb on %1").arg(m_display);
        return;
    }

    if (!startBus(m_session, m_sessionBus) || !startBus(m_system, m_systemBus) ||
        !startBus(m_accessibility, m_accessibilityBus)) {
        m_failure = QStringLiteral("dbus-daemon could not be started (is it installed?)");
        return;
    }

    m_launcher = std::make_unique<FakeAccessibilityLauncher>(m_sessionBus, m_accessibilityBus);
    if (!m_launcher->ready()) {
        m_failure = QStringLiteral("the accessibility launcher could not take its name on the session bus");
        return;
    }

    // Taken only now, since it carries the display and the bus addresses found above.
    QProcessEnvironment desktop = environment();
    m_windowManager.setProcessEnvironment(desktop);
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // A started process may not manage windows yet, so the X connection is polled until it reports
    // a window manager.
    if (!m_windowManager.waitForStarted(20000) || !waitUntil([this] { return m_x->windowManagerRuns(); })) {
        m_failure = QStringLiteral("openbox could not be started (is it installed?)");
        return;
    }
    m_tray.setProcessEnvironment(desktop);
    m_tray.setStandardErrorFile(QProcess::nullDevice());
    m_tray.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                  QStringLiteral("24")});
    if (!m_tray.waitForStarted(20000) || !waitUntil([this] { return m_x->trayRuns(); })) {
        m_failure = QStringLiteral("trayer could not be started (is it installed?)");
        return;
    }
    // A harmless run shows at once whether the tool works, rather than in the middle of a test.
    if (!xdotool({QStringLiteral("version")}))
        m_failure = QStringLiteral("xdotool could not be run (is it installed?)");
}

RealSession::~RealSession() {
    m_launcher.reset();
    m_x.reset();
    // The X server goes last, after its clients. When the constructor returned early, `stop`
    // passes over what was never started.
    for (QProcess* p : {&m_tray, &m_windowManager, &m_accessibility, &m_system, &m_session, &m_server})
        stop(*p);
}

bool RealSession::startBus(QProcess& daemon, QString& address) {
    // The session configuration serves all three buses, since the usual system one would deny the
    // fakes their service names. Without forking, the daemon stays a child that `stop` can reach.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(20000))
        return false;
    address = firstLine(daemon, 30000);
    return !address.isEmpty();
}

QProcessEnvironment RealSession::environment(QProcessEnvironment base) const {
    // The accessibility bus has no variable here: programs learn its address from the launcher on
    // the session bus.
    base.insert(QStringLiteral("DISPLAY"), m_display);
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    base.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBus);
    return base;
}

bool RealSession::xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    // A tool that cannot start, or still runs after 30 s, counts as failed too.
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QImage RealSession::grabScreen() {
    return m_x ? m_x->grab(QRect(QPoint(0, 0), screenSize())) : QImage();
}

QString RealSession::screenshot(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    grabScreen().save(path);
    return path;
}

} // namespace hourglen::testing
