/*
 * Turns a finished Insights record into one JSON object, in a single pass from top to bottom that
 * computes nothing and leaves the record unchanged. Scalars, nested records and lists go straight
 * to the JsonWriter passed in, so the order of the calls is the order of the output. Each key must
 * be followed by exactly one value, and each begin by its matching end, or the text stops being
 * valid JSON. Values that may be missing are written as null under their usual key, so a reader
 * finds the same keys whatever the range held.
 */
#include "insights.h"

#include "json.h"

namespace hourglen {

// The insights as the tool's `insights` command prints them: one object, the field names of
// the record.

void writeInsights(JsonWriter& w, const Insights& i) {
    // Captures the writer by reference, as does the helper below, so both write at the point the
    // output has reached. Call them only straight after a key.
    auto nullableString = [&](const Nullable<std::string>& s) { w.nullable(s); };
    // Keeps times and durations on the integer path. Presence is tested, not size: a stored 0
    // prints as 0, and only a missing value prints as null.
    auto nullableMillis = [&](const Nullable<Millis>& m) {
        if (m)
            w.integer(*m);
        else
            w.null();
    };
    w.beginObject();
    w.key("range");
    w.beginObject();
    w.key("from");
    w.integer(i.range.from);
    // Exclusive, so the length is `to` minus `from`: 1000 to 4000 covers 3000 ms, and 4000 itself
    // lies outside.
    w.key("to");
    w.integer(i.range.to);
    w.key("label");
    w.string(i.range.label);
    w.endObject();
    w.key("totalMs");
    w.integer(i.totalMs);
    w.key("entryCount");
    w.integer(i.entryCount);

    w.key("projects");
    w.beginArray();
    // List order is the record's own here and in the loops below; nothing is sorted or filtered,
    // and an empty list still prints as an empty array.
    for (const ProjectTotal& p : i.projects) {
        w.beginObject();
        w.key("name");
        w.string(p.name);
        w.key("clientName");
        nullableString(p.clientName);
        w.key("ms");
        w.integer(p.ms);
        w.key("share");
        w.number(p.share);
        w.key("sessions");
        w.integer(p.sessions);
        w.key("billableMs");
        w.integer(p.billableMs);
        w.key("topTasks");
        w.beginArray();
        for (const TaskTotal& t : p.topTasks) {
            w.beginObject();
            w.key("name");
            w.string(t.name);
            w.key("ms");
            w.integer(t.ms);
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }
    w.endArray();

    w.key("days");
    w.beginArray();
    for (const DayStat& d : i.days) {
        w.beginObject();
        w.key("day");
        w.string(d.day);
        w.key("weekday");
        w.string(d.weekday);
        w.key("ms");
        w.integer(d.ms);
        w.key("sessions");
        w.integer(d.sessions);
        w.key("switches");
        w.integer(d.switches);
        w.key("taskSwitches");
        w.integer(d.taskSwitches);
        // A point in time in milliseconds, unlike the rhythm's mean start further down, which is
        // clock text.
        w.key("firstStart");
        nullableMillis(d.firstStart);
        w.key("lastEnd");
        nullableMillis(d.lastEnd);
        w.key("spanMs");
        w.integer(d.spanMs);
        w.key("topProject");
        nullableString(d.topProject);
        w.endObject();
    }
    w.endArray();

    w.key("weekdayProfile");
    w.beginArray();
    for (const WeekdayStat& d : i.weekdayProfile) {
        w.beginObject();
        w.key("weekday");
        w.string(d.weekday);
        // Means and medians go out as floating point because they can fall between whole
        // milliseconds: 1 ms and 2 ms average 1.5.
        w.key("meanMs");
        w.number(d.meanMs);
        w.key("days");
        w.integer(d.days);
        w.endObject();
    }
    w.endArray();

    w.key("hourProfile");
    w.beginArray();
    for (const HourStat& h : i.hourProfile) {
        w.beginObject();
        w.key("hour");
        w.integer(h.hour);
        w.key("ms");
        w.integer(h.ms);
        w.endObject();
    }
    w.endArray();

    w.key("focus");
    w.beginObject();
    w.key("blocks");
    w.integer(i.focus.blocks);
    w.key("medianBlockMs");
    w.number(i.focus.medianBlockMs);
    w.key("longest");
    // The key is already written, so both branches must supply a value; with no longest block that
    // value is null.
    if (i.focus.longest) {
        w.beginObject();
        w.key("projectName");
        w.string(i.focus.longest->projectName);
        w.key("start");
        w.integer(i.focus.longest->start);
        w.key("ms");
        w.integer(i.focus.longest->ms);
        w.endObject();
    } else {
        w.null();
    }
    w.key("deepBlocks");
    w.integer(i.focus.deepBlocks);
    w.key("deepMs");
    w.integer(i.focus.deepMs);
    w.key("deepShare");
    w.number(i.focus.deepShare);
    w.endObject();

    w.key("fragmentation");
    w.beginObject();
    w.key("meanSessionsPerDay");
    w.number(i.fragmentation.meanSessionsPerDay);
    w.key("medianSessionMs");
    w.number(i.fragmentation.medianSessionMs);
    w.key("meanSwitchesPerDay");
    w.number(i.fragmentation.meanSwitchesPerDay);
    w.key("switchesPerTrackedHour");
    w.number(i.fragmentation.switchesPerTrackedHour);
    w.key("meanTaskSwitchesPerDay");
    w.number(i.fragmentation.meanTaskSwitchesPerDay);
    w.endObject();

    w.key("rhythm");
    w.beginObject();
    w.key("daysCounted");
    w.integer(i.rhythm.daysCounted);
    w.key("meanFirstStart");
    nullableString(i.rhythm.meanFirstStart);
    w.key("meanLastEnd");
    nullableString(i.rhythm.meanLastEnd);
    w.key("meanSpanMs");
    w.number(i.rhythm.meanSpanMs);
    w.key("density");
    w.number(i.rhythm.density);
    w.endObject();

    w.key("billable");
    w.beginObject();
    w.key("billableMs");
    w.integer(i.billable.billableMs);
    w.key("share");
    w.number(i.billable.share);
    w.endObject();

    w.key("plan");
    // As with the longest block, a missing plan prints as null rather than dropping the key. This
    // keeps "no plan" apart from a plan with no rows, which prints as an object with an empty
    // array.
    if (i.plan) {
        const PlanComparison& p = *i.plan;
        w.beginObject();
        w.key("weeks");
        w.beginArray();
        for (Millis week : p.weeks)
            w.integer(week);
        w.endArray();
        w.key("rows");
        w.beginArray();
        for (const PlanRow& r : p.rows) {
            w.beginObject();
            w.key("text");
            w.string(r.text);
            w.key("projectName");
            // Each nullable member is tested on its own, so a row that names no project still
            // carries all five keys.
            nullableString(r.projectName);
            w.key("targetMs");
            nullableMillis(r.targetMs);
            w.key("actualMs");
            nullableMillis(r.actualMs);
            w.key("deltaMs");
            nullableMillis(r.deltaMs);
            w.endObject();
        }
        w.endArray();
        w.key("plannedMs");
        w.integer(p.plannedMs);
        w.key("onPlanMs");
        w.integer(p.onPlanMs);
        w.key("offPlanMs");
        w.integer(p.offPlanMs);
        w.key("elapsedShare");
        w.number(p.elapsedShare);
        w.key("partialWeeks");
        w.boolean(p.partialWeeks);
        w.endObject();
    } else {
        w.null();
    }

    w.key("drift");
    w.beginArray();
    for (const Drift& d : i.drift) {
        w.beginObject();
        w.key("name");
        w.string(d.name);
        w.key("currentMs");
        w.integer(d.currentMs);
        w.key("previousMs");
        w.integer(d.previousMs);
        w.key("deltaMs");
        w.integer(d.deltaMs);
        w.key("deltaPct");
        // A fraction, so it can't take the whole-millisecond helper. A project with 3600000 ms now
        // and 0 before has a deltaMs of 3600000 and a null here.
        w.nullable(d.deltaPct);
        w.endObject();
    }
    w.endArray();

    w.key("quality");
    w.beginObject();
    w.key("loggedShare");
    w.number(i.quality.loggedShare);
    w.key("recalledShare");
    w.number(i.quality.recalledShare);
    w.key("daysWithData");
    w.integer(i.quality.daysWithData);
    w.key("daysInRange");
    w.integer(i.quality.daysInRange);
    w.key("meanCoverage");
    w.number(i.quality.meanCoverage);
    w.key("nudgeShare");
    w.number(i.quality.nudgeShare);
    w.endObject();

    w.key("notable");
    w.beginArray();
    for (const NotableEntry& e : i.notable) {
        w.beginObject();
        w.key("start");
        w.integer(e.start);
        w.key("projectName");
        w.string(e.projectName);
        w.key("taskName");
        nullableString(e.taskName);
        w.key("note");
        // A plain string, so an entry without a note prints an empty string, whereas a missing
        // task name prints null.
        w.string(e.note);
        w.key("ms");
        w.integer(e.ms);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

} // namespace hourglen
