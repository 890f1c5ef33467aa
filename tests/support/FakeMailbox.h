#pragma once

#include "core/Clock.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace hourglen {

/// A mailbox for tests: what is posted waits until the test delivers it on its own thread.
class FakeMailbox final : public Mailbox {
public:
    void post(std::function<void()> fn) override {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(std::move(fn));
            ++m_total;
        }
        m_arrived.notify_all();
    }

    /// Runs everything posted so far, in order, on the calling thread; returns how many ran.
    std::size_t deliver() {
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard lock(m_mutex);
            posted.swap(m_posted);
        }
        for (auto& fn : posted)
            fn();
        return posted.size();
    }

    /// Blocks until `count` functions have been posted since the start.
    void waitForPosts(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [&] { return m_total >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::function<void()>> m_posted;
    std::size_t m_total = 0;
};

} // namespace hourglen
