#include "SaveThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace hourglen {

namespace {

constexpr std::string_view SAVE_FAILED = "Your changes could not be saved. Export your data to be safe.";

} // namespace

SaveReport saveDocument(Repository& repository, const Db& db) {
    try {
        StoreResult<void> saved = repository.save(db);
        if (!saved.ok())
            return {saved.error().message, std::nullopt};
        return {std::nullopt, repository.takeNotice()};
    } catch (...) {
        return {std::string(SAVE_FAILED), std::nullopt};
    }
}

struct SaveThread::Shared {
    std::mutex mutex;
    std::condition_variable work; ///< a document to write, or time to stop
    std::condition_variable idle; ///< nothing written and nothing waiting
    Db waiting;
    Db failed; ///< the newest document whose write failed, until a later write lands
    bool writing = false;
    bool stopping = false;
    std::deque<std::pair<std::string, bool>> failures; ///< not yet told; whether each is a failure
    Failed tellFailed;                                 ///< called on the core's thread only
};

SaveThread::SaveThread(std::shared_ptr<Repository> repository, Mailbox& mailbox, Failed failed)
    : m_repository(std::move(repository))
    , m_mailbox(mailbox)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->tellFailed = std::move(failed);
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

void SaveThread::waitIdle() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->idle.wait(lock, [&] { return !m_shared->waiting && !m_shared->writing; });
}

void SaveThread::finish() {
    waitIdle();
    if (unsaved()) {
        retry();
        waitIdle();
    }
    tell(*m_shared);
}

void SaveThread::retry() {
    {
        std::lock_guard lock(m_shared->mutex);
        // A write in flight or waiting is newer, and its outcome decides.
        if (!m_shared->failed || m_shared->waiting || m_shared->writing)
            return;
        m_shared->waiting = std::move(m_shared->failed);
        m_shared->failed = nullptr;
    }
    m_shared->work.notify_one();
}

void SaveThread::supersede() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->failed = nullptr;
}

bool SaveThread::busy() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiting || m_shared->writing;
}

bool SaveThread::unsaved() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiting || m_shared->writing || m_shared->failed;
}

void SaveThread::tell(Shared& shared) {
    std::deque<std::pair<std::string, bool>> failures;
    {
        std::lock_guard lock(shared.mutex);
        failures.swap(shared.failures);
    }
    // A listener told of the failure may end the holder, and this thread with it.
    Failed failed = shared.tellFailed;
    for (auto& [message, isFailure] : failures)
        failed(std::move(message), isFailure);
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

        SaveReport report = saveDocument(*m_repository, db);
        const bool failure = report.failure.has_value();
        if (failure || report.notice) {
            {
                std::lock_guard told(s.mutex);
                s.failures.emplace_back(std::move(failure ? *report.failure : *report.notice), failure);
                // Kept, so that the change is not lost when nothing newer comes.
                if (failure)
                    s.failed = std::move(db);
            }
            m_mailbox.post([weak = std::weak_ptr<Shared>(m_shared)] {
                if (auto shared = weak.lock())
                    tell(*shared);
            });
        }

        db = nullptr;
        lock.lock();
        if (!failure)
            s.failed = nullptr; // whatever failed before was older, and this write holds it
        s.writing = false;
        if (!s.waiting)
            s.idle.notify_all();
    }
}

} // namespace hourglen
