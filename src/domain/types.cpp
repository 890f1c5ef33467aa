/*
 * Gives the document model its behaviour: the stored spellings of the enumerations, new and copied
 * documents, and the time sums on an entry. One table per enumeration serves both toString and the
 * reverse lookup, so the two directions cannot drift apart. An entry without an end is running,
 * and the state and duration functions rest on that rule, with the caller's now standing in for
 * the missing end.
 */
#include "types.h"

#include <array>
#include <chrono>
#include <utility>

namespace hourglen {

namespace {

// The match is exact, so "Light" finds nothing, and the caller must decide what an unknown
// spelling means.
template <class E, std::size_t N>
std::optional<E> lookup(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view s) {
    for (const auto& [value, name] : table)
        if (name == s)
            return value;
    return std::nullopt;
}

// A value without a row gets the name of the first row, so the order of rows matters: an unlisted
// theme would be written as "light".
template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E v) {
    for (const auto& [value, name] : table)
        if (value == v)
            return name;
    return table[0].second;
}

constexpr std::array<std::pair<EntrySource, std::string_view>, 5> ENTRY_SOURCES{{
    {EntrySource::Timer, "timer"},
    {EntrySource::Manual, "manual"},
    {EntrySource::Nudge, "nudge"},
    {EntrySource::Idle, "idle"},
    {EntrySource::Import, "import"},
}};
constexpr std::array<std::pair<Confidence, std::string_view>, 3> CONFIDENCES{{
    {Confidence::Logged, "logged"},
    {Confidence::Recalled, "recalled"},
    {Confidence::Estimated, "estimated"},
}};
constexpr std::array<std::pair<ThemeChoice, std::string_view>, 3> THEMES{{
    {ThemeChoice::Light, "light"},
    {ThemeChoice::Dark, "dark"},
    {ThemeChoice::System, "system"},
}};
constexpr std::array<std::pair<StyleChoice, std::string_view>, 6> STYLES{{
    {StyleChoice::Ledger, "ledger"},
    {StyleChoice::Modern, "modern"},
    {StyleChoice::Organiser, "organiser"},
    {StyleChoice::Mono, "mono"},
    {StyleChoice::Quiet, "quiet"},
    {StyleChoice::Glass, "glass"},
}};
constexpr std::array<std::pair<Density, std::string_view>, 2> DENSITIES{{
    {Density::Comfortable, "comfortable"},
    {Density::Compact, "compact"},
}};
constexpr std::array<std::pair<RoundingMode, std::string_view>, 3> ROUNDING_MODES{{
    {RoundingMode::Nearest, "nearest"},
    {RoundingMode::Up, "up"},
    {RoundingMode::Down, "down"},
}};

} // namespace

std::string_view toString(EntrySource v) {
    return nameOf(ENTRY_SOURCES, v);
}
std::string_view toString(Confidence v) {
    return nameOf(CONFIDENCES, v);
}
std::string_view toString(ThemeChoice v) {
    return nameOf(THEMES, v);
}
std::string_view toString(StyleChoice v) {
    return nameOf(STYLES, v);
}
std::string_view toString(Density v) {
    return nameOf(DENSITIES, v);
}
std::string_view toString(RoundingMode v) {
    return nameOf(ROUNDING_MODES, v);
}
std::optional<EntrySource> entrySourceFrom(std::string_view s) {
    return lookup(ENTRY_SOURCES, s);
}
std::optional<Confidence> confidenceFrom(std::string_view s) {
    return lookup(CONFIDENCES, s);
}
std::optional<ThemeChoice> themeChoiceFrom(std::string_view s) {
    return lookup(THEMES, s);
}
std::optional<StyleChoice> styleChoiceFrom(std::string_view s) {
    return lookup(STYLES, s);
}
std::optional<Density> densityFrom(std::string_view s) {
    return lookup(DENSITIES, s);
}
std::optional<RoundingMode> roundingModeFrom(std::string_view s) {
    return lookup(ROUNDING_MODES, s);
}

const Settings DEFAULT_SETTINGS{};

bool UnreadableParts::empty() const {
    return count() == 0;
}

// A list added to the struct must be added here too, or empty() would answer true while that list
// still holds elements.
std::size_t UnreadableParts::count() const {
    return clients.size() + projects.size() + tasks.size() + entries.size() + plans.size() +
           legacyPeople.size();
}

Db emptyDatabase(Millis now) {
    auto db = std::make_shared<Database>();
    db->schemaVersion = SCHEMA_VERSION;
    db->settings = Settings{};
    db->createdAt = now;
    db->updatedAt = now;
    return db;
}

Db emptyDatabase() {
    return emptyDatabase(systemNow());
}

Database touched(const Database& db, Millis now) {
    Database next = db;
    next.updatedAt = now;
    return next;
}

// A break that ends at or before its start adds nothing. With entryEnd at minute 60, a break from
// 20 to 30 and an open one from 50 give 20 minutes.
Millis breaksMs(const std::vector<Break>& breaks, Millis entryEnd) {
    Millis total = 0;
    for (const Break& b : breaks) {
        Millis to = b.to.value_or(entryEnd);
        if (to > b.from)
            total += to - b.from;
    }
    return total;
}

// While an entry is paused, its gross time and its open break grow together, so the result stands
// still: started at 0 and paused at minute 50, it is 50 minutes at 60 and at 70 alike.
Millis entryDuration(const Entry& entry, Millis now) {
    Millis end = entry.end.value_or(now);
    Millis gross = end - entry.start;
    if (gross <= 0)
        return 0;
    Millis net = gross - breaksMs(entry.breaks, end);
    return net > 0 ? net : 0;
}

bool isRunning(const Entry& entry) {
    return !entry.end.has_value();
}

// A stopped entry is never paused, even if one of its breaks was stored without an end.
bool isPaused(const Entry& entry) {
    if (!isRunning(entry))
        return false;
    for (const Break& b : entry.breaks)
        if (!b.to)
            return true;
    return false;
}

std::size_t findRunningIndex(const List<Entry>& entries) {
    // Each version of a ledger is asked several times (the timer, the checks, the away
    // watch), and asking walks every entry of a long ledger: the last answer is kept.
    struct Answer {
        // Held weakly, so that the cache does not keep an old list in memory.
        std::weak_ptr<const List<Entry>::Refs> list;
        std::size_t index = 0;
    };
    // One answer per thread needs no lock. It covers a miss too, when the index kept is
    // entries.size().
    thread_local Answer last;
    if (entries.is(last.list))
        return last.index;
    const std::size_t index = entries.indexWhere([](const Entry& e) { return isRunning(e); });
    last = Answer{entries.identity(), index};
    return index;
}

// The pointer leads into the list and must not outlive the element.
const Entry* findRunning(const List<Entry>& entries) {
    const std::size_t i = findRunningIndex(entries);
    return i < entries.size() ? &entries[i] : nullptr;
}

Millis systemNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace hourglen
