/*
 * Passes the core's requests to the shell and turns what comes back, errors and exceptions
 * included, into a plain value or into nothing. Requests run through guarded, which also answers
 * for a missing shell; the three subscriptions check for themselves and wrap the shell's
 * unsubscribe function in once. Times are checked by roundMillis on the way out and idle seconds
 * by idleOrZero on the way in. The shell is borrowed: nothing here deletes it, so it must stay
 * alive as long as the bridge is used.
 */
#include "Bridge.h"

#include "domain/time.h"

#include <cmath>
#include <memory>
#include <utility>

namespace hourglen {

namespace {

// Runs a shell call, turning a thrown failure into an error reply.
template <class T, class F> Reply<T> guarded(Shell* shell, F call) {
    if (!shell)
        return Reply<T>::fail("no shell");
    try {
        return call(*shell);
    } catch (const std::exception& e) {
        return Reply<T>::fail(e.what());
    } catch (...) {
        return Reply<T>::fail("unknown failure");
    }
}

// A whole number of milliseconds, rounded as the core rounds everywhere. A value that is
// not a number or lies outside 64 bits is one the shell would refuse: nothing is sent.
std::optional<Millis> roundMillis(double ms) {
    double r = roundHalfUp(ms);
    // A double holds both bounds exactly. The upper one, 2^63, is itself refused because the
    // largest signed 64-bit number is one less, and casting a double outside the range is
    // undefined.
    if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<Millis>(r);
}

// An unsubscribe function that is safe to call at any time and more than once.
Unsubscribe once(Unsubscribe inner) {
    // Shared, because a std::function can be copied: once one copy has run, every other copy finds
    // the slot empty.
    auto fn = std::make_shared<Unsubscribe>(std::move(inner));
    return [fn] {
        if (*fn) {
            // Taken out of the slot before it runs, so that a call arriving from inside f does
            // nothing instead of running it again.
            auto f = std::move(*fn);
            *fn = nullptr;
            try {
                f();
            } catch (...) {
            }
        }
    };
}

} // namespace

std::optional<std::string> describeSave(const SaveResult& result) {
    switch (result.kind) {
    case SaveResult::Kind::Cancelled:
        return std::nullopt;
    case SaveResult::Kind::Failed:
        return result.message;
    case SaveResult::Kind::Saved:
        break;
    }
    // Only the last two parts of the path are shown: /home/docs/report.csv gives "Saved report.csv
    // in docs.". For /report.csv the part before the name is empty, so the folder is left out.
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : result.path) {
        if (c == '/') {
            pieces.push_back(piece);
            piece.clear();
        } else
            piece += c;
    }
    pieces.push_back(piece);
    const std::string& name = pieces.back();
    std::string folder = pieces.size() >= 2 ? pieces[pieces.size() - 2] : std::string();
    if (!folder.empty())
        return "Saved " + name + " in " + folder + ".";
    return "Saved " + name + ".";
}

void Bridge::setTrayTimer(const std::string& label, double workedMs, bool running) {
    // A time that cannot be rounded ends the call before the shell is reached, so the tray keeps
    // what it showed.
    auto worked = roundMillis(workedMs);
    if (!worked)
        return;
    (void)guarded<std::monostate>(m_shell,
                                  [&](Shell& s) { return s.set_tray_timer(label, *worked, running); });
}

void Bridge::clearTrayTimer() {
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.clear_tray_timer(); });
}

void Bridge::setTrayPicks(const std::vector<TrayPick>& picks) {
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.set_tray_picks(picks); });
}

namespace {
// Infinite, NaN and negative readings count as 0, the same as a failed call, so callers get a
// finite number that is not below zero.
double idleOrZero(const Reply<double>& r) {
    if (!r.isOk() || !std::isfinite(r.value()) || r.value() < 0)
        return 0;
    return r.value();
}
} // namespace

double Bridge::getIdleSeconds() {
    return idleOrZero(guarded<double>(m_shell, [&](Shell& s) { return s.get_idle_seconds(); }));
}

void Bridge::getIdleSecondsLater(std::function<void(double)> answer) {
    // Answered once: by the shell, or here when the shell could not be asked.
    auto pending = std::make_shared<std::function<void(double)>>(std::move(answer));
    // The slot is shared by the shell's callback and the fallback below. Whichever comes first
    // empties it before calling, so an answer given twice, or given before the shell throws, still
    // reaches the caller once.
    auto asked = guarded<std::monostate>(m_shell, [&](Shell& s) {
        s.get_idle_seconds_later([pending](Reply<double> r) {
            if (auto fn = std::exchange(*pending, nullptr))
                fn(idleOrZero(r));
        });
        return Reply<>::ok();
    });
    if (!asked.isOk())
        if (auto fn = std::exchange(*pending, nullptr))
            fn(0);
}

void Bridge::hideWindow() {
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.hideWindow(); });
}

void Bridge::focusWindow() {
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.focus_window(); });
}

Unsubscribe Bridge::onTrayCommand(std::function<void(TrayCommand, const std::string&)> handler) {
    // A missing shell or a failed registration gives back a function that does nothing, so the
    // caller can call the result without testing it.
    if (!m_shell)
        return [] {};
    try {
        return once(m_shell->onTrayCommand(std::move(handler)));
    } catch (...) {
        return [] {};
    }
}

void Bridge::setWindowShape(bool compact, const std::optional<WindowBox>& size) {
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.set_window_shape(compact, size); });
}

void Bridge::setWindowSize(double width, double height) {
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.set_window_size(width, height); });
}

std::optional<WindowBox> Bridge::windowBox() {
    auto r = guarded<WindowBox>(m_shell, [&](Shell& s) { return s.window_box(); });
    if (!r.isOk())
        return std::nullopt;
    return r.value();
}

Unsubscribe Bridge::onWindowGeometry(std::function<void()> handler) {
    if (!m_shell)
        return [] {};
    try {
        return once(m_shell->onWindowGeometry(std::move(handler)));
    } catch (...) {
        return [] {};
    }
}

// Runs in two steps, the dialog and then the write, and stops at the first that fails. An error
// from either becomes the message after the common prefix.
SaveResult Bridge::saveTextFile(const std::string& filename, const std::string& content, const std::string&) {
    const std::string prefix = "The file couldn't be saved. ";
    std::optional<std::string> extension;
    // What follows the last dot, so report.tar.gz offers gz. A name without a dot offers no
    // extension, and one that ends in a dot offers an empty one.
    if (auto dot = filename.rfind('.'); dot != std::string::npos)
        extension = filename.substr(dot + 1);
    auto chosen = guarded<std::optional<std::string>>(
        m_shell, [&](Shell& s) { return s.showSaveDialog(filename, extension); });
    if (!chosen.isOk())
        return SaveResult::failed(prefix + chosen.error());
    // The reply is fine but holds no path: this is a cancel, kept apart from the failure above so
    // that describeSave has nothing to show.
    if (!chosen.value())
        return SaveResult::cancelled();
    const std::string path = *chosen.value();
    auto written =
        guarded<std::monostate>(m_shell, [&](Shell& s) { return s.write_text_file(path, content); });
    if (!written.isOk())
        return SaveResult::failed(prefix + written.error());
    return SaveResult::saved(path);
}

bool Bridge::ensureNotificationPermission() {
    // The shell is called with false first, and with true only when that call succeeds and says
    // no. A failed first call ends the matter without the second.
    auto granted = guarded<bool>(m_shell, [&](Shell& s) { return s.notificationPermission(false); });
    if (!granted.isOk())
        return false;
    if (granted.value())
        return true;
    auto asked = guarded<bool>(m_shell, [&](Shell& s) { return s.notificationPermission(true); });
    return asked.isOk() && asked.value();
}

void Bridge::armNudge(double dueAtMs, const std::string& title, const std::string& body) {
    // When the due time cannot be rounded the shell is not called at all, so a nudge armed earlier
    // is not replaced.
    auto due = roundMillis(dueAtMs);
    if (!due)
        return;
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.arm_nudge(*due, title, body); });
}

void Bridge::disarmNudge() {
    (void)guarded<std::monostate>(m_shell, [&](Shell& s) { return s.disarm_nudge(); });
}

Unsubscribe Bridge::onNudgeDue(std::function<void()> handler) {
    if (!m_shell)
        return [] {};
    try {
        return once(m_shell->onNudgeDue(std::move(handler)));
    } catch (...) {
        return [] {};
    }
}

bool Bridge::windowHasFocus() {
    auto r = guarded<bool>(m_shell, [&](Shell& s) { return s.windowHasFocus(); });
    return r.isOk() ? r.value() : true;
}

} // namespace hourglen
