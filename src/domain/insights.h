#pragma once

#include "types.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

class JsonWriter;

// The figures behind the analysis pack: a range of the ledger reduced to totals, the
// shape of the days, focus and fragmentation, the plan set against what happened, what
// changed since the period before, and how far the record can be trusted. All day and
// hour boundaries are local.

/// A gap this short or shorter between two entries on one project does not end a block of focus.
inline constexpr Millis FOCUS_GAP_TOLERANCE = 5 * MINUTE;
/// A block of unbroken work this long or longer counts as deep.
inline constexpr Millis DEEP_WORK_THRESHOLD = 60 * MINUTE;
/// The span a plan covers from its week start.
inline constexpr Millis WEEK = 7 * DAY;
inline constexpr std::array<std::string_view, 7> WEEKDAYS = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                             "Thursday", "Friday", "Saturday"};
/// The periods the analysis offers, in the order offered.
inline constexpr std::array<std::string_view, 4> PERIOD_KINDS = {"week", "month", "last30", "all"};

/// A stretch of time, `to` exclusive.
struct Range {
    Millis from = 0;
    Millis to = 0;
    std::string label;

    bool operator==(const Range&) const = default;
};

struct TaskTotal {
    std::string name;
    Millis ms = 0;

    bool operator==(const TaskTotal&) const = default;
};

struct ProjectTotal {
    std::string name;
    Nullable<std::string> clientName;
    Millis ms = 0;
    double share = 0;
    int sessions = 0; ///< entries with time in the range
    Millis billableMs = 0;
    std::vector<TaskTotal> topTasks; ///< up to four, most time first

    bool operator==(const ProjectTotal&) const = default;
};

struct DayStat {
    std::string day; ///< "YYYY-MM-DD"
    std::string weekday;
    Millis ms = 0;
    int sessions = 0;
    int switches = 0;     ///< changes of project between consecutive entries
    int taskSwitches = 0; ///< changes of task, whether or not the project changed
    Nullable<Millis> firstStart;
    Nullable<Millis> lastEnd;
    Millis spanMs = 0;
    Nullable<std::string> topProject;

    bool operator==(const DayStat&) const = default;
};

struct WeekdayStat {
    std::string weekday;
    double meanMs = 0;
    int days = 0;

    bool operator==(const WeekdayStat&) const = default;
};

struct HourStat {
    int hour = 0;
    Millis ms = 0;

    bool operator==(const HourStat&) const = default;
};

struct FocusBlock {
    std::string projectName;
    Millis start = 0;
    Millis ms = 0;

    bool operator==(const FocusBlock&) const = default;
};

struct Focus {
    int blocks = 0;
    double medianBlockMs = 0;
    std::optional<FocusBlock> longest;
    int deepBlocks = 0;
    Millis deepMs = 0;
    double deepShare = 0;

    bool operator==(const Focus&) const = default;
};

struct Fragmentation {
    double meanSessionsPerDay = 0;
    double medianSessionMs = 0;
    double meanSwitchesPerDay = 0;
    double switchesPerTrackedHour = 0;
    double meanTaskSwitchesPerDay = 0;

    bool operator==(const Fragmentation&) const = default;
};

struct Rhythm {
    int daysCounted = 0;
    Nullable<std::string> meanFirstStart; ///< "HH:MM"
    Nullable<std::string> meanLastEnd;    ///< "HH:MM"
    double meanSpanMs = 0;
    double density = 0;

    bool operator==(const Rhythm&) const = default;
};

struct BillableSummary {
    Millis billableMs = 0;
    double share = 0;

    bool operator==(const BillableSummary&) const = default;
};

/// One line of intent set against what happened. A line naming no project has null
/// actual and difference: nothing measured it, which is not the same as no time.
struct PlanRow {
    std::string text;
    Nullable<std::string> projectName;
    Nullable<Millis> targetMs;
    Nullable<Millis> actualMs;
    Nullable<Millis> deltaMs;

    bool operator==(const PlanRow&) const = default;
};

struct PlanComparison {
    std::vector<Millis> weeks; ///< week starts folded in, earliest first
    std::vector<PlanRow> rows;
    Millis plannedMs = 0;
    Millis onPlanMs = 0;
    Millis offPlanMs = 0;
    double elapsedShare = 0; ///< how much of the planned weeks the range covers
    bool partialWeeks = false;

    bool operator==(const PlanComparison&) const = default;
};

struct Drift {
    std::string name;
    Millis currentMs = 0;
    Millis previousMs = 0;
    Millis deltaMs = 0;
    Nullable<double> deltaPct; ///< a fraction; null when there was nothing before

    bool operator==(const Drift&) const = default;
};

struct DataQuality {
    double loggedShare = 0;
    double recalledShare = 0;
    int daysWithData = 0;
    int daysInRange = 1;
    double meanCoverage = 0;
    double nudgeShare = 0;

    bool operator==(const DataQuality&) const = default;
};

struct NotableEntry {
    Millis start = 0;
    std::string projectName;
    Nullable<std::string> taskName;
    std::string note;
    Millis ms = 0;

    bool operator==(const NotableEntry&) const = default;
};

struct Insights {
    Range range;
    Millis totalMs = 0;
    int entryCount = 0;
    std::vector<ProjectTotal> projects;
    std::vector<DayStat> days;
    std::vector<WeekdayStat> weekdayProfile;
    std::vector<HourStat> hourProfile; ///< all 24 hours, hour 0 first
    Focus focus;
    Fragmentation fragmentation;
    Rhythm rhythm;
    BillableSummary billable;
    std::optional<PlanComparison> plan; ///< none when no plan covers any part of the range
    std::vector<Drift> drift;
    DataQuality quality;
    std::vector<NotableEntry> notable;

    bool operator==(const Insights&) const = default;
};

/// The document reduced to its figures for the range; `now` measures a running entry.
[[nodiscard]] Insights computeInsights(const Database& db, const Range& range, Millis now);

/// One of the periods of PERIOD_KINDS, ending at the end of today. An unknown kind gives "last30".
[[nodiscard]] Range rangeFor(std::string_view kind, const Database& db, Millis now);
/// The range as two dates for people: "5 October 2026 – 8 October 2026". The last date is
/// that of the earlier of the range's last millisecond and `now`.
[[nodiscard]] std::string formatRange(const Range& range, Millis now);

/// Consecutive time on one project, gaps of up to FOCUS_GAP_TOLERANCE allowed, measured
/// inside the range. A change of task is not a change of context.
[[nodiscard]] std::vector<FocusBlock>
computeFocusBlocks(const Database& db, std::vector<const Entry*> entries, const Range& range, Millis now);
/// Consecutive pairs (by start) on different projects.
[[nodiscard]] int countSwitches(std::vector<const Entry*> entries);
/// Consecutive pairs (by start) on a different project or a different task.
[[nodiscard]] int countTaskSwitches(std::vector<const Entry*> entries);

/// The insights as JSON, with the field names of the record.
void writeInsights(JsonWriter& w, const Insights& insights);

} // namespace hourglen
