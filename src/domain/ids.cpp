/*
 * Makes identifiers whose parts come from the clock, a counter and a random source. genId gathers
 * the parts and formatId joins them without any state of its own, so equal parts give equal ids.
 */
#include "ids.h"

#include <atomic>
#include <mutex>
#include <random>

namespace hourglen {

namespace {

constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::uint64_t FRACTION_ONE = std::uint64_t{1} << 53;

std::atomic<std::uint64_t> g_counter{0};

// The engine is seeded once, on first use. The mutex is needed because drawing a number changes
// the engine's state.
std::uint64_t randomFractionBits() {
    static std::mutex mutex;
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::lock_guard lock(mutex);
    return engine() >> 11; // 53 bits, like a double's mantissa
}

} // namespace

std::string toBase36(std::uint64_t value) {
    if (value == 0)
        return "0";
    // The largest 64-bit value takes 13 digits, so 16 are enough. Digits come out lowest first and
    // are reversed below.
    char buf[16];
    int n = 0;
    while (value > 0) {
        buf[n++] = DIGITS[value % 36];
        value /= 36;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(n));
    while (n > 0)
        out.push_back(buf[--n]);
    return out;
}

std::string formatId(std::string_view prefix, Millis now, std::uint64_t counter, std::uint64_t randomBits) {
    std::string id(prefix);
    id += '_';
    id += toBase36(now < 0 ? 0 : static_cast<std::uint64_t>(now));
    id += toBase36(counter);
    id += '_';
    // The base-36 expansion of randomBits / 2^53 is exact in integers; it ends early
    // when the fraction's expansion does.
    std::uint64_t k = randomBits % FRACTION_ONE;
    // For k = 2^52, one half, k * 36 is 18 * 2^53: the digit is 'i' and the remainder 0 ends the
    // loop.
    for (int i = 0; i < 6 && k != 0; ++i) {
        k *= 36;
        id += DIGITS[k >> 53];
        k &= FRACTION_ONE - 1;
    }
    return id;
}

std::string genId(std::string_view prefix) {
    // Atomicity alone keeps the numbers distinct; no other memory depends on their order.
    std::uint64_t counter = g_counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return formatId(prefix, systemNow(), counter, randomFractionBits());
}

} // namespace hourglen
