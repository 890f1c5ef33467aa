#pragma once

#include "KeyValueStore.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace hourglen {

/// A storage failure, its message written for the person and shown unchanged.
struct StorageError {
    static constexpr std::string_view NAME = "StorageError";

    std::string message;
    /// The underlying failure, when there is one.
    std::optional<std::string> cause;
    /// True when the failure is likely to repeat (a full store, or storage blocked).
    bool fatal = false;

    bool operator==(const StorageError&) const = default;
};

/// A failure passed on as the store gave it, not worded for the person: a snapshot that
/// still does not fit after pruning, or a failure outside the store's own checks.
struct RawStoreFailure {
    KvError error = KvError::Other;
    std::string cause;

    bool operator==(const RawStoreFailure&) const = default;
};

/// Either kind of failure; callers show a StorageError's message and word a raw one themselves.
using StoreFailure = std::variant<StorageError, RawStoreFailure>;

/// The StorageError inside a failure, or nullptr when it is a raw one.
inline const StorageError* asStorageError(const StoreFailure& failure) {
    return std::get_if<StorageError>(&failure);
}

/// The value of a store call, or its failure. Never throws on inspection of the right side.
template <class T, class E = StorageError> class [[nodiscard]] StoreResult {
public:
    StoreResult(T value)
        : m_v(std::in_place_index<0>, std::move(value)) {}
    StoreResult(E error)
        : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    const T& value() const { return std::get<0>(m_v); }
    T& value() { return std::get<0>(m_v); }
    const E& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, E> m_v;
};

template <class E> class [[nodiscard]] StoreResult<void, E> {
public:
    StoreResult() = default;
    StoreResult(E error)
        : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

} // namespace hourglen
