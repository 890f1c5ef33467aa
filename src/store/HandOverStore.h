#pragma once

#include "KeyValueStore.h"

#include <memory>
#include <mutex>

namespace hourglen {

/// A store that passes every call to another, which can be replaced while it is in use:
/// a window that found its data folder held by another process reads the stored ledger
/// through a store that refuses writes, and is handed the writable store once the folder
/// is free. Calls may come from more than one thread; each goes to whichever store was
/// current when it began.
class HandOverStore final : public KeyValueStore {
public:
    explicit HandOverStore(std::shared_ptr<KeyValueStore> inner)
        : m_inner(std::move(inner)) {}

    void handOver(std::shared_ptr<KeyValueStore> inner) {
        std::lock_guard lock(m_mutex);
        m_inner = std::move(inner);
    }

    KvRead getItem(std::string_view key) override { return current()->getItem(key); }
    KvStatus setItem(std::string_view key, std::string_view value) override {
        return current()->setItem(key, value);
    }
    KvStatus removeItem(std::string_view key) override { return current()->removeItem(key); }
    std::vector<std::string> keys() override { return current()->keys(); }
    KvKeys listKeys() override { return current()->listKeys(); }
    KvLength itemLength(std::string_view key) override { return current()->itemLength(key); }
    KvStatus write(const std::vector<KvChange>& changes) override { return current()->write(changes); }
    KvReadWith readWith(std::string_view key, std::string_view prefix) override {
        return current()->readWith(key, prefix);
    }

private:
    std::shared_ptr<KeyValueStore> current() {
        std::lock_guard lock(m_mutex);
        return m_inner;
    }

    std::mutex m_mutex;
    std::shared_ptr<KeyValueStore> m_inner;
};

} // namespace hourglen
