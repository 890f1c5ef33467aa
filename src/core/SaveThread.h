#pragma once

#include "Clock.h"

#include "store/Repository.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace hourglen {

/// What a save tells the person: why it failed (the store's own message, or a general one
/// when the store threw), or what they should know about one that succeeded.
struct SaveReport {
    std::optional<std::string> failure;
    std::optional<std::string> notice;
};

/// Saves `db` in `repository`.
[[nodiscard]] SaveReport saveDocument(Repository& repository, const Db& db);

/// Writes documents to the store on a thread of its own, so that a slow disk never holds
/// up the core's thread. One write runs at a time; a document handed over while another is
/// being written waits, and a newer one replaces it, since each is the whole ledger. A
/// failed write's message reaches `failed` on the core's thread through the mailbox, and
/// its document is kept until a later write lands: `retry` and `finish` write it again.
///
/// The documents are immutable, so the thread writes the very version it was handed.
/// The repository must take calls from more than one thread.
class SaveThread {
public:
    /// A message for the person: a failed write's (`failed`), or a notice about one that landed.
    using Failed = std::function<void(std::string message, bool failed)>;

    /// Throws std::system_error when the system refuses a thread.
    SaveThread(std::shared_ptr<Repository> repository, Mailbox& mailbox, Failed failed);
    /// Writes what is waiting, then stops. A failure then is no longer told.
    ~SaveThread();
    SaveThread(const SaveThread&) = delete;
    SaveThread& operator=(const SaveThread&) = delete;

    /// Hands over the document to write next, replacing one still waiting.
    void submit(Db db);
    /// Waits for the write in flight and for the one waiting, writes a document whose
    /// write failed once more, then tells their failures here and now. Call on the core's
    /// thread.
    void finish();
    /// Writes again the document whose write failed, unless a newer one is on its way.
    void retry();
    /// Forgets a document whose write failed: a newer one is being stored another way.
    void supersede();
    /// Whether a document is being written or waits to be.
    bool busy() const;
    /// Whether a document handed over is not known to be stored: being written, waiting,
    /// or failed and not yet written since.
    bool unsaved() const;

private:
    struct Shared;
    static void tell(Shared& shared);
    void waitIdle();
    void run();

    std::shared_ptr<Repository> m_repository;
    Mailbox& m_mailbox;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace hourglen
