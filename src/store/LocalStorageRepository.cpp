/*
 * Keeps a ledger in a key-value store as one whole document plus numbered rows for later changes.
 * A load reads both together and fills the fields that describe the journal; from these a save
 * chooses between appending one row and rewriting the document. Both routes write through one
 * helper and check the stored length before the fields move on. Load must come before the first
 * save, since only load finds the rows and unreadable text that a save has to keep. Private
 * methods rely on the lock their public caller holds, and must not call a public method that
 * locks: the mutex is not recursive.
 */
#include "LocalStorageRepository.h"

#include "MemoryKeyValueStore.h"

#include "domain/journal.h"
#include "domain/json.h"
#include "domain/text.h"

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

namespace hourglen {

namespace {

constexpr std::string_view ACCESS_FAILED = "Hourglen cannot open its data folder, so nothing can be saved. "
                                           "Check that the folder exists and that you may write to it.";
constexpr std::string_view STORE_MISSING = "Local storage is unavailable on this machine.";
constexpr std::string_view NOT_JSON =
    "Your saved data could not be read — the stored value is not valid JSON. A backup may still be intact.";
constexpr std::string_view NOT_LEDGER = "Your saved data is in an unrecognised format.";
constexpr std::string_view LOAD_FAILED = "Your saved data could not be loaded.";
constexpr std::string_view EXPORT_NOW = "Export your data now — recent changes are not saved.";
constexpr std::string_view NOT_SAVED = "Could not save your changes.";
constexpr std::string_view DID_NOT_PERSIST =
    "A save appeared to succeed but the data did not persist. Export your data now.";
constexpr std::string_view BACKUP_FAILED = "Could not write a backup.";
constexpr std::string_view NOT_KEPT = "Your unreadable saved data could not be kept as a backup, so your "
                                      "changes were not saved. Export your data now.";

// Serves both to build the id of a kept snapshot and to recognise it by its ending in
// isUnreadableSnapshot. If it changed, snapshots already kept under the old word would count as
// ordinary ones and could be pruned.
constexpr std::string_view UNREADABLE_LABEL = "unreadable";
/// The journal's record of the document it follows, beside its rows.
constexpr std::string_view JOURNAL_BASE_NAME = "base";

// The record's key lies under JOURNAL_PREFIX on purpose: one prefix read returns it with the rows,
// and the one RemovePrefix in writeWhole clears it with them.
std::string journalBaseKey() {
    return std::string(JOURNAL_PREFIX) + std::string(JOURNAL_BASE_NAME);
}

StorageError accessError(const KvStatus& status) {
    return {std::string(ACCESS_FAILED), status.cause, true};
}

StorageError missingError() {
    return {std::string(STORE_MISSING), std::nullopt, true};
}

// An empty cause becomes no cause at all, so an error never carries a blank one.
std::optional<std::string> causeOf(const KvStatus& status) {
    if (status.cause.empty())
        return std::nullopt;
    return status.cause;
}

std::string backups(std::size_t n) {
    return n == 1 ? "1 old backup" : std::to_string(n) + " old backups";
}

// Says truthfully how many snapshots went: none may have, when none could be removed.
std::string outOfSpace(std::size_t removed) {
    if (removed == 0)
        return "Out of local storage space. " + std::string(EXPORT_NOW);
    return "Out of local storage space, even after removing " + backups(removed) + " to make room. " +
           std::string(EXPORT_NOW);
}

std::string backupsRemoved(std::size_t removed) {
    return "The disk was full, so Hourglen removed " + backups(removed) +
           " to save your changes. Free some space so that new backups fit.";
}

std::string backupKey(std::string_view id) {
    std::string key(BACKUP_PREFIX);
    key += id;
    return key;
}

// The sentence that tells the person where the text that could not be read will go.
std::string keptNote(const std::string& id) {
    return " It will be kept as the backup “" + id + "” before anything new is saved.";
}

} // namespace

// Because snapshots() can leave these out, pruneTo and writeMakingRoom neither count nor remove
// them.
bool isUnreadableSnapshot(std::string_view id) {
    std::string suffix = "-";
    suffix += UNREADABLE_LABEL;
    return id.ends_with(suffix);
}

// An empty `now` falls back to systemNow, so m_now can be called without a check.
LocalStorageRepository::LocalStorageRepository(std::shared_ptr<KeyValueStore> store, NowFn now)
    : m_store(std::move(store))
    , m_now(now ? std::move(now) : NowFn(systemNow)) {
}

// Never returns null. With no store, each call builds a new in-memory one set to fail with Access,
// so callers need no separate case. It takes no lock, which works because m_store is set only in
// the constructor.
std::shared_ptr<KeyValueStore> LocalStorageRepository::items() {
    if (m_store)
        return m_store;
    auto refusing = std::make_shared<MemoryKeyValueStore>();
    refusing->failAll = KvError::Access;
    return refusing;
}

std::optional<std::string> LocalStorageRepository::takeNotice() {
    std::lock_guard lock(m_mutex);
    // The exchange empties the slot as it reads it, so each notice is handed out once. A newer
    // notice replaces one not yet taken.
    return std::exchange(m_notice, std::nullopt);
}

namespace {

/// The journal's items, split into its record of the document it follows and its rows.
struct JournalItems {
    std::string base;
    std::vector<KvItem> rows; ///< in the order of their keys
    std::size_t rowBytes = 0;
    std::uint64_t lastRow = 0;
};

// Every key must begin with JOURNAL_PREFIX, as the prefix read in readWith ensures, since the
// prefix is cut off by length alone. Rows keep the order they came in, so key order in means key
// order out.
JournalItems splitJournal(std::vector<KvItem> items) {
    JournalItems out;
    for (KvItem& item : items) {
        const std::string_view name = std::string_view(item.key).substr(JOURNAL_PREFIX.size());
        if (name == JOURNAL_BASE_NAME) {
            out.base = std::move(item.value);
            continue;
        }
        // from_chars reads past leading zeros, so a name of "00000000000000000042" gives 42. A
        // name that does not start with a digit leaves 0: the item still counts as a row but does
        // not raise lastRow.
        std::uint64_t number = 0;
        std::from_chars(name.data(), name.data() + name.size(), number);
        out.lastRow = std::max(out.lastRow, number);
        out.rowBytes += item.value.size();
        out.rows.push_back(std::move(item));
    }
    return out;
}

} // namespace

// For example, 1200 bytes updated at 5000 gives "1200 5000". The space matters to loadRecent,
// which compares only the length in front of it.
std::string journalBase(std::size_t documentBytes, Millis updatedAt) {
    return std::to_string(documentBytes) + " " + std::to_string(updatedAt);
}

// Sorts what it finds into three cases: no readable document, so every row is set aside; a
// document the rows do not follow, likewise; or a match, where the rows are replayed and only
// those that fail are set aside. On a failed read only `status` is filled in.
StoredLedger readStoredLedger(KeyValueStore& store, Millis now) {
    StoredLedger out;
    // One read for both parts, because two separate reads could pair a new document with the rows
    // of an older one.
    KvReadWith read = store.readWith(DATABASE_KEY, JOURNAL_PREFIX);
    out.status = read.status;
    if (!read.status.ok())
        return out;
    JournalItems journal = splitJournal(std::move(read.items));
    std::vector<KvItem>& rows = journal.rows;
    out.base = std::move(journal.base);
    out.lastRow = journal.lastRow;
    out.rowBytes = journal.rowBytes;
    // Counted before the rows may be moved into setAside, so `rows` covers those set aside too;
    // load compares the two counts.
    out.rows = rows.size();
    out.text = std::move(read.value);
    if (out.text)
        out.parsed = parseDatabase(*out.text, now);
    if (!out.text || out.parsed.problem != ParseProblem::None) {
        out.setAside = std::move(rows);
        return out;
    }
    out.ledger = out.parsed.db;
    if (rows.empty())
        return out;
    // Rows written after a document that a program keeping no journal has since replaced
    // would undo its changes.
    if (out.base != journalBase(out.text->size(), out.parsed.db->updatedAt)) {
        out.setAside = std::move(rows);
        return out;
    }
    // Replayed on a copy, so that parsed.db stays the document alone: load compares it with the
    // stored text and takes the journal's base from it.
    Database replayed = *out.parsed.db;
    std::vector<std::string_view> texts;
    texts.reserve(rows.size());
    // These views point into `rows`, which must stay unchanged until the replay is done. They
    // share its order, so an index that applyJournalRows returns also picks the row to set aside.
    for (const KvItem& row : rows)
        texts.push_back(row.value);
    for (std::size_t failed : applyJournalRows(replayed, texts, now))
        out.setAside.push_back(rows[failed]);
    out.ledger = std::make_shared<const Database>(std::move(replayed));
    return out;
}

// Returns a null Db without an error when nothing is stored yet. When the recent part is wanted
// but not usable, it falls through to the full read.
StoreResult<Db> LocalStorageRepository::load() {
    std::lock_guard lock(m_mutex);
    if (!m_store)
        return missingError();
    Millis now = m_now();
    m_partial = false;
    if (m_recentOnly)
        if (Db recent = loadRecent(now))
            return recent;
    StoredLedger read = readStoredLedger(*m_store, now);
    // Cleared until a load succeeds, so that a save after a failed one has no base to append to
    // and writes the document whole.
    m_stored.reset();
    m_rows = read.rows;
    m_rowBytes = read.rowBytes;
    // One past the highest number seen, so a new row sorts after the stored ones even if there are
    // gaps; an empty journal gives 1.
    m_nextRow = read.lastRow + 1;
    m_setAside = std::move(read.setAside);
    // An unreachable store says nothing about the text in it, so no unreadable id is set on this
    // path.
    if (read.status.error == KvError::Access)
        return accessError(read.status);
    if (!read.status.ok()) {
        // Whatever is stored could not be read, so it may well be a whole ledger: the next save
        // keeps it as a snapshot first, or refuses while it still cannot be read.
        m_unreadableId = makeBackupId(now, UNREADABLE_LABEL);
        return StorageError{std::string(LOAD_FAILED), causeOf(read.status), false};
    }
    // m_stored stays null here, so the first save writes a whole document, and rows found without
    // one are still in m_setAside for it to keep.
    if (!read.text) {
        m_unreadableId.reset();
        return Db();
    }

    ParsedDatabase& parsed = read.parsed;
    if (parsed.problem != ParseProblem::None) {
        // The text stays where it is; the next save keeps it as a snapshot first.
        std::string message(parsed.problem == ParseProblem::NotJson ? NOT_JSON : NOT_LEDGER);
        std::optional<std::string> cause;
        if (parsed.problem == ParseProblem::NotJson)
            cause = parsed.detail;
        if (!read.text->empty()) {
            m_unreadableId = makeBackupId(now, UNREADABLE_LABEL);
            message += keptNote(*m_unreadableId);
        }
        return StorageError{std::move(message), std::move(cause), false};
    }
    m_unreadableId.reset();
    m_base = journalBase(read.text->size(), parsed.db->updatedAt);
    // True only when at least one row was applied. If every row was set aside, the next save
    // rewrites the document anyway and the rows need no new base.
    const bool rowsFollow = m_rows > 0 && m_setAside.size() < m_rows && read.base == m_base;

    // Write a repaired document back at once, so that the stored copy never disagrees
    // with the one in memory; a failure here changes nothing in memory.
    if (!serializesTo(*parsed.db, *read.text)) {
        // A whole list that is not a list is read as empty; what it held is kept as a
        // snapshot before anything replaces it, rather than rewritten away.
        if (parsed.replacedWhole) {
            // Setting the id makes the next save copy the stored text first and then write whole,
            // even if the ledger is unchanged by then.
            m_unreadableId = makeBackupId(now, UNREADABLE_LABEL);
        } else {
            std::string text = serializeDatabase(*parsed.db);
            std::vector<KvChange> changes{{KvChange::Kind::Set, std::string(DATABASE_KEY), text}};
            // A repair can change the text's length, and then the old base record would no longer
            // match and the next load would set every row aside. Writing both in one batch keeps
            // them in step.
            const std::string base = journalBase(text.size(), parsed.db->updatedAt);
            // The journal's rows go on following the document they were written after.
            if (rowsFollow)
                changes.push_back({KvChange::Kind::Set, journalBaseKey(), base});
            // After a failed write m_base goes on naming the document still stored, which is the
            // one later rows will follow.
            if (m_store->write(changes).ok())
                m_base = base;
        }
    }
    m_stored = read.ledger;
    return read.ledger;
}

// Called only while m_unreadableId is set. It reads the text afresh, because load does not hold on
// to it, and any failure makes save return before the document is replaced.
StoreResult<void> LocalStorageRepository::keepUnreadable() {
    KvRead read = m_store->getItem(DATABASE_KEY);
    if (read.status.error == KvError::Access)
        return accessError(read.status);
    if (!read.status.ok())
        return StorageError{std::string(NOT_KEPT), causeOf(read.status), true};
    if (!read.value || read.value->empty()) {
        m_unreadableId.reset(); // nothing left to keep
        return {};
    }

    // Never overwrite another snapshot of the same moment.
    std::string id = *m_unreadableId;
    // Steps the time in the id forward a millisecond at a time until no snapshot has that key. If
    // the id for time 1000 is taken, 1001 is tried next.
    for (Millis t = backupIdTime(id); m_store->itemLength(backupKey(id)).bytes;)
        id = makeBackupId(++t, UNREADABLE_LABEL);

    std::string key = backupKey(id);
    KvStatus status = m_store->setItem(key, *read.value);
    // Prunes to one below the limit and tries once more. Ordinary snapshots go, oldest first, and
    // only if there are at least MAX_BACKUPS of them.
    if (status.error == KvError::Full) {
        pruneTo(MAX_BACKUPS - 1);
        status = m_store->setItem(key, *read.value);
    }
    if (status.error == KvError::Access)
        return accessError(status);
    if (!status.ok())
        return StorageError{std::string(NOT_KEPT), causeOf(status), true};
    KvLength back = m_store->itemLength(key);
    if (back.status.error == KvError::Access)
        return accessError(back.status);
    if (!back.bytes || *back.bytes != read.value->size())
        return StorageError{std::string(NOT_KEPT), causeOf(back.status), true};

    // Cleared only once the stored length has matched, so a failure above leaves the id pending
    // and the next save tries again.
    m_unreadableId.reset();
    pruneTo(MAX_BACKUPS);
    return {};
}

// `db` must not be null, as both ways of writing dereference it.
StoreResult<void> LocalStorageRepository::save(const Db& db) {
    std::lock_guard lock(m_mutex);
    if (!m_store)
        return missingError();
    // Unreadable stored text is kept first, and the document then written whole over it.
    const bool replacing = m_unreadableId.has_value();
    if (m_unreadableId) {
        StoreResult<void> kept = keepUnreadable();
        if (!kept.ok())
            return kept;
    }
    // Compares pointers, not contents: passing back the ledger last loaded or saved costs nothing.
    // `replacing` was noted before keepUnreadable cleared the id, so an unchanged ledger is still
    // written over unreadable text.
    if (!replacing && m_stored && db == m_stored)
        return {};
    // loadRecent sets m_stored together with m_partial, so it is not null here. Falling through to
    // writeWhole would replace the full document with its last days.
    if (m_partial) {
        // Only the recent part is known here, so only a row can store a change.
        std::optional<std::string> row = journalRow(*m_stored, *db);
        if (!row)
            return StorageError{std::string(NOT_SAVED), "the change is too large for a row", true};
        return append(db, std::move(*row));
    }

    std::optional<std::string> row;
    // With 1,999 rows stored, this change becomes row 2,000 and the save after it rewrites the
    // document. Bytes are checked before the row is added, so the last row may take the total past
    // the limit. Rows set aside also force a rewrite, which is what moves them to their own keys.
    if (!replacing && m_stored && m_setAside.empty() && m_rows < JOURNAL_MAX_ROWS &&
        m_rowBytes < JOURNAL_MAX_BYTES)
        row = journalRow(*m_stored, *db);
    if (row)
        return append(db, std::move(*row));
    return writeWhole(db);
}

// Does nothing when the document already holds everything. A partial ledger is left alone because
// writing it whole would lose the older entries.
StoreResult<void> LocalStorageRepository::checkpoint() {
    std::lock_guard lock(m_mutex);
    if (!m_store || !m_stored || m_partial || (m_rows == 0 && m_setAside.empty()))
        return {};
    return writeWhole(m_stored);
}

// On a full store every ordinary snapshot is removed, not just the oldest, and the batch is tried
// exactly once more. Unreadable snapshots stay.
StoreResult<void> LocalStorageRepository::writeMakingRoom(const std::vector<KvChange>& changes) {
    KvStatus status = m_store->write(changes);
    if (status.error == KvError::Full) {
        std::size_t removed = 0;
        // Only removals that succeeded are counted, since the number goes into the message or
        // notice the person reads.
        for (const BackupInfo& b : snapshots(false, false))
            removed += m_store->removeItem(backupKey(b.id)).ok() ? 1 : 0;
        status = m_store->write(changes);
        if (status.error == KvError::Access)
            return accessError(status);
        if (!status.ok())
            return StorageError{outOfSpace(removed), causeOf(status), true};
        if (removed > 0)
            m_notice = backupsRemoved(removed);
    } else if (status.error == KvError::Access) {
        return accessError(status);
    } else if (!status.ok()) {
        return StorageError{std::string(NOT_SAVED), causeOf(status), true};
    }
    return {};
}

// Writes the row and the refreshed recent part in one batch, so that the recent part names the
// journal's newest row and loadRecent can tell it is current.
StoreResult<void> LocalStorageRepository::append(const Db& db, std::string row) {
    char number[32];
    // Padded to 20 digits, the length of the largest 64-bit number, so that key order is number
    // order. Unpadded, row 10 would sort before row 9 and be replayed first.
    std::snprintf(number, sizeof number, "%020llu", static_cast<unsigned long long>(m_nextRow));
    const std::string key = std::string(JOURNAL_PREFIX) + number;
    std::vector<KvChange> changes;
    // The first row of an empty journal brings the base record with it, because writeWhole removed
    // the previous one along with its rows.
    if (m_rows == 0)
        changes.push_back({KvChange::Kind::Set, journalBaseKey(), m_base});
    changes.push_back({KvChange::Kind::Set, key, row});
    changes.push_back({KvChange::Kind::Set, std::string(RECENT_KEY), recentItem(*db, key, m_base)});
    if (StoreResult<void> written = writeMakingRoom(changes); !written.ok())
        return written;

    // A write that silently does nothing is the failure that loses data; prove it landed.
    KvLength back = m_store->itemLength(key);
    if (back.status.error == KvError::Access)
        return accessError(back.status);
    if (!back.bytes || *back.bytes != row.size())
        return StorageError{std::string(DID_NOT_PERSIST), causeOf(back.status), true};
    // Moved on only after the row is proved stored. After a failure the next save reuses the same
    // number and compares with the same m_stored, so its row covers the lost change as well.
    ++m_nextRow;
    ++m_rows;
    m_rowBytes += row.size();
    m_stored = db;
    return {};
}

// `lastRow` is the full key of the newest row, or empty after a whole write, and is compared as it
// stands in loadRecent.
std::string LocalStorageRepository::recentItem(const Database& db, std::string_view lastRow,
                                               std::string_view base) {
    // Kept at hour 100, the part starts at hour 52 (two days back). loadRecent asks for 25 hours
    // of cover, so it accepts the part from hour 77 on and refuses it if the clock has been set
    // back further.
    const Millis since = m_now() - RECENT_SPAN;
    const std::optional<std::string> ledger = recentLedger(db, since);
    std::string text;
    JsonWriter w(text);
    w.beginObject();
    w.key("v");
    w.integer(1);
    w.key("lastRow");
    w.string(lastRow);
    w.key("document");
    w.string(base);
    w.key("since");
    w.integer(since);
    w.key("ledger");
    if (ledger)
        w.raw(*ledger);
    else
        w.null();
    w.endObject();
    return text;
}

// Returns null whenever the kept part is missing, malformed or out of date, which sends load to
// the full read. No field is touched until every check has passed.
Db LocalStorageRepository::loadRecent(Millis now) {
    KvReadWith read = m_store->readWith(RECENT_KEY, JOURNAL_PREFIX);
    if (!read.status.ok() || !read.value)
        return nullptr;
    boost::json::error_code ec;
    const boost::json::value head = parseJsonValue(*read.value, ec);
    if (ec || !head.is_object())
        return nullptr;
    const boost::json::object& o = head.get_object();
    const auto* version = o.if_contains("v");
    const auto* lastRow = o.if_contains("lastRow");
    const auto* document = o.if_contains("document");
    const auto* since = o.if_contains("since");
    const auto* ledger = o.if_contains("ledger");
    // A null "ledger", which recentItem writes when recentLedger gives nothing, fails the object
    // test here and so leads to the full read.
    if (!version || !version->is_int64() || version->get_int64() != 1 || !lastRow || !lastRow->is_string() ||
        !document || !document->is_string() || !since || !since->is_int64() || !ledger ||
        !ledger->is_object())
        return nullptr;
    // It must hold every entry of today, wherever the day began.
    if (now < since->get_int64() + 25 * HOUR)
        return nullptr;

    // Current: kept with the journal's last row, after the very document stored.
    const JournalItems journal = splitJournal(std::move(read.items));
    const std::string_view kept = document->get_string();
    // Rows are in key order, so the last is the newest. An empty journal gives an empty key,
    // matching the one writeWhole stores.
    const std::string_view last = journal.rows.empty() ? std::string_view() : journal.rows.back().key;
    if (last != std::string_view(lastRow->get_string()))
        return nullptr;
    if (!journal.rows.empty() && journal.base != kept)
        return nullptr;
    // The document the journal follows is the one stored (a program that keeps no journal
    // may have written another since).
    const KvLength bytes = m_store->itemLength(DATABASE_KEY);
    // Asks only for the length, which a store may answer without reading the document. The added
    // space stops a length of 512 from matching a base that starts with "5120".
    if (!bytes.bytes || !kept.starts_with(std::to_string(*bytes.bytes) + " "))
        return nullptr;
    Db db = coerceDatabase(*ledger, now);
    if (!db)
        return nullptr;
    // From here saves work against the recent part, but the journal fields describe the real
    // stored journal, so new rows continue its numbering and base.
    m_stored = db;
    m_partial = true;
    m_base = std::string(kept);
    m_rows = journal.rows.size();
    m_rowBytes = journal.rowBytes;
    m_nextRow = journal.lastRow + 1;
    m_setAside.clear();
    m_unreadableId.reset();
    return db;
}

// Must not be called with a partial ledger: save, checkpoint and createBackup each turn that case
// away first.
StoreResult<void> LocalStorageRepository::writeWhole(const Db& db) {
    const std::string text = serializeDatabase(*db);
    std::vector<KvChange> changes{{KvChange::Kind::Set, std::string(DATABASE_KEY), text}};
    // Rows that could not be applied are kept aside, never dropped with the journal.
    const std::string aside = std::string(SET_ASIDE_PREFIX) + std::to_string(m_now()) + "-";
    for (const KvItem& row : m_setAside)
        changes.push_back({KvChange::Kind::Set, aside + row.key.substr(JOURNAL_PREFIX.size()), row.value});
    // Removes the rows and the base record together, in the same batch as the document that now
    // contains them. Left behind, they would be set aside at the next load because their base no
    // longer matches.
    changes.push_back({KvChange::Kind::RemovePrefix, std::string(JOURNAL_PREFIX), {}});
    const std::string base = journalBase(text.size(), db->updatedAt);
    changes.push_back({KvChange::Kind::Set, std::string(RECENT_KEY), recentItem(*db, {}, base)});
    if (StoreResult<void> written = writeMakingRoom(changes); !written.ok())
        return written;

    KvLength back = m_store->itemLength(DATABASE_KEY);
    if (back.status.error == KvError::Access)
        return accessError(back.status);
    if (!back.bytes || *back.bytes != text.size())
        return StorageError{std::string(DID_NOT_PERSIST), causeOf(back.status), true};
    // m_nextRow is not reset, so numbers go on rising within this object. With m_rows at 0 the
    // next append writes a new base record.
    m_stored = db;
    m_base = base;
    m_rows = 0;
    m_rowBytes = 0;
    m_setAside.clear();
    return {};
}

// A failed listing looks the same as having no snapshots, so a caller that must tell them apart
// checks listKeys itself. Empty values are skipped, and without `measure` the size is reported as
// 0.
std::vector<BackupInfo> LocalStorageRepository::snapshots(bool includeKept, bool measure) {
    std::vector<BackupInfo> out;
    for (const std::string& key : m_store->listKeys().keys) {
        if (!key.starts_with(BACKUP_PREFIX))
            continue;
        std::string id = key.substr(BACKUP_PREFIX.size());
        if (!includeKept && isUnreadableSnapshot(id))
            continue;
        // Only a listing needs the length in UTF-16 units, which means reading the text.
        std::size_t bytes = 0;
        if (measure) {
            KvRead read = m_store->getItem(key);
            if (!read.value || read.value->empty())
                continue;
            bytes = utf16Length(*read.value);
        } else if (m_store->itemLength(key).bytes.value_or(0) == 0) {
            continue;
        }
        out.push_back({id, backupIdTime(id), bytes});
    }
    sortNewestFirst(out);
    return out;
}

// Keeps the newest `keep` ordinary snapshots and removes the rest, relying on the newest-first
// order from snapshots().
void LocalStorageRepository::pruneTo(std::size_t keep, std::string_view justWritten) {
    std::vector<BackupInfo> all = snapshots(false, false);
    // The snapshot just written survives even when a clock set wrong once dated the others
    // later: a replacement that relies on it must find it there.
    const bool protect = std::any_of(all.begin(), all.end(), [&](const BackupInfo& b) {
        return !justWritten.empty() && b.id == justWritten;
    });
    // The protected snapshot takes one of the places. With keep 3 and A, B, C, D, E from newest to
    // oldest, protecting E leaves room for 2: A and B stay, C and D go, E is passed over.
    std::size_t room = keep - (protect && keep > 0 ? 1 : 0);
    for (const BackupInfo& b : all) {
        if (protect && b.id == justWritten)
            continue;
        if (room > 0) {
            --room;
            continue;
        }
        (void)m_store->removeItem(backupKey(b.id)); // a failed removal is skipped
    }
}

StoreResult<std::vector<BackupInfo>, StoreFailure> LocalStorageRepository::listBackups() {
    std::lock_guard lock(m_mutex);
    if (!m_store)
        return StoreFailure(missingError());
    // Checked before snapshots(), which would turn a failed listing into an empty list.
    KvKeys keys = m_store->listKeys();
    if (keys.status.error == KvError::Access)
        return StoreFailure(accessError(keys.status));
    if (!keys.status.ok())
        return StoreFailure(RawStoreFailure{keys.status.error, keys.status.cause});
    return snapshots(true, true);
}

// Stores the `db` passed in, not m_stored. Refused for a partial ledger, as the snapshot would
// hold only recent entries and a restore from it would drop the others.
StoreResult<BackupInfo, StoreFailure> LocalStorageRepository::createBackup(const Db& db,
                                                                           std::string_view label) {
    std::lock_guard lock(m_mutex);
    if (!m_store)
        return StoreFailure(missingError());
    if (m_partial)
        return StoreFailure(
            StorageError{std::string(BACKUP_FAILED), "only the recent part of the ledger is read", false});
    // The document is whole again before a snapshot, which a later restore relies on; a
    // failure here leaves the journal as it was and the snapshot still to be written.
    if (m_stored && m_rows > 0)
        (void)writeWhole(m_stored);
    Millis now = m_now();
    std::string id = makeBackupId(now, label);
    std::string text = serializeDatabase(*db);
    std::string key = backupKey(id);

    KvStatus status = m_store->setItem(key, text);
    if (status.error == KvError::Full) {
        pruneTo(MAX_BACKUPS - 1);
        status = m_store->setItem(key, text);
        if (status.error == KvError::Access)
            return StoreFailure(accessError(status));
        if (!status.ok()) // passed on as it is
            return StoreFailure(RawStoreFailure{status.error, status.cause});
    } else if (status.error == KvError::Access) {
        return StoreFailure(accessError(status));
    } else if (!status.ok()) {
        return StoreFailure(StorageError{std::string(BACKUP_FAILED), causeOf(status), false});
    }
    // Pruned after the new snapshot is written, so a failed write does not cost an old one unless
    // the store was full. Passing the id keeps the new one from being removed.
    pruneTo(MAX_BACKUPS, id);
    return BackupInfo{id, now, utf16Length(text)};
}

// Only a missing or unreachable store is an error; a null Db stands for a snapshot that is absent,
// empty or not readable as a ledger.
StoreResult<Db> LocalStorageRepository::readBackup(std::string_view id) {
    std::lock_guard lock(m_mutex);
    if (!m_store)
        return missingError();
    KvRead read = m_store->getItem(backupKey(id));
    if (read.status.error == KvError::Access)
        return accessError(read.status);
    if (!read.value || read.value->empty())
        return Db();
    return parseDatabase(*read.value, m_now()).db; // null when unreadable
}

// The id is not looked up first, so the result for an unknown one is whatever the store answers.
// Failures other than Access are passed on raw, as in listBackups.
StoreResult<void, StoreFailure> LocalStorageRepository::deleteBackup(std::string_view id) {
    std::lock_guard lock(m_mutex);
    if (!m_store)
        return StoreFailure(missingError());
    KvStatus status = m_store->removeItem(backupKey(id));
    if (status.error == KvError::Access)
        return StoreFailure(accessError(status));
    if (!status.ok())
        return StoreFailure(RawStoreFailure{status.error, status.cause});
    return {};
}

} // namespace hourglen
