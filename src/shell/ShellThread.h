#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace hourglen {

/// A thread of the shell's own that sleeps `period`, runs `turn`, and again, until it is
/// destroyed. Destruction wakes it from its sleep and waits for the turn in progress.
/// Throws std::runtime_error("failed to spawn thread") when the system refuses a thread.
class ShellThread {
public:
    ShellThread(std::chrono::milliseconds period, std::function<void()> turn);
    ~ShellThread();
    ShellThread(const ShellThread&) = delete;
    ShellThread& operator=(const ShellThread&) = delete;

private:
    void run();

    std::chrono::milliseconds m_period;
    std::function<void()> m_turn;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace hourglen
