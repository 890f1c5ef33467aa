/*
 * Runs the update cycle as one state that the views show: check, offer, download, ready or failed.
 * Timers and woke() lead to silent checks, which end in idle or an offer, while announced ones
 * also tell of a failure or of no news. install() asks the service again before it downloads, so
 * it acts on the offer of that moment. The service's answers come later and reach the updater
 * through a weak pointer to m_self, which expires with it.
 */
#include "Updater.h"

#include <algorithm>
#include <cmath>

namespace hourglen {

std::string_view kindOf(const UpdateState& state) {
    return std::visit([](const auto& s) { return s.kind; }, state);
}

int downloadPercent(std::uint64_t downloaded, std::uint64_t total) {
    if (total == 0)
        return 0;
    // Capped after rounding: 995 of 1000 bytes is 99.5, which rounds to 100 and is shown as 99.
    double percent = std::round(static_cast<double>(downloaded) / static_cast<double>(total) * 100.0);
    return static_cast<int>(std::min(99.0, percent));
}

const UpdateState& UpdaterHandle::state() const {
    return m_updater->state();
}
void UpdaterHandle::check(bool announce) {
    m_updater->check(announce);
}
void UpdaterHandle::install() {
    m_updater->install();
}
void UpdaterHandle::dismiss() {
    m_updater->dismiss();
}

Updater::Updater(Clock& clock, Timers& timers, UpdateService& service)
    : m_clock(clock)
    , m_service(service)
    , m_self(std::make_shared<Updater*>(this)) {
    // The daily check keeps its own rhythm from start, not from the first check.
    m_nextDaily = m_clock.now() + RECHECK_INTERVAL_MS;
    m_firstCheck = timers.after(FIRST_CHECK_DELAY_MS, [this] { check(false); });
    m_look = timers.every(RECHECK_LOOK_MS, [this] { lookAtClock(); });
}

void Updater::woke() {
    lookAtClock();
}

void Updater::lookAtClock() {
    const Millis now = m_clock.now();
    // A clock set back by more than a day would put the check out of reach.
    if (m_nextDaily - now > RECHECK_INTERVAL_MS)
        m_nextDaily = now + RECHECK_INTERVAL_MS;
    if (now < m_nextDaily)
        return;
    // Once, however many days were slept through, and then on the same rhythm.
    const Millis missed = (now - m_nextDaily) / RECHECK_INTERVAL_MS + 1;
    // Lands on the first moment of the rhythm after now. Two and a half days late, the division
    // gives 2, missed is 3, and the next check is due in half a day; exactly on time, missed is 1.
    m_nextDaily += missed * RECHECK_INTERVAL_MS;
    check(false);
}

Updater::~Updater() = default;

void Updater::setState(UpdateState state) {
    // Many chunks fall within the same percent; dropping an equal state spares the views a redraw
    // for each.
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (m_onChange)
        m_onChange();
}

void Updater::check(bool announce) {
    if (m_installing)
        return;
    // A silent check adds nothing to one already under way.
    if (!announce && m_checking)
        return;
    // An announced check may overtake one still running. The new number makes the older answer
    // stale, so the outcome is told in the way the latest caller asked for.
    unsigned long seq = ++m_checkSeq;
    m_checking = true;
    setState(announce ? UpdateState(UpdateChecking{}) : UpdateState(UpdateIdle{}));
    std::weak_ptr<Updater*> alive = m_self;
    m_service.check([alive, seq, announce](Reply<std::optional<UpdateOffer>> reply) {
        auto self = alive.lock();
        if (!self || (*self)->m_checkSeq != seq)
            return;
        Updater& updater = **self;
        updater.m_checking = false;
        if (!reply.isOk())
            updater.setState(announce ? UpdateState(UpdateFailed{std::string(CHECK_FAILED_MESSAGE)})
                                      : UpdateState(UpdateIdle{}));
        else if (!reply.value())
            updater.setState(announce ? UpdateState(UpdateFailed{std::string(LATEST_VERSION_MESSAGE)})
                                      : UpdateState(UpdateIdle{}));
        else
            updater.setState(UpdateAvailable{reply.value()->version});
    });
}

void Updater::install() {
    if (m_installing)
        return;
    m_installing = true;
    // Whatever a check still running finds, the install's own answer replaces it.
    ++m_checkSeq;
    m_checking = false;
    std::weak_ptr<Updater*> alive = m_self;
    // No number is compared here: check() and install() both return early while m_installing is
    // set, so no later request can overtake this one.
    m_service.check([alive](Reply<std::optional<UpdateOffer>> reply) {
        auto self = alive.lock();
        if (!self)
            return;
        Updater& updater = **self;
        if (!reply.isOk()) {
            updater.installFailed();
        } else if (!reply.value()) {
            // The offer was withdrawn.
            updater.m_installing = false;
            updater.setState(UpdateIdle{});
        } else {
            updater.download(*reply.value());
        }
    });
}

void Updater::download(const UpdateOffer& offer) {
    m_downloaded = 0;
    m_total = 0;
    setState(UpdateDownloading{0});
    std::weak_ptr<Updater*> alive = m_self;
    m_service.downloadAndInstall(
        offer,
        [alive](const DownloadEvent& event) {
            if (auto self = alive.lock())
                (*self)->onDownloadEvent(event);
        },
        [alive](Reply<> reply) {
            auto self = alive.lock();
            if (!self)
                return;
            Updater& updater = **self;
            if (!reply.isOk()) {
                updater.installFailed();
                return;
            }
            // m_installing stays set on success, so no check starts and changes the state while
            // the program is about to end. A failed relaunch clears it, and install() can be
            // called again.
            updater.setState(UpdateReady{});
            if (!updater.m_service.relaunch().isOk())
                updater.installFailed();
        });
}

void Updater::onDownloadEvent(const DownloadEvent& event) {
    switch (event.kind) {
    case DownloadEvent::Kind::Started:
        // An unknown length becomes 0, for which downloadPercent() stays at 0 however much
        // arrives.
        m_total = event.contentLength.value_or(0);
        break;
    case DownloadEvent::Kind::Progress:
        m_downloaded += event.chunkLength;
        setState(UpdateDownloading{downloadPercent(m_downloaded, m_total)});
        break;
    case DownloadEvent::Kind::Finished:
        setState(UpdateReady{});
        break;
    }
}

void Updater::installFailed() {
    m_installing = false;
    setState(UpdateFailed{std::string(INSTALL_FAILED_MESSAGE)});
}

void Updater::dismiss() {
    // Changes only what is shown: a check or an install under way goes on, and its next answer can
    // set the state again.
    setState(UpdateIdle{});
}

} // namespace hourglen
