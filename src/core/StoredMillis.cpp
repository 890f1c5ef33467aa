#include "StoredMillis.h"

#include "domain/decimal.h"
#include "domain/text.h"
#include "domain/time.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace hourglen {

namespace {

/// The widest instant a date can hold (about 275,000 years either side of 1970).
constexpr double MAX_INSTANT_MS = 8.64e15;

} // namespace

std::optional<Millis> parseStoredMillis(std::string_view text) {
    const auto v = readDecimal(trim(text));
    if (!v || !std::isfinite(*v) || std::fabs(*v) > MAX_INSTANT_MS)
        return std::nullopt;
    return static_cast<Millis>(roundHalfUp(*v));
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
