/*
 * Checks how a first-generation backup is recognised and turned into a current ledger with a
 * report of what happened. Most tests assemble a small backup as JSON text, run it through
 * migrateV1 and compare both halves of the result: the database, and the report's counts, warnings
 * and skipped items. A backup can hold its collections parsed under `data` and again as raw
 * strings under `rawLocalStorage`, and several tests turn on which of the two is used. Two tests
 * also serialize the migrated ledger and load it again. Warnings are compared word for word and in
 * order, so rewording one means changing it here as well.
 */
#include "domain/migrate.h"

#include "domain/document.h"
#include "domain/json.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

using namespace hourglen;

namespace {

// Passed to each migration as the current time, so the results can be worked out by hand. It lies
// 75 hours after NINE.
constexpr Millis NOW = 1'765'800'000'000;
constexpr Millis NINE = 1'765'530'000'000; // a morning some days before NOW

// Text that does not parse fails the test but does not stop it: the caller goes on with a JSON
// null.
boost::json::value parsed(const std::string& text) {
    auto v = parseJson(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : boost::json::value();
}

// Gives the plain decimal form, ready to be spliced into the JSON text of a case.
std::string n(Millis v) {
    return std::to_string(v);
}

// A file whose only content is `data`.
MigrationResult migrateData(const std::string& data) {
    // `data` is pasted in unquoted, so it must be a complete JSON value. There is no raw capture
    // in this file, so nothing can be recovered from one.
    return migrateV1(parsed(R"({"format":"time-tracker-backup","data":)" + data + "}"), NOW);
}

// One category with one subcategory. After migration the category is a project and the subcategory
// a task in it.
const std::string CATEGORY =
    R"({"id":"c1","name":"Client work","subcategories":[{"id":"s1","name":"Design"}]})";

// An entry on CATEGORY's first subcategory unless `fields` say otherwise.
std::string entry(const std::string& fields) {
    // A default id is added only when its quoted key is absent from `fields`, so a key never
    // appears twice. Passing "categoryId":null therefore replaces the default. The entries all
    // share the id "x", so tests cannot tell them apart by it.
    std::string ids;
    if (fields.find("\"categoryId\"") == std::string::npos)
        ids += R"("categoryId":"c1",)";
    if (fields.find("\"subcategoryId\"") == std::string::npos)
        ids += R"("subcategoryId":"s1",)";
    return R"({"id":"x",)" + ids + fields + "}";
}

TEST(MigrateTest, recognisesFirstGenerationFiles) {
    struct Case {
        const char* text;
        bool v1;
    };
    // Having one of the known keys at the top level is enough, whatever its value: entries may be
    // 5 and rawLocalStorage null. The same keys nested under `data`, or a marker inside an array
    // or a bare string, do not count.
    const Case cases[] = {
        {R"({"format":"time-tracker-backup"})", true},
        {R"({"categories":[]})", true},
        {R"({"entries":5})", true},
        {R"({"rawLocalStorage":null})", true},
        {R"({"schemaVersion":3,"entries":[]})", true},
        {R"({"format":"time-tracker"})", false},
        {R"({"data":{"entries":[]}})", false},
        {R"([{"format":"time-tracker-backup"}])", false},
        {R"("time-tracker-backup")", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeV1Backup(parsed(c.text)), c.v1) << c.text;
}

// The database is still built when there is nothing in it, so callers have to ask importsNothing
// rather than look for a missing result.
TEST(MigrateTest, anEmptyFileGivesNothingToImport) {
    MigrationResult r = migrateData(R"({"categories":[],"entries":[],"members":[]})");
    EXPECT_EQ(r.report.projects, 0);
    EXPECT_EQ(r.report.entries, 0);
    EXPECT_TRUE(r.report.warnings.empty());
    EXPECT_TRUE(r.database->projects.empty());
    EXPECT_TRUE(r.database->entries.empty());
    EXPECT_TRUE(importsNothing(r.report));
    EXPECT_EQ(NOTHING_TO_IMPORT, "That file was readable but contained no time entries.");
    // A category alone is something to import.
    EXPECT_FALSE(importsNothing(migrateData(R"({"categories":[{"id":"c","name":"A"}]})").report));
}

TEST(MigrateTest, takesEachCollectionFromTheRawCaptureWhenTheParsedOneIsEmptyOrMissing) {
    // Twelve entries start an hour apart and last 30 minutes each. Their counted time equals their
    // span, so nothing needs reconciling.
    std::string twelve = "[";
    for (int i = 0; i < 12; ++i)
        twelve += (i ? "," : "") + entry(R"("startTime":)" + n(NINE + i * HOUR) + R"(,"endTime":)" +
                                         n(NINE + i * HOUR + 1800000) + R"(,"accumulatedMs":1800000)");
    twelve += "]";
    boost::json::object file;
    file["format"] = "time-tracker-backup";
    // Categories are filled here and entries are empty, so only the entries are taken from the raw
    // capture. That is why no warning speaks of recovered categories.
    file["data"] = parsed(R"({"categories":[)" + CATEGORY + R"(],"entries":[]})");
    // The captured values are strings that hold JSON, so they are parsed a second time. Broken
    // text gives a warning, while a null, as for tasks, counts as absent and gives none.
    // Boost.JSON makes an object of this list because each item is a pair that starts with a
    // string.
    file["rawLocalStorage"] = {{"entries", twelve}, {"members", "{not json"}, {"tasks", nullptr}};
    MigrationResult r = migrateV1(file, NOW);
    EXPECT_EQ(r.report.entries, 12);
    EXPECT_EQ(r.report.warnings,
              (std::vector<std::string>{"Recovered 12 entries from the raw localStorage capture.",
                                        "Could not read people — the stored value was not valid JSON."}));
}

TEST(MigrateTest, warnsOfEveryCollectionItCouldNotRead) {
    struct Case {
        const char* raw;
        std::vector<std::string> warnings;
    };
    // The entries case is valid JSON but holds an object instead of a list, and it gets the same
    // warning as broken text. A null or an empty list passes without one.
    const Case cases[] = {
        {R"({"members":"{not json"})", {"Could not read people — the stored value was not valid JSON."}},
        {R"({"categories":"[1,"})", {"Could not read categories — the stored value was not valid JSON."}},
        {R"({"entries":"{\"a\":1}"})", {"Could not read entries — the stored value was not valid JSON."}},
        {R"({"tasks":"nope"})", {"Could not read legacy tasks — the stored value was not valid JSON."}},
        {R"({"entries":null,"members":"[]"})", {}},
    };
    for (const Case& c : cases) {
        MigrationResult r = migrateV1(parsed(std::string(R"({"rawLocalStorage":)") + c.raw + "}"), NOW);
        EXPECT_EQ(r.report.warnings, c.warnings) << c.raw;
    }
}

TEST(MigrateTest, recoversCategoriesAndTheOldFlatTasksFromTheCapture) {
    boost::json::object file;
    // The entry has neither category nor subcategory, only the id of an old flat task, so that
    // task alone decides where it goes.
    file["data"] = parsed(R"({"categories":[],"entries":[)" +
                          entry(R"("categoryId":null,"subcategoryId":null,"taskId":"old2","startTime":)" +
                                n(NINE) + R"(,"endTime":)" + n(NINE + HOUR)) +
                          "]}");
    file["rawLocalStorage"] = {
        {"categories", "[" + CATEGORY + R"(,{"id":"c2","name":"Admin"}])"},
        {"tasks",
         R"([{"id":"old1","name":"Email"},{"id":"old2","name":"Calls","createdAt":5},{"id":"old3"}])"},
    };
    MigrationResult r = migrateV1(file, NOW);
    // The warning counts all three stored tasks, including the one without a name. report.tasks
    // below is also three, but for another reason: it counts Design and the two named flat tasks.
    EXPECT_EQ(r.report.warnings,
              (std::vector<std::string>{"Recovered 2 categories from the raw localStorage capture.",
                                        "Migrated 3 tasks from the original v1.0 layout."}));
    // The two recovered categories come first, followed by a project made to hold the flat tasks.
    ASSERT_EQ(r.database->projects.size(), 3u);
    EXPECT_EQ(r.database->projects[2].name, "Uncategorised");
    EXPECT_EQ(r.database->projects[2].createdAt, NOW);
    EXPECT_EQ(r.report.projects, 3);
    EXPECT_EQ(r.report.tasks, 3); // Design, Email, Calls; the unnamed one is passed over
    const Entry& e = r.database->entries[0];
    EXPECT_EQ(e.projectId, r.database->projects[2].id);
    ASSERT_TRUE(e.taskId);
    const Task* calls = r.database->tasks.findWhere([&](const Task& t) { return t.id == *e.taskId; });
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->name, "Calls");
    // The task keeps its stored time, while the project made for it above is stamped NOW.
    EXPECT_EQ(calls->createdAt, 5);
}

// `fields` is the JSON fragment given to entry(); the members after it are the expected outcome.
// `reconciled` and `closedRunning` are the report's counts for that single entry.
struct DurationCase {
    const char* name;
    std::string fields;
    Millis end;
    std::vector<Break> breaks;
    Confidence confidence;
    int reconciled;
    int closedRunning;
};

TEST(MigrateTest, keepsBothTheSpanAndTheCountedDuration) {
    // A finished entry keeps its stored end. If the counted time falls short, the gap becomes a
    // break at the end: two hours of span with one counted gives a break over the second hour.
    // Half a second short is let go, and a count that is not a number or exceeds the span is
    // ignored. A running entry is closed at its start plus the counted time: 30 minutes plus a
    // live segment of 20 gives 50. When paused, the segment is left out, which gives 30.
    const DurationCase cases[] = {
        {"stored hour short of a two-hour span",
         R"("startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + 2 * HOUR) + R"(,"accumulatedMs":3600000)",
         NINE + 2 * HOUR,
         {Break{NINE + HOUR, NINE + 2 * HOUR, std::nullopt, nullptr}},
         Confidence::Logged,
         1,
         0},
        {"half a second short",
         R"("startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + 2 * HOUR) + R"(,"accumulatedMs":7199500)",
         NINE + 2 * HOUR,
         {},
         Confidence::Logged,
         0,
         0},
        {"no counted duration",
         R"("startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + 2 * HOUR) + R"(,"accumulatedMs":"lots")",
         NINE + 2 * HOUR,
         {},
         Confidence::Logged,
         0,
         0},
        {"counted longer than the span",
         R"("startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + HOUR) + R"(,"accumulatedMs":7200000)",
         NINE + HOUR,
         {},
         Confidence::Logged,
         0,
         0},
        {"running, its live segment counted",
         R"("startTime":)" + n(NINE) +
             R"(,"endTime":null,"isPaused":false,"accumulatedMs":1800000,"segmentStart":)" +
             n(NOW - 20 * MINUTE),
         NINE + 50 * MINUTE,
         {},
         Confidence::Recalled,
         0,
         1},
        {"running and paused",
         R"("startTime":)" + n(NINE) + R"(,"isPaused":true,"accumulatedMs":1800000,"segmentStart":)" +
             n(NOW - 20 * MINUTE),
         NINE + 30 * MINUTE,
         {},
         Confidence::Recalled,
         0,
         1},
    };
    for (const DurationCase& c : cases) {
        MigrationResult r =
            migrateData("{\"categories\":[" + CATEGORY + "],\"entries\":[" + entry(c.fields) + "]}");
        // Stops the test here if the count is wrong, since the next line reads the first entry.
        ASSERT_EQ(r.database->entries.size(), 1u) << c.name;
        const Entry& e = r.database->entries[0];
        EXPECT_EQ(e.start, NINE) << c.name;
        EXPECT_EQ(e.end, Nullable<Millis>(c.end)) << c.name;
        EXPECT_EQ(e.breaks, c.breaks) << c.name;
        EXPECT_EQ(e.confidence, c.confidence) << c.name;
        EXPECT_EQ(r.report.reconciled, c.reconciled) << c.name;
        EXPECT_EQ(r.report.closedRunning, c.closedRunning) << c.name;
    }
    // The reconciled entry lasts exactly the hour that was counted.
    MigrationResult r = migrateData("{\"entries\":[" + entry(cases[0].fields) + "]}");
    // The two-hour span less the one-hour break. No categories are given this time, which has no
    // effect on the duration.
    EXPECT_EQ(entryDuration(r.database->entries[0], NOW), HOUR);
}

TEST(MigrateTest, filesEntriesByTaskFirstAndSalvagesTheRest) {
    std::string entries = "[" +
                          entry(R"("categoryId":"gone","subcategoryId":"s1","startTime":)" + n(NINE) +
                                R"(,"endTime":)" + n(NINE + HOUR)) +
                          "," +
                          entry(R"("categoryId":"gone","subcategoryId":"gone","startTime":)" +
                                n(NINE + 2 * HOUR) + R"(,"endTime":)" + n(NINE + 3 * HOUR)) +
                          "," +
                          entry(R"("categoryId":null,"subcategoryId":null,"startTime":)" +
                                n(NINE + 4 * HOUR) + R"(,"endTime":)" + n(NINE + 5 * HOUR)) +
                          "]";
    // The first entry names a missing category but a known subcategory, and the subcategory wins.
    // The second knows neither and the third has null for both, so these two are the orphans.
    // Their start times already rise, so sorting keeps them in this order.
    MigrationResult r = migrateData("{\"categories\":[" + CATEGORY + "],\"entries\":" + entries + "}");
    const Database& db = *r.database;
    ASSERT_EQ(db.projects.size(), 2u);
    EXPECT_EQ(db.projects[1].name, "Recovered");
    EXPECT_EQ(r.report.projects, 2);
    EXPECT_EQ(r.report.orphaned, 2);
    ASSERT_EQ(db.entries.size(), 3u);
    EXPECT_EQ(db.entries[0].projectId, db.projects[0].id);
    EXPECT_EQ(db.entries[0].taskId, Nullable<Id>(db.tasks[0].id));
    EXPECT_EQ(db.entries[1].projectId, db.projects[1].id);
    // An orphan gets the recovery project but no task.
    EXPECT_EQ(db.entries[1].taskId, Nullable<Id>());
    EXPECT_EQ(db.entries[2].projectId, db.projects[1].id);
    EXPECT_EQ(r.report.warnings,
              (std::vector<std::string>{"Some entries pointed at categories that no longer existed. "
                                        "They are in a project called “Recovered” so you can "
                                        "refile them."}));
}

TEST(MigrateTest, keepsEachPersonsNameAsATag) {
    std::string entries =
        "[" +
        entry(R"("userName":"Bo","startTime":)" + n(NINE + HOUR) + R"(,"endTime":)" + n(NINE + 2 * HOUR)) +
        "," + entry(R"("userName":"Ana","startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + HOUR)) + "," +
        entry(R"("userName":"","startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + HOUR)) + "]";
    MigrationResult r =
        migrateData("{\"categories\":[" + CATEGORY + "],\"entries\":" + entries +
                    R"(,"members":[{"id":"m1","name":"Ana"},{"id":"m2","name":""},{"id":"m3"}]})");
    // Ana is both a member and a name on an entry, yet is listed once. Bo is known only from an
    // entry. Empty and missing names are dropped.
    EXPECT_EQ(r.report.people, (std::vector<std::string>{"Ana", "Bo"}));
    EXPECT_EQ(r.database->legacyPeople, (std::vector<std::string>{"Ana", "Bo"}));
    // Sorted by start: Ana's entry (and the nameless one) before Bo's.
    EXPECT_EQ(r.database->entries[0].tags, std::vector<std::string>{"Ana"});
    // Ana's entry and the nameless one start at the same moment and keep the order they had in the
    // file.
    EXPECT_TRUE(r.database->entries[1].tags.empty());
    EXPECT_EQ(r.database->entries[2].tags, std::vector<std::string>{"Bo"});
    EXPECT_EQ(r.report.warnings,
              (std::vector<std::string>{
                  "v1 tracked 2 people on one device. v2 is single-user, so each person's name "
                  "has been kept as a tag on their entries — filter by tag to separate them."}));
}

TEST(MigrateTest, sortsPeopleByUtf16CodeUnits) {
    MigrationResult r = migrateData(
        R"({"members":[{"name":"Ａda"},{"name":"😀x"},{"name":"ana"},{"name":"Zoë"},{"name":"ana"}]})");
    // The emoji is stored in UTF-16 as a surrogate pair starting at D83D, which sorts before the
    // full-width letter at FF21. Comparing UTF-8 bytes would put these two the other way round.
    // Capital Z comes before small a, and the repeated name appears once.
    EXPECT_EQ(r.report.people, (std::vector<std::string>{"Zoë", "ana", "😀x", "Ａda"}));
}

TEST(MigrateTest, skipsWhatCannotBeUsedWithItsReason) {
    // Three of the four entries are unusable: one is null, one has text for its start, and one
    // ends a minute before it starts.
    std::string entries = "[null," + entry(R"("startTime":"9am","endTime":1)") + "," +
                          entry(R"("startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE - MINUTE)) + "," +
                          entry(R"("startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + HOUR)) + "]";
    MigrationResult r =
        migrateData(R"({"categories":[{"id":"c0"},7,)" + CATEGORY + "],\"entries\":" + entries + "}");
    std::vector<std::string> reasons;
    for (const SkippedItem& s : r.report.skipped)
        reasons.push_back(s.reason);
    // Categories are worked through before entries, so their reasons come first. The bare 7 gets
    // the same reason as the category without a name, and the null entry the same one as the entry
    // with a text start.
    EXPECT_EQ(reasons, (std::vector<std::string>{
                           "category had no name", "category had no name", "entry had no usable start time",
                           "entry had no usable start time", "entry ended before it started"}));
    // The skipped item is kept as it stood in the file, next to its reason.
    EXPECT_EQ(r.report.skipped[0].raw, parsed(R"({"id":"c0"})"));
    EXPECT_EQ(r.report.skipped[4].raw.at("endTime"), boost::json::value(NINE - MINUTE));
    EXPECT_EQ(r.report.entries, 1);
    EXPECT_EQ(r.report.projects, 1);
}

TEST(MigrateTest, buildsACompleteCurrentLedger) {
    // The later entry comes first in the file, so the checks below also show that entries are
    // sorted by start. The note given as a number comes out as an empty note.
    std::string entries =
        "[" +
        entry(R"("note":"second","startTime":)" + n(NINE + DAY) + R"(,"endTime":)" + n(NINE + DAY + HOUR)) +
        "," + entry(R"("note":7,"startTime":)" + n(NINE) + R"(,"endTime":)" + n(NINE + HOUR)) + "]";
    MigrationResult r = migrateData(
        R"({"categories":[{"id":"c1","name":"  Client work  ","createdAt":1700000000000,"subcategories":[{"id":"s1","name":"Design"}]}],"entries":)" +
        entries + "}");
    const Database& db = *r.database;
    EXPECT_EQ(db.schemaVersion, 3);
    EXPECT_TRUE(db.clients.empty());
    EXPECT_TRUE(db.plans.empty());
    EXPECT_EQ(db.settings, DEFAULT_SETTINGS);
    EXPECT_EQ(db.createdAt, NOW);
    EXPECT_EQ(db.updatedAt, NOW);

    const Project& p = db.projects[0];
    EXPECT_TRUE(p.id.starts_with("p_"));
    // The name is kept exactly as stored, with its outer spaces.
    EXPECT_EQ(p.name, "  Client work  ");
    EXPECT_EQ(p.createdAt, 1'700'000'000'000);
    EXPECT_FALSE(p.billable);
    EXPECT_EQ(p.clientId, Nullable<Id>());
    EXPECT_TRUE(db.tasks[0].id.starts_with("t_"));
    // The subcategory has no creation time of its own, so its task gets NOW, unlike the project
    // above, which keeps the stored one.
    EXPECT_EQ(db.tasks[0].createdAt, NOW);

    ASSERT_EQ(db.entries.size(), 2u);
    const Entry& first = db.entries[0];
    EXPECT_TRUE(first.id.starts_with("e_"));
    // Both entries had the id "x" in the file, so ids must be newly made and not carried over.
    EXPECT_NE(first.id, db.entries[1].id);
    EXPECT_EQ(first.start, NINE);
    EXPECT_EQ(first.note, "");
    EXPECT_EQ(db.entries[1].note, "second");
    EXPECT_EQ(first.source, EntrySource::Import);
    EXPECT_EQ(first.confidence, Confidence::Logged);
    // An entry without a creation time takes its start instead, while updatedAt is the time of the
    // import.
    EXPECT_EQ(first.createdAt, NINE);
    EXPECT_EQ(first.updatedAt, NOW);
    EXPECT_FALSE(first.billable);

    // What is built stores and loads like any ledger.
    auto again = parseDatabase(serializeDatabase(db), NOW);
    // The next line follows the pointer, so a failed load has to end the test here.
    ASSERT_TRUE(again.db);
    EXPECT_EQ(serializeDatabase(*again.db), serializeDatabase(db));
}

TEST(MigrateTest, tellsThePersonEverythingInItsOwnWords) {
    boost::json::object file;
    file["format"] = "time-tracker-backup";
    file["data"] =
        parsed(R"({"categories":[{"id":"c0"}],"entries":[],"members":[{"name":"Ana"},{"name":"Bo"}]})");
    // Of the three captured entries, one has no start, one ends before it starts, and one can be
    // used but names a missing category.
    file["rawLocalStorage"] = {
        {"entries", "[{\"startTime\":null},{\"categoryId\":\"gone\",\"startTime\":10,\"endTime\":5},{"
                    "\"categoryId\":\"gone\","
                    "\"startTime\":10,\"endTime\":20}]"},
        {"tasks", "{not json"},
    };
    MigrationResult r = migrateV1(file, NOW);
    std::vector<std::string> reasons;
    for (const SkippedItem& s : r.report.skipped)
        reasons.push_back(s.reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"category had no name", "entry had no usable start time",
                                                 "entry ended before it started"}));
    // Recovery and reading problems come first, then orphans, then people. The recovery count is
    // taken before entries are skipped, so it says three although only one is imported.
    EXPECT_EQ(
        r.report.warnings,
        (std::vector<std::string>{
            "Recovered 3 entries from the raw localStorage capture.",
            "Could not read legacy tasks — the stored value was not valid JSON.",
            "Some entries pointed at categories that no longer existed. They are in a project called "
            "“Recovered” so you can refile them.",
            "v1 tracked 2 people on one device. v2 is single-user, so each person's name has been kept as a "
            "tag on their entries — filter by tag to separate them.",
        }));
    MigrationResult legacy =
        migrateV1(parsed(R"({"rawLocalStorage":{"tasks":"[{\"id\":\"a\",\"name\":\"Email\"}]"}})"), NOW);
    // The wording has no singular form, so a single task still reads "1 tasks".
    EXPECT_EQ(legacy.report.warnings,
              std::vector<std::string>{"Migrated 1 tasks from the original v1.0 layout."});
}

TEST(MigrateTest, survivesNumbersNoClockCouldShow) {
    MigrationResult r = migrateData(
        R"({"entries":[{"startTime":1e300},{"startTime":0,"accumulatedMs":1e300},{"startTime":-9e15,"endTime":1},)"
        R"({"startTime":1700000000000,"isPaused":true,"accumulatedMs":4e87}]})");
    // The starts 1e300 and -9e15 are both refused. The second would fit in a 64-bit integer, so
    // the accepted range is narrower than the type. The other two have a usable start, and only
    // their counted time is out of range.
    EXPECT_EQ(r.report.skipped.size(), 2u);
    ASSERT_EQ(r.database->entries.size(), 2u);
    EXPECT_EQ(r.database->entries[0].start, 0);
    EXPECT_EQ(r.database->entries[0].end, Nullable<Millis>(8'640'000'000'000'000));
    // A counter run wild ends the entry at the last instant a calendar holds, not beyond,
    // so the ledger reads back whole.
    EXPECT_EQ(r.database->entries[1].start, 1'700'000'000'000);
    EXPECT_EQ(r.database->entries[1].end, Nullable<Millis>(MAX_INSTANT_MS));
    ParsedDatabase again = parseDatabase(serializeDatabase(*r.database), NOW);
    ASSERT_TRUE(again.db);
    EXPECT_EQ(again.db->entries.size(), 2u);
    // Both entries come back as entries, with none set aside as unreadable.
    EXPECT_EQ(again.db->unreadable, nullptr);
}

} // namespace
