#pragma once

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
};

} // namespace hourglen
