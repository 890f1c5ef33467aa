/*
 * Checks the operations that add, rename and delete projects and tasks, change settings, and start
 * a ledger afresh. Each operation takes a document and the current time and returns the resulting
 * document, so the tests keep the old one at hand and compare the two. Most of them start from the
 * small ledger built here, whose records are then looked up by index. Where an operation should
 * leave a list alone, the test compares that list with the one in the old document, and updatedAt
 * shows whether the document counts as changed.
 */
#include "domain/catalogue.h"

#include "domain/document.h"
#include "domain/text.h"
#include "support/Ledger.h"

#include <gtest/gtest.h>

using namespace hourglen;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::makeTask;

namespace {

constexpr Millis T0 = 1'760'000'000'000;
// Ten hours after T0, so the entry left running since T0 + 9 hours has lasted one hour by then.
constexpr Millis NOW = T0 + 10 * HOUR;

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

Entry entry(std::string id, std::string projectId, Nullable<Id> taskId, Millis start, Nullable<Millis> end) {
    Entry e = makeEntry(std::move(id), std::move(projectId), start, end);
    e.taskId = std::move(taskId);
    return e;
}

// Two projects; the first has two tasks and three entries, one of them running.
Db ledger() {
    // The order matters to the tests that use indexes: e3, the only entry of p2, stands at index 2
    // between those of p1.
    return makeDb(
        {makeProject("p1", "Writing"), makeProject("p2", "Teaching")},
        {makeTask("t1", "p1", "Drafts"), makeTask("t2", "p1", "Edits"), makeTask("t3", "p2", "Marking")},
        {entry("e1", "p1", Nullable<Id>("t1"), T0, T0 + HOUR),
         entry("e2", "p1", Nullable<Id>("t2"), T0 + 2 * HOUR, T0 + 4 * HOUR),
         entry("e3", "p2", Nullable<Id>("t3"), T0 + 4 * HOUR, T0 + 5 * HOUR),
         entry("e4", "p1", Nullable<Id>("t1"), T0 + 9 * HOUR, std::nullopt)});
}

// The document is the old one touched: every list and the settings shared or equal.
void expectOnlyTouched(const Db& before, const Db& after, Millis now, const char* name) {
    // A failed ASSERT_NE returns from this helper only, so a caller looping over cases still goes
    // on to the next one.
    ASSERT_NE(before, after) << name;
    EXPECT_EQ(after->updatedAt, now) << name;
    EXPECT_EQ(after->createdAt, before->createdAt) << name;
    EXPECT_TRUE(after->projects.sameAs(before->projects)) << name;
    EXPECT_TRUE(after->tasks.sameAs(before->tasks)) << name;
    EXPECT_TRUE(after->entries.sameAs(before->entries)) << name;
    EXPECT_TRUE(after->plans.sameAs(before->plans)) << name;
    EXPECT_EQ(after->settings, before->settings) << name;
}

} // namespace

TEST(CatalogueTest, namesAreTrimmedAndCutWithoutSplittingACharacter) {
    struct Case {
        const char* name;
        std::string given;
        std::string stored;
    };
    // The limit counts UTF-16 units. An é is two bytes but one unit, so 100 of them fit. The emoji
    // is two units: after 99 letters it would reach 101 and is dropped whole, while after 98 it
    // ends exactly at 100. Cutting before trimming the front would leave only 97 of the c's.
    const Case cases[] = {
        {"spacedName", "  Client work  ", "Client work"},
        {"onlySpaces", " \t  ", ""},
        // 120 characters whose hundredth is a space: the first 100, then trimmed.
        {"hundredAndTwenty", repeat("a", 99) + " " + repeat("b", 20), repeat("a", 99)},
        {"leadingSpacesTrimmedBeforeTheCut", "   " + repeat("c", 100), repeat("c", 100)},
        {"countedInUtf16NotBytes", repeat("\xC3\xA9", 120), repeat("\xC3\xA9", 100)},
        {"surrogatePairAcrossTheLimitDropsWhole", repeat("d", 99) + "\xF0\x9F\x98\x80" + "e",
         repeat("d", 99)},
        {"surrogatePairInsideTheLimitKept", repeat("d", 98) + "\xF0\x9F\x98\x80" + "e",
         repeat("d", 98) + "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleanName(c.given), c.stored) << c.name;
        EXPECT_LE(utf16Length(cleanName(c.given)), hourglen::NAME_MAX) << c.name;
    }
}

TEST(CatalogueTest, addingAppendsCleanedRecordsAndStartsNothing) {
    Db db = ledger();
    Db withProject = addProject(db, {"  New venture ", {}, {}}, NOW);
    ASSERT_EQ(withProject->projects.size(), 3u);
    const Project& p = withProject->projects.back();
    // With position 0, rfind can match only at the start, so this is a prefix check; the rest of
    // the id is left open.
    EXPECT_EQ(p.id.rfind("p_", 0), 0u);
    EXPECT_EQ(p.name, "New venture");
    EXPECT_EQ(p.clientId, std::nullopt);
    EXPECT_FALSE(p.billable);
    EXPECT_EQ(p.rate, std::nullopt);
    EXPECT_EQ(p.color, std::nullopt);
    EXPECT_FALSE(p.archived);
    EXPECT_EQ(p.createdAt, NOW);
    EXPECT_TRUE(withProject->entries.sameAs(db->entries));
    EXPECT_EQ(withProject->updatedAt, NOW);

    // Starts from db again, not from withProject, so the result does not depend on the first
    // addition.
    Db billable = addProject(db, {"Consulting", Nullable<Id>("c1"), true}, NOW);
    EXPECT_EQ(billable->projects.back().clientId, Nullable<Id>("c1"));
    EXPECT_TRUE(billable->projects.back().billable);

    // The project id is stored as given even though no such project exists.
    Db withTask = addTask(db, "nowhere", repeat("x", 120), NOW);
    ASSERT_EQ(withTask->tasks.size(), 4u);
    const Task& t = withTask->tasks.back();
    EXPECT_EQ(t.id.rfind("t_", 0), 0u);
    EXPECT_EQ(t.projectId, "nowhere");
    EXPECT_EQ(t.name, repeat("x", 100));
    EXPECT_FALSE(t.archived);
    EXPECT_EQ(t.createdAt, NOW);
    EXPECT_EQ(withTask->updatedAt, NOW);
}

TEST(CatalogueTest, renamingStoresTheCleanedName) {
    Db db = ledger();
    Db project = renameProject(db, "p2", "  Lecturing ", NOW);
    EXPECT_EQ(project->projects[1].name, "Lecturing");
    EXPECT_EQ(project->projects[0], db->projects[0]);
    EXPECT_EQ(project->updatedAt, NOW);

    // A name of blanks is not refused; it is stored as the empty string.
    Db task = renameTask(db, "t2", "    ", NOW);
    EXPECT_EQ(task->tasks[1].name, "");
    EXPECT_EQ(task->tasks[1].projectId, "p1");
    EXPECT_EQ(task->updatedAt, NOW);
}

TEST(CatalogueTest, anUnknownIdGivesTheDocumentBackTouched) {
    // Holds one call as a plain function pointer. A lambda converts to that only while it captures
    // nothing, and NOW needs no capture because it is a namespace constant.
    struct Case {
        const char* name;
        Db (*apply)(const Db&);
    };
    const Case cases[] = {
        {"renameProject", [](const Db& db) { return renameProject(db, "nope", "X", NOW); }},
        {"renameTask", [](const Db& db) { return renameTask(db, "nope", "X", NOW); }},
        {"deleteProject", [](const Db& db) { return deleteProject(db, "nope", NOW); }},
        {"deleteTask", [](const Db& db) { return deleteTask(db, "nope", NOW); }},
    };
    for (const auto& c : cases) {
        Db db = ledger();
        expectOnlyTouched(db, c.apply(db), NOW, c.name);
    }
}

TEST(CatalogueTest, deletingAProjectTakesItsTasksAndEntries) {
    Db db = ledger();
    // Two closed entries (1h and 2h) and one running for an hour at NOW.
    EXPECT_EQ(projectImpact(*db, "p1", NOW), (ProjectImpact{3, 4 * HOUR}));
    EXPECT_EQ(projectImpact(*db, "nope", NOW), (ProjectImpact{0, 0}));
    // Measuring the impact changes nothing, so the document keeps the zero it was built with.
    EXPECT_EQ(db->updatedAt, 0);

    Db next = deleteProject(db, "p1", NOW);
    ASSERT_EQ(next->projects.size(), 1u);
    EXPECT_EQ(next->projects[0].id, "p2");
    ASSERT_EQ(next->tasks.size(), 1u);
    EXPECT_EQ(next->tasks[0].id, "t3");
    ASSERT_EQ(next->entries.size(), 1u);
    // e3 moves from index 2 to index 0 and must be equal in full.
    EXPECT_EQ(next->entries[0], db->entries[2]);
    // The running entry e4 belonged to p1, so the deletion also leaves nothing running.
    EXPECT_EQ(findRunning(next->entries), nullptr);
    EXPECT_EQ(next->updatedAt, NOW);
}

TEST(CatalogueTest, deletingATaskKeepsItsEntries) {
    Db db = ledger();
    Db next = deleteTask(db, "t1", NOW);
    ASSERT_EQ(next->tasks.size(), 2u);
    EXPECT_EQ(next->tasks[0].id, "t2");
    ASSERT_EQ(next->entries.size(), 4u);
    for (std::size_t i : {0u, 3u}) {
        // Starting from a copy of the old entry means that a change to any field other than these
        // two fails the comparison.
        Entry expected = db->entries[i];
        expected.taskId.reset();
        expected.updatedAt = NOW;
        EXPECT_EQ(next->entries[i], expected) << i;
    }
    for (std::size_t i : {1u, 2u})
        EXPECT_EQ(next->entries.ref(i), db->entries.ref(i)) << i; // untouched, updatedAt kept
    EXPECT_EQ(next->updatedAt, NOW);
}

TEST(CatalogueTest, settingsAreOverlaidOneLevelDeep) {
    Db db = emptyDatabase(T0);

    // A field left out of the patch keeps its value, whereas dayTargetHours is given here as null
    // and so clears the setting.
    Db theme = updateSettings(db, {.theme = ThemeChoice::Dark, .dayTargetHours = Nullable<double>()}, NOW);
    Settings expected = DEFAULT_SETTINGS;
    expected.theme = ThemeChoice::Dark;
    expected.dayTargetHours.reset();
    EXPECT_EQ(theme->settings, expected);
    EXPECT_EQ(theme->updatedAt, NOW);

    // A nested record replaces the current one whole: what it lacks stays missing.
    IdleSettings idle;
    idle.enabled.reset();
    idle.thresholdMin = 5.0;
    Db replaced = updateSettings(db, {.idle = idle}, NOW);
    EXPECT_EQ(replaced->settings.idle.enabled, std::nullopt);
    EXPECT_EQ(replaced->settings.idle.thresholdMin, Maybe<double>(5.0));
    // A nested record that the patch does not mention is kept.
    EXPECT_EQ(replaced->settings.nudge, DEFAULT_SETTINGS.nudge);
}

TEST(CatalogueTest, aNudgeRecordLackingAFieldStaysWithoutItThroughSaveAndLoad) {
    NudgeSettings nudge = DEFAULT_SETTINGS.nudge;
    nudge.intervalMin.reset();
    nudge.snoozedUntil = Nullable<Millis>(NOW + HOUR);
    Db next = updateSettings(emptyDatabase(T0), {.nudge = nudge}, NOW);
    EXPECT_EQ(next->settings.nudge, nudge);

    std::string stored = serializeDatabase(*next);
    // The missing field must not be written at all, and loading must not fill in the default for
    // it, or the setting would change by being saved.
    EXPECT_EQ(stored.find("intervalMin"), std::string::npos);
    ParsedDatabase loaded = parseDatabase(stored, NOW);
    ASSERT_EQ(loaded.problem, ParseProblem::None);
    EXPECT_EQ(loaded.db->settings.nudge.intervalMin, std::nullopt);
    // The outer Maybe tells whether the member is there, the inner Nullable whether it is null.
    EXPECT_EQ(loaded.db->settings.nudge.snoozedUntil, Maybe<Nullable<Millis>>(Nullable<Millis>(NOW + HOUR)));
}

TEST(CatalogueTest, settingsThatChangeNothingAreNothingToDo) {
    Db db = emptyDatabase(T0);
    struct Case {
        const char* name;
        SettingsPatch patch;
    };
    const Case cases[] = {
        {"emptyPatch", {}},
        {"sameValues", {.theme = ThemeChoice::System, .weekStartsOn = 1, .compact = false}},
        {"sameNestedRecord", {.window = DEFAULT_SETTINGS.window}},
    };
    // The given document itself comes back, without a new updatedAt. An unknown id in a rename or
    // delete differs: it yields a new, touched document.
    for (const auto& c : cases)
        EXPECT_EQ(updateSettings(db, c.patch, NOW), db) << c.name;
}

TEST(CatalogueTest, startingAgainClearsTheRecordAndKeepsThePerson) {
    // A copy of the ledger that can still be changed before it is handed over.
    auto old = std::make_shared<Database>(*ledger());
    old->schemaVersion = 4;
    old->legacyPeople = {"Ana"};
    old->createdAt = T0 - DAY;
    old->settings.walkthroughSeen = true;
    old->settings.style = StyleChoice::Mono;
    old->settings.window.full = Nullable<WindowBox>(WindowBox{10, 20, 800, 600});
    old->settings.nudge.snoozedUntil = Nullable<Millis>(NOW + HOUR);
    // Without a running entry here, finding none in the fresh document would prove nothing.
    ASSERT_NE(findRunning(old->entries), nullptr);

    Db fresh = startAgain(old, NOW);
    EXPECT_EQ(fresh->schemaVersion, SCHEMA_VERSION);
    EXPECT_TRUE(fresh->clients.empty() && fresh->projects.empty() && fresh->tasks.empty() &&
                fresh->entries.empty() && fresh->plans.empty() && fresh->legacyPeople.empty());
    EXPECT_EQ(findRunning(fresh->entries), nullptr);
    // Settings are carried over whole, down to the window box and the snooze, while createdAt
    // starts anew instead of keeping T0 - DAY.
    EXPECT_EQ(fresh->settings, old->settings);
    EXPECT_EQ(fresh->createdAt, NOW);
    EXPECT_EQ(fresh->updatedAt, NOW);
}
