#pragma once

#include "domain/types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hourglen {

/// What a shell command answers: a value, or an error text.
template <class T = std::monostate> class Reply {
public:
    static Reply ok(T value = T{}) { return Reply(std::move(value)); }
    static Reply fail(std::string text) {
        Reply r;
        r.m_error = std::move(text);
        return r;
    }

    bool isOk() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    const std::string& error() const { return m_error; }

private:
    Reply() = default;
    explicit Reply(T value)
        : m_value(std::move(value)) {}
    std::optional<T> m_value;
    std::string m_error;
};

/// One entry of the menu-bar menu's "Switch to" list. `id` is handed back unchanged when chosen.
struct TrayPick {
    std::string id;
    std::string label;

    bool operator==(const TrayPick&) const = default;
};

/// Removes a subscription. Safe to call more than once.
using Unsubscribe = std::function<void()>;

/// What the menu bar asks of the window.
enum class TrayCommand {
    Toggle, ///< pause or resume what runs
    Stop,
    CheckForUpdates,
    Compact, ///< switch between the full window and the compact widget
    Pick,    ///< start the work a "Switch to" item names
};

/// The native shell as the core sees it: the twelve commands of the command bridge, the
/// two events, and the few platform services the core reaches directly. Commands answer
/// with an error text on failure; the core reaches them only through `Bridge`, which
/// absorbs every failure.
class Shell {
public:
    virtual ~Shell() = default;

    virtual Reply<> arm_nudge(Millis dueAtMs, const std::string& title, const std::string& body) = 0;
    virtual Reply<> disarm_nudge() = 0;
    virtual Reply<> set_tray_timer(const std::string& label, Millis workedMs, bool running) = 0;
    virtual Reply<> clear_tray_timer() = 0;
    virtual Reply<> set_tray_title(const std::string& title) = 0;
    virtual Reply<> set_tray_picks(const std::vector<TrayPick>& picks) = 0;
    virtual Reply<double> get_idle_seconds() = 0;
    /// `get_idle_seconds` answered when the count is in, on the core's thread: the count may
    /// come from another process, and the window must not wait for it. At once by default.
    virtual void get_idle_seconds_later(std::function<void(Reply<double>)> answer) {
        answer(get_idle_seconds());
    }
    virtual Reply<> focus_window() = 0;
    virtual Reply<WindowBox> window_box() = 0;
    virtual Reply<> set_window_size(double width, double height) = 0;
    virtual Reply<> set_window_shape(bool compact, const std::optional<WindowBox>& size) = 0;
    virtual Reply<> write_text_file(const std::string& path, const std::string& contents) = 0;

    // The two events. Handlers run on the core's thread, in the order the shell sent them.

    /// Calls `handler` for each command of the menu bar (or the global shortcut) that the
    /// window carries out, with the chosen item's id for `Pick` and an empty one otherwise;
    /// the shell's own items (open, quit) never reach it.
    virtual Unsubscribe
    onTrayCommand(std::function<void(TrayCommand command, const std::string& pickId)> handler) = 0;
    /// Calls `handler` when the armed time check falls due.
    virtual Unsubscribe onNudgeDue(std::function<void()> handler) = 0;

    // Platform services reached directly.

    /// Hides the main window.
    virtual Reply<> hideWindow() = 0;
    /// Calls `handler` whenever the main window was moved or resized.
    virtual Unsubscribe onWindowGeometry(std::function<void()> handler) = 0;
    /// The save dialog: proposes `filename`, with one file-type filter when `extension` is
    /// given. Nothing when the person cancels.
    virtual Reply<std::optional<std::string>> showSaveDialog(const std::string& filename,
                                                             const std::optional<std::string>& extension) = 0;
    /// Whether notifications are allowed; when not and `ask` is true, asks the person first.
    virtual Reply<bool> notificationPermission(bool ask) = 0;
    /// Whether the main window has the keyboard focus.
    virtual Reply<bool> windowHasFocus() = 0;
};

} // namespace hourglen
