#pragma once

#include <functional>
#include <string>

namespace hourglen {

/// The desktop's notification service: a title and a body, nothing else.
class Notifier {
public:
    virtual ~Notifier() = default;
    /// Posts the notification; calls `fallback` (on the GUI thread) when the service is
    /// absent or refuses it.
    virtual void notify(const std::string& title, const std::string& body,
                        std::function<void()> fallback) = 0;
};

/// For desktops without a notification service: always the fallback.
class NoNotifier final : public Notifier {
public:
    void notify(const std::string&, const std::string&, std::function<void()> fallback) override {
        if (fallback)
            fallback();
    }
};

} // namespace hourglen
