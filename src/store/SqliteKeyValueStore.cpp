#include "SqliteKeyValueStore.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

namespace hourglen {

namespace {

KvError errorKind(int rc) {
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return KvError::Full;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_NOTADB:
        return KvError::Access;
    default:
        return KvError::Other;
    }
}

// Resets a statement when it goes out of scope, so that no read keeps a snapshot of the
// database open between calls.
class Reset {
public:
    explicit Reset(sqlite3_stmt* stmt)
        : m_stmt(stmt) {}
    ~Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Reset(const Reset&) = delete;
    Reset& operator=(const Reset&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

// A null pointer would bind SQL NULL, so empty text points at a literal.
const char* bytesOf(std::string_view text) {
    return text.data() ? text.data() : "";
}

int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, bytesOf(text), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

} // namespace

SqliteKeyValueStore::SqliteKeyValueStore(sqlite3* db, Mode mode)
    : m_db(db)
    , m_mode(mode) {
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    for (sqlite3_stmt* stmt : {m_get, m_set, m_remove, m_keys, m_length, m_locate, m_range, m_removeRange})
        sqlite3_finalize(stmt);
    sqlite3_close_v2(m_db);
}

namespace {

// On a file system mounted read-only, a reader cannot make the shared-memory file that WAL
// needs; with no WAL file left to read (the writer closed cleanly), the file is opened as
// unchanging instead, which needs neither.
bool onReadOnlyMediaWithoutLog(const std::filesystem::path& file) {
    struct statvfs fs {};
    std::error_code ec;
    return ::statvfs(file.parent_path().empty() ? "." : file.parent_path().c_str(), &fs) == 0 &&
           (fs.f_flag & ST_RDONLY) != 0 && !std::filesystem::exists(file.string() + "-wal", ec);
}

std::string immutableUri(const std::filesystem::path& file) {
    std::string uri = "file:";
    for (const char ch : file.string()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xF];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

} // namespace

SqliteKeyValueStore::Opened SqliteKeyValueStore::open(const std::filesystem::path& file, Mode mode) {
    int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = mode == Mode::ReadOnly && onReadOnlyMediaWithoutLog(file)
                 ? sqlite3_open_v2(immutableUri(file).c_str(), &db, flags | SQLITE_OPEN_URI, nullptr)
                 : sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // The store owns the handle from here, so a failure below closes it.
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(db, mode));
    if (rc != SQLITE_OK)
        return {nullptr, store->failure(rc)};
    sqlite3_extended_result_codes(db, 0);
    // A reader beside the writing process may meet a checkpoint; wait rather than fail.
    sqlite3_busy_timeout(db, 5000);

    if (mode == Mode::ReadWrite) {
        // Large pages keep a whole ledger in few overflow pages; effective only on a new file.
        const char* setup = "PRAGMA page_size = 65536;"
                            "PRAGMA journal_mode = WAL;"
                            "PRAGMA synchronous = FULL;"
                            "CREATE TABLE IF NOT EXISTS items ("
                            " key TEXT PRIMARY KEY NOT NULL,"
                            " value BLOB NOT NULL);";
        rc = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return {nullptr, store->failure(rc)};
    } else {
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'items'", -1,
                                &check, nullptr);
        if (rc != SQLITE_OK)
            return {nullptr, store->failure(rc)};
        rc = sqlite3_step(check);
        store->m_hasTable = rc == SQLITE_ROW;
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return {nullptr, store->failure(rc)};
    }

    KvStatus prepared = store->prepare();
    if (!prepared.ok())
        return {nullptr, prepared};
    return {std::move(store), {}};
}

KvStatus SqliteKeyValueStore::prepare() {
    if (!m_hasTable)
        return {}; // an empty read-only store: every read finds nothing
    struct Statement {
        sqlite3_stmt** stmt;
        const char* sql;
    };
    // Values are the UTF-8 bytes of the text, kept as blobs so that their length is
    // known without reading them back.
    const Statement statements[] = {
        {&m_get, "SELECT value FROM items WHERE key = ?1"},
        {&m_set, "INSERT INTO items (key, value) VALUES (?1, ?2)"
                 " ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
        {&m_remove, "DELETE FROM items WHERE key = ?1"},
        {&m_keys, "SELECT key FROM items"},
        {&m_length, "SELECT length(value) FROM items WHERE key = ?1"},
        {&m_locate, "SELECT rowid, length(value) FROM items WHERE key = ?1"},
        {&m_range, "SELECT key, value FROM items WHERE key >= ?1 AND key < ?2 ORDER BY key"},
        {&m_removeRange, "DELETE FROM items WHERE key >= ?1 AND key < ?2"},
    };
    for (const Statement& s : statements) {
        int rc = sqlite3_prepare_v3(m_db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
        if (rc != SQLITE_OK)
            return failure(rc);
    }
    return {};
}

KvStatus SqliteKeyValueStore::failure(int rc) const {
    std::string cause = sqlite3_errstr(rc);
    if (m_db && sqlite3_errcode(m_db) == rc) {
        std::string detail = sqlite3_errmsg(m_db);
        if (detail != cause)
            cause += ": " + detail;
    }
    return {errorKind(rc), cause};
}

KvRead SqliteKeyValueStore::getItem(std::string_view key) {
    std::lock_guard lock(m_mutex);
    return read(key);
}

KvRead SqliteKeyValueStore::read(std::string_view key) {
    if (!m_hasTable)
        return {};
    // A value is read straight from its pages into the string, rather than assembled by
    // SQLite first and copied again: a ledger of ten years is megabytes. The row stays
    // found while it is read, so the value is the one that belongs to the key.
    {
        Reset reset(m_locate);
        if (bindText(m_locate, 1, key) == SQLITE_OK && sqlite3_step(m_locate) == SQLITE_ROW) {
            sqlite3_int64 row = sqlite3_column_int64(m_locate, 0);
            sqlite3_int64 bytes = sqlite3_column_int64(m_locate, 1);
            sqlite3_blob* blob = nullptr;
            if (sqlite3_blob_open(m_db, "main", "items", "value", row, 0, &blob) == SQLITE_OK &&
                sqlite3_blob_bytes(blob) == bytes) {
                std::string value(static_cast<std::size_t>(bytes), '\0');
                int rc =
                    bytes > 0 ? sqlite3_blob_read(blob, value.data(), static_cast<int>(bytes), 0) : SQLITE_OK;
                sqlite3_blob_close(blob);
                if (rc == SQLITE_OK)
                    return {std::move(value), {}};
            } else if (blob) {
                sqlite3_blob_close(blob);
            }
        }
    }
    // Otherwise (the value held as text, or a failure to report) the ordinary way.
    Reset reset(m_get);
    int rc = bindText(m_get, 1, key);
    if (rc != SQLITE_OK)
        return {std::nullopt, failure(rc)};
    rc = sqlite3_step(m_get);
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        return {std::nullopt, failure(rc)};
    const void* data = sqlite3_column_blob(m_get, 0);
    int bytes = sqlite3_column_bytes(m_get, 0);
    if (!data)
        return {std::string(), {}};
    return {std::string(static_cast<const char*>(data), static_cast<std::size_t>(bytes)), {}};
}

KvLength SqliteKeyValueStore::itemLength(std::string_view key) {
    std::lock_guard lock(m_mutex);
    if (!m_hasTable)
        return {};
    Reset reset(m_length);
    int rc = bindText(m_length, 1, key);
    if (rc != SQLITE_OK)
        return {std::nullopt, failure(rc)};
    rc = sqlite3_step(m_length);
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        return {std::nullopt, failure(rc)};
    return {static_cast<std::size_t>(sqlite3_column_int64(m_length, 0)), {}};
}

KvStatus SqliteKeyValueStore::setItem(std::string_view key, std::string_view value) {
    std::lock_guard lock(m_mutex);
    if (readOnly())
        return {KvError::Access, m_refusal};
    return step(m_set, key, value, true);
}

KvStatus SqliteKeyValueStore::removeItem(std::string_view key) {
    std::lock_guard lock(m_mutex);
    if (readOnly())
        return {KvError::Access, m_refusal};
    return step(m_remove, key, {}, false);
}

KvKeys SqliteKeyValueStore::listKeys() {
    std::lock_guard lock(m_mutex);
    KvKeys out;
    if (!m_hasTable)
        return out;
    Reset reset(m_keys);
    int rc;
    while ((rc = sqlite3_step(m_keys)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(m_keys, 0);
        int bytes = sqlite3_column_bytes(m_keys, 0);
        out.keys.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                              static_cast<std::size_t>(bytes));
    }
    if (rc != SQLITE_DONE) {
        out.keys.clear();
        out.status = failure(rc);
    }
    return out;
}

std::vector<std::string> SqliteKeyValueStore::keys() {
    return listKeys().keys;
}

namespace {

// The first key after every key that begins with `prefix` (which must not end in 0xFF).
std::string pastPrefix(std::string_view prefix) {
    std::string end(prefix);
    if (!end.empty())
        end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
    return end;
}

} // namespace

KvStatus SqliteKeyValueStore::exec(const char* sql) {
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? KvStatus{} : failure(rc);
}

KvStatus SqliteKeyValueStore::step(sqlite3_stmt* stmt, std::string_view a, std::string_view b, bool blob) {
    Reset reset(stmt);
    int rc = bindText(stmt, 1, a);
    if (rc == SQLITE_OK && sqlite3_bind_parameter_count(stmt) >= 2)
        rc = blob ? sqlite3_bind_blob64(stmt, 2, bytesOf(b), b.size(), SQLITE_STATIC) : bindText(stmt, 2, b);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE ? KvStatus{} : failure(rc);
}

KvStatus SqliteKeyValueStore::write(const std::vector<KvChange>& changes) {
    std::lock_guard lock(m_mutex);
    if (readOnly())
        return {KvError::Access, m_refusal};
    // One transaction: a crash leaves all of the changes or none.
    if (KvStatus begun = exec("BEGIN IMMEDIATE"); !begun.ok())
        return begun;
    KvStatus status;
    for (const KvChange& c : changes) {
        if (c.kind == KvChange::Kind::Set)
            status = step(m_set, c.key, c.value, true);
        else if (c.kind == KvChange::Kind::Remove)
            status = step(m_remove, c.key, {}, false);
        else
            status = step(m_removeRange, c.key, pastPrefix(c.key), false);
        if (!status.ok())
            break;
    }
    if (status.ok())
        status = exec("COMMIT");
    if (!status.ok())
        (void)exec("ROLLBACK"); // fails harmlessly when SQLite has already rolled back
    return status;
}

KvReadWith SqliteKeyValueStore::readWith(std::string_view key, std::string_view prefix) {
    std::lock_guard lock(m_mutex);
    KvReadWith out;
    if (!m_hasTable)
        return out;
    // One read transaction, so that a writer's change between the two reads is seen whole
    // or not at all.
    if (out.status = exec("BEGIN"); !out.status.ok())
        return out;
    KvRead value = read(key);
    out.value = std::move(value.value);
    out.status = value.status;
    if (out.status.ok()) {
        Reset reset(m_range);
        const std::string end = pastPrefix(prefix);
        int rc = bindText(m_range, 1, prefix);
        if (rc == SQLITE_OK)
            rc = bindText(m_range, 2, end);
        while (rc == SQLITE_OK && (rc = sqlite3_step(m_range)) == SQLITE_ROW) {
            const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(m_range, 0));
            const int kBytes = sqlite3_column_bytes(m_range, 0);
            const void* v = sqlite3_column_blob(m_range, 1);
            const int vBytes = sqlite3_column_bytes(m_range, 1);
            out.items.push_back(
                {std::string(k ? k : "", static_cast<std::size_t>(kBytes)),
                 v ? std::string(static_cast<const char*>(v), static_cast<std::size_t>(vBytes))
                   : std::string()});
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE) {
            out.items.clear();
            out.status = failure(rc);
        }
    }
    (void)exec("COMMIT");
    return out;
}

KvStatus SqliteKeyValueStore::setMaxPageCount(long pages) {
    std::lock_guard lock(m_mutex);
    // A pragma takes no bound parameters; the number is formatted here, never taken from outside.
    std::string sql = "PRAGMA max_page_count = " + std::to_string(pages);
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return failure(rc);
    return {};
}

} // namespace hourglen
