#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include "domain/editing.h"
#include "ui/viewmodels/EntryForm.h"

#include <gtest/gtest.h>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

// The cases below are built before any test runs, so the zone is the whole program's.
const ScopedTimeZone LONDON{"Europe/London"};

// An instant on the test day (or the day after), to the millisecond.
Millis when(int hour, int minute, int second = 0, int ms = 0, int dayOffset = 0) {
    return at(2026, 10, 8 + dayOffset, hour, minute, second) + ms;
}

Break pause(Millis from, Millis to) {
    Break b;
    b.from = from;
    b.to = to;
    return b;
}

// Three entries whose times do not sit on whole minutes: one with two pauses, one of 13 s,
// one past midnight with a pause after it.
Entry withPauses() {
    return makeEntry(
        "e_p", "p_a", when(1, 47, 27, 700), when(1, 52, 29, 300),
        {pause(when(1, 48, 10, 500), when(1, 49, 0, 200)), pause(when(1, 50, 30), when(1, 51, 5, 900))});
}
Entry short13s() {
    return makeEntry("e_s", "p_a", when(1, 52, 29), when(1, 52, 42));
}
Entry pastMidnight() {
    return makeEntry("e_m", "p_a", when(23, 58, 30, 250), when(0, 3, 10, 500, 1),
                     {pause(when(0, 0, 5, 0, 1), when(0, 1, 0, 0, 1))});
}

struct KeptCase {
    const char* name;
    Entry entry;
    const char* field; // "note", "start" or "end"
    const char* typed;
    Millis start;
    Millis end;
    std::size_t pauses;
};

class UntouchedTimesTest : public ::testing::TestWithParam<KeptCase> {};

INSTANTIATE_TEST_SUITE_P(
    Fields, UntouchedTimesTest,
    ::testing::Values(
        KeptCase{"pausesNote", withPauses(), "note", "Call", when(1, 47, 27, 700), when(1, 52, 29, 300), 2},
        KeptCase{"pausesStart", withPauses(), "start", "01:48", when(1, 48), when(1, 52, 29, 300), 2},
        KeptCase{"pausesEnd", withPauses(), "end", "01:53", when(1, 47, 27, 700), when(1, 53), 2},
        KeptCase{"shortNote", short13s(), "note", "Call", when(1, 52, 29), when(1, 52, 42), 0},
        KeptCase{"shortStart", short13s(), "start", "01:50", when(1, 50), when(1, 52, 42), 0},
        KeptCase{"shortEnd", short13s(), "end", "01:53", when(1, 52, 29), when(1, 53), 0},
        // Typing the minute the start shows is no day's work past midnight: the start is moved back.
        KeptCase{"endInTheStartsMinute", makeEntry("e_c", "p_a", when(1, 52, 29), when(1, 53, 10)), "end",
                 "01:52", when(1, 52), when(1, 52), 0},
        KeptCase{"midnightNote", pastMidnight(), "note", "Call", when(23, 58, 30, 250),
                 when(0, 3, 10, 500, 1), 1},
        KeptCase{"midnightStart", pastMidnight(), "start", "23:59", when(23, 59), when(0, 3, 10, 500, 1), 1},
        KeptCase{"midnightEnd", pastMidnight(), "end", "00:05", when(23, 58, 30, 250), when(0, 5, 0, 0, 1),
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// What the editor's Save writes: every field of the draft, laid over the stored entry.
TEST_P(UntouchedTimesTest, keepTheStoredInstantsAndPauses) {
    const KeptCase& c = GetParam();
    EditorForm form = editorFormFor(c.entry);
    const std::string field = c.field;
    (field == "note" ? form.note : field == "start" ? form.start : form.end) = c.typed;
    const EditorReading reading = readEditorForm(form, c.entry);
    ASSERT_FALSE(reading.problem);
    const EntryDraft& d = reading.draft;
    const Db db = makeDb({makeProject("p_a", "Client work")}, {}, {c.entry});
    const EditResult saved = editEntry(db, c.entry.id,
                                       EntryPatch{.projectId = d.projectId,
                                                  .taskId = d.taskId,
                                                  .note = d.note,
                                                  .billable = d.billable,
                                                  .start = d.start,
                                                  .end = d.end},
                                       when(12, 0, 0, 0, 1));
    const Entry& e = saved.db->entries.front();
    EXPECT_EQ(e.start, c.start);
    EXPECT_EQ(e.end, Nullable<Millis>(c.end));
    EXPECT_EQ(e.breaks.size(), c.pauses);
    if (c.pauses == c.entry.breaks.size()) {
        EXPECT_EQ(e.breaks, c.entry.breaks);
    }
    // Saving from the editor is a claim about the past, however little changed.
    EXPECT_EQ(e.confidence, Confidence::Recalled);
}

TEST(EntryFormTest, anUntouchedFormMeetsItsNeighboursWithoutOverlapping) {
    const Entry before = makeEntry("e_0", "p_a", when(1, 40, 5), when(1, 52, 29));
    const Entry entry = short13s();
    const Entry after = makeEntry("e_2", "p_a", when(1, 52, 42), when(1, 59, 1));
    const List<Entry> all{before, entry, after};
    const EditorReading reading = readEditorForm(editorFormFor(entry), entry);
    EXPECT_TRUE(draftOverlaps(reading.draft, entry, all, when(12, 0)).empty());
    EXPECT_FALSE(changesEntry(reading.draft, entry));
}

struct DateCase {
    const char* name;
    const char* start;
    const char* end;
    Millis wantStart;
    Millis wantEnd;
};

class AnotherDateTest : public ::testing::TestWithParam<DateCase> {};

INSTANTIATE_TEST_SUITE_P(
    Moves, AnotherDateTest,
    ::testing::Values(DateCase{"timesUntouched", "23:58", "00:03", when(23, 58, 30, 250, 2),
                               when(0, 3, 10, 500, 3)},
                      DateCase{"startTyped", "23:50", "00:03", when(23, 50, 0, 0, 2), when(0, 3, 10, 500, 3)},
                      DateCase{"endTyped", "23:58", "00:10", when(23, 58, 30, 250, 2), when(0, 10, 0, 0, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// A new date carries the times the fields show to that day, seconds kept where untouched.
TEST_P(AnotherDateTest, carriesTheTimesToIt) {
    const DateCase& c = GetParam();
    const Entry entry = pastMidnight();
    EditorForm form = editorFormFor(entry);
    form.date = "2026-10-10";
    form.start = c.start;
    form.end = c.end;
    const EditorReading reading = readEditorForm(form, entry);
    ASSERT_FALSE(reading.problem);
    EXPECT_EQ(reading.draft.start, c.wantStart);
    EXPECT_EQ(reading.draft.end, Nullable<Millis>(c.wantEnd));
}

} // namespace
