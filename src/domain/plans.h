#pragma once

#include "types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// Weekly plans (what was meant), a day's coverage (how much of it is accounted for) and
// the summary of the whole ledger. Plan operations are pure and hand back the very same
// document when there is nothing to do.

/// A new line of a week's plan.
struct PlanLineDraft {
    std::string text;
    Nullable<Id> projectId;    ///< absent or null: no project
    Nullable<double> targetMs; ///< a number as the views pass it; cleaned before it is stored
};

/// The fields of a line to change: a present field is applied after cleaning (null
/// included), an absent one is left.
struct PlanLinePatch {
    Maybe<std::string> text;
    Maybe<Nullable<Id>> projectId;
    Maybe<Nullable<double>> targetMs;
};

/// One unaccounted stretch inside a day.
struct CoverageGap {
    Millis from = 0;
    Millis to = 0;

    bool operator==(const CoverageGap&) const = default;
};

/// How complete one day's record is.
struct Coverage {
    Millis trackedMs = 0;
    Millis targetMs = 0;
    double ratio = 0;              ///< tracked / target, capped at 1; 0 when the target is 0
    std::vector<CoverageGap> gaps; ///< earliest first

    bool operator==(const Coverage&) const = default;
};

/// What clearing the ledger would remove.
struct LedgerSummary {
    std::size_t entries = 0;
    std::size_t projects = 0;
    std::size_t tasks = 0;
    std::size_t plans = 0;
    Millis trackedMs = 0;
    Nullable<Millis> first; ///< earliest entry start
    Nullable<Millis> last;  ///< latest entry start (not end)

    bool operator==(const LedgerSummary&) const = default;
};

/// The shortest hole inside a day that coverage reports.
inline constexpr Millis MIN_COVERAGE_GAP = 5 * MINUTE;
/// The day target used when the settings have none.
inline constexpr double DEFAULT_DAY_TARGET_HOURS = 8;

/// Plan text as stored: trimmed, cut to PLAN_LINE_MAX UTF-16 units, trimmed again.
std::string cleanPlanText(std::string_view text);
/// A target as stored: null unless a finite number that rounds to a positive whole
/// number of milliseconds (an exact half going up).
Nullable<Millis> cleanPlanTarget(Nullable<double> targetMs);

/// The key of the week ts belongs to: local midnight of its first day.
Millis planWeekOf(const Database& db, Millis ts);
/// The first plan filed under exactly this week start, or nullptr.
const Plan* planForWeek(const Database& db, Millis weekStart);

/// Adds a line to the week's plan, creating the plan with its first line. Blank text adds nothing.
[[nodiscard]] Db addPlanLine(const Db& db, Millis weekStart, const PlanLineDraft& draft, Millis now);
/// Edits the line in place; cleared text keeps the old text.
[[nodiscard]] Db editPlanLine(const Db& db, const Id& lineId, const PlanLinePatch& patch, Millis now);
/// Removes the line, and its plan once the plan has no lines left.
[[nodiscard]] Db deletePlanLine(const Db& db, const Id& lineId, Millis now);
/// Copies a week's lines into a new plan for another week; never overwrites a plan.
[[nodiscard]] Db copyPlanToWeek(const Db& db, Millis fromWeekStart, Millis toWeekStart, Millis now);

/// The day's target in milliseconds (8 hours when the settings have none).
Millis dayTargetMs(const Settings& settings);
/// The coverage of the local day containing dayTs (a fixed 24 hours from its midnight).
Coverage dayCoverage(const Database& db, Millis dayTs, Millis now);
/// Counts and totals of the whole ledger; a running entry counts up to now.
LedgerSummary ledgerSummary(const Database& db, Millis now);

} // namespace hourglen
