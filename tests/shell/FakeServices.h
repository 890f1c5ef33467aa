/*
 * Fakes for the desktop's services that a test can steer and inspect. Each fake holds a shared
 * pointer to the same FakeDesktop, so a test keeps its own pointer, hands the services over
 * through fakeServices, then sets the answers it wants and reads what was recorded. Nothing here
 * takes a lock, so test and shell must not touch the record from two threads at once.
 */
#pragma once

#include "shell/PlatformServices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hourglen::testing {

/// What the fake services saw, shared with the test after the shell took the services.
struct FakeDesktop {
    // Read afresh at each call, so a test can change it between two polls, also to nullopt.
    std::optional<double> idle = 0.0;
    std::function<void()> pressShortcut; ///< set once the shell registered it
    bool shortcutTaken = false;
    std::vector<std::pair<std::string, std::string>> notifications;
    bool notificationsRefused = false;
    int fallbacks = 0;
    FrameReport frame;              ///< what the window manager says of the main window's frame
    std::optional<bool> inputFocus; ///< where the server says the keyboard focus is
};

class FakeIdleSource final : public IdleSource {
public:
    explicit FakeIdleSource(std::shared_ptr<FakeDesktop> d)
        : m_d(std::move(d)) {}
    std::optional<double> idleSeconds() override { return m_d->idle; }

private:
    std::shared_ptr<FakeDesktop> m_d;
};

class FakeGlobalHotkey final : public GlobalHotkey {
public:
    explicit FakeGlobalHotkey(std::shared_ptr<FakeDesktop> d)
        : m_d(std::move(d)) {}
    bool start(std::function<void()> onPress) override {
        // A refused start leaves pressShortcut as it was, empty at first, and calling an empty
        // std::function throws.
        if (m_d->shortcutTaken)
            return false;
        m_d->pressShortcut = std::move(onPress);
        return true;
    }

private:
    std::shared_ptr<FakeDesktop> m_d;
};

class FakeNotifier final : public Notifier {
public:
    explicit FakeNotifier(std::shared_ptr<FakeDesktop> d)
        : m_d(std::move(d)) {}
    void notify(const std::string& title, const std::string& body, std::function<void()> fallback) override {
        // Recorded before the refusal is looked at, so a refused notification counts in both
        // notifications and fallbacks.
        m_d->notifications.emplace_back(title, body);
        if (m_d->notificationsRefused) {
            ++m_d->fallbacks;
            fallback();
        }
    }

private:
    std::shared_ptr<FakeDesktop> m_d;
};

class FakeWindowSystem final : public WindowSystem {
public:
    explicit FakeWindowSystem(std::shared_ptr<FakeDesktop> d)
        : m_d(std::move(d)) {}
    FrameReport frame(std::uintptr_t) override { return m_d->frame; }
    std::optional<bool> hasInputFocus(std::uintptr_t) override { return m_d->inputFocus; }

private:
    std::shared_ptr<FakeDesktop> m_d;
};

inline PlatformServices fakeServices(const std::shared_ptr<FakeDesktop>& desktop) {
    PlatformServices s;
    s.idle = std::make_unique<FakeIdleSource>(desktop);
    s.hotkey = std::make_unique<FakeGlobalHotkey>(desktop);
    s.notifier = std::make_unique<FakeNotifier>(desktop);
    s.windows = std::make_unique<FakeWindowSystem>(desktop);
    return s;
}

} // namespace hourglen::testing
