#pragma once

#include "KeyValueStore.h"

#include <map>
#include <mutex>

namespace hourglen {

/// A key-value store held in memory; nothing outlasts the run. Tests can make it refuse
/// writes or fill up. Calls may come from more than one thread.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    /// When set, a write that would take the total size of keys and values past this many
    /// bytes fails as full.
    std::optional<std::size_t> capacity;
    /// When set, every call fails with this error.
    KvError failAll = KvError::None;

    KvRead getItem(std::string_view key) override {
        std::lock_guard lock(m_mutex);
        if (failAll != KvError::None)
            return {std::nullopt, {failAll, "refused"}};
        auto it = m_items.find(std::string(key));
        if (it == m_items.end())
            return {};
        return {it->second, {}};
    }
    KvStatus setItem(std::string_view key, std::string_view value) override {
        std::lock_guard lock(m_mutex);
        if (failAll != KvError::None)
            return {failAll, "refused"};
        std::string k(key);
        std::size_t size =
            used() - (m_items.count(k) ? k.size() + m_items[k].size() : 0) + k.size() + value.size();
        if (capacity && size > *capacity)
            return {KvError::Full, "quota exceeded"};
        m_items[k] = std::string(value);
        return {};
    }
    KvStatus removeItem(std::string_view key) override {
        std::lock_guard lock(m_mutex);
        if (failAll != KvError::None)
            return {failAll, "refused"};
        m_items.erase(std::string(key));
        return {};
    }
    std::vector<std::string> keys() override {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        if (failAll != KvError::None)
            return out;
        for (const auto& [k, v] : m_items)
            out.push_back(k);
        return out;
    }
    KvKeys listKeys() override {
        std::lock_guard lock(m_mutex);
        if (failAll != KvError::None)
            return {{}, {failAll, "refused"}};
        return {keys(), {}};
    }

    KvStatus write(const std::vector<KvChange>& changes) override {
        std::lock_guard lock(m_mutex);
        if (failAll != KvError::None)
            return {failAll, "refused"};
        auto items = m_items;
        for (const KvChange& c : changes) {
            if (c.kind == KvChange::Kind::Set)
                items[c.key] = c.value;
            else if (c.kind == KvChange::Kind::Remove)
                items.erase(c.key);
            else
                std::erase_if(items, [&](const auto& kv) { return kv.first.starts_with(c.key); });
        }
        std::swap(items, m_items);
        if (capacity && used() > *capacity) {
            std::swap(items, m_items); // all or nothing
            return {KvError::Full, "quota exceeded"};
        }
        return {};
    }

private:
    std::size_t used() const {
        std::size_t n = 0;
        for (const auto& [k, v] : m_items)
            n += k.size() + v.size();
        return n;
    }
    std::map<std::string, std::string> m_items;
    std::recursive_mutex m_mutex;
};

} // namespace hourglen
