#pragma once

#include "Shell.h"

#include <functional>
#include <optional>
#include <string>

namespace hourglen {

/// The widget's size, in logical points.
inline constexpr int COMPACT_WIDTH = 280;
inline constexpr int COMPACT_MIN_HEIGHT = 110;
inline constexpr int COMPACT_MAX_HEIGHT = 460;

/// The outcome of saving a text file.
struct SaveResult {
    enum class Kind { Saved, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::string path;    ///< when saved
    std::string message; ///< when failed

    static SaveResult saved(std::string path) { return {Kind::Saved, std::move(path), {}}; }
    static SaveResult cancelled() { return {Kind::Cancelled, {}, {}}; }
    static SaveResult failed(std::string message) { return {Kind::Failed, {}, std::move(message)}; }
};

/// The line to show after a save: "Saved {name} in {folder}.", the failure's message, or
/// nothing after a cancel.
std::optional<std::string> describeSave(const SaveResult& result);

/// The core's side of the command bridge. Each function does one thing and never throws:
/// cosmetic failures are ignored, queries fall back to a sound default. A bridge without
/// a shell behaves as one whose every call fails.
class Bridge {
public:
    explicit Bridge(Shell* shell = nullptr)
        : m_shell(shell) {}

    Shell* shell() const { return m_shell; }

    void setTrayTimer(const std::string& label, double workedMs, bool running);
    void clearTrayTimer();
    void setTrayPicks(const std::vector<TrayPick>& picks);
    /// Seconds since the last input; 0 (unknown) on failure.
    double getIdleSeconds();
    /// The same, handed to `answer` when the shell has it, which may be later.
    void getIdleSecondsLater(std::function<void(double)> answer);
    void hideWindow();
    void focusWindow();
    /// Calls handler(command, id) for each menu bar command the window carries out, with the
    /// item's text id for a pick.
    Unsubscribe onTrayCommand(std::function<void(TrayCommand command, const std::string& id)> handler);
    void setWindowShape(bool compact, const std::optional<WindowBox>& size);
    void setWindowSize(double width, double height);
    std::optional<WindowBox> windowBox();
    Unsubscribe onWindowGeometry(std::function<void()> handler);
    /// The save dialog and the write; `mime` is not used by the shell.
    SaveResult saveTextFile(const std::string& filename, const std::string& content, const std::string& mime);
    bool ensureNotificationPermission();
    void armNudge(double dueAtMs, const std::string& title, const std::string& body);
    void disarmNudge();
    Unsubscribe onNudgeDue(std::function<void()> handler);
    /// Whether the window has the focus; true when unknown.
    bool windowHasFocus();

private:
    Shell* m_shell;
};

} // namespace hourglen
