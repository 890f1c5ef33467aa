/*
 * Keeps moments in the key-value store as decimal text, reading anything unusable as none and
 * dropping write errors.
 */
#include "StoredMillis.h"

#include "domain/decimal.h"
#include "domain/text.h"
#include "domain/time.h"

#include <charconv>
#include <cmath>
#include <string>

namespace hourglen {

std::optional<Millis> parseStoredMillis(std::string_view text) {
    // Read the same whatever the program's locale says a decimal point is.
    std::string_view s = trim(text);
    // from_chars takes no leading plus, so one is removed; "+-5" keeps its plus and is refused
    // instead of being read as -5.
    if (s.starts_with('+') && !s.starts_with("+-"))
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "12ms" is refused, and the range check comes before the
    // cast, which is undefined for values Millis cannot hold.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) ||
        std::fabs(v) > static_cast<double>(MAX_INSTANT_MS))
        return std::nullopt;
    return static_cast<Millis>(roundHalfUp(v));
}

std::optional<Millis> readStoredMillis(KeyValueStore& store, std::string_view key) {
    KvRead read = store.getItem(key);
    if (!read.status.ok() || !read.value)
        return std::nullopt;
    return parseStoredMillis(*read.value);
}

void writeStoredMillis(KeyValueStore& store, std::string_view key, Millis value) {
    (void)store.setItem(key, std::to_string(value));
}

void removeStoredMillis(KeyValueStore& store, std::string_view key) {
    (void)store.removeItem(key);
}

} // namespace hourglen
