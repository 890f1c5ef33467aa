#pragma once

#include "domain/types.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hourglen {

// The figures of the week's plan: what a line's form shows and hands over, what a line
// says beside its actual, and the summary under the lines. The plan never scores.

/// A line as the form hands it over.
struct PlanLineDraftUI {
    std::string text; ///< trimmed, never empty
    Nullable<Id> projectId;
    Nullable<Millis> targetMs; ///< none: an intention without a number

    bool operator==(const PlanLineDraftUI&) const = default;
};

/// Time tracked this week per project id.
using WeekTime = std::map<Id, Millis>;

/// A target as the hours field shows it: empty for none, "12" for whole hours, else two
/// decimals without trailing zeros ("1.5", "1.25", "0.33").
std::string hoursText(const Nullable<Millis>& targetMs);
/// Why the hours field cannot be taken as typed, said under it; empty when it can. Blank
/// hours are no target; anything else must read as a duration a week can hold.
std::string hoursProblem(std::string_view hours);
/// What submitting the form hands over; none when the text is blank or the hours have a
/// problem.
std::optional<PlanLineDraftUI> submittedLine(std::string_view text, const Nullable<Id>& projectId,
                                             std::string_view hours);
/// The small words beside a line that names no project: nothing measures it, so only its
/// target is shown ("of 15m · not tracked separately").
std::string untrackedNote(const Nullable<Millis>& targetMs);
/// The small words beside a line's actual: "no target", "of 12h", "of 12h · +1h 30m" or
/// "of 12h · −2h" (a true minus sign).
std::string targetNote(const Nullable<Millis>& targetMs, Millis actualMs);
/// This week's time on a project (0 when none).
Millis weekTimeOf(const WeekTime& time, const Id& projectId);

struct PlanSummary {
    Millis plannedMs = 0; ///< the lines' targets added up
    Millis onPlanMs = 0;  ///< this week's time on the projects the lines name, each once
    Millis trackedMs = 0; ///< this week's time on every project

    bool operator==(const PlanSummary&) const = default;
};
PlanSummary planSummary(const Plan& plan, const WeekTime& time);
/// "Planned 20h · On plan 6h · Elsewhere 4h", each part only where it says something.
std::string summaryText(const PlanSummary& summary);

} // namespace hourglen
