#include "DatabaseHandle.h"

#include <exception>
#include <system_error>
#include <utility>

namespace hourglen {

namespace {

constexpr std::string_view LOAD_FAILED = "Your saved data could not be loaded.";
constexpr std::string_view REPLACE_FAILED = "Could not replace your data. Nothing changed.";

std::string describe(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown failure";
    }
}

// A ledger with entries is worth a snapshot before it is replaced; unreadable entries count.
bool holdsEntries(const Database& db) {
    return !db.entries.empty() || (db.unreadable && !db.unreadable->entries.empty());
}

} // namespace

DatabaseHandle::DatabaseHandle(std::shared_ptr<Repository> repository, const Clock& clock, Timers& timers,
                               Mailbox* mailbox)
    : m_repository(std::move(repository))
    , m_clock(clock)
    , m_timers(timers)
    , m_db(emptyDatabase(clock.now()))
    , m_self(std::make_shared<DatabaseHandle*>(this)) {
    if (!mailbox)
        return;
    try {
        m_saver =
            std::make_unique<SaveThread>(m_repository, *mailbox, [this](std::string message, bool failed) {
                if (failed)
                    saveFailed(std::move(message));
                else
                    setNotice(std::move(message));
            });
    } catch (const std::system_error&) {
        m_saver.reset(); // saving on this thread is slower, never wrong
    }
}

DatabaseHandle::~DatabaseHandle() {
    *m_self = nullptr;
    m_listeners.clear();
    m_saveTimer.reset();
    m_undoTimer.reset();
    m_retryTimer.reset();
    flush();
    m_saver.reset();
}

void DatabaseHandle::load() {
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    const unsigned changes = ReadyChanged | readStored();
    m_ready = true;
    notify(changes);
}

unsigned DatabaseHandle::readStored() {
    try {
        StoreResult<Db> loaded = m_repository->load();
        if (!loaded.ok()) {
            m_error = loaded.error().message;
            return ErrorChanged;
        }
        if (loaded.value()) {
            // Nothing is saved here: the store has already written back any repair.
            m_db = loaded.value();
            return DocumentChanged;
        }
    } catch (...) {
        m_error = std::string(LOAD_FAILED);
        return ErrorChanged;
    }
    return 0;
}

void DatabaseHandle::setReadOnly(std::optional<std::string> why) {
    if (why == m_readOnly)
        return;
    m_readOnly = std::move(why);
    notify(ErrorChanged);
}

void DatabaseHandle::reload() {
    if (!m_ready)
        return;
    // Whatever waits was made on the reader's copy, which the writer may have changed since.
    m_waiting = nullptr;
    m_unsaved = false;
    m_saveTimer.reset();
    unsigned changes = readStored();
    if (m_undo) {
        m_undo.reset();
        m_undoTimer.reset();
        changes |= UndoChanged;
    }
    notify(changes | DocumentChanged);
}

void DatabaseHandle::dismissError() {
    if (!m_error)
        return;
    m_error.reset();
    notify(ErrorChanged);
}

void DatabaseHandle::apply(const Operation& op) {
    if (!m_ready || m_readOnly)
        return;
    commit(op(m_db, m_clock.now()));
}

void DatabaseHandle::commit(const Db& next) {
    // The very same document means the operation had nothing to do.
    if (!next || next == m_db)
        return;
    m_db = next;
    schedule();
    notify(DocumentChanged);
}

void DatabaseHandle::schedule() {
    m_waiting = m_db;
    m_saveTimer = m_timers.after(SAVE_DELAY_MS, [self = m_self] {
        if (DatabaseHandle* h = *self)
            h->saveWaiting();
    });
}

void DatabaseHandle::flush() {
    m_saveTimer.reset();
    saveWaiting();
    // A save that failed is tried once more: a flush comes before the window goes.
    if (m_saver) {
        m_saver->finish();
    } else if (m_unsaved) {
        m_waiting = m_db;
        saveWaiting();
    }
}

void DatabaseHandle::checkpoint() {
    flush();
    if (m_readOnly || unsaved())
        return;
    try {
        (void)m_repository->checkpoint(); // the changes are stored either way
    } catch (...) {
    }
}

bool DatabaseHandle::saveNow() {
    flush();
    return !unsaved();
}

void DatabaseHandle::saveWaiting() {
    if (!m_waiting)
        return;
    Db doc = std::move(m_waiting);
    m_waiting = nullptr;
    // The whole current document is written: whatever failed before is in it.
    m_unsaved = false;
    if (m_saver) {
        m_saver->submit(std::move(doc));
        return;
    }
    SaveReport report = saveDocument(*m_repository, doc);
    if (report.failure) {
        m_unsaved = true;
        saveFailed(std::move(*report.failure));
    } else if (report.notice) {
        setNotice(std::move(*report.notice));
    }
}

void DatabaseHandle::setError(std::string message) {
    m_error = std::move(message);
    notify(ErrorChanged);
}

void DatabaseHandle::setNotice(std::string message) {
    m_notice = std::move(message);
    notify(NoticeChanged);
}

std::optional<std::string> DatabaseHandle::takeNotice() {
    return std::exchange(m_notice, std::nullopt);
}

void DatabaseHandle::saveFailed(std::string message) {
    armRetry();
    setError(std::move(message));
}

void DatabaseHandle::armRetry() {
    // The change stays in memory and is written again until the disk takes it.
    if (!m_retryTimer)
        m_retryTimer = m_timers.after(SAVE_RETRY_MS, [self = m_self] {
            if (DatabaseHandle* h = *self) {
                h->m_retryTimer.reset();
                h->retrySave();
            }
        });
}

void DatabaseHandle::retrySave() {
    if (m_waiting)
        return; // its own timer writes it
    if (m_unsaved) {
        m_waiting = m_db;
        saveWaiting();
    } else if (m_saver) {
        m_saver->retry();
    }
}

void DatabaseHandle::applyUndoable(std::string label, const Operation& op) {
    if (!m_ready || m_readOnly)
        return;
    Db before = m_db;
    Millis now = m_clock.now();
    Db next = op(before, now);
    if (!next || next == before)
        return;
    m_db = next;
    schedule();
    unsigned long generation = ++m_undoGeneration;
    UndoState offer;
    offer.label = std::move(label);
    offer.expiresAt = now + UNDO_WINDOW_MS;
    offer.undo = [self = std::weak_ptr<DatabaseHandle*>(m_self), generation, before] {
        // Taking up the offer withdraws it, which destroys this function: copy first.
        Db restore = before;
        unsigned long which = generation;
        if (auto s = self.lock(); s && *s)
            (*s)->undoTo(which, std::move(restore));
    };
    m_undo = std::move(offer);
    m_undoTimer =
        m_timers.after(std::max<Millis>(m_undo->expiresAt - m_clock.now(), 0), [self = m_self, generation] {
            DatabaseHandle* h = *self;
            if (h && h->m_undo && h->m_undoGeneration == generation) {
                h->m_undo.reset();
                h->notify(UndoChanged);
            }
        });
    notify(DocumentChanged | UndoChanged);
}

void DatabaseHandle::undoTo(unsigned long generation, Db before) {
    // Only the latest offer, while it stands, can be taken up.
    if (!m_undo || m_undoGeneration != generation)
        return;
    m_undo.reset();
    m_undoTimer.reset();
    unsigned changes = UndoChanged;
    if (before != m_db) {
        m_db = std::move(before);
        schedule();
        changes |= DocumentChanged;
    }
    notify(changes);
}

void DatabaseHandle::clearUndo() {
    if (!m_undo)
        return;
    m_undo.reset();
    m_undoTimer.reset();
    notify(UndoChanged);
}

StoreResult<void, StoreFailure> DatabaseHandle::replace(Db next, std::string_view label) {
    auto fail = [this](StoreFailure failure) -> StoreResult<void, StoreFailure> {
        const StorageError* storage = asStorageError(failure);
        setError(storage ? storage->message : std::string(REPLACE_FAILED));
        return failure;
    };
    if (m_readOnly)
        return fail(StorageError{*m_readOnly + ". Nothing changed.", std::nullopt, true});
    if (!m_ready || !next)
        return fail(
            RawStoreFailure{KvError::Other, m_ready ? "no document to replace with" : "not loaded yet"});
    // Saves handed to the thread are stored before the snapshot, as they would have been
    // had they been written here; none may land over the new document afterwards.
    if (m_saver)
        m_saver->finish();

    if (holdsEntries(*m_db)) {
        try {
            StoreResult<BackupInfo, StoreFailure> snapshot = m_repository->createBackup(m_db, label);
            if (!snapshot.ok())
                return fail(snapshot.error()); // the old document stays current and stored
        } catch (...) {
            return fail(RawStoreFailure{KvError::Other, describe(std::current_exception())});
        }
    }

    // The new document supersedes any save still waiting, and an undo that would bring
    // back the old ledger over it.
    m_waiting = nullptr;
    m_saveTimer.reset();
    if (m_saver)
        m_saver->supersede();
    m_db = std::move(next);
    unsigned changes = DocumentChanged;
    if (m_undo) {
        m_undo.reset();
        m_undoTimer.reset();
        changes |= UndoChanged;
    }
    notify(changes);

    // The new document stays current after a failure and is written again until it lands.
    m_unsaved = true;
    try {
        StoreResult<void> saved = m_repository->save(m_db);
        if (!saved.ok()) {
            armRetry();
            return fail(saved.error());
        }
        // A new ledger is stored whole, as a program that keeps no journal of changes reads
        // it; it is stored either way.
        (void)m_repository->checkpoint();
    } catch (...) {
        armRetry();
        return fail(RawStoreFailure{KvError::Other, describe(std::current_exception())});
    }
    m_unsaved = false;
    if (std::optional<std::string> notice = m_repository->takeNotice())
        setNotice(std::move(*notice));
    return {};
}

Unsubscribe DatabaseHandle::subscribe(Listener listener) {
    unsigned long id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return [self = std::weak_ptr<DatabaseHandle*>(m_self), id] {
        if (auto s = self.lock(); s && *s)
            (*s)->m_listeners.erase(id);
    };
}

void DatabaseHandle::tellHeld() {
    m_holding = false;
    if (const unsigned changes = std::exchange(m_held, 0))
        notify(changes);
}

void DatabaseHandle::notify(unsigned changes) {
    if (m_holding) {
        m_held |= changes;
        return;
    }
    // A listener may subscribe, unsubscribe or change the document while being told.
    auto listeners = m_listeners;
    for (auto& [id, listener] : listeners)
        if (m_listeners.count(id))
            listener(changes);
}

} // namespace hourglen
