#pragma once

#include "types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hourglen {

/// A new identifier: prefix, "_", the clock in base 36, a process-wide counter in base 36,
/// "_", and up to six random base-36 characters. Safe to call from any thread.
std::string genId(std::string_view prefix);

/// The identifier made from given parts; `genId` fills them from the clock, the counter
/// and the random source. `randomBits` is a 53-bit fraction numerator: the fraction is
/// randomBits / 2^53.
std::string formatId(std::string_view prefix, Millis now, std::uint64_t counter, std::uint64_t randomBits);

/// A non-negative number in base 36 (digits 0-9 then a-z).
std::string toBase36(std::uint64_t value);

} // namespace hourglen
