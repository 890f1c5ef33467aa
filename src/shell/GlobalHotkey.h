#pragma once

#include <functional>

namespace hourglen {

/// The global shortcut Control+Alt+T, matched by the physical key.
class GlobalHotkey {
public:
    virtual ~GlobalHotkey() = default;
    /// Registers the shortcut; `onPress` then runs on the GUI thread at each press, never on
    /// a release. False when it could not be registered (another program holds it).
    virtual bool start(std::function<void()> onPress) = 0;
};

/// For desktops without global shortcuts.
class NoGlobalHotkey final : public GlobalHotkey {
public:
    bool start(std::function<void()>) override { return false; }
};

} // namespace hourglen
