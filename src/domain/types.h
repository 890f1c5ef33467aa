#pragma once

#include "List.h"

#include <boost/json/fwd.hpp>

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

/// Milliseconds: an instant since the Unix epoch (UTC) or a duration.
using Millis = std::int64_t;
/// An opaque identifier.
using Id = std::string;

/// A value that may be JSON null.
template <class T> using Nullable = std::optional<T>;
/// A member that may be absent from its record (distinct from null).
template <class T> using Maybe = std::optional<T>;

/// Members a record does not know, kept as they were read so that nothing a person
/// stored is lost on the next save. Null when there are none.
using Extra = std::shared_ptr<const boost::json::object>;
/// Stored values of known settings that this version cannot use (a style of a newer
/// version, a number stored as text), by member name, as they were read. The setting takes
/// its default in memory, and the stored value is written back in its place until the
/// setting is changed. Null when there are none.
using Unread = std::shared_ptr<const boost::json::object>;

inline constexpr Millis MINUTE = 60'000;
inline constexpr Millis HOUR = 60 * MINUTE;
inline constexpr Millis DAY = 24 * HOUR;
/// The widest instant a date can hold, about 275,000 years either side of 1970. A stored or
/// typed instant beyond it is unreadable: no one worked then, and the difference of two
/// such instants would overflow.
inline constexpr Millis MAX_INSTANT_MS = 8'640'000'000'000'000;
/// The start of time, for ranges that reach back indefinitely (the all-time view).
inline constexpr Millis MINUS_INFINITY = std::numeric_limits<Millis>::min();

inline constexpr int SCHEMA_VERSION = 3;
// POSIX's <limits.h> defines a NAME_MAX macro (the longest file name). It is included
// above, so its guard keeps it from coming back, and the ledger's own limit takes the name.
#undef NAME_MAX
inline constexpr std::size_t NAME_MAX = 100;
inline constexpr std::size_t PLAN_LINE_MAX = 140;

enum class EntrySource { Timer, Manual, Nudge, Idle, Import };
enum class Confidence { Logged, Recalled, Estimated };
enum class ThemeChoice { Light, Dark, System };
enum class StyleChoice { Ledger, Modern, Organiser, Mono, Quiet, Glass };
enum class Density { Comfortable, Compact };
enum class RoundingMode { Nearest, Up, Down };

// The stored spellings of the enumerations.
std::string_view toString(EntrySource v);
std::string_view toString(Confidence v);
std::string_view toString(ThemeChoice v);
std::string_view toString(StyleChoice v);
std::string_view toString(Density v);
std::string_view toString(RoundingMode v);
std::optional<EntrySource> entrySourceFrom(std::string_view s);
std::optional<Confidence> confidenceFrom(std::string_view s);
std::optional<ThemeChoice> themeChoiceFrom(std::string_view s);
std::optional<StyleChoice> styleChoiceFrom(std::string_view s);
std::optional<Density> densityFrom(std::string_view s);
std::optional<RoundingMode> roundingModeFrom(std::string_view s);

struct Break {
    Millis from = 0;
    Nullable<Millis> to;
    Maybe<std::string> label;
    Extra extra;

    bool operator==(const Break&) const = default;
};

struct Entry {
    Id id;
    Id projectId;
    Nullable<Id> taskId;
    std::string note;
    std::vector<std::string> tags;
    bool billable = false;
    Millis start = 0;
    Nullable<Millis> end;
    std::vector<Break> breaks;
    EntrySource source = EntrySource::Timer;
    Confidence confidence = Confidence::Logged;
    Millis createdAt = 0;
    Millis updatedAt = 0;
    Extra extra;

    bool operator==(const Entry&) const = default;
};

struct Client {
    Id id;
    std::string name;
    Nullable<double> rate; ///< minor units; a number as stored
    Nullable<std::string> color;
    bool archived = false;
    Millis createdAt = 0;
    Extra extra;

    bool operator==(const Client&) const = default;
};

struct Project {
    Id id;
    Nullable<Id> clientId;
    std::string name;
    bool billable = false;
    Nullable<double> rate; ///< minor units; a number as stored
    Nullable<std::string> color;
    bool archived = false;
    Millis createdAt = 0;
    Extra extra;

    bool operator==(const Project&) const = default;
};

struct Task {
    Id id;
    Id projectId;
    std::string name;
    bool archived = false;
    Millis createdAt = 0;
    Extra extra;

    bool operator==(const Task&) const = default;
};

struct PlanLine {
    Id id;
    std::string text;
    Nullable<Id> projectId;
    Nullable<Millis> targetMs;
    Extra extra;

    bool operator==(const PlanLine&) const = default;
};

struct Plan {
    Id id;
    Millis weekStart = 0;
    std::vector<PlanLine> lines;
    Millis createdAt = 0;
    Millis updatedAt = 0;
    Extra extra;

    bool operator==(const Plan&) const = default;
};

// The nested records of the settings are taken whole from a stored document, so a
// member missing there stays missing (Maybe) through load and save. Default
// construction gives the default settings.

struct RoundingSettings {
    Maybe<bool> enabled = false;
    Maybe<double> minutes = 15.0;
    Maybe<RoundingMode> mode = RoundingMode::Nearest;
    Extra extra;
    Unread unread;

    bool operator==(const RoundingSettings&) const = default;
};

struct NudgeSettings {
    Maybe<bool> enabled = true;
    Maybe<double> intervalMin = 15.0;
    Maybe<Nullable<std::string>> quietFrom = Nullable<std::string>("22:00");
    Maybe<Nullable<std::string>> quietTo = Nullable<std::string>("07:00");
    Maybe<std::vector<double>> activeDays = std::vector<double>{1, 2, 3, 4, 5};
    Maybe<Nullable<Millis>> snoozedUntil = Nullable<Millis>();
    Maybe<bool> retroactiveFill = true;
    Extra extra;
    Unread unread;

    bool operator==(const NudgeSettings&) const = default;
};

struct IdleSettings {
    Maybe<bool> enabled = true;
    Maybe<double> thresholdMin = 10.0;
    Extra extra;
    Unread unread;

    bool operator==(const IdleSettings&) const = default;
};

/// A window's outer position and size in physical pixels.
struct WindowBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WindowBox&) const = default;
};

struct WindowSettings {
    Maybe<Nullable<WindowBox>> full = Nullable<WindowBox>();
    Maybe<Nullable<WindowBox>> compact = Nullable<WindowBox>();
    Extra extra;
    Unread unread;

    bool operator==(const WindowSettings&) const = default;
};

struct Settings {
    ThemeChoice theme = ThemeChoice::System;
    StyleChoice style = StyleChoice::Ledger;
    Density density = Density::Comfortable;
    int weekStartsOn = 1;
    std::string currency = "GBP";
    Nullable<double> dayTargetHours = 8.0;
    RoundingSettings rounding;
    NudgeSettings nudge;
    IdleSettings idle;
    bool walkthroughSeen = false;
    bool compact = false;
    WindowSettings window;
    Extra extra;
    Unread unread;

    bool operator==(const Settings&) const = default;
};

/// The settings of a new ledger (equal to a default-constructed `Settings`).
extern const Settings DEFAULT_SETTINGS;

/// List elements of a stored document that could not be read as records. They are
/// written back unchanged after the readable elements of the same list and are
/// otherwise ignored, so a damaged or newer record is never silently dropped.
struct UnreadableParts {
    std::vector<std::shared_ptr<const boost::json::value>> clients, projects, tasks, entries, plans,
        legacyPeople;

    bool empty() const;
    std::size_t count() const;
};

struct Database {
    /// A number: stored documents from a newer program keep their own.
    double schemaVersion = SCHEMA_VERSION;
    List<Client> clients;
    List<Project> projects;
    List<Task> tasks;
    List<Entry> entries;
    List<Plan> plans;
    Settings settings;
    std::vector<std::string> legacyPeople;
    Millis createdAt = 0;
    Millis updatedAt = 0;
    Extra extra;
    std::shared_ptr<const UnreadableParts> unreadable;
};

/// One version of the document. Operations hand back the very same pointer when they
/// have nothing to do, so callers compare identity, not contents.
using Db = std::shared_ptr<const Database>;

/// A new document with every list empty and the default settings.
[[nodiscard]] Db emptyDatabase(Millis now);
/// As above at the current time of the system clock.
[[nodiscard]] Db emptyDatabase();

/// A copy of the document with `updatedAt` = now; every changing operation ends with it.
[[nodiscard]] Database touched(const Database& db, Millis now);

/// Total paused time of the breaks; an open break counts up to `entryEnd`.
Millis breaksMs(const std::vector<Break>& breaks, Millis entryEnd);
/// Worked duration of the entry; a running entry's grows with `now`. Never negative.
Millis entryDuration(const Entry& entry, Millis now);
bool isRunning(const Entry& entry);
bool isPaused(const Entry& entry);
/// The first running entry in list order, or nullptr.
const Entry* findRunning(const List<Entry>& entries);
/// Index of the first running entry, or entries.size().
std::size_t findRunningIndex(const List<Entry>& entries);

/// The current time of the system clock.
Millis systemNow();

} // namespace hourglen
