#pragma once

#include "Bridge.h"
#include "Clock.h"
#include "DatabaseHandle.h"

#include <memory>

namespace hourglen {

/// How long the window's own move and resize reports are ignored after a shape change, or
/// after the start-up restore began.
inline constexpr Millis SHAPE_SETTLE_MS = 900;
/// How long the window must be still before its place is remembered.
inline constexpr Millis PLACE_QUIET_MS = 600;
/// A measured widget height within less than this of the last one sent is not sent again.
inline constexpr int HEIGHT_TOLERANCE = 2;

/// The window's two shapes as the controller keeps them: switching between the full page
/// and the widget, remembering where the window was left in each (in the settings),
/// putting it back there once at start-up, and sizing the widget to what its content
/// needs. The shell does the window work; every call to it fails quietly.
class WindowShapes {
public:
    /// Listens to the window's move and resize reports from the start.
    WindowShapes(DatabaseHandle& holder, Bridge& bridge, Timers& timers);
    ~WindowShapes();
    WindowShapes(const WindowShapes&) = delete;
    WindowShapes& operator=(const WindowShapes&) = delete;

    /// Switches to the widget (`compact`) or the full page; nothing when already there.
    void switchTo(bool compact);
    /// Switches to the other shape (the masthead's toggle, Ctrl+Alt+C, the menu's "compact").
    void toggle();
    /// Puts the window back in its stored shape and place; only the first call does anything.
    void restore();
    /// The widget's content needs this height (already with its border).
    void measured(int height);
    /// Whether a time check is showing: the widget is taller while it asks, so its place is
    /// not remembered then.
    void setCheckShowing(bool showing) { m_checkShowing = showing; }

    bool applying() const { return m_applying; }
    bool restored() const { return m_restored; }
    int neededHeight() const { return m_needed; }
    int appliedHeight() const { return m_applied; }

private:
    bool compactNow() const;
    std::optional<WindowBox> boxOf(bool compact) const;
    void settleLater();
    void resendHeight();
    void sendHeight();
    void windowMoved();
    void rememberPlace();

    DatabaseHandle& m_holder;
    Bridge& m_bridge;
    Timers& m_timers;
    bool m_applying = false;
    bool m_restored = false;
    bool m_checkShowing = false;
    int m_needed = 0;
    int m_applied = 0;
    std::unique_ptr<TimerHandle> m_settle;
    std::unique_ptr<TimerHandle> m_quiet;
    Unsubscribe m_unsubscribe;
};

} // namespace hourglen
