#include "ShellThread.h"

#include <stdexcept>
#include <system_error>

namespace hourglen {

ShellThread::ShellThread(std::chrono::milliseconds period, std::function<void()> turn)
    : m_period(period)
    , m_turn(std::move(turn)) {
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        throw std::runtime_error("failed to spawn thread");
    }
}

ShellThread::~ShellThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ShellThread::run() {
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // The wall clock is compared at every turn, so a sleep cut short or stretched by
            // a suspended machine changes nothing but the moment of the next look.
            if (m_wake.wait_for(lock, m_period, [this] { return m_stopping; }))
                return;
        }
        m_turn();
    }
}

} // namespace hourglen
