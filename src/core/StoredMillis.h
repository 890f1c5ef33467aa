#pragma once

#include "domain/types.h"
#include "store/KeyValueStore.h"

#include <optional>
#include <string_view>

namespace hourglen {

// A moment kept under a key of the store as the decimal text of its milliseconds. The
// schedule keys are background state: an unreadable value counts as none and a failed
// write is ignored, since neither is worth failing over.

/// The stored moment, or none when the key is missing, unreadable or not a finite number.
std::optional<Millis> readStoredMillis(KeyValueStore& store, std::string_view key);
/// Stores the moment; a failure is ignored.
void writeStoredMillis(KeyValueStore& store, std::string_view key, Millis value);
/// Removes the key; a failure is ignored.
void removeStoredMillis(KeyValueStore& store, std::string_view key);
/// The decimal text read back as milliseconds, or none.
std::optional<Millis> parseStoredMillis(std::string_view text);

} // namespace hourglen
