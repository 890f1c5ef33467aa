#pragma once

#include "Clock.h"
#include "UpdateService.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace hourglen {

/// Wait before the first silent check, so that it never competes with start-up.
inline constexpr Millis FIRST_CHECK_DELAY_MS = 30'000;
/// Then once a day, counted from start, for a program that runs in the tray for days.
inline constexpr Millis RECHECK_INTERVAL_MS = 24LL * 60 * 60 * 1000;
/// How often the wall clock is compared with the day's check, as the coarse clock ticks.
inline constexpr Millis RECHECK_LOOK_MS = 30'000;

inline constexpr std::string_view LATEST_VERSION_MESSAGE = "You're on the latest version.";
inline constexpr std::string_view CHECK_FAILED_MESSAGE =
    "Couldn't check for updates just now. Try again later.";
inline constexpr std::string_view INSTALL_FAILED_MESSAGE =
    "The update couldn't be installed. You can download the latest version from the website instead.";

/// Nothing to say.
struct UpdateIdle {
    static constexpr std::string_view kind = "idle";
    bool operator==(const UpdateIdle&) const = default;
};
/// A check the person asked for is under way.
struct UpdateChecking {
    static constexpr std::string_view kind = "checking";
    bool operator==(const UpdateChecking&) const = default;
};
/// A newer version is offered.
struct UpdateAvailable {
    static constexpr std::string_view kind = "available";
    std::string version;
    bool operator==(const UpdateAvailable&) const = default;
};
/// The package is being downloaded and installed; `percent` runs from 0 to 99.
struct UpdateDownloading {
    static constexpr std::string_view kind = "downloading";
    int percent = 0;
    bool operator==(const UpdateDownloading&) const = default;
};
/// Downloaded and installed; the program is about to restart.
struct UpdateReady {
    static constexpr std::string_view kind = "ready";
    bool operator==(const UpdateReady&) const = default;
};
/// A line to show until dismissed, also "You're on the latest version.".
struct UpdateFailed {
    static constexpr std::string_view kind = "failed";
    std::string message;
    bool operator==(const UpdateFailed&) const = default;
};

/// What the updater has to say, for the banner and the settings sheet.
using UpdateState =
    std::variant<UpdateIdle, UpdateChecking, UpdateAvailable, UpdateDownloading, UpdateReady, UpdateFailed>;

std::string_view kindOf(const UpdateState& state);

/// The share of a download to show: 0 while the length is unknown, never 100, since the
/// last step belongs to "ready".
int downloadPercent(std::uint64_t downloaded, std::uint64_t total);

class Updater;

/// What the window and the settings sheet are given of the updater. A view of it, which
/// must outlive the handle.
class UpdaterHandle {
public:
    explicit UpdaterHandle(Updater& updater)
        : m_updater(&updater) {}

    const UpdateState& state() const;
    /// Checks now; `announce` when the person asked, which makes the outcome visible.
    void check(bool announce);
    /// Downloads and installs the offered update, then restarts the program.
    void install();
    /// Returns the state to "idle".
    void dismiss();

private:
    Updater* m_updater;
};

/// Owns the update state. Checks silently 30 s after it is made and then every 24 hours
/// from then; a silent check never shows a failure. Nothing is installed unless `install`
/// is called. While an install is under way, checks are left out: the download is the news.
///
/// The day is counted on the wall clock, compared at every coarse tick and on waking: a
/// timer's wait stands still while the machine sleeps, and a laptop that sleeps every
/// night would otherwise never reach its daily check.
class Updater {
public:
    Updater(Clock& clock, Timers& timers, UpdateService& service);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    const UpdateState& state() const { return m_state; }
    void check(bool announce);
    void install();
    void dismiss();
    /// The machine woke: the daily check is made at once when its day has passed.
    void woke();
    UpdaterHandle handle() { return UpdaterHandle(*this); }
    /// Whether a check's answer is awaited.
    bool checking() const { return m_checking; }
    /// Whether an install has begun and not yet failed.
    bool installing() const { return m_installing; }

    /// Called after the state changed, so the views can redraw.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    void setState(UpdateState state);
    void installFailed();
    void download(const UpdateOffer& offer);
    void onDownloadEvent(const DownloadEvent& event);
    void lookAtClock();

    Clock& m_clock;
    UpdateService& m_service;
    UpdateState m_state = UpdateIdle{};
    std::function<void()> m_onChange;

    /// Names the check whose answer is awaited; an answer to any other is stale.
    unsigned long m_checkSeq = 0;
    bool m_checking = false;
    bool m_installing = false;
    std::uint64_t m_downloaded = 0;
    std::uint64_t m_total = 0;

    /// Answers that arrive after the updater is gone find this expired.
    std::shared_ptr<Updater*> m_self;
    /// The wall-clock moment of the next daily check.
    Millis m_nextDaily = 0;
    std::unique_ptr<TimerHandle> m_firstCheck;
    std::unique_ptr<TimerHandle> m_look;
};

} // namespace hourglen
