#pragma once

#include "store/MemoryKeyValueStore.h"

#include <deque>

namespace hourglen::testing {

/// A key-value store in memory that can be told to fail: the next writes with given
/// errors, every read, or every write silently (it answers success and keeps nothing).
class ScriptedStore final : public KeyValueStore {
public:
    MemoryKeyValueStore inner;
    std::deque<KvError> failNextWrites;
    KvError failReads = KvError::None;
    bool dropWrites = false;
    bool failRemovals = false;
    int writes = 0; ///< setItem calls and batches that reached the store

    KvRead getItem(std::string_view key) override {
        if (failReads != KvError::None)
            return {std::nullopt, {failReads, "read refused"}};
        return inner.getItem(key);
    }
    KvStatus setItem(std::string_view key, std::string_view value) override {
        if (std::optional<KvStatus> scripted = nextWrite())
            return *scripted;
        return inner.setItem(key, value);
    }
    /// A batch is one write: it fails, or is dropped, whole.
    KvStatus write(const std::vector<KvChange>& changes) override {
        if (std::optional<KvStatus> scripted = nextWrite())
            return *scripted;
        return inner.write(changes);
    }
    KvReadWith readWith(std::string_view key, std::string_view prefix) override {
        if (failReads != KvError::None)
            return {std::nullopt, {}, {failReads, "read refused"}};
        return KeyValueStore::readWith(key, prefix);
    }
    KvStatus removeItem(std::string_view key) override {
        if (failRemovals)
            return {KvError::Other, "removal refused"};
        return inner.removeItem(key);
    }
    std::vector<std::string> keys() override { return inner.keys(); }
    KvKeys listKeys() override { return inner.listKeys(); }

    /// What the next write answers in place of the store, if anything: a scripted failure,
    /// or success when writes are dropped.
    std::optional<KvStatus> nextWrite() {
        if (!failNextWrites.empty()) {
            KvError e = failNextWrites.front();
            failNextWrites.pop_front();
            if (e != KvError::None)
                return KvStatus{e, "write refused"};
        }
        ++writes;
        if (dropWrites)
            return KvStatus{};
        return std::nullopt;
    }

    /// Bytes of every key and value held, the measure `inner.capacity` is counted in.
    std::size_t used() {
        std::size_t n = 0;
        for (const auto& k : inner.keys())
            n += k.size() + inner.getItem(k).value->size();
        return n;
    }
};

} // namespace hourglen::testing
