/*
 * Picks an idle source anew for each reading and passes the question on to it. Presence flags,
 * filled by NameHasOwner answers and kept current by a service watcher, feed backend(), which
 * turns them into offers for chooseIdleBackend. When the screen saver gives no count, its offer is
 * withdrawn and the choice is made again. Both ways of reading share these flags.
 */
#include "IdleSourceDesktop.h"

#include "IdleSourceMutter.h"
#include "IdleSourceScreenSaver.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace hourglen {

namespace {
const QString MUTTER = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString SCREEN_SAVER = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

IdleSourceDesktop::IdleSourceDesktop(QDBusConnection bus, std::string platformName,
                                     std::unique_ptr<IdleSource> wayland, std::unique_ptr<IdleSource> x11)
    : m_bus(std::move(bus))
    , m_platform(std::move(platformName))
    , m_mutter(std::make_unique<IdleSourceMutter>(m_bus))
    , m_screenSaver(std::make_unique<IdleSourceScreenSaver>(m_bus))
    , m_wayland(std::move(wayland))
    , m_x11(std::move(x11)) {
    // Without a bus both presence flags stay false, so neither bus service is offered.
    if (!m_bus.isConnected())
        return;
    m_watcher =
        std::make_unique<QDBusServiceWatcher>(MUTTER, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
    m_watcher->addWatchedService(SCREEN_SAVER);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& service, const QString&, const QString& owner) {
                if (service == MUTTER) {
                    m_mutterPresent = !owner.isEmpty();
                } else {
                    m_screenSaverPresent = !owner.isEmpty();
                    m_screenSaverCounts = true; // a new owner may count where the old did not
                }
            });
    // The watcher reports only changes, so services already running are asked about, after it is
    // in place.
    ask(MUTTER, m_mutterPresent);
    ask(SCREEN_SAVER, m_screenSaverPresent);
}

IdleSourceDesktop::~IdleSourceDesktop() = default;

void IdleSourceDesktop::ask(const QString& service, std::atomic<bool>& present) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << service;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [&present](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        QDBusPendingReply<bool> reply = *done;
        // Only a yes is stored: a no leaves the flag as it is, so it cannot undo an arrival the
        // watcher has reported.
        if (reply.isValid() && reply.value())
            present = true;
    });
}

IdleBackend IdleSourceDesktop::backend() const {
    IdleOffers offers;
    offers.mutter = m_mutterPresent;
    offers.screenSaver = m_screenSaverPresent && m_screenSaverCounts;
    // A reading of 0 seconds still counts as an offer; only a source that gives nothing is left
    // out.
    offers.extIdleNotify = m_wayland && m_wayland->idleSeconds().has_value();
    IdleBackend chosen = chooseIdleBackend(m_platform, offers);
    // No offer tells chooseIdleBackend whether an X11 source was given, so a choice of X11 without
    // one becomes None here.
    return chosen == IdleBackend::X11 && !m_x11 ? IdleBackend::None : chosen;
}

std::optional<double> IdleSourceDesktop::idleSeconds() {
    switch (backend()) {
    case IdleBackend::Mutter:
        return m_mutter->idleSeconds();
    case IdleBackend::ScreenSaver:
        if (auto seconds = m_screenSaver->idleSeconds())
            return seconds;
        // Some sessions' screen saver service only inhibits; ask the next source instead.
        m_screenSaverCounts = false;
        // backend() now leaves the screen saver out of the offers, so the call moves on instead of
        // repeating.
        return idleSeconds();
    case IdleBackend::ExtIdleNotify:
        return m_wayland->idleSeconds();
    case IdleBackend::X11:
        return m_x11->idleSeconds();
    case IdleBackend::None:
        break;
    }
    return 0.0;
}

void IdleSourceDesktop::idleSecondsLater(std::function<void(std::optional<double>)> answer) {
    switch (backend()) {
    case IdleBackend::Mutter:
        m_mutter->idleSecondsLater(std::move(answer));
        return;
    case IdleBackend::ScreenSaver:
        // The answer may come after this object is gone, hence the QPointer; the caller is then
        // still answered, with whatever the service gave.
        m_screenSaver->idleSecondsLater(
            [self = QPointer<IdleSourceDesktop>(this), answer](std::optional<double> seconds) mutable {
                if (seconds || !self) {
                    answer(seconds);
                    return;
                }
                // A service that only inhibits: the next source in line answers.
                self->m_screenSaverCounts = false;
                self->idleSecondsLater(std::move(answer));
            });
        return;
    case IdleBackend::ExtIdleNotify:
    case IdleBackend::X11:
    case IdleBackend::None:
        break;
    }
    // These sources are read at once, and None gives 0.
    answer(idleSeconds());
}

} // namespace hourglen
