#pragma once

#include "KeyValueStore.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace hourglen {

/// String keys and values in one SQLite table. Every write is its own transaction in a
/// write-ahead log synced in full, so a crash or power cut leaves either the old value or
/// the new one, never part of one. A full disk or page limit reports KvError::Full.
/// Calls may come from more than one thread; each runs whole before the next.
class SqliteKeyValueStore final : public KeyValueStore {
public:
    enum class Mode { ReadWrite, ReadOnly };

    struct Opened {
        std::unique_ptr<SqliteKeyValueStore> store; ///< null on failure
        KvStatus status;
    };

    /// Opens the database file, creating it when writable. A read-only store refuses
    /// every write with KvError::Access.
    [[nodiscard]] static Opened open(const std::filesystem::path& file, Mode mode);

    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    KvRead getItem(std::string_view key) override;
    KvStatus setItem(std::string_view key, std::string_view value) override;
    KvStatus removeItem(std::string_view key) override;
    std::vector<std::string> keys() override;
    KvKeys listKeys() override;
    /// Answered from the record header, without reading the value.
    KvLength itemLength(std::string_view key) override;
    /// In one transaction.
    KvStatus write(const std::vector<KvChange>& changes) override;
    /// In one read transaction.
    KvReadWith readWith(std::string_view key, std::string_view prefix) override;

    bool readOnly() const { return m_mode == Mode::ReadOnly; }
    /// Why writes are refused, for a read-only store.
    void setRefusal(std::string cause) { m_refusal = std::move(cause); }
    /// Caps the database at this many pages, as a full disk would (tests fill the store with it).
    KvStatus setMaxPageCount(long pages);
    /// Keeps `other` alive as long as the store (the data folder's lock).
    void holdAlso(std::shared_ptr<void> other) { m_held = std::move(other); }

private:
    SqliteKeyValueStore(sqlite3* db, Mode mode);
    KvStatus prepare();
    KvStatus failure(int rc) const;
    KvRead read(std::string_view key);
    KvStatus exec(const char* sql);
    /// Binds `a`, and `b` as a blob or text where the statement takes two, and runs it.
    KvStatus step(sqlite3_stmt* stmt, std::string_view a, std::string_view b, bool blob);

    sqlite3* m_db = nullptr;
    Mode m_mode;
    bool m_hasTable = true;
    std::string m_refusal = "the store was opened to read only";
    sqlite3_stmt* m_get = nullptr;
    sqlite3_stmt* m_set = nullptr;
    sqlite3_stmt* m_remove = nullptr;
    sqlite3_stmt* m_keys = nullptr;
    sqlite3_stmt* m_length = nullptr;
    sqlite3_stmt* m_locate = nullptr;
    sqlite3_stmt* m_range = nullptr;
    sqlite3_stmt* m_removeRange = nullptr;
    std::shared_ptr<void> m_held;
    std::mutex m_mutex; ///< the statements are shared by every call
};

} // namespace hourglen
