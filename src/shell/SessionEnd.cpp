#include "SessionEnd.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace hourglen {

namespace {

constexpr std::array<int, 3> ENDING_SIGNALS = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

extern "C" void onEndingSignal(int) {
    // Only what is safe in a handler: one byte down the pipe, errno left as it was.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionEnd::SessionEnd(const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent) {
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) == 0) {
            for (int fd : g_pipe) {
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            }
        } else {
            g_pipe[0] = g_pipe[1] = -1;
        }
    }
    if (g_pipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SessionEnd::onSignalled);
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : ENDING_SIGNALS)
            ::sigaction(signal, &action, nullptr);
    }

    if (qApp) {
        qApp->installEventFilter(this);
        if (auto* gui = qobject_cast<QGuiApplication*>(qApp))
            connect(gui, &QGuiApplication::commitDataRequest, this, [this] { emit saveRequested(); });
    }

    if (systemBus.isConnected()) {
        QDBusConnection bus(systemBus);
        m_logind =
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));
    }
}

SessionEnd::~SessionEnd() {
    if (m_notifier) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int signal : ENDING_SIGNALS)
            ::sigaction(signal, &action, nullptr);
    }
    if (qApp)
        qApp->removeEventFilter(this);
}

void SessionEnd::onSignalled() {
    char buffer[64];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    emit endRequested();
}

void SessionEnd::onPrepareForShutdown(bool starting) {
    // Sent with true as the shutdown begins, and with false when it was called off.
    if (starting)
        emit endRequested();
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event) {
    // The session manager ends the session with a quit request, which a window that only
    // hides when closed would refuse; it is taken here and ended the way "Quit" ends.
    if (watched == qApp && event->type() == QEvent::Quit) {
        emit endRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace hourglen
