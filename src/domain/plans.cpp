/*
 * Edits the weekly plans of an immutable ledger document and measures how much of a day, or of the
 * whole ledger, has been tracked. The four editing functions share one path: look for a reason to
 * do nothing and hand back the db they were given, otherwise take a working copy from touched,
 * swap in a new plans list and freeze the result through commit. The measuring functions read the
 * document without changing it and take now to give running entries an end.
 */
#include "plans.h"

#include "ids.h"
#include "text.h"
#include "time.h"

#include <algorithm>
#include <cmath>

namespace hourglen {

namespace {

// Beyond this a double no longer holds every whole number, and no week holds that much
// time anyway (about 285,000 years).
constexpr double LARGEST_WHOLE = 9'007'199'254'740'992.0; // 2^53

Db commit(Database next) {
    return std::make_shared<const Database>(std::move(next));
}

bool holdsLine(const Plan& plan, const Id& lineId) {
    return std::any_of(plan.lines.begin(), plan.lines.end(),
                       [&](const PlanLine& l) { return l.id == lineId; });
}

} // namespace

// The first trim keeps leading blanks from using up the limit; the second drops a blank that the
// cut has left at the end.
std::string cleanPlanText(std::string_view text) {
    return std::string(trim(cutUtf16(trim(text), PLAN_LINE_MAX)));
}

Nullable<Millis> cleanPlanTarget(Nullable<double> targetMs) {
    if (!targetMs || !std::isfinite(*targetMs) || *targetMs <= 0)
        return std::nullopt;
    double rounded = roundHalfUp(*targetMs);
    // 0.4 ms rounds to nothing, and a target must be a positive whole number.
    if (rounded <= 0 || rounded > LARGEST_WHOLE)
        return std::nullopt;
    return static_cast<Millis>(rounded);
}

Millis planWeekOf(const Database& db, Millis ts) {
    return startOfWeek(ts, db.settings.weekStartsOn);
}

// The match is on the exact key, as planWeekOf gives it; a time in the middle of the week finds
// nothing.
const Plan* planForWeek(const Database& db, Millis weekStart) {
    return db.plans.findWhere([&](const Plan& p) { return p.weekStart == weekStart; });
}

Db addPlanLine(const Db& db, Millis weekStart, const PlanLineDraft& draft, Millis now) {
    std::string text = cleanPlanText(draft.text);
    if (text.empty())
        return db;

    PlanLine line;
    line.id = genId("pl");
    line.text = std::move(text);
    line.projectId = draft.projectId;
    line.targetMs = cleanPlanTarget(draft.targetMs);

    Database next = touched(*db, now);
    std::size_t i = db->plans.indexWhere([&](const Plan& p) { return p.weekStart == weekStart; });
    if (i < db->plans.size()) {
        Plan plan = db->plans[i];
        plan.lines.push_back(std::move(line));
        plan.updatedAt = now;
        next.plans = db->plans.with(i, std::move(plan));
    } else {
        Plan plan;
        plan.id = genId("pn");
        plan.weekStart = weekStart;
        plan.lines.push_back(std::move(line));
        plan.createdAt = now;
        plan.updatedAt = now;
        next.plans = db->plans.pushed(std::move(plan));
    }
    return commit(std::move(next));
}

Db editPlanLine(const Db& db, const Id& lineId, const PlanLinePatch& patch, Millis now) {
    std::string text = patch.text ? cleanPlanText(*patch.text) : std::string();
    // Both optionals count: an absent patch.targetMs leaves the stored target, while a present one
    // that cleans to null, such as -5, clears it.
    Nullable<Millis> target = patch.targetMs ? cleanPlanTarget(*patch.targetMs) : std::nullopt;

    List<Plan> plans = db->plans;
    bool found = false;
    // The search does not stop at the first hit, so a line id held by several plans is changed in
    // all of them. A hit yields a new document even when the patch changes no field.
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (!holdsLine(plans[i], lineId))
            continue;
        found = true;
        Plan plan = plans[i];
        plan.updatedAt = now;
        for (PlanLine& line : plan.lines) {
            if (line.id != lineId)
                continue;
            // Clearing the text is not a delete; the line keeps what it said.
            if (patch.text && !text.empty())
                line.text = text;
            if (patch.projectId)
                line.projectId = *patch.projectId;
            if (patch.targetMs)
                line.targetMs = target;
        }
        plans = plans.with(i, std::move(plan));
    }
    if (!found)
        return db;
    Database next = touched(*db, now);
    next.plans = std::move(plans);
    return commit(std::move(next));
}

Db deletePlanLine(const Db& db, const Id& lineId, Millis now) {
    if (!db->plans.findWhere([&](const Plan& p) { return holdsLine(p, lineId); }))
        return db;

    List<Plan>::Refs kept;
    kept.reserve(db->plans.size());
    for (const auto& ref : db->plans.refs()) {
        if (!holdsLine(*ref, lineId)) {
            // Plans without the line go on as the same shared object, which lets a later
            // comparison by pointer, as in recordChanges, pass over them cheaply.
            kept.push_back(ref);
            continue;
        }
        Plan plan = *ref;
        std::erase_if(plan.lines, [&](const PlanLine& l) { return l.id == lineId; });
        plan.updatedAt = now;
        // A plan without lines would read as a week planned and missed; it goes.
        if (!plan.lines.empty())
            kept.push_back(std::make_shared<const Plan>(std::move(plan)));
    }
    Database next = touched(*db, now);
    next.plans = List<Plan>(std::move(kept));
    return commit(std::move(next));
}

Db copyPlanToWeek(const Db& db, Millis fromWeekStart, Millis toWeekStart, Millis now) {
    const Plan* source = planForWeek(*db, fromWeekStart);
    if (!source || fromWeekStart == toWeekStart || planForWeek(*db, toWeekStart))
        return db;

    Plan plan;
    plan.id = genId("pn");
    plan.weekStart = toWeekStart;
    plan.lines.reserve(source->lines.size());
    for (const PlanLine& line : source->lines) {
        PlanLine copy;
        // Fresh ids are needed because editPlanLine and deletePlanLine look for a line id across
        // all plans; with a shared id, a change in one week would reach the other too.
        copy.id = genId("pl");
        copy.text = line.text;
        copy.projectId = line.projectId;
        copy.targetMs = line.targetMs;
        plan.lines.push_back(std::move(copy));
    }
    plan.createdAt = now;
    plan.updatedAt = now;

    Database next = touched(*db, now);
    next.plans = db->plans.pushed(std::move(plan));
    return commit(std::move(next));
}

// Hours that are not finite fall back to the default, while zero or negative hours give 0, which
// dayCoverage treats as no target. 7.5 hours become 27,000,000 ms.
Millis dayTargetMs(const Settings& settings) {
    double hours = settings.dayTargetHours.value_or(DEFAULT_DAY_TARGET_HOURS);
    if (!std::isfinite(hours))
        hours = DEFAULT_DAY_TARGET_HOURS;
    double ms = hours * static_cast<double>(HOUR);
    if (ms <= 0)
        return 0;
    return static_cast<Millis>(roundHalfUp(std::min(ms, LARGEST_WHOLE)));
}

Coverage dayCoverage(const Database& db, Millis dayTs, Millis now) {
    const Millis from = startOfDay(dayTs);
    const Millis to = from + DAY;

    Coverage c;
    c.targetMs = dayTargetMs(db.settings);

    std::vector<CoverageGap> spans;
    for (const Entry& e : db.entries) {
        c.trackedMs += msWithin(e, from, to, now);
        // A running entry reaches up to now, and both ends are clipped to the day. Breaks are not
        // looked at here, so a break inside an entry is no gap.
        Millis lo = std::max(e.start, from);
        Millis hi = std::min(e.end.value_or(now), to);
        // An empty span (a zero-length entry, or one ending before it starts) tracks
        // nothing and must not cut a gap in two.
        if (lo < hi)
            spans.push_back({lo, hi});
    }
    std::sort(spans.begin(), spans.end(),
              [](const CoverageGap& a, const CoverageGap& b) { return a.from < b.from; });

    // Only holes between the first and the last thing tracked count: before and after is the evening.
    if (!spans.empty()) {
        // Sweeps the spans in start order, with reached as the latest end so far. For 9:00-10:00,
        // 9:15-9:30 and 10:20-11:00 the max keeps reached at 10:00 past the short span, so one
        // gap, 10:00-10:20, is reported; a start at 10:03 would fall below MIN_COVERAGE_GAP.
        Millis reached = spans.front().to;
        for (const CoverageGap& s : spans) {
            if (s.from - reached >= MIN_COVERAGE_GAP)
                c.gaps.push_back({reached, s.from});
            reached = std::max(reached, s.to);
        }
    }

    if (c.targetMs > 0)
        c.ratio = std::min(1.0, static_cast<double>(c.trackedMs) / static_cast<double>(c.targetMs));
    return c;
}

LedgerSummary ledgerSummary(const Database& db, Millis now) {
    LedgerSummary s;
    s.entries = db.entries.size();
    s.projects = db.projects.size();
    s.tasks = db.tasks.size();
    s.plans = db.plans.size();
    for (const Entry& e : db.entries) {
        s.trackedMs += entryDuration(e, now);
        // The first entry sets both bounds, so the entries may come in any order and a ledger
        // without entries leaves both null.
        s.first = s.first ? std::min(*s.first, e.start) : e.start;
        s.last = s.last ? std::max(*s.last, e.start) : e.start;
    }
    return s;
}

} // namespace hourglen
