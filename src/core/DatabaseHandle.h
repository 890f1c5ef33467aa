#pragma once

#include "Clock.h"
#include "SaveThread.h"

#include "store/Repository.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace hourglen {

/// How long an undo is offered.
inline constexpr Millis UNDO_WINDOW_MS = 8000;
/// How long a change waits for the next one before it is saved.
inline constexpr Millis SAVE_DELAY_MS = 300;
/// How long after a failed save it is tried again, for as long as it fails.
inline constexpr Millis SAVE_RETRY_MS = 30'000;

/// The current offer to undo the latest destructive action.
struct UndoState {
    std::string label;
    /// Restores the document as it was before the action. Does nothing once the offer
    /// has been replaced or withdrawn, or the holder is gone.
    std::function<void()> undo;
    Millis expiresAt = 0;
};

/// Removes a subscription. Safe to call more than once.
using Unsubscribe = std::function<void()>;

/// The one place the current document lives: it loads the document at start, saves every
/// change 300 ms after the last one (at once when the window hides or closes), keeps the
/// latest storage failure for the person, and offers an undo after destructive actions.
/// Lives on the core's thread; timers and the clock are injected. Given a mailbox, it
/// writes its saves on a thread of its own and hears of their failures through the
/// mailbox; without one, it writes them on the core's thread.
class DatabaseHandle {
public:
    /// A ledger operation: the new document from the current one and the moment.
    using Operation = std::function<Db(const Db&, Millis)>;

    /// What changed, as a set of these bits.
    enum Change : unsigned {
        DocumentChanged = 1,
        ErrorChanged = 2,
        UndoChanged = 4,
        ReadyChanged = 8,
        NoticeChanged = 16,
    };
    using Listener = std::function<void(unsigned changes)>;

    /// Starts on an empty placeholder, not ready; `load` reads the stored document.
    /// Saves on a thread of their own need a repository that takes calls from more than
    /// one thread; when the system refuses a thread, saves stay on the core's thread.
    DatabaseHandle(std::shared_ptr<Repository> repository, const Clock& clock, Timers& timers,
                   Mailbox* mailbox = nullptr);
    /// Writes a waiting save before going.
    ~DatabaseHandle();
    DatabaseHandle(const DatabaseHandle&) = delete;
    DatabaseHandle& operator=(const DatabaseHandle&) = delete;

    /// Asks the store for its document once. Until it has finished, `ready` is false and
    /// changes are ignored (a save of the placeholder would replace the stored ledger).
    void load();

    const Db& db() const { return m_db; }
    bool ready() const { return m_ready; }
    /// Why changes are refused, when they are: the stored ledger is shown while another
    /// process holds it, and nothing is changed that could not be stored.
    const std::optional<std::string>& readOnly() const { return m_readOnly; }
    void setReadOnly(std::optional<std::string> why);
    /// Reads the stored document again and makes it current, for when the store has been
    /// handed over from a reader to the writer. Nothing waits to be saved then.
    void reload();
    /// A storage problem the person needs to know about, kept until dismissed.
    const std::optional<std::string>& error() const { return m_error; }
    void dismissError();
    /// Something the person should know about a save that succeeded, handed over once.
    [[nodiscard]] std::optional<std::string> takeNotice();
    const std::shared_ptr<Repository>& repository() const { return m_repository; }

    /// Applies an operation; a different document becomes current and is saved shortly.
    void apply(const Operation& op);
    /// Applies an operation whose result carries more than the document (in its `db`
    /// member) and hands the whole result back.
    template <class Op> auto applyWith(Op&& op) -> std::invoke_result_t<Op, const Db&, Millis> {
        auto result = std::forward<Op>(op)(m_db, m_clock.now());
        if (m_ready && !m_readOnly)
            commit(result.db);
        return result;
    }
    /// As apply, and when the document changed, offers to undo it for UNDO_WINDOW_MS.
    void applyUndoable(std::string label, const Operation& op);
    /// Replaces the document wholesale (restore, import, start again) after a snapshot of a
    /// ledger that holds entries, and stores it at once. A failure is shown and handed back.
    [[nodiscard]] StoreResult<void, StoreFailure> replace(Db next, std::string_view label);

    const std::optional<UndoState>& undoState() const { return m_undo; }
    void clearUndo();

    /// Writes a waiting save now, after the write in flight, and returns once both are
    /// stored and any failure is shown. Call when the window hides, is about to close or
    /// changes visibility: a pending write is never lost to a closing window.
    void flush();
    /// Whether a document is waiting to be saved or being written.
    bool savePending() const { return m_waiting != nullptr || (m_saver && m_saver->busy()); }
    /// Whether the current document is not known to be stored: a save waits, is being
    /// written, or failed and has not succeeded since. A failed save is tried again on the
    /// next change, every SAVE_RETRY_MS and at `flush`.
    bool unsaved() const { return m_waiting != nullptr || m_unsaved || (m_saver && m_saver->unsaved()); }
    /// Flushes, then writes the stored ledger whole in place of the changes saved since it
    /// last was: at a clean quit, so that the stored document alone holds everything.
    void checkpoint();
    /// Flushes, and says whether the current document is now stored: what a command
    /// answers "done" on.
    [[nodiscard]] bool saveNow();

    /// Calls `listener` after each change of the document, the error, the undo offer or
    /// readiness.
    [[nodiscard]] Unsubscribe subscribe(Listener listener);
    /// Tells the listeners nothing until `tellHeld`, which tells them once of every change
    /// held back meanwhile: a command's answer waits for the disk, not for the redraw.
    void holdBack() { m_holding = true; }
    void tellHeld();

private:
    void commit(const Db& next);
    void schedule();
    void saveWaiting();
    void setError(std::string message);
    void setNotice(std::string message);
    [[nodiscard]] unsigned readStored();
    void saveFailed(std::string message);
    void armRetry();
    void retrySave();
    void setUndo(std::optional<UndoState> offer);
    void undoTo(unsigned long generation, Db before);
    void notify(unsigned changes);

    std::shared_ptr<Repository> m_repository;
    const Clock& m_clock;
    Timers& m_timers;

    Db m_db;
    bool m_ready = false;
    bool m_loadStarted = false;
    std::optional<std::string> m_error;
    std::optional<std::string> m_readOnly;
    std::optional<std::string> m_notice;

    Db m_waiting;
    /// Whether a save on this thread (a replace, or a save without the thread) failed and
    /// none has landed since; a retry writes the current document.
    bool m_unsaved = false;
    std::unique_ptr<TimerHandle> m_saveTimer;
    std::unique_ptr<TimerHandle> m_retryTimer;
    /// Null when saves are written on the core's thread.
    std::unique_ptr<SaveThread> m_saver;

    std::optional<UndoState> m_undo;
    unsigned long m_undoGeneration = 0;
    std::unique_ptr<TimerHandle> m_undoTimer;

    std::map<unsigned long, Listener> m_listeners;
    unsigned long m_nextListener = 1;
    bool m_holding = false;
    unsigned m_held = 0;
    /// Lets an undo action or an unsubscribe outlive the holder harmlessly.
    std::shared_ptr<DatabaseHandle*> m_self;
};

} // namespace hourglen
