/*
 * Turns worked-out time insights into a Markdown brief, written in the first person, that asks its
 * reader to coach the person whose time it is. Section functions append lines to one Doc passed by
 * reference, and buildAnalysisPack fixes their order and decides which optional ones run. The
 * order matters because the wording refers to other places, such as the task switches "above" in
 * the shape section and the data-quality section "below" in the request. Figures come from
 * Insights; the code here mostly formats them, picks wording by thresholds and collects caveats.
 * The formatting helpers after the anonymous namespace keep no state.
 */
#include "analysisPack.h"

#include "decimal.h"
#include "json.h"
#include "text.h"
#include "time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace hourglen {

namespace {

constexpr std::array<std::string_view, 12> MONTHS = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
/// More days than this leave the day-by-day table out.
constexpr int MAX_DAILY_ROWS = 62;
/// Drift rows smaller than this either way are noise.
constexpr Millis DRIFT_THRESHOLD = 15 * MINUTE;
// The cap keeps the first eight rows that pass the threshold, in the order i.drift holds them.
// Nothing here sorts them, so the largest changes survive only if they come first.
constexpr int MAX_DRIFT_ROWS = 8;
/// A day of at least this span with (almost) no gap was probably logged straight through its breaks.
constexpr Millis GAPLESS_SPAN = 6 * HOUR;
// Tracked time divided by the span from first start to last end. An 8-hour span needs at least
// 465.6 tracked minutes, so gaps adding up to about 14 minutes still count as no break.
constexpr double GAPLESS_DENSITY = 0.97;

/// Lines joined by single line feeds.
class Doc {
public:
    // The line feed goes in front of each line after the first, so the text ends without one
    // unless the last call was blank(), which leaves exactly one.
    void line(std::string_view text) {
        if (!m_first)
            m_out += '\n';
        m_first = false;
        m_out += text;
    }
    void blank() { line({}); }
    // Moves the text out, so the Doc is finished with once this has been called.
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
    // A separate flag rather than a test for empty text: after a blank first line m_out is still
    // empty, yet the next line needs its line feed.
    bool m_first = true;
};

std::string str(long long n) {
    return std::to_string(n);
}

/// "1 session", "2 sessions": a count with its noun, singular for one.
std::string counted(long long n, const char* one, const char* many) {
    return str(n) + " " + (n == 1 ? one : many);
}

/// Local 24-hour "HH:MM".
std::string clock24(Millis ts) {
    LocalTime lt = localTime(ts);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", lt.hour, lt.minute);
    return buf;
}

// Cuts by bytes, which suits plain ASCII names: "Wednesday" gives "Wed". A name shorter than three
// comes back whole.
std::string shortWeekday(std::string_view weekday) {
    return std::string(weekday.substr(0, 3));
}

// Takes a fraction, so 0.25 gives "+25%", and a missing value gives "new". The sign comes from the
// fraction and the digits from the rounded absolute value, which keeps a second minus sign out of
// the text.
std::string percentChange(const Nullable<double>& deltaPct) {
    if (!deltaPct)
        return "new";
    // Rounded as a signed number first, so −12.5 reads as 12.
    double rounded = roundHalfUp(*deltaPct * 100);
    return std::string(*deltaPct > 0 ? "+" : "\u2212") + str(static_cast<long long>(std::fabs(rounded))) +
           "%";
}

// Says how many days a mean rests on, so that one to four days are not taken for a habit. From
// five days on the warning is dropped.
std::string typicalDayBasis(int n) {
    if (n == 1)
        return "mean of only 1 day, not yet a pattern";
    if (n >= 2 && n <= 4)
        return "mean of only " + str(n) + " days, not yet a pattern";
    return "mean of " + str(n) + " days";
}

// Also written for a period with no tracked time, so it must not divide by the total or by the day
// count.
void preamble(Doc& doc, const Insights& i, Millis now) {
    doc.line("# Time analysis — " + i.range.label);
    doc.blank();
    doc.line("**Period:** " + formatRange(i.range, now));
    doc.line("**Tracked:** " + fmtHuman(i.totalMs) + " across " + str(i.quality.daysWithData) + " of " +
             counted(i.quality.daysInRange, "day", "days") + " · " +
             counted(i.entryCount, "session", "sessions"));
    doc.blank();
}

void request(Doc& doc, const Insights& i) {
    doc.line("---");
    doc.blank();
    doc.line("## What I'd like from you");
    doc.blank();
    doc.line("This is my own time-tracking data. Please act as a thoughtful coach rather than a summariser — "
             "I can read the totals myself. Specifically:");
    doc.blank();
    doc.line(
        "1. **Tell me what's actually happening**, including the thing I probably don't want to hear. Be "
        "direct.");
    // This is the same test buildAnalysisPack makes before writing the plan tables, so a
    // comparison is asked for only when there is a plan. Both branches start with "2." to keep the
    // list numbered without a gap.
    if (i.plan)
        doc.line(
            "2. **Compare the plan against what actually happened.** The next section has both halves. Be "
            "straight with me about the gap, including the parts of the plan nothing in the data can speak "
            "to.");
    else
        doc.line(
            "2. **Look for the gap between intent and reality** — where the hours went versus where they'd "
            "go if my stated priorities were real.");
    doc.line(
        "3. **Pay attention to the shape, not just the totals.** Fragmentation, context switching and when "
        "in the day the work happened often matter more than the headline hours.");
    doc.line(
        "4. **Ask me questions** where the data is ambiguous. Don't invent a motive for a pattern you can't "
        "explain.");
    doc.line(
        "5. **Respect the data-quality section below.** Where coverage is poor, say so rather than reading "
        "meaning into noise.");
    doc.blank();
    doc.line(
        "Finish with at most three specific, testable changes I could make next week — not general advice "
        "about focus or discipline.");
    doc.blank();
    doc.line("---");
    doc.blank();
}

void atAGlance(Doc& doc, const Insights& i) {
    const Fragmentation& f = i.fragmentation;
    doc.line("## At a glance");
    doc.blank();
    // Markdown tables need a header row and a delimiter row, so a table of label and value pairs
    // gets a header with blank cells.
    doc.line("| | |");
    doc.line("|---|---|");
    doc.line("| Total tracked | " + fmtHuman(i.totalMs) + " (" + fmtDecimalHours(i.totalMs) + " h) |");
    int days = i.quality.daysWithData;
    // Divides by the days that have data, not the days in the range: 10 hours over 4 tracked days
    // of a week reads "2h 30m". The test keeps a zero day count out of the division.
    doc.line("| Mean per active day | " +
             (days > 0 ? fmtDuration(static_cast<double>(i.totalMs) / days) : std::string("0m")) + " |");
    doc.line("| Sessions per day | " + fmtOneDecimal(f.meanSessionsPerDay) + " |");
    doc.line("| Median session | " + fmtDuration(f.medianSessionMs) + " |");
    doc.line("| Project switches per day | " + fmtOneDecimal(f.meanSwitchesPerDay) + " (" +
             fmtOneDecimal(f.switchesPerTrackedHour) + " per tracked hour) |");
    doc.line("| Task switches per day | " + fmtOneDecimal(f.meanTaskSwitchesPerDay) + " |");
    doc.line("| Unbroken focus blocks ≥1h | " + str(i.focus.deepBlocks) + " — " + fmtHuman(i.focus.deepMs) +
             ", " + fmtShare(i.focus.deepShare) + " of tracked time |");
    doc.line("| Longest single block | " +
             (i.focus.longest ? fmtHuman(i.focus.longest->ms) + " on " + i.focus.longest->projectName
                              : std::string("—")) +
             " |");
    const Rhythm& r = i.rhythm;
    // Needs both ends of the day; with either one missing the row is left out rather than half
    // filled.
    if (r.meanFirstStart && r.meanLastEnd)
        doc.line("| Typical day | " + *r.meanFirstStart + " → " + *r.meanLastEnd + " (" +
                 fmtDuration(r.meanSpanMs) + " span, " + fmtShare(r.density) + " of it tracked) — " +
                 typicalDayBasis(r.daysCounted) + " |");
    if (i.billable.billableMs > 0)
        doc.line("| Billable | " + fmtHuman(i.billable.billableMs) + " — " + fmtShare(i.billable.share) +
                 " of tracked |");
    doc.blank();
}

// Writes the planned lines, then the totals, then the caveats. It dereferences i.plan untested and
// divides by i.totalMs, so the caller must have checked that there is a plan and that the total is
// not zero.
void planAgainstActual(Doc& doc, const Insights& i) {
    const PlanComparison& p = *i.plan;
    doc.line("## Plan against actual");
    doc.blank();
    std::string first = p.weeks.empty() ? std::string() : fmtWeekDate(p.weeks.front());
    if (p.weeks.size() == 1)
        doc.line("This is what I said I'd do in the week beginning " + first +
                 ", set against what I actually did.");
    else
        doc.line("This is what I said I'd do across " + str(static_cast<long long>(p.weeks.size())) +
                 " weeks beginning " + first + ", set against what I actually did.");
    doc.blank();
    doc.line("| What I meant to do | Planned | Actual | Difference |");
    doc.line("|---|---:|---:|---:|");
    int unlinked = 0;
    for (const PlanRow& row : p.rows) {
        // The project name is added only when it tells more than the text. "Garden" planned on
        // project "Garden" stays "Garden", while "Draft report" on the same project becomes "Draft
        // report — Garden".
        std::string label;
        if (!row.projectName)
            label = row.text;
        else if (comparableText(row.text) == comparableText(*row.projectName))
            label = *row.projectName;
        else
            label = row.text + " — " + *row.projectName;
        if (!row.projectName)
            ++unlinked;
        std::string planned = row.targetMs ? fmtHuman(*row.targetMs) : std::string("no target");
        // Keeps two kinds of missing apart. A line without a project cannot be matched to tracked
        // time, so a zero would claim too much; a line with a project but no actual value is shown
        // as "0m".
        std::string actual = !row.projectName ? std::string("not tracked separately")
                             : row.actualMs   ? fmtHuman(*row.actualMs)
                                              : std::string("0m");
        std::string difference = row.deltaMs ? fmtSigned(*row.deltaMs) : std::string("—");
        doc.line("| " + label + " | " + planned + " | " + actual + " | " + difference + " |");
    }
    doc.blank();
    // Converted to double so that the shares below are real divisions: 3 hours of 4 gives 0.75,
    // printed as "75%".
    double total = static_cast<double>(i.totalMs);
    doc.line("| | |");
    doc.line("|---|---|");
    doc.line("| Planned in total | " + fmtHuman(p.plannedMs) + " |");
    doc.line("| Spent on work I had planned | " + fmtHuman(p.onPlanMs) + " — " +
             fmtShare(static_cast<double>(p.onPlanMs) / total) + " of tracked time |");
    doc.line("| Spent on everything else | " + fmtHuman(p.offPlanMs) + " — " +
             fmtShare(static_cast<double>(p.offPlanMs) / total) + " of tracked time |");
    doc.blank();

    std::vector<std::string> caveats;
    // Either sign of an unfinished week is enough. The limit of 0.99 rather than 1 lets a sliver
    // of missing time pass without a warning; an elapsedShare of 0.43 is reported as "43%".
    if (p.partialWeeks || p.elapsedShare < 0.99)
        caveats.push_back(
            "The targets are for whole weeks, and this period covers **" + fmtShare(p.elapsedShare) +
            "** of them. Scale before you judge a shortfall — a week read on Wednesday is not a "
            "week missed.");
    std::string rows = str(static_cast<long long>(p.rows.size()));
    // Three wordings keep the grammar right: 1 unlinked line of 1, 1 of several, and 2 or more.
    // With none unlinked no caveat is added.
    if (unlinked == 1 && p.rows.size() == 1)
        caveats.push_back("The plan's one line names no project, so nothing in this data says whether it "
                          "happened. Ask me rather than assuming either way.");
    else if (unlinked == 1)
        caveats.push_back("One of the " + rows +
                          " lines names no project, so nothing in this data says whether it happened. Ask me "
                          "rather than assuming either way.");
    else if (unlinked >= 2)
        caveats.push_back(
            str(unlinked) + " of the " + rows +
            " lines name no project, so nothing in this data says whether they happened. Ask me "
            "rather than assuming either way.");
    if (p.plannedMs == 0)
        caveats.push_back(
            "None of the plan carries an hours target, so the comparison is about what I did, not "
            "how long it took.");
    // The caveats are collected first so that the heading appears only when there is something to
    // put under it.
    if (!caveats.empty()) {
        doc.line("**Before you read anything into the difference:**");
        doc.blank();
        for (const std::string& c : caveats)
            doc.line("- " + c);
        doc.blank();
    }
}

void whereTheTimeWent(Doc& doc, const Insights& i) {
    doc.line("## Where the time went");
    doc.blank();
    doc.line("| Project | Time | Share | Sessions | Main tasks |");
    doc.line("|---|---:|---:|---:|---|");
    // Takes the first project as the full length of the bars, which relies on i.projects being
    // sorted with the longest first. A longer one further down would draw more than 8 filled cells
    // and push the column out of shape.
    double largest = i.projects.empty() ? 0 : static_cast<double>(i.projects.front().ms);
    for (const ProjectTotal& p : i.projects) {
        std::string label = p.clientName ? p.name + " — " + *p.clientName : p.name;
        std::string tasks;
        int shown = 0;
        for (const TaskTotal& t : p.topTasks) {
            // The placeholder is skipped without using up one of the three places: "(no task)", A,
            // B, C, D lists A, B and C. The literal must match the name the insights give to time
            // without a task.
            if (t.name == "(no task)" || shown == 3)
                continue;
            if (shown > 0)
                tasks += ", ";
            tasks += t.name + " (" + fmtHuman(t.ms) + ")";
            ++shown;
        }
        // Also reached when the placeholder was the project's only task, so the cell is not left
        // empty.
        if (shown == 0)
            tasks = "—";
        doc.line("| " + label + " | " + fmtHuman(p.ms) + " | " + fmtShare(p.share) + " " +
                 bar(static_cast<double>(p.ms), largest, 8) + " | " + str(p.sessions) + " | " + tasks + " |");
    }
    doc.blank();
}

void shapeOfTheWork(Doc& doc, const Insights& i) {
    doc.line("## The shape of the work");
    doc.blank();
    // The five-minute gap is stated in words only and nothing here measures it, so this sentence
    // has to change along with the rule that builds the focus blocks.
    doc.line("Work arrived in **" + counted(i.focus.blocks, "unbroken block", "unbroken blocks") +
             "** (consecutive time on one project, allowing gaps under 5 minutes). The median "
             "block was **" +
             fmtDuration(i.focus.medianBlockMs) + "**.");
    doc.blank();
    if (i.projects.size() == 1) {
        doc.line(
            "**A caution about both of those numbers.** Everything here is on a single project, *" +
            i.projects.front().name +
            "*, so \"project switches\" cannot be anything but zero and a whole day of different work reads "
            "as one unbroken block. The task switches per day above are the better guide to how much the "
            "work moved about. If the day really covered several different concerns, separate projects "
            "would make this section mean something.");
        doc.blank();
    }
    std::string deep = fmtShare(i.focus.deepShare);
    // Compares the unrounded share, so 0.248 prints as "25%" and still gets the "Only" wording.
    // Exactly 0.25 and exactly 0.6 both fall to the neutral sentence.
    if (i.focus.deepShare < 0.25)
        doc.line("Only " + deep +
                 " of tracked time came in stretches of an hour or more. That is a fragmented picture.");
    else if (i.focus.deepShare > 0.6)
        doc.line(deep + " of tracked time came in stretches of an hour or more — an unusually consolidated "
                        "picture.");
    else
        doc.line(deep + " of tracked time came in stretches of an hour or more.");
    doc.blank();

    // The peak has to be searched for, as an hour profile need not start with its busiest hour. If
    // it stays zero, the chart and its heading are left out.
    Millis largest = 0;
    for (const HourStat& h : i.hourProfile)
        largest = std::max(largest, h.ms);
    if (largest > 0) {
        doc.line("### When the work happened");
        doc.blank();
        // The code fence keeps the spacing and the bars lined up when the Markdown is rendered.
        doc.line("```");
        for (const HourStat& h : i.hourProfile) {
            // Hours without time get no line, so neighbouring lines in the chart may be hours
            // apart.
            if (h.ms <= 0)
                continue;
            char hour[8];
            std::snprintf(hour, sizeof hour, "%02d", h.hour);
            // The busiest hour fills all 24 cells. With a peak of 4 hours, an hour slot holding 1
            // hour draws 6 filled cells and 18 dots.
            doc.line(std::string(hour) + ":00  " +
                     bar(static_cast<double>(h.ms), static_cast<double>(std::max<Millis>(largest, 1)), 24) +
                     "  " + fmtHuman(h.ms));
        }
        doc.line("```");
        doc.blank();
    }

    // A single weekday leaves nothing to compare, so the table needs at least two.
    if (i.weekdayProfile.size() > 1) {
        doc.line("### By day of week");
        doc.blank();
        doc.line("| Day | Mean tracked | Days |");
        doc.line("|---|---:|---:|");
        for (const WeekdayStat& w : i.weekdayProfile)
            doc.line("| " + w.weekday + " | " + fmtDuration(w.meanMs) + " | " + str(w.days) + " |");
        doc.blank();
    }
}

void whatChanged(Doc& doc, const Insights& i, Millis now) {
    // These point into i.drift, which stays unchanged and alive for the whole call, so no rows are
    // copied.
    std::vector<const Drift*> rows;
    // The size of the change counts, not its direction: 15 minutes more or less is kept, 14
    // minutes either way is dropped.
    for (const Drift& d : i.drift)
        if ((d.deltaMs < 0 ? -d.deltaMs : d.deltaMs) >= DRIFT_THRESHOLD && rows.size() < MAX_DRIFT_ROWS)
            rows.push_back(&d);
    if (rows.empty())
        return;
    // Only a range with a real start and a positive length has a stretch of equal length before
    // it. Day 8 to day 15 gives day 1 to day 8. Otherwise the subtraction is skipped, as it means
    // nothing for an endless range, and the previous range is empty at the start point.
    bool bounded = i.range.from != MINUS_INFINITY && i.range.to > i.range.from;
    Range previous{bounded ? i.range.from - (i.range.to - i.range.from) : i.range.from, i.range.from, {}};
    doc.line("## What changed since the previous period");
    doc.blank();
    doc.line("Compared with the equivalent stretch immediately before this one (same length, " +
             formatRange(previous, now) + ").");
    doc.blank();
    doc.line("| Project | Now | Before | Change |");
    doc.line("|---|---:|---:|---:|");
    for (const Drift* d : rows)
        doc.line("| " + d->name + " | " + fmtHuman(d->currentMs) + " | " + fmtHuman(d->previousMs) + " | " +
                 fmtSigned(d->deltaMs) + " (" + percentChange(d->deltaPct) + ") |");
    doc.blank();
}

void dayByDay(Doc& doc, const Insights& i) {
    doc.line("## Day by day");
    doc.blank();
    doc.line("| Date | Day | Tracked | Sessions | Switches | Span | Biggest project |");
    doc.line("|---|---|---:|---:|---:|---|---|");
    for (const DayStat& d : i.days) {
        // A span needs both ends; a day with only one of them shows a dash.
        std::string span =
            d.firstStart && d.lastEnd ? clock24(*d.firstStart) + "–" + clock24(*d.lastEnd) : std::string("—");
        doc.line("| " + d.day + " | " + shortWeekday(d.weekday) + " | " + fmtHuman(d.ms) + " | " +
                 str(d.sessions) + " | " + str(d.switches) + " | " + span + " | " +
                 d.topProject.value_or("—") + " |");
    }
    doc.blank();
}

// Prints i.notable as it stands, with no sorting, limit or length check, so the heading is true
// only if the list already holds the longest sessions that have notes.
void notes(Doc& doc, const Insights& i) {
    doc.line("## The longest sessions, and what I wrote about them");
    doc.blank();
    doc.line("Qualitative context — my own notes on the biggest blocks of time.");
    doc.blank();
    for (const NotableEntry& n : i.notable) {
        std::string where = n.taskName ? n.projectName + " · " + *n.taskName : n.projectName;
        doc.line("- **" + fmtHuman(n.ms) + "** — " + where + " — “" + n.note + "”");
    }
    doc.blank();
}

// The one section that reads the database, and only for the target day. It shows where the figures
// come from, then warns about each measure that misses its limit; the limits are independent, so
// several caveats can appear together.
void trust(Doc& doc, const Database& db, const Insights& i) {
    const DataQuality& q = i.quality;
    doc.line("## How much to trust this");
    doc.blank();
    doc.line("| | |");
    doc.line("|---|---|");
    doc.line("| Measured live | " + fmtShare(q.loggedShare) +
             " of tracked time — a timer was running as it happened |");
    doc.line("| Reconstructed | " + fmtShare(q.recalledShare) +
             " — entered by hand or filled in when prompted |");
    if (q.nudgeShare > 0)
        doc.line("| Captured by prompt | " + fmtShare(q.nudgeShare) +
                 " — logged by answering a periodic \"what are you doing?\" check |");
    doc.line("| Days with any data | " + str(q.daysWithData) + " of " + str(q.daysInRange) + " |");
    // Falls back to 8 hours when no target is set. meanCoverage arrives already worked out, so
    // this number merely labels it and has to agree with the target used for that calculation.
    doc.line("| Mean daily coverage | " + fmtShare(q.meanCoverage) + " against a target day of " +
             formatNumber(db.settings.dayTargetHours.value_or(8.0)) + " hours |");
    doc.blank();

    std::vector<std::string> caveats;
    // The cast makes this a real division. 4 of 7 days is 0.57 and brings the caveat; 5 of 7 is
    // 0.71 and does not.
    if (static_cast<double>(q.daysWithData) / q.daysInRange < 0.6)
        caveats.push_back("Only " + str(q.daysWithData) + " of " + str(q.daysInRange) +
                          " days have any data, so treat per-day averages as indicative at best.");
    if (q.meanCoverage < 0.6)
        caveats.push_back("Mean coverage is " + fmtShare(q.meanCoverage) +
                          " against the target day — a large share of working time isn't captured, so the "
                          "project split describes what I *recorded*, not necessarily what I *did*.");
    if (q.recalledShare > 0.4)
        caveats.push_back(
            fmtShare(q.recalledShare) +
            " of this was reconstructed rather than measured, so session boundaries and durations "
            "are approximate.");
    // The same limit as in typicalDayBasis, which calls one to four days "not yet a pattern";
    // change the two together.
    if (q.daysWithData < 5)
        caveats.push_back("There are fewer than five days of data — too few for any claim about a trend.");
    std::vector<const DayStat*> gapless;
    // The span is tested first, so the division only sees spans of six hours or more and never
    // zero. From 9:00 to 17:00, 470 tracked minutes of 480 is 0.979 and is flagged; 450 is 0.9375
    // and is not.
    for (const DayStat& d : i.days)
        if (d.spanMs >= GAPLESS_SPAN &&
            static_cast<double>(d.ms) / static_cast<double>(d.spanMs) >= GAPLESS_DENSITY)
            gapless.push_back(&d);
    if (!gapless.empty()) {
        std::string which;
        // Names at most three days, while the sentence below still gives the full count: five such
        // days read "5 days" followed by the first three.
        for (std::size_t k = 0; k < gapless.size() && k < 3; ++k) {
            if (k > 0)
                which += ", ";
            which += shortWeekday(gapless[k]->weekday) + " " + gapless[k]->day;
        }
        if (gapless.size() == 1)
            caveats.push_back(
                "One day is accounted for end to end with no break at all (" + which +
                "). A working day of six hours or more with no gap usually means breaks were logged "
                "as work rather than left as gaps, so treat that day's total as the outer limit "
                "rather than the measurement.");
        else
            caveats.push_back(
                str(static_cast<long long>(gapless.size())) +
                " days are accounted for end to end with no break at all (" + which +
                "). A working day of six hours or more with no gap usually means breaks were logged "
                "as work rather than left as gaps, so treat those days' totals as the outer limit "
                "rather than the measurement.");
    }
    // Returns early, so the reassuring sentence and the list of limits never appear together.
    if (caveats.empty()) {
        doc.line("Coverage is reasonably complete, so the patterns above should be fair to read.");
        doc.blank();
        return;
    }
    doc.line("**Please take these limits seriously:**");
    doc.blank();
    for (const std::string& c : caveats)
        doc.line("- " + c);
    doc.blank();
}

void questions(Doc& doc, const Insights& i) {
    doc.line("---");
    doc.blank();
    doc.line("## Questions I'd find useful");
    doc.blank();
    // These two questions only make sense beside the plan tables, so they depend on the same test
    // as those.
    if (i.plan) {
        doc.line("- Which part of the plan quietly lost to something else, and what was the something else?");
        doc.line(
            "- Was the plan realistic against the hours I actually had, or was it a wish? Say so plainly if "
            "it was.");
    }
    doc.line("- Where is my time going that I'd stop if I saw it written down?");
    doc.line(
        "- Is the fragmentation here a cause or a symptom — am I being interrupted, or avoiding something?");
    doc.line("- What does the shape of my day suggest about when I should protect time, and for what?");
    doc.line("- What's growing that shouldn't be, and what's quietly disappeared?");
    doc.line(
        "- If I could only change one thing about how this period went, what would give me the most back?");
    doc.blank();
}

} // namespace

// Rounds to whole minutes before splitting into hours and minutes, so 3,599,000 ms becomes 60
// minutes and reads "1h", not "59m" or "0h 60m". 90 minutes reads "1h 30m"; a zero part is left
// out.
std::string fmtDuration(double ms) {
    double minutes = roundHalfUp(ms / static_cast<double>(MINUTE));
    // Written as a negated test so that NaN is caught along with zero and negative values: NaN
    // compares false with everything, and casting it to an integer is undefined.
    if (!(minutes > 0))
        return "0m";
    auto total = static_cast<long long>(minutes);
    long long h = total / 60;
    long long m = total % 60;
    if (h == 0)
        return str(m) + "m";
    if (m == 0)
        return str(h) + "h";
    return str(h) + "h " + str(m) + "m";
}

// Takes a fraction, not a percentage: 0.125 becomes 12.5 and prints "13%". The value must be
// finite, because casting infinity or NaN to an integer is undefined, so callers have to rule out
// a zero divisor first.
std::string fmtShare(double share) {
    return str(static_cast<long long>(roundHalfUp(share * 100))) + "%";
}

// Passes fmtHuman the size without its sign and puts the sign in front, using the same minus
// character as percentChange. Zero gets no sign.
std::string fmtSigned(Millis ms) {
    if (ms > 0)
        return "+" + fmtHuman(ms);
    if (ms < 0)
        return "\u2212" + fmtHuman(-ms);
    return fmtHuman(0);
}

std::string fmtOneDecimal(double value) {
    // Non-finite values are named here because the steps below need a real number; value != value
    // is true only for NaN.
    if (!std::isfinite(value))
        return value != value ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    bool negative = value < 0;
    double x = std::fabs(value);
    char buf[64];
    double quarters = x * 4;
    // Four times x is an odd whole number only when x ends in exactly .25 or .75, the ties a
    // double can hold. 2.25 gives 9, so it becomes 23 tenths and prints "2.3"; 2.5 gives 10 and
    // moves on. The 1e15 limit keeps x * 10 within long long.
    if (quarters == std::floor(quarters) && std::fmod(quarters, 2) == 1 && x < 1e15) {
        // An exact tie between two tenths (x.x5 held exactly): the larger one, as people round.
        auto tenths = std::llround(x * 10);
        std::snprintf(buf, sizeof buf, "%s%lld.%lld", negative ? "-" : "", tenths / 10, tenths % 10);
        return buf;
    }
    std::string out = fixedDecimal(value, 1);
    // A small negative such as -0.04 can round to zero and keep its sign, which would look odd in
    // a table.
    if (out == "-0.0")
        out = "0.0";
    return out;
}

// Draws value as a share of max in width cells, filled ones first and dots for the rest: 3 of 8 at
// width 8 gives three filled and five dots. A small value can round to no filled cell. The width
// counts characters, not bytes, as both symbols take several bytes in UTF-8.
std::string bar(double value, double max, int width) {
    // Without a positive maximum there is no scale, and dividing by zero would give a count that
    // cannot be cast, so the bar is empty.
    if (max <= 0)
        return {};
    auto n = static_cast<long long>(roundHalfUp(value / max * width));
    std::string out;
    for (long long k = 0; k < n; ++k)
        out += "█";
    for (long long k = 0; k < width - n; ++k)
        out += "·";
    return out;
}

// Local day and month without the year, as in "5 March". The month counts from 1 and the array
// from 0, hence the subtraction.
std::string fmtWeekDate(Millis ts) {
    LocalTime lt = localTime(ts);
    return str(lt.day) + " " + std::string(MONTHS[static_cast<std::size_t>(lt.month - 1)]);
}

// Counts one token for four UTF-16 units. Adding 2 before the division rounds to the nearest whole
// number instead of down: 5 units give 1, 6 give 2.
long long estimateTokens(std::string_view text) {
    return static_cast<long long>((utf16Length(text) + 2) / 4);
}

std::string buildAnalysisPack(const Database& db, const Insights& i, Millis now, PackOptions options) {
    Doc doc;
    preamble(doc, i, now);
    // Has to come before the other sections, since the plan section divides by totalMs.
    if (i.totalMs == 0) {
        doc.line("No time was tracked in this period, so there is nothing to analyse yet.");
        return doc.take();
    }
    request(doc, i);
    atAGlance(doc, i);
    if (i.plan)
        planAgainstActual(doc, i);
    whereTheTimeWent(doc, i);
    shapeOfTheWork(doc, i);
    whatChanged(doc, i, now);
    int days = static_cast<int>(i.days.size());
    // A table of 62 days is still written and one of 63 is dropped whole rather than cut short.
    // With no days the heading would stand over an empty table, so at least one is needed.
    if (options.includeDailyDetail && days >= 1 && days <= MAX_DAILY_ROWS)
        dayByDay(doc, i);
    // The person's own notes go into the text only when the option asks for them and there is at
    // least one.
    if (options.includeNotes && !i.notable.empty())
        notes(doc, i);
    trust(doc, db, i);
    questions(doc, i);
    return doc.take();
}

} // namespace hourglen
