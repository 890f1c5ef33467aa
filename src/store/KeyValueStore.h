#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

/// Why a store call failed.
enum class KvError {
    None,
    Access, ///< the store could not be opened or reached at all
    Full,   ///< out of space (a full disk or the store's page limit)
    Other,  ///< any other failure
};

struct KvStatus {
    KvError error = KvError::None;
    std::string cause; ///< the underlying failure, for StorageError's cause

    bool ok() const { return error == KvError::None; }
};

struct KvRead {
    std::optional<std::string> value; ///< nothing when the key is absent (or on failure)
    KvStatus status;
};

struct KvLength {
    std::optional<std::size_t> bytes; ///< nothing when the key is absent (or on failure)
    KvStatus status;
};

struct KvKeys {
    std::vector<std::string> keys; ///< empty on failure
    KvStatus status;
};

/// One change of a batch written together.
struct KvChange {
    enum class Kind {
        Set,          ///< `key` takes `value`
        Remove,       ///< `key` goes
        RemovePrefix, ///< every key that begins with `key` goes
    };
    Kind kind = Kind::Set;
    std::string key;
    std::string value;
};

struct KvItem {
    std::string key;
    std::string value;
};

/// A value and the items under a prefix, read as they stood at one moment.
struct KvReadWith {
    std::optional<std::string> value; ///< nothing when the key is absent (or on failure)
    std::vector<KvItem> items;        ///< in the order of their keys
    KvStatus status;
};

/// String keys and string values kept from one run to the next (the key-value store the
/// document, its snapshots and the schedule keys live in). Never throws.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual KvRead getItem(std::string_view key) = 0;
    virtual KvStatus setItem(std::string_view key, std::string_view value) = 0;
    virtual KvStatus removeItem(std::string_view key) = 0;
    /// Every key, in no particular order; empty on failure.
    virtual std::vector<std::string> keys() = 0;

    /// Every key with the walk's status, so that a failure is told from an empty store.
    virtual KvKeys listKeys() { return {keys(), {}}; }
    /// The length in bytes of a stored value, for checking that a write landed; a store
    /// may answer it without reading the value.
    virtual KvLength itemLength(std::string_view key) {
        KvRead read = getItem(key);
        if (!read.value)
            return {std::nullopt, read.status};
        return {read.value->size(), read.status};
    }

    /// Writes the changes in order, all or (where the store can promise it) none.
    virtual KvStatus write(const std::vector<KvChange>& changes) {
        for (const KvChange& c : changes) {
            KvStatus status;
            if (c.kind == KvChange::Kind::Set)
                status = setItem(c.key, c.value);
            else if (c.kind == KvChange::Kind::Remove)
                status = removeItem(c.key);
            else
                for (const std::string& k : listKeys().keys)
                    if (k.starts_with(c.key) && !(status = removeItem(k)).ok())
                        break;
            if (!status.ok())
                return status;
        }
        return {};
    }

    /// The value of `key` and every item whose key begins with `prefix`, in the order of
    /// their keys, from one state of the store (where the store can promise it).
    virtual KvReadWith readWith(std::string_view key, std::string_view prefix) {
        KvReadWith out;
        KvRead read = getItem(key);
        out.value = std::move(read.value);
        out.status = read.status;
        if (!out.status.ok())
            return out;
        KvKeys all = listKeys();
        if (!all.status.ok()) {
            out.status = all.status;
            return out;
        }
        std::sort(all.keys.begin(), all.keys.end());
        for (const std::string& k : all.keys) {
            if (!k.starts_with(prefix))
                continue;
            KvRead item = getItem(k);
            if (!item.status.ok()) {
                out.status = item.status;
                return out;
            }
            if (item.value)
                out.items.push_back({k, std::move(*item.value)});
        }
        return out;
    }
};

} // namespace hourglen
