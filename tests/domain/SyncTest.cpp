/*
 * Checks the parts of syncing one at a time against a fixed time: the clock that stamps changes,
 * the text of a line, the fold that keeps the winning version per record, the comparison of two
 * ledgers, and the laying of versions over a ledger. The helpers make each line by writing it out
 * and reading it back, so the fold gets what a log would give it. Tests that touch a ledger fill a
 * fold first and then apply it, since applying looks at both.
 */
#include "domain/sync.h"

#include "domain/json.h"
#include "domain/records.h"
#include "domain/timer.h"

#include "support/Ledger.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

constexpr Millis NOW = 1'765'800'000'000;

std::string entryJson(const Entry& e) {
    std::string text;
    JsonWriter w(text);
    writeRecord(w, e);
    return text;
}

// A missing record makes the line a removal. An unreadable line is reported with EXPECT, because
// ASSERT returns without a value and cannot be used here; the caller then gets an empty line and
// the test goes on.
SyncLine lineOf(Hlc clock, std::string kind, std::string id, std::optional<std::string> record) {
    const std::string text =
        writeSyncLine(clock, kind, id, record ? std::optional<std::string_view>(*record) : std::nullopt);
    ReadSyncLine read = readSyncLine(text);
    EXPECT_TRUE(read.line) << text;
    return read.line ? *read.line : SyncLine{};
}

// The line's id is taken from the entry, so the line and the record inside it cannot name
// different entries.
SyncLine entryLine(Millis wall, std::int64_t counter, std::string device, const Entry& e) {
    return lineOf(Hlc{wall, counter, std::move(device)}, std::string(SYNC_ENTRY), e.id, entryJson(e));
}

SyncLine removal(Millis wall, std::int64_t counter, std::string device, std::string id) {
    return lineOf(Hlc{wall, counter, std::move(device)}, std::string(SYNC_ENTRY), std::move(id),
                  std::nullopt);
}

// Takes its own copy, so the entry passed in keeps its old note and both versions can be used side
// by side.
Entry noted(Entry e, std::string note) {
    e.note = std::move(note);
    return e;
}

TEST(SyncTest, aClockReadingComesAfterEverythingMadeOrSeenBefore) {
    struct Case {
        const char* name;
        Millis lastWall; // this computer's previous reading
        Millis seenWall; // a reading from elsewhere, 0 for none
        std::int64_t seenCounter;
        Millis wall; // the wall clock at the new change
        Hlc expected;
    };
    // The highest wall time known wins, and the counter grows only while that time stands still.
    // With another computer at NOW + MINUTE and counter 4, a change at NOW + 1 gets NOW + MINUTE
    // and 5. When the own wall clock is ahead of everything, the counter starts at 0 again and the
    // 9 seen elsewhere has no effect.
    const Case cases[] = {
        {"the wall clock moved on", NOW, 0, 0, NOW + 5, {NOW + 5, 0, "a"}},
        {"the same millisecond", NOW, 0, 0, NOW, {NOW, 1, "a"}},
        {"the wall clock went back", NOW, 0, 0, NOW - HOUR, {NOW, 1, "a"}},
        {"another computer ahead", NOW, NOW + MINUTE, 4, NOW + 1, {NOW + MINUTE, 5, "a"}},
        {"another computer behind", NOW, NOW - MINUTE, 9, NOW + 1, {NOW + 1, 0, "a"}},
    };
    for (const Case& c : cases) {
        HlcClock clock("a");
        (void)clock.tick(c.lastWall);
        // The reading comes from device b, yet every expected result names a: observing moves the
        // time forward but never the name.
        if (c.seenWall)
            clock.observe(Hlc{c.seenWall, c.seenCounter, "b"});
        const Hlc got = clock.tick(c.wall);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SyncTest, readsALineBackAndNamesWhatItCannotRead) {
    const Entry e = makeEntry("e1", "p1", NOW - HOUR, NOW);
    const std::string text = writeSyncLine(Hlc{NOW, 3, "dev-a"}, SYNC_ENTRY, "e1", entryJson(e));
    ReadSyncLine read = readSyncLine(text);
    ASSERT_TRUE(read.line);
    EXPECT_EQ(read.line->clock, (Hlc{NOW, 3, "dev-a"}));
    EXPECT_EQ(read.line->id, "e1");
    ASSERT_TRUE(read.line->record);
    EXPECT_EQ(readRecord<Entry>(*read.line->record, NOW), e);
    // Writing the line that was read gives the same text again, character for character.
    EXPECT_EQ(writeSyncLine(*read.line), text);

    struct Case {
        const char* text;
        SyncLineFault fault;
    };
    // The third text lacks its last brace, like a line cut off while being written. The next four
    // are sound JSON with a wrong part: a clock without a counter, a negative counter, an empty
    // device, a list as the record. Version 2 is told apart from garbage, and a null record is a
    // proper removal.
    const Case faults[] = {
        {"", SyncLineFault::Garbage},
        {"\x01\xff garbage", SyncLineFault::Garbage},
        {R"({"v":1,"hlc":[1,0],"dev":"a","kind":"entry","id":"e1","rec":{"id":"e1"})",
         SyncLineFault::Garbage},
        {R"({"v":1,"hlc":[1],"dev":"a","kind":"entry","id":"e1","rec":null})", SyncLineFault::Garbage},
        {R"({"v":1,"hlc":[1,-1],"dev":"a","kind":"entry","id":"e1","rec":null})", SyncLineFault::Garbage},
        {R"({"v":1,"hlc":[1,0],"dev":"","kind":"entry","id":"e1","rec":null})", SyncLineFault::Garbage},
        {R"({"v":1,"hlc":[1,0],"dev":"a","kind":"entry","id":"e1","rec":[]})", SyncLineFault::Garbage},
        {R"({"v":2,"hlc":[1,0],"dev":"a","kind":"entry","id":"e1","rec":null,"more":1})",
         SyncLineFault::Newer},
        {R"({"v":1,"hlc":[1,0],"dev":"a","kind":"entry","id":"e1","rec":null})", SyncLineFault::None},
    };
    for (const Case& c : faults)
        EXPECT_EQ(readSyncLine(c.text).fault, c.fault) << c.text;
}

TEST(SyncTest, theLatestClockWinsPerRecordAndARemovalIsAVersionLikeAnyOther) {
    const Entry first = makeEntry("e1", "p1", NOW - HOUR, NOW);
    const Entry later = noted(first, "later");
    struct Case {
        const char* name;
        std::vector<SyncLine> lines;     // taken in this order
        std::optional<std::string> note; // the note that stands; nothing when removed
    };
    // Wall time is compared first, then the counter, then the device. Counter 1 from a beats
    // counter 0 from b although b is the later name; only when both numbers are equal does b win
    // over a.
    const Case cases[] = {
        {"a newer version after an older",
         {entryLine(NOW, 0, "a", first), entryLine(NOW + 1, 0, "b", later)},
         "later"},
        {"an older version after a newer",
         {entryLine(NOW + 1, 0, "b", later), entryLine(NOW, 0, "a", first)},
         "later"},
        {"the same line twice", {entryLine(NOW, 0, "a", later), entryLine(NOW, 0, "a", later)}, "later"},
        {"a counter breaks a tie of the wall clock",
         {entryLine(NOW, 1, "a", later), entryLine(NOW, 0, "b", first)},
         "later"},
        {"the computer breaks a whole tie",
         {entryLine(NOW, 0, "b", later), entryLine(NOW, 0, "a", first)},
         "later"},
        {"a removal after the version it removes",
         {entryLine(NOW, 0, "a", first), removal(NOW + 1, 0, "b", "e1")},
         std::nullopt},
        {"a removal arriving before an older version",
         {removal(NOW + 1, 0, "b", "e1"), entryLine(NOW, 0, "a", first)},
         std::nullopt},
        {"a version newer than the removal",
         {removal(NOW, 0, "b", "e1"), entryLine(NOW + 1, 0, "a", later)},
         "later"},
    };
    for (const Case& c : cases) {
        SyncFold fold;
        for (const SyncLine& line : c.lines)
            (void)fold.take(line);
        const SyncVersion* v = fold.latest(SYNC_ENTRY, "e1");
        ASSERT_TRUE(v) << c.name;
        // A removed record still has a version in the fold, only without a record. That is what an
        // older version arriving late is measured against, so it cannot bring the entry back.
        if (!c.note) {
            EXPECT_FALSE(v->record) << c.name;
            continue;
        }
        ASSERT_TRUE(v->record) << c.name;
        EXPECT_EQ(readRecord<Entry>(*v->record, NOW)->note, *c.note) << c.name;

        // Applied to a ledger in any order of the lines, the same record stands.
        SyncApplied applied = applySyncFold(makeDb({makeProject("p1", "Garden")}, {}, {first}), fold, NOW);
        // The ledger held the first version before the fold was applied, so one entry means that
        // the winner replaced it and was not added beside it.
        ASSERT_EQ(applied.db->entries.size(), 1u) << c.name;
        EXPECT_EQ(applied.db->entries[0].note, *c.note) << c.name;
    }
}

TEST(SyncTest, recordChangesNameEachRecordAddedChangedOrRemovedById) {
    const Db before =
        makeDb({makeProject("p1", "Garden"), makeProject("p2", "Books")}, {makeTask("t1", "p1", "Hedges")},
               {makeEntry("e1", "p1", NOW - 3 * HOUR, NOW - 2 * HOUR),
                makeEntry("e2", "p1", NOW - 2 * HOUR, NOW - HOUR), makeEntry("e3", "p2", NOW - HOUR, NOW)});
    auto after = std::make_shared<Database>(*before);
    // The order of the two calls matters: index 1 is e2 only while e1 is still at index 0. After
    // the removal index 1 would be e3.
    after->entries = before->entries.with(1, noted(before->entries[1], "pruned")).without(0);
    after->entries = after->entries.pushed(makeEntry("e4", "p2", NOW, std::nullopt));
    after->settings.theme = ThemeChoice::Dark; // stays with this computer

    const std::vector<RecordChange> changes = recordChanges(*before, *after);
    // Three entries differ: e2 edited, e4 added, e1 removed. The untouched e3 and the changed
    // theme give nothing.
    ASSERT_EQ(changes.size(), 3u);
    // Edited and added records come first, in the order of the new ledger, and removals follow,
    // which is why e1 is last although it stood first.
    EXPECT_EQ(changes[0].id, "e2");
    EXPECT_NE(changes[0].json->find("pruned"), std::string::npos);
    EXPECT_EQ(changes[1].id, "e4");
    EXPECT_EQ(changes[2].id, "e1");
    EXPECT_FALSE(changes[2].json);
    for (const RecordChange& c : changes)
        EXPECT_EQ(c.kind, SYNC_ENTRY);

    EXPECT_TRUE(recordChanges(*before, *before).empty());
    // Two projects, one task and three entries make the six.
    EXPECT_EQ(recordChanges(Database{}, *before).size(), 6u); // a whole ledger, as when joining
}

// The fold accepts a kind it does not know and counts it, so the version is there to be looked up
// later even though no list in the ledger can take it.
TEST(SyncTest, aRecordOfANewerKindIsKeptInTheFoldAndLeavesTheLedgerAlone) {
    SyncFold fold;
    SyncLine line = lineOf(Hlc{NOW, 0, "b"}, "invoice", "i1", std::string(R"({"id":"i1","total":12})"));
    const SyncVersion* v = fold.take(line);
    ASSERT_TRUE(v);
    EXPECT_EQ(fold.unknownKinds(), 1u);
    const Db db = makeDb({makeProject("p1", "Garden")}, {}, {});
    SyncApplied applied = applySyncVersions(db, {v}, fold, NOW);
    // The same ledger is handed back, so a caller can see from the result that nothing was
    // applied.
    EXPECT_EQ(applied.db, db);
    EXPECT_EQ(applied.changed, 0u);
    ASSERT_TRUE(fold.latest("invoice", "i1"));
}

TEST(SyncTest, twoTimersRunningOnTwoComputersLeaveTheOneStartedLater) {
    // The laptop has run for 60 minutes and the desktop for 28, so the laptop's timer has to end
    // 32 minutes after it began. Its pause began 20 minutes ago, which is after that end.
    const Millis laptopStart = NOW - HOUR, desktopStart = NOW - 28 * MINUTE;
    Entry onLaptop = makeEntry("e-laptop", "p1", laptopStart, std::nullopt,
                               {Break{NOW - 20 * MINUTE, std::nullopt, std::nullopt, nullptr}});
    Entry onDesktop = makeEntry("e-desktop", "p1", desktopStart, std::nullopt);
    // The laptop's own line goes into the fold too: the names of the computers expected below
    // stand in the clocks of the lines, not in the entries.
    SyncFold fold;
    (void)fold.take(entryLine(laptopStart, 0, "laptop", onLaptop));
    const SyncVersion* fromDesktop = fold.take(entryLine(desktopStart, 0, "desktop", onDesktop));

    const Db laptopLedger = makeDb({makeProject("p1", "Garden")}, {}, {onLaptop});
    SyncApplied applied = applySyncVersions(laptopLedger, {fromDesktop}, fold, NOW);
    ASSERT_EQ(applied.stopped.size(), 1u);
    EXPECT_EQ(applied.stopped[0], (TimerStopped{"e-laptop", "laptop", "desktop", desktopStart}));
    ASSERT_EQ(applied.db->entries.size(), 2u);
    const Entry& stopped = applied.db->entries[0];
    EXPECT_EQ(stopped.end, desktopStart);
    // The pause that began after the other timer started is gone with the stop.
    EXPECT_TRUE(stopped.breaks.empty());
    // The entry that came from the desktop is second and still runs.
    EXPECT_FALSE(applied.db->entries[1].end);

    // Once stopped, nothing more is said: applying the same version again changes nothing.
    SyncApplied again = applySyncVersions(applied.db, {fromDesktop}, fold, NOW);
    // No stop line was taken into the fold in between, so it is the end already set in the ledger
    // that keeps the timer from being stopped twice.
    EXPECT_TRUE(again.stopped.empty());
    EXPECT_EQ(again.db, applied.db);
}

} // namespace
