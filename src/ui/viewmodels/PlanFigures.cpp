/*
 * Reads the hours typed for a plan line and words the targets and totals of a week's plan. A line
 * becomes a draft only when it has text and its hours raise no problem. The summary is first
 * worked out in milliseconds from the plan and the time per project, then put into words. Nothing
 * is kept between calls.
 */
#include "PlanFigures.h"

#include "domain/decimal.h"
#include "domain/text.h"
#include "domain/time.h"

#include <cstdio>
#include <set>

namespace hourglen {

std::string hoursText(const Nullable<Millis>& targetMs) {
    if (!targetMs)
        return {};
    if (*targetMs % HOUR == 0)
        return std::to_string(*targetMs / HOUR);
    std::string text = fixedDecimal(static_cast<double>(*targetMs) / static_cast<double>(HOUR), 2);
    // The decimal point stops this loop, so no zero of the whole part is lost: an hour and a half
    // goes from "1.50" to "1.5".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string hoursProblem(std::string_view hours) {
    if (trim(hours).empty())
        return {};
    const auto ms = parseHours(hours);
    if (!ms)
        return "Hours as a number above zero, such as 2, 1.5 or 1h30.";
    // A target no week can hold is a slip of the keyboard, not a plan.
    if (*ms > 7 * 24 * HOUR)
        return "A week holds 168 hours at most.";
    return {};
}

std::optional<PlanLineDraftUI> submittedLine(std::string_view text, const Nullable<Id>& projectId,
                                             std::string_view hours) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty() || !hoursProblem(hours).empty())
        return std::nullopt;
    PlanLineDraftUI draft;
    draft.text = std::string(trimmed);
    draft.projectId = projectId && !projectId->empty() ? projectId : std::nullopt;
    // Hours with a problem were turned away above, so a failed parse here means a blank field, and
    // no target is assigned.
    if (const auto ms = parseHours(hours))
        draft.targetMs = *ms;
    return draft;
}

std::string targetNote(const Nullable<Millis>& targetMs, Millis actualMs) {
    if (!targetMs)
        return "no target";
    std::string note = "of " + fmtHuman(*targetMs);
    const Millis difference = actualMs - *targetMs;
    // The sign is written here and fmtHuman gets the positive amount; a target met exactly adds
    // nothing to the note.
    if (difference > 0)
        note += " \u00b7 +" + fmtHuman(difference);
    else if (difference < 0)
        note += " \u00b7 \u2212" + fmtHuman(-difference);
    return note;
}

std::string untrackedNote(const Nullable<Millis>& targetMs) {
    if (!targetMs)
        return "not tracked separately";
    return "of " + fmtHuman(*targetMs) + " \u00b7 not tracked separately";
}

Millis weekTimeOf(const WeekTime& time, const Id& projectId) {
    const auto it = time.find(projectId);
    return it == time.end() ? 0 : it->second;
}

PlanSummary planSummary(const Plan& plan, const WeekTime& time) {
    PlanSummary summary;
    std::set<Id> named;
    for (const PlanLine& line : plan.lines) {
        summary.plannedMs += line.targetMs.value_or(0);
        // Two lines on one project add both targets but its time only once: targets of 2 and 3
        // hours with 4 hours tracked give 5 planned and 4 on plan.
        if (line.projectId && named.insert(*line.projectId).second)
            summary.onPlanMs += weekTimeOf(time, *line.projectId);
    }
    for (const auto& [id, ms] : time)
        summary.trackedMs += ms;
    return summary;
}

std::string summaryText(const PlanSummary& summary) {
    std::string text;
    if (summary.plannedMs > 0)
        text += "Planned " + fmtHuman(summary.plannedMs) + " \u00b7 ";
    text += "On plan " + fmtHuman(summary.onPlanMs);
    if (summary.trackedMs > summary.onPlanMs)
        text += " \u00b7 Elsewhere " + fmtHuman(summary.trackedMs - summary.onPlanMs);
    return text;
}

} // namespace hourglen
