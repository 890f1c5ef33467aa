/*
 * Checks the Markdown text that buildAnalysisPack writes from a ledger and its computed insights.
 * Two tests run the whole path: packFixture builds a Database, computeInsights turns a range of it
 * into figures, and buildAnalysisPack renders them for comparison with the complete expected text.
 * The tests of conditional sections, plan caveats and singular wording skip the computing step:
 * they start from baseInsights, change the figures of interest and search the result for a piece
 * of text. The midnight test uses small ledgers of its own, and the last two call the formatting
 * helpers directly. Dates and clock times are read in the zone that the test class sets up.
 */
#include "domain/analysisPack.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::makeTask;
using hourglen::testing::ScopedTimeZone;

namespace {

// Puts a newline between lines and none after the last. A list that ends in an empty string
// therefore gives text ending in one newline, which is how the full pack's expected ending is
// written, while a list without it ends on its last sentence.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// Builds the list type the Database holds from plain values. The vector is taken by value so that
// its items can be moved into shared, read-only objects; their order is kept, and an empty vector
// gives an empty list.
template <class T> List<T> listOf(std::vector<T> items) {
    typename List<T>::Refs refs;
    for (auto& item : items)
        refs.push_back(std::make_shared<const T>(std::move(item)));
    return List<T>(std::move(refs));
}

// Extends makeEntry with the fields the pack reports on. The defaults describe work timed live,
// with no task and no note, so a call spells out source and confidence just where an entry was
// prompted or typed in by hand.
Entry entry(std::string id, std::string project, Millis start, Millis end, Nullable<Id> task = std::nullopt,
            std::string note = "", EntrySource source = EntrySource::Timer,
            Confidence confidence = Confidence::Logged) {
    Entry e = makeEntry(std::move(id), std::move(project), start, end);
    e.taskId = std::move(task);
    e.note = std::move(note);
    e.source = source;
    e.confidence = confidence;
    return e;
}

// The two nullable arguments drive different parts of the plan section. Without a project the
// line's actual time reads "not tracked separately"; without a target its planned column reads "no
// target" and its difference a dash.
PlanLine planLine(std::string id, std::string text, Nullable<Id> project, Nullable<Millis> target) {
    PlanLine l;
    l.id = std::move(id);
    l.text = std::move(text);
    l.projectId = std::move(project);
    l.targetMs = target;
    return l;
}

// GoogleTest makes a new object of this class for each test, so the zone is in place before a test
// body calls at() or formats a time.
class AnalysisPackTest : public ::testing::Test {
protected:
    // The expected texts hold local clock times such as 09:00–15:00 and local calendar days, so
    // they must not depend on the zone of the machine running the tests.
    ScopedTimeZone zone{"Europe/London"};
};

// A week read on its Wednesday: one project with time (and one only before), a plan for
// the week with a line that names no project, a gapless Monday, notes, and a previous
// period fifteen minutes longer.
struct Fixture {
    Db db;
    // The moment of reading. It is handed to both computeInsights and buildAnalysisPack, so that
    // the figures and the text speak of the same instant.
    Millis now;
};

// The times are chosen so that the expected figures can be worked out by hand. Changing one entry
// shifts many lines of the full pack, among them totals, shares, medians, bars, coverage and the
// comparison with the days before.
Fixture packFixture() {
    auto db = std::make_shared<Database>();
    Project site = makeProject("p1", "Website");
    // The client is linked by id and its name comes from the clients list; together they give the
    // "Website — Acme" row under "Where the time went".
    site.clientId = "c1";
    Client acme;
    acme.id = "c1";
    acme.name = "Acme";
    db->clients = listOf<Client>({acme});
    // Admin has no time inside the week. It still appears in the plan table through line l3, with
    // 0m actual, but not in the table of where the time went.
    db->projects = listOf<Project>({site, makeProject("p2", "Admin")});
    db->tasks = listOf<Task>({makeTask("t1", "p1", "Build"), makeTask("t2", "p1", "Design")});
    // Six hours without a break, from 09:00 to 15:00. That makes Monday the day reported as
    // accounted for end to end, the longest single block and the first of the quoted notes.
    Entry monday =
        entry("e1", "p1", at(2026, 10, 5, 9), at(2026, 10, 5, 15), Id("t1"), "Rebuilt the pricing page");
    // The one billable entry: 6h of 9h 45m is 61.5%, printed as 62%.
    monday.billable = true;
    // The two October entries before the 5th feed the comparison alone: Website had 10h against 9h
    // 45m now, while Admin's change of 14 minutes is too small to be listed. On Tuesday e2 ends at
    // 11:00 and e3 starts at 11:03, a gap under five minutes, so they form one block of 1h 57m
    // although they are two sessions with different tasks. The week's total is 6h + 1h + 57m + 1h
    // 48m = 9h 45m.
    db->entries = listOf<Entry>({
        entry("e0", "p1", at(2026, 10, 2, 9), at(2026, 10, 2, 19)),
        entry("e00", "p2", at(2026, 10, 3, 10), at(2026, 10, 3, 10, 14)),
        monday,
        entry("e2", "p1", at(2026, 10, 6, 10), at(2026, 10, 6, 11), Id("t2"), "Sketches, then a call",
              EntrySource::Nudge, Confidence::Recalled),
        entry("e3", "p1", at(2026, 10, 6, 11, 3), at(2026, 10, 6, 12), Id("t1")),
        entry("e4", "p1", at(2026, 10, 7, 14), at(2026, 10, 7, 15, 48), std::nullopt, "Invoices",
              EntrySource::Manual, Confidence::Recalled),
    });
    // The plan covers the same week as the range, which brings in the "Plan against actual"
    // section and its wording for a single week.
    Plan plan;
    plan.id = "pn1";
    plan.weekStart = at(2026, 10, 5);
    // One line of each kind: a project without a target, a target without a project, and both
    // together. The planned total is 3h + 2h = 5h, because the line without a target adds nothing.
    // The second line is the one the caveat counts as naming no project.
    plan.lines = {planLine("l1", "website", Id("p1"), std::nullopt),
                  planLine("l2", "Finish the proposal", std::nullopt, 3 * HOUR),
                  planLine("l3", "Client calls", Id("p2"), 2 * HOUR)};
    db->plans = listOf<Plan>({plan});
    // Mean coverage is measured against this. Three days of 7.5 hours make 22.5h, and 9h 45m of
    // that is 43%. The plan caveat also says 43%, but from a different sum: three days out of
    // seven.
    db->settings.dayTargetHours = 7.5;
    // Wednesday at 17:00, after the last entry has ended, so no entry is cut short by the moment
    // of reading. The period printed stops at this day, 7 October, not at the end of the week.
    return {db, at(2026, 10, 7, 17)};
}

// Compares the complete text, so a change of wording, order or spacing in any section shows up
// here. Some figures by hand: the median session lies between 1h and 1h 48m, so 1h 24m; the mean
// start of 09:00, 10:00 and 14:00 is 11:00; the mean end of 15:00, 12:00 and 15:48 is 14:16. The
// timer entries make 6h 57m, or 71% measured live, and the other 2h 48m give 29% reconstructed.
TEST_F(AnalysisPackTest, writesTheWholePackForAWeekReadOnItsWednesday) {
    Fixture f = packFixture();
    // The range is worked out from the same moment as the figures. Three days have begun, so the
    // previous period is also three days long, 2 to 4 October.
    Insights insights = computeInsights(*f.db, rangeFor("week", *f.db, f.now), f.now);
    // One element for each output line. Neighbouring literals without a comma between them are
    // joined by the compiler, which is how long lines are wrapped here; a comma left out between
    // two elements would silently merge two lines. In the hour chart the busiest hour, 2h, fills
    // 24 cells, so 48m gets 9.6, drawn as 10, and 1h 57m gets 23.4, drawn as 23. The change of
    // −15m on 10h is −2.5%, and rounding its half upwards gives −2%.
    const std::vector<std::string> expected = {
        "# Time analysis — This week",
        "",
        "**Period:** 5 October 2026 – 7 October 2026",
        "**Tracked:** 9h 45m across 3 of 3 days · 4 sessions",
        "",
        "---",
        "",
        "## What I'd like from you",
        "",
        "This is my own time-tracking data. Please act as a thoughtful coach rather than a summariser — I "
        "can "
        "read the totals myself. Specifically:",
        "",
        "1. **Tell me what's actually happening**, including the thing I probably don't want to hear. Be "
        "direct.",
        "2. **Compare the plan against what actually happened.** The next section has both halves. Be "
        "straight "
        "with me about the gap, including the parts of the plan nothing in the data can speak to.",
        "3. **Pay attention to the shape, not just the totals.** Fragmentation, context switching and when "
        "in "
        "the day the work happened often matter more than the headline hours.",
        "4. **Ask me questions** where the data is ambiguous. Don't invent a motive for a pattern you can't "
        "explain.",
        "5. **Respect the data-quality section below.** Where coverage is poor, say so rather than reading "
        "meaning into noise.",
        "",
        "Finish with at most three specific, testable changes I could make next week — not general advice "
        "about "
        "focus or discipline.",
        "",
        "---",
        "",
        "## At a glance",
        "",
        "| | |",
        "|---|---|",
        "| Total tracked | 9h 45m (9.75 h) |",
        "| Mean per active day | 3h 15m |",
        "| Sessions per day | 1.3 |",
        "| Median session | 1h 24m |",
        "| Project switches per day | 0.0 (0.0 per tracked hour) |",
        "| Task switches per day | 0.3 |",
        "| Unbroken focus blocks ≥1h | 3 — 9h 45m, 100% of tracked time |",
        "| Longest single block | 6h on Website |",
        "| Typical day | 11:00 → 14:16 (3h 16m span, 99% of it tracked) — mean of only 3 days, not yet a "
        "pattern |",
        "| Billable | 6h — 62% of tracked |",
        "",
        "## Plan against actual",
        "",
        "This is what I said I'd do in the week beginning 5 October, set against what I actually did.",
        "",
        "| What I meant to do | Planned | Actual | Difference |",
        "|---|---:|---:|---:|",
        "| Website | no target | 9h 45m | — |",
        "| Finish the proposal | 3h | not tracked separately | — |",
        "| Client calls — Admin | 2h | 0m | −2h |",
        "",
        "| | |",
        "|---|---|",
        "| Planned in total | 5h |",
        "| Spent on work I had planned | 9h 45m — 100% of tracked time |",
        "| Spent on everything else | 0m — 0% of tracked time |",
        "",
        "**Before you read anything into the difference:**",
        "",
        "- The targets are for whole weeks, and this period covers **43%** of them. Scale before you judge a "
        "shortfall — a week read on Wednesday is not a week missed.",
        "- One of the 3 lines names no project, so nothing in this data says whether it happened. Ask me "
        "rather "
        "than assuming either way.",
        "",
        "## Where the time went",
        "",
        "| Project | Time | Share | Sessions | Main tasks |",
        "|---|---:|---:|---:|---|",
        "| Website — Acme | 9h 45m | 100% ████████ | 4 | Build (6h 57m), Design (1h) |",
        "",
        "## The shape of the work",
        "",
        "Work arrived in **3 unbroken blocks** (consecutive time on one project, allowing gaps under 5 "
        "minutes). "
        "The median block was **1h 57m**.",
        "",
        "**A caution about both of those numbers.** Everything here is on a single project, *Website*, so "
        "\"project switches\" cannot be anything but zero and a whole day of different work reads as one "
        "unbroken block. The task switches per day above are the better guide to how much the work moved "
        "about. If the day really covered several different concerns, separate projects would make this "
        "section mean something.",
        "",
        "100% of tracked time came in stretches of an hour or more — an unusually consolidated picture.",
        "",
        "### When the work happened",
        "",
        "```",
        "09:00  ████████████············  1h",
        "10:00  ████████████████████████  2h",
        "11:00  ███████████████████████·  1h 57m",
        "12:00  ████████████············  1h",
        "13:00  ████████████············  1h",
        "14:00  ████████████████████████  2h",
        "15:00  ██████████··············  48m",
        "```",
        "",
        "### By day of week",
        "",
        "| Day | Mean tracked | Days |",
        "|---|---:|---:|",
        "| Monday | 6h | 1 |",
        "| Tuesday | 1h 57m | 1 |",
        "| Wednesday | 1h 48m | 1 |",
        "",
        "## What changed since the previous period",
        "",
        "Compared with the equivalent stretch immediately before this one (same length, 2 October 2026 – 4 "
        "October 2026).",
        "",
        "| Project | Now | Before | Change |",
        "|---|---:|---:|---:|",
        "| Website | 9h 45m | 10h | −15m (−2%) |",
        "",
        "## Day by day",
        "",
        "| Date | Day | Tracked | Sessions | Switches | Span | Biggest project |",
        "|---|---|---:|---:|---:|---|---|",
        "| 2026-10-05 | Mon | 6h | 1 | 0 | 09:00–15:00 | Website |",
        "| 2026-10-06 | Tue | 1h 57m | 2 | 0 | 10:00–12:00 | Website |",
        "| 2026-10-07 | Wed | 1h 48m | 1 | 0 | 14:00–15:48 | Website |",
        "",
        "## The longest sessions, and what I wrote about them",
        "",
        "Qualitative context — my own notes on the biggest blocks of time.",
        "",
        "- **6h** — Website · Build — “Rebuilt the pricing page”",
        "- **1h 48m** — Website — “Invoices”",
        "- **1h** — Website · Design — “Sketches, then a call”",
        "",
        "## How much to trust this",
        "",
        "| | |",
        "|---|---|",
        "| Measured live | 71% of tracked time — a timer was running as it happened |",
        "| Reconstructed | 29% — entered by hand or filled in when prompted |",
        "| Captured by prompt | 10% — logged by answering a periodic \"what are you doing?\" check |",
        "| Days with any data | 3 of 3 |",
        "| Mean daily coverage | 43% against a target day of 7.5 hours |",
        "",
        "**Please take these limits seriously:**",
        "",
        "- Mean coverage is 43% against the target day — a large share of working time isn't captured, so "
        "the "
        "project split describes what I *recorded*, not necessarily what I *did*.",
        "- There are fewer than five days of data — too few for any claim about a trend.",
        "- One day is accounted for end to end with no break at all (Mon 2026-10-05). A working day of six "
        "hours "
        "or more with no gap usually means breaks were logged as work rather than left as gaps, so treat "
        "that "
        "day's total as the outer limit rather than the measurement.",
        "",
        "---",
        "",
        "## Questions I'd find useful",
        "",
        "- Which part of the plan quietly lost to something else, and what was the something else?",
        "- Was the plan realistic against the hours I actually had, or was it a wish? Say so plainly if it "
        "was.",
        "- Where is my time going that I'd stop if I saw it written down?",
        "- Is the fragmentation here a cause or a symptom — am I being interrupted, or avoiding something?",
        "- What does the shape of my day suggest about when I should protect time, and for what?",
        "- What's growing that shouldn't be, and what's quietly disappeared?",
        "- If I could only change one thing about how this period went, what would give me the most back?",
        "",
    };
    std::string pack = buildAnalysisPack(*f.db, insights, f.now);
    EXPECT_EQ(pack, joined(expected));
    // Together with the next check this pins the ending to exactly one newline. The full
    // comparison implies both, but these say directly what went wrong when just the ending
    // changes.
    EXPECT_EQ(pack.back(), '\n');
    EXPECT_NE(pack.substr(pack.size() - 2), "\n\n");
}

// With nothing tracked the pack stops after its heading, period and totals, and adds one sentence
// in place of the request, the tables and the questions. The expected text also has no newline at
// its end, unlike the full pack.
TEST_F(AnalysisPackTest, anEmptyPeriodIsFiveLinesAndOneSentence) {
    Fixture f = packFixture();
    // A range in September, before the first entry of the fixture. Its end is exclusive: midnight
    // on the 8th prints as a period up to 7 September and counts as 7 days.
    Range range{at(2026, 9, 1), at(2026, 9, 8), "Quiet week"};
    std::string pack = buildAnalysisPack(*f.db, computeInsights(*f.db, range, f.now), f.now);
    EXPECT_EQ(pack,
              joined({"# Time analysis — Quiet week", "", "**Period:** 1 September 2026 – 7 September 2026",
                      "**Tracked:** 0m across 0 of 7 days · 0 sessions", "",
                      "No time was tracked in this period, so there is nothing to analyse yet."}));
}

// Insights made by hand, so that each case can set exactly the figure it is about.
Insights baseInsights() {
    Insights i;
    // A whole week from Monday to Monday, end exclusive. Its previous period is therefore 28
    // September to 4 October, which one of the cases below checks.
    i.range = Range{at(2026, 10, 5), at(2026, 10, 12), "This week"};
    // The figures agree with one another where the text sets them side by side: 6h and 4h make the
    // 10h total and the shares 0.6 and 0.4, 4 and 2 sessions make 6 entries, and five days of 2h
    // make 10h again.
    i.totalMs = 10 * HOUR;
    i.entryCount = 6;
    ProjectTotal a;
    a.name = "Alpha";
    a.ms = 6 * HOUR;
    a.share = 0.6;
    a.sessions = 4;
    ProjectTotal b;
    b.name = "Beta";
    b.ms = 4 * HOUR;
    b.share = 0.4;
    b.sessions = 2;
    i.projects = {a, b};
    // Monday to Friday, 5 to 9 October. The loop builds the day key by adding one digit after
    // "2026-10-0", so it holds for days below the 10th.
    for (int d = 0; d < 5; ++d) {
        DayStat day;
        day.day = "2026-10-0" + std::to_string(5 + d);
        // WEEKDAYS starts with Sunday, so index 1 is Monday, the weekday of 5 October 2026.
        day.weekday = std::string(WEEKDAYS[static_cast<std::size_t>(1 + d)]);
        day.ms = 2 * HOUR;
        day.sessions = 1;
        day.firstStart = at(2026, 10, 5 + d, 9);
        day.lastEnd = at(2026, 10, 5 + d, 12);
        // Three hours from first start to last end but two hours tracked, so by default no day
        // counts as accounted for end to end. The gapless helper changes both figures to bring
        // that caveat in.
        day.spanMs = 3 * HOUR;
        day.topProject = "Alpha";
        i.days.push_back(day);
    }
    // One slot for each hour of the day, so a case can write to slot 7 or 13 by index.
    i.hourProfile.resize(24);
    i.focus.blocks = 6;
    // Half lies between the two judgements tested below: 0.2 is called fragmented and 0.61
    // unusually consolidated, while 0.5 is stated without comment.
    i.focus.deepShare = 0.5;
    // Five days is the lowest count the tests show without the words "not yet a pattern"; four
    // days still carry them. The mean span is not set here, so the row reads "0m span, 0% of it
    // tracked".
    i.rhythm.daysCounted = 5;
    i.rhythm.meanFirstStart = "09:00";
    i.rhythm.meanLastEnd = "12:00";
    // The quality figures are set so that no caveat applies: measured live throughout, data on 5
    // of 7 days and 80% mean coverage. That yields the sentence saying coverage is reasonably
    // complete, and a case that wants a caveat worsens one of them.
    i.quality.loggedShare = 1;
    i.quality.daysWithData = 5;
    i.quality.daysInRange = 7;
    i.quality.meanCoverage = 0.8;
    return i;
}

// Matches a complete line, not a part of one. Newlines are put around both the pack and the line,
// so that the first and last lines of the pack can match too.
bool hasLine(const std::string& pack, const std::string& line) {
    return ("\n" + pack + "\n").find("\n" + line + "\n") != std::string::npos;
}

// Matches anywhere, even across lines, so a case can give just the start of a row or a heading.
// That matters most for text expected to be absent: a prefix such as "| Billable |" rules the row
// out whatever its figures would be.
bool hasText(const std::string& pack, const std::string& text) {
    return pack.find(text) != std::string::npos;
}

// Runs one table of small changes to baseInsights. Where a rule has a limit, the cases sit close
// on both sides of it: 15 and 14 minutes of change, 62 and 63 days, 4 and 5 days of rhythm.
TEST_F(AnalysisPackTest, writesEachSectionOnlyWhenItsConditionHolds) {
    // An empty ledger is enough, because the projects, days and notes come from the hand-made
    // insights. The target day of 8 hours in one of the cases is what this database's settings
    // supply.
    Db db = emptyDatabase(0);
    struct Case {
        const char* name;
        // Gets both the insights and the options, since some sections depend on a figure and
        // others on a switch. It is a std::function because several cases capture the helpers
        // below by reference.
        std::function<void(Insights&, PackOptions&)> change;
        std::string line;
        // Whether the text must be found or must be missing. For a missing row or section, the
        // text is its fixed beginning.
        bool present;
    };
    // Derives the change and its share from the two times. A time of zero before leaves the share
    // empty, since there is nothing to divide by, and the pack then prints "(new)" in place of a
    // percentage.
    auto drift = [](Millis before, Millis now) {
        return Drift{"Alpha", now, before, now - before,
                     before == 0 ? Nullable<double>()
                                 : Nullable<double>(double(now - before) / double(before))};
    };
    // Gives the first n days a span of six hours with ten minutes of it untracked. Those days
    // still have to be reported as accounted for end to end, so the rule allows a small shortfall.
    // With n at 4 the sentence counts four days but names the first three.
    auto gapless = [](Insights& i, int n) {
        for (int d = 0; d < n; ++d) {
            i.days[static_cast<std::size_t>(d)].spanMs = 6 * HOUR;
            i.days[static_cast<std::size_t>(d)].ms = 6 * HOUR - 10 * MINUTE;
        }
    };
    // Cases that change nothing check what baseInsights gives by itself. Project bars are 8 cells
    // scaled to the largest project, so Beta's 4h against 6h gives 5.33, drawn as 5. Percentages
    // of change round a half upwards: 15 minutes on 2h is 12.5%, which prints as +13% for a rise
    // but −12% for a fall.
    const Case cases[] = {
        {"two projects carry no caution", [](Insights&, PackOptions&) {},
         "**A caution about both of those numbers.**", false},
        {"one project carries the caution", [](Insights& i, PackOptions&) { i.projects.resize(1); },
         "**A caution about both of those numbers.**", true},
        {"the largest project has a full bar", [](Insights&, PackOptions&) {},
         "| Alpha | 6h | 60% ████████ | 4 | — |", true},
        {"the others a scaled one", [](Insights&, PackOptions&) {}, "| Beta | 4h | 40% █████··· | 2 | — |",
         true},
        {"a client follows the name",
         [](Insights& i, PackOptions&) {
             i.projects[1].clientName = "Acme";
             // Time without a task is left out of the main tasks column, so A, B and C are listed
             // although "(no task)" comes first.
             i.projects[1].topTasks = {{"(no task)", HOUR}, {"A", HOUR}, {"B", HOUR}, {"C", HOUR}};
         },
         "| Beta — Acme | 4h | 40% █████··· | 2 | A (1h), B (1h), C (1h) |", true},
        {"one day is not a pattern", [](Insights& i, PackOptions&) { i.rhythm.daysCounted = 1; },
         "| Typical day | 09:00 → 12:00 (0m span, 0% of it tracked) — mean of only 1 day, not yet a pattern "
         "|",
         true},
        {"four days are not a pattern", [](Insights& i, PackOptions&) { i.rhythm.daysCounted = 4; },
         "| Typical day | 09:00 → 12:00 (0m span, 0% of it tracked) — mean of only 4 days, not yet a pattern "
         "|",
         true},
        {"five days are a mean", [](Insights&, PackOptions&) {},
         "| Typical day | 09:00 → 12:00 (0m span, 0% of it tracked) — mean of 5 days |", true},
        {"no typical day without a last end", [](Insights& i, PackOptions&) { i.rhythm.meanLastEnd.reset(); },
         "| Typical day |", false},
        {"no billable row without billable time", [](Insights&, PackOptions&) {}, "| Billable |", false},
        {"a drift of exactly 15 minutes is shown",
         [&](Insights& i, PackOptions&) { i.drift = {drift(2 * HOUR, HOUR + 45 * MINUTE)}; },
         "| Alpha | 1h 45m | 2h | −15m (−12%) |", true},
        {"a rise rounds its half up",
         [&](Insights& i, PackOptions&) { i.drift = {drift(2 * HOUR, 2 * HOUR + 15 * MINUTE)}; },
         "| Alpha | 2h 15m | 2h | +15m (+13%) |", true},
        {"a drift of 14 minutes is not",
         [&](Insights& i, PackOptions&) { i.drift = {drift(2 * HOUR, HOUR + 46 * MINUTE)}; },
         "## What changed since the previous period", false},
        {"no time before reads new", [&](Insights& i, PackOptions&) { i.drift = {drift(0, HOUR)}; },
         "| Alpha | 1h | 0m | +1h (new) |", true},
        {"the previous period is the same length before",
         [&](Insights& i, PackOptions&) { i.drift = {drift(0, HOUR)}; },
         "Compared with the equivalent stretch immediately before this one (same length, 28 September 2026 – "
         "4 "
         "October 2026).",
         true},
        {"day by day with the option on", [](Insights&, PackOptions&) {}, "## Day by day", true},
        {"a day's row", [](Insights&, PackOptions&) {},
         "| 2026-10-05 | Mon | 2h | 1 | 0 | 09:00–12:00 | Alpha |", true},
        {"a day without bounds or project",
         [](Insights& i, PackOptions&) {
             // Without a last end the span cell shows a dash, even though the first start is still
             // set. The missing project gets a dash of its own in the last column.
             i.days[0].lastEnd.reset();
             i.days[0].topProject.reset();
         },
         "| 2026-10-05 | Mon | 2h | 1 | 0 | — | — |", true},
        {"day by day with the option off", [](Insights&, PackOptions& o) { o.includeDailyDetail = false; },
         "## Day by day", false},
        {"62 days are listed", [](Insights& i, PackOptions&) { i.days.resize(62, i.days[0]); },
         "## Day by day", true},
        {"63 days are too many", [](Insights& i, PackOptions&) { i.days.resize(63, i.days[0]); },
         "## Day by day", false},
        {"notes with the option on",
         [](Insights& i, PackOptions&) {
             // The note already contains curly quotes. The pack adds its own pair around it and
             // leaves the inner ones as they are, hence the two closing quotes at the end of the
             // expected line.
             i.notable = {{0, "Alpha", "Draft", "Said “no”", 90 * MINUTE}};
         },
         "- **1h 30m** — Alpha · Draft — “Said “no””", true},
        {"notes with the option off",
         [](Insights& i, PackOptions& o) {
             // A note is supplied so that the section would have something to show; its absence is
             // then due to the option and not to an empty list.
             i.notable = {{0, "Alpha", std::nullopt, "x", HOUR}};
             o.includeNotes = false;
         },
         "## The longest sessions, and what I wrote about them", false},
        {"a target day of 8 hours", [&](Insights&, PackOptions&) {},
         "| Mean daily coverage | 80% against a target day of 8 hours |", true},
        {"little deep work is fragmented", [](Insights& i, PackOptions&) { i.focus.deepShare = 0.2; },
         "Only 20% of tracked time came in stretches of an hour or more. That is a fragmented picture.",
         true},
        {"a middling share is stated plainly", [](Insights&, PackOptions&) {},
         "50% of tracked time came in stretches of an hour or more.", true},
        {"much deep work is consolidated", [](Insights& i, PackOptions&) { i.focus.deepShare = 0.61; },
         "61% of tracked time came in stretches of an hour or more — an unusually consolidated picture.",
         true},
        {"complete coverage says so", [](Insights&, PackOptions&) {},
         "Coverage is reasonably complete, so the patterns above should be fair to read.", true},
        {"few days with data", [](Insights& i, PackOptions&) { i.quality.daysInRange = 9; },
         "- Only 5 of 9 days have any data, so treat per-day averages as indicative at best.", true},
        {"much reconstructed", [](Insights& i, PackOptions&) { i.quality.recalledShare = 0.41; },
         "- 41% of this was reconstructed rather than measured, so session boundaries and durations are "
         "approximate.",
         true},
        {"four gapless days name three", [&](Insights& i, PackOptions&) { gapless(i, 4); },
         "- 4 days are accounted for end to end with no break at all (Mon 2026-10-05, Tue 2026-10-06, Wed "
         "2026-10-07). A working day of six hours or more with no gap usually means breaks were logged as "
         "work "
         "rather than left as gaps, so treat those days' totals as the outer limit rather than the "
         "measurement.",
         true},
        {"an hour slot is drawn",
         [](Insights& i, PackOptions&) {
             // The chart scales to its busiest hour. Slot 13 holds 2h and fills 24 cells, so the
             // 30 minutes in slot 7 fill a quarter of them, 6.
             i.hourProfile[7] = {7, 30 * MINUTE};
             i.hourProfile[13] = {13, 2 * HOUR};
         },
         "07:00  ██████··················  30m", true},
        {"no prompt row without prompted time", [](Insights&, PackOptions&) {}, "| Captured by prompt |",
         false},
    };
    for (const auto& c : cases) {
        // Fresh insights and default options for each case, so that one change cannot leak into
        // the next.
        Insights i = baseInsights();
        PackOptions options;
        c.change(i, options);
        std::string pack = buildAnalysisPack(*db, i, at(2026, 10, 11, 12), options);
        // Prints the case name and the whole pack on failure, since a search that finds nothing
        // says little about what was written instead.
        EXPECT_EQ(hasText(pack, c.line), c.present) << c.name << "\n" << pack;
    }
}

// An end at midnight belongs to the evening it closes and counts as 24:00 in the mean of last
// ends. Counted as 00:00 it would pull the mean to the middle of the day: 23:30 and midnight
// average to 23:45 this way, but would give 11:45 the other way.
TEST_F(AnalysisPackTest, countsAnEndAtMidnightAsTheEndOfThatDay) {
    struct Span {
        // Start and end carry their own day, because an evening that runs to midnight ends at
        // 00:00 on the following date.
        int day, fromHour, fromMinute, toDay, toHour, toMinute;
    };
    struct Case {
        const char* name;
        std::vector<Span> spans;
        const char* typical;
    };
    // In the second case the mean itself is 24:00, which has to print as 00:00. In the third, ends
    // of 22:00, 22:00 and 24:00 average to 22:40, and starts of 20:00, 21:00 and 22:00 to 21:00.
    // The texts stop after the end time, so the span that follows is not compared.
    const Case cases[] = {
        {"an evening to midnight beside one to half past eleven",
         {{5, 18, 0, 5, 23, 30}, {6, 19, 0, 7, 0, 0}},
         "| Typical day | 18:30 → 23:45 "},
        {"a single day to midnight still reads 00:00",
         {{5, 19, 0, 6, 0, 0}},
         "| Typical day | 19:00 → 00:00 "},
        {"three evenings, the last to midnight",
         {{5, 20, 0, 5, 22, 0}, {6, 21, 0, 6, 22, 0}, {7, 22, 0, 8, 0, 0}},
         "| Typical day | 21:00 → 22:40 "},
    };
    for (const Case& c : cases) {
        auto db = std::make_shared<Database>();
        db->projects = listOf<Project>({makeProject("p1", "Website")});
        std::vector<Entry> entries;
        for (const Span& s : c.spans)
            entries.push_back(entry("e" + std::to_string(entries.size()), "p1",
                                    at(2026, 10, s.day, s.fromHour, s.fromMinute),
                                    at(2026, 10, s.toDay, s.toHour, s.toMinute)));
        db->entries = listOf<Entry>(std::move(entries));
        // The range covers the whole week, and the reading at noon on the 9th comes after the last
        // of the spans, so none of them is cut off.
        Range week{at(2026, 10, 5), at(2026, 10, 12), "This week"};
        std::string pack =
            buildAnalysisPack(*db, computeInsights(*db, week, at(2026, 10, 9, 12)), at(2026, 10, 9, 12));
        EXPECT_TRUE(hasText(pack, c.typical)) << c.name << "\n" << pack;
    }
}

// Checks which caveats follow the plan tables, in what order and in which wording. The comparison
// is put together by hand, so the share of the week and the partial flag can be set independently
// of each other.
TEST_F(AnalysisPackTest, statesTheCaveatsOfAPlan) {
    Db db = emptyDatabase(0);
    struct Case {
        const char* name;
        std::vector<PlanRow> rows;
        Millis plannedMs;
        // The share of the planned weeks that the period covers. It supplies the percentage in the
        // caveat but does not decide whether the caveat appears.
        double elapsed;
        // Decides whether the caveat about whole weeks is written. With the flag set and a share
        // of 0.995 the sentence still appears, although its figure rounds to 100%.
        bool partial;
        // The expected bullet lines in order; an empty list means the introductory sentence must
        // be missing as well.
        std::vector<std::string> caveats;
    };
    // Planned 2h, actual 3h, difference +1h. The row prints its project name once, because the
    // line's text and the project's name are the same.
    const PlanRow linked{"Alpha", "Alpha", 2 * HOUR, 3 * HOUR, HOUR};
    // Names no project, so the three figures are empty too. One, several or a sole line of this
    // kind each get their own wording below: "One of the 2 lines", "2 of the 3 lines" and "The
    // plan's one line".
    const PlanRow unlinked{"Think", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const Case cases[] = {
        {"whole weeks, all linked", {linked}, 2 * HOUR, 1, false, {}},
        {"one of two lines names no project",
         {linked, unlinked},
         2 * HOUR,
         1,
         false,
         {"- One of the 2 lines names no project, so nothing in this data says whether it happened. Ask me "
          "rather "
          "than assuming either way."}},
        {"two of three",
         {linked, unlinked, unlinked},
         2 * HOUR,
         1,
         false,
         {"- 2 of the 3 lines name no project, so nothing in this data says whether they happened. Ask me "
          "rather "
          "than assuming either way."}},
        {"no targets",
         {unlinked},
         0,
         1,
         false,
         {"- The plan's one line names no project, so nothing in this data says whether it happened. Ask me "
          "rather than assuming either way.",
          "- None of the plan carries an hours target, so the comparison is about what I did, not how long "
          "it "
          "took."}},
        {"a week in progress",
         {linked},
         2 * HOUR,
         3.0 / 7.0,
         true,
         {"- The targets are for whole weeks, and this period covers **43%** of them. Scale before you judge "
          "a "
          "shortfall — a week read on Wednesday is not a week missed."}},
        {"partial but nearly whole",
         {linked},
         2 * HOUR,
         0.995,
         true,
         {"- The targets are for whole weeks, and this period covers **100%** of them. Scale before you "
          "judge a "
          "shortfall — a week read on Wednesday is not a week missed."}},
    };
    for (const auto& c : cases) {
        Insights i = baseInsights();
        PlanComparison p;
        // Two week starts give the wording "across 2 weeks beginning 5 October", where the date is
        // the first of them.
        p.weeks = {at(2026, 10, 5), at(2026, 10, 12)};
        p.rows = c.rows;
        p.plannedMs = c.plannedMs;
        // With 4h off the plan this makes the 10h total of baseInsights, so the two rows read 60%
        // and 40%.
        p.onPlanMs = 6 * HOUR;
        p.offPlanMs = 4 * HOUR;
        p.elapsedShare = c.elapsed;
        p.partialWeeks = c.partial;
        i.plan = p;
        std::string pack = buildAnalysisPack(*db, i, at(2026, 10, 11, 12));
        EXPECT_TRUE(hasLine(pack,
                            "This is what I said I'd do across 2 weeks beginning 5 October, set against what "
                            "I actually did."))
            << c.name;
        EXPECT_TRUE(hasLine(pack, "| Spent on work I had planned | 6h — 60% of tracked time |")) << c.name;
        EXPECT_TRUE(hasLine(pack, "| Spent on everything else | 4h — 40% of tracked time |")) << c.name;
        // The Alpha row must be there exactly when the case has a linked line. Looking at the
        // first row is enough, because the table puts the linked one first wherever there is one.
        EXPECT_EQ(hasLine(pack, "| Alpha | 2h | 3h | +1h |"), c.rows.front().projectName.has_value())
            << c.name;
        // The text from the last table row, or from the introductory sentence, up to the next
        // heading. Including the heading proves that no further caveat follows the expected ones.
        std::string block;
        if (!c.caveats.empty()) {
            block = "\n**Before you read anything into the difference:**\n\n";
            for (const std::string& caveat : c.caveats)
                block += caveat + "\n";
            block += "\n## Where the time went\n";
        } else {
            // Without caveats the table is followed by one blank line and the next section, with
            // no introductory sentence in between.
            block = "| Spent on everything else | 4h — 40% of tracked time |\n\n## Where the time went\n";
        }
        EXPECT_TRUE(hasText(pack, block)) << c.name << "\n" << pack;
    }
}

// A count of one takes the singular: "1 session", not "1 sessions".
TEST_F(AnalysisPackTest, countsOneInTheSingular) {
    Db db = emptyDatabase(0);
    struct Case {
        const char* name;
        // A plain function pointer is enough here, since none of the lambdas in the table captures
        // anything.
        void (*change)(Insights&);
        const char* text;
    };
    // The sessions texts end with a newline and the block texts with "** (", so a plural "s"
    // cannot slip past the search for a singular.
    const Case cases[] = {
        {"one session on one day",
         [](Insights& i) {
             i.entryCount = 1;
             i.quality.daysWithData = 1;
             i.quality.daysInRange = 1;
         },
         " across 1 of 1 day · 1 session\n"},
        {"several", [](Insights&) {}, " across 5 of 7 days · 6 sessions\n"},
        {"one unbroken block", [](Insights& i) { i.focus.blocks = 1; },
         "Work arrived in **1 unbroken block** ("},
        {"two unbroken blocks", [](Insights& i) { i.focus.blocks = 2; },
         "Work arrived in **2 unbroken blocks** ("},
    };
    for (const auto& c : cases) {
        Insights i = baseInsights();
        c.change(i);
        const std::string pack = buildAnalysisPack(*db, i, at(2026, 10, 11, 12));
        EXPECT_TRUE(hasText(pack, c.text)) << c.name << "\n" << pack;
    }
}

// Pins the rounding and the symbols that the tables rely on. Negative amounts use the typographic
// minus sign, not a hyphen, and a zero carries no sign.
TEST_F(AnalysisPackTest, writesTheValueFormats) {
    // 3 of 12 over 8 cells is 2 filled cells and 6 empty ones. A maximum of zero or below gives an
    // empty string, as there is nothing to scale against; a zero value under a positive maximum
    // still draws the empty cells.
    EXPECT_EQ(bar(3, 12, 8), "██······");
    EXPECT_EQ(bar(0, 0, 8), "");
    EXPECT_EQ(bar(5, -1, 8), "");
    EXPECT_EQ(bar(12, 12, 8), "████████");
    EXPECT_EQ(bar(0, 12, 4), "····");
    EXPECT_EQ(fmtSigned(-90 * MINUTE), "−1h 30m");
    EXPECT_EQ(fmtSigned(90 * MINUTE), "+1h 30m");
    EXPECT_EQ(fmtSigned(0), "0m");
    // A half rounds up: 12.5% becomes 13% and 0.5% becomes 1%.
    EXPECT_EQ(fmtShare(0.125), "13%");
    EXPECT_EQ(fmtShare(0.005), "1%");
    EXPECT_EQ(fmtShare(0), "0%");
    EXPECT_EQ(fmtShare(1), "100%");
    struct Case {
        double value;
        const char* text;
    };
    // Exact ties round away from zero, so 0.25 gives 0.3 and −0.25 gives −0.3. The stored binary
    // value decides the rest: 0.35 and 1.45 are held slightly below the written number and go
    // down, 0.05 slightly above and goes up. Multiplying by ten before rounding would turn 0.35
    // into exactly 3.5 and print 0.4.
    const Case decimals[] = {{2, "2.0"},    {0, "0.0"},      {1.0 / 3, "0.3"}, {0.25, "0.3"},
                             {2.25, "2.3"}, {0.75, "0.8"},   {0.35, "0.3"},    {1.45, "1.4"},
                             {0.05, "0.1"}, {12.96, "13.0"}, {-0.25, "-0.3"}};
    for (const auto& c : decimals)
        EXPECT_EQ(fmtOneDecimal(c.value), c.text) << c.value;
    // Half a millisecond short of 30 seconds still rounds down to 0m. Rounding to whole
    // milliseconds first would make it 30,000 and print 1m, so the fraction must survive until the
    // minutes are rounded.
    EXPECT_EQ(fmtDuration(29'999.5), "0m");
    EXPECT_EQ(fmtDuration(30'000), "1m");
    EXPECT_EQ(fmtDuration(5'400'000.5), "1h 30m");
    EXPECT_EQ(fmtWeekDate(at(2026, 10, 6, 15)), "6 October");
}

TEST_F(AnalysisPackTest, estimatesTokensFromUtf16Length) {
    EXPECT_EQ(estimateTokens("0123456789"), 3);
    EXPECT_EQ(estimateTokens("012345678"), 2);
    EXPECT_EQ(estimateTokens(""), 0);
    // In UTF-8 these two dashes take six bytes, which would give 1.5 and so 2; the result of 1
    // shows that bytes are not what is counted.
    EXPECT_EQ(estimateTokens("——"), 1);                   // two code units: 0.5 rounds up
    EXPECT_EQ(estimateTokens("\U0001F600\U0001F600"), 1); // four code units
}

} // namespace
