#include "SaveThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace hourglen {

namespace {

constexpr std::string_view SAVE_FAILED = "Your changes could not be saved. Export your data to be safe.";

} // namespace

std::optional<std::string> saveDocument(Repository& repository, const Db& db) {
    try {
        StoreResult<void> saved = repository.save(db);
        if (!saved.ok())
            return saved.error().message;
    } catch (...) {
        return std::string(SAVE_FAILED);
    }
    return std::nullopt;
}

struct SaveThread::Shared {
    std::mutex mutex;
    std::condition_variable work; ///< a document to write, or time to stop
    std::condition_variable idle; ///< nothing written and nothing waiting
    Db waiting;
    bool writing = false;
    bool stopping = false;
    std::deque<std::string> failures; ///< not yet told
    Failed failed;                    ///< called on the core's thread only
};

SaveThread::SaveThread(std::shared_ptr<Repository> repository, Mailbox& mailbox, Failed failed)
    : m_repository(std::move(repository))
    , m_mailbox(mailbox)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->failed = std::move(failed);
    m_thread = std::thread([this] { run(); });
}

SaveThread::~SaveThread() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->work.notify_one();
    m_thread.join();
}

void SaveThread::submit(Db db) {
    if (!db)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->waiting = std::move(db);
    }
    m_shared->work.notify_one();
}

void SaveThread::finish() {
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->idle.wait(lock, [&] { return !m_shared->waiting && !m_shared->writing; });
    }
    tell(*m_shared);
}

bool SaveThread::busy() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiting || m_shared->writing;
}

void SaveThread::tell(Shared& shared) {
    std::deque<std::string> failures;
    {
        std::lock_guard lock(shared.mutex);
        failures.swap(shared.failures);
    }
    // A listener told of the failure may end the holder, and this thread with it.
    Failed failed = shared.failed;
    for (std::string& message : failures)
        failed(std::move(message));
}

void SaveThread::run() {
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.work.wait(lock, [&] { return s.waiting || s.stopping; });
        if (!s.waiting)
            return; // stopping, with everything written
        Db db = std::move(s.waiting);
        s.waiting = nullptr;
        s.writing = true;
        lock.unlock();

        std::optional<std::string> failure = saveDocument(*m_repository, db);
        db = nullptr;
        if (failure) {
            {
                std::lock_guard told(s.mutex);
                s.failures.push_back(std::move(*failure));
            }
            m_mailbox.post([weak = std::weak_ptr<Shared>(m_shared)] {
                if (auto shared = weak.lock())
                    tell(*shared);
            });
        }

        lock.lock();
        s.writing = false;
        if (!s.waiting)
            s.idle.notify_all();
    }
}

} // namespace hourglen
