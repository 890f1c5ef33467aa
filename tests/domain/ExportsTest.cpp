/*
 * Pins the text of the exports byte for byte: the entries CSV, the daily summary and the JSON
 * backup, along with the helpers for cells, timestamps and file names. Tests build a small
 * database in memory, pass it with an explicit current time and compare the result with text
 * written out here. Backup tests also go the other way, from text through parsing and recognition
 * back to a database.
 */
#include "domain/exports.h"

#include "domain/document.h"
#include "domain/json.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::makeTask;
using hourglen::testing::ScopedTimeZone;

namespace {

const std::string BOM = "\xEF\xBB\xBF";
// Has no line end: each row brings the newline that separates it from the line before, so a file
// does not end in one.
const std::string CSV_HEADER = "\"Date\",\"Client\",\"Project\",\"Task\",\"Note\",\"Tags\",\"Start\",\"End\","
                               "\"Duration (hours)\",\"Duration\",\"Billable\",\"Source\",\"Confidence\"";

class ExportsTest : public ::testing::Test {
protected:
    // Fixes the zone around each test body, since the expected clock times and the split at
    // midnight depend on it.
    ScopedTimeZone zone{"Europe/London"};
};

Db withClient(Db db, Client client) {
    auto copy = std::make_shared<Database>(*db);
    copy->clients = copy->clients.pushed(std::move(client));
    return copy;
}

// Rows follow the start time, not the order given here: formula starts at 08:00 and comes out
// before design at 09:00.
TEST_F(ExportsTest, writesTheEntriesCsvByteForByte) {
    Project site = makeProject("p1", "Website", true);
    site.clientId = "c1";
    Entry design = makeEntry("e1", "p1", at(2026, 5, 4, 9), at(2026, 5, 4, 10, 15));
    design.taskId = "t1";
    design.note = "Said \"hi\", then left";
    design.tags = {"alice", "bob"};
    design.billable = true;
    // Lasts 45 seconds, or 0.0125 hours: the decimal column rounds this to 0.01 and the clock
    // column drops the seconds.
    Entry formula = makeEntry("e2", "p2", at(2026, 5, 4, 8), at(2026, 5, 4, 8, 0, 45));
    formula.note = "=SUM(A1)";
    formula.source = EntrySource::Manual;
    formula.confidence = Confidence::Recalled;
    // Neither its project nor its task exists. The project cell then says so, while the task cell
    // stays empty. Crossing midnight does not split the row, which is dated by its start.
    Entry overnight = makeEntry("e3", "gone", at(2026, 5, 4, 23), at(2026, 5, 5, 1));
    overnight.taskId = "gone-task";
    overnight.note = "line\nbreak";
    overnight.source = EntrySource::Import;
    overnight.confidence = Confidence::Estimated;
    // Measured up to the time given to toCSV: 09:00 to 10:59:59 is 1.9997 hours, rounded to 2.00
    // but cut to 1:59.
    Entry running = makeEntry("e4", "p2", at(2026, 5, 5, 9), std::nullopt);
    running.source = EntrySource::Nudge;
    Db db = makeDb({site, makeProject("p2", "Admin")}, {makeTask("t1", "p1", "Design")},
                   {design, formula, overnight, running});
    Client acme;
    acme.id = "c1";
    acme.name = "Acme";
    db = withClient(db, acme);

    std::string expected =
        BOM + CSV_HEADER +
        "\n\"2026-05-04\",\"\",\"Admin\",\"\",\"'=SUM(A1)\",\"\",\"08:00\",\"08:00\",\"0.01\","
        "\"0:00\",\"no\",\"manual\",\"recalled\""
        "\n\"2026-05-04\",\"Acme\",\"Website\",\"Design\",\"Said \"\"hi\"\", then left\","
        "\"alice bob\",\"09:00\",\"10:15\",\"1.25\",\"1:15\",\"yes\",\"timer\",\"logged\""
        "\n\"2026-05-04\",\"\",\"(deleted project)\",\"\",\"line\nbreak\",\"\",\"23:00\","
        "\"01:00\",\"2.00\",\"2:00\",\"no\",\"import\",\"estimated\""
        "\n\"2026-05-05\",\"\",\"Admin\",\"\",\"\",\"\",\"09:00\",\"running\",\"2.00\","
        "\"1:59\",\"no\",\"nudge\",\"logged\"";
    EXPECT_EQ(toCSV(*db, at(2026, 5, 5, 10, 59, 59)), expected);
}

TEST_F(ExportsTest, anEmptyLedgerIsTheMarkAndTheHeaderOnly) {
    EXPECT_EQ(toCSV(*emptyDatabase(0), 0), BOM + CSV_HEADER);
    EXPECT_EQ(toDailySummaryCSV(*emptyDatabase(0), 0), BOM + "\"Date\",\"Project\",\"Hours\",\"Entries\"");
}

// Requires a stable sort: both 09:00 entries must come out as listed. The earlier entry, listed
// last, shows that sorting happens at all.
TEST_F(ExportsTest, equalStartsKeepTheirDocumentOrder) {
    Entry first = makeEntry("e1", "p1", at(2026, 5, 4, 9), at(2026, 5, 4, 10));
    first.note = "first";
    Entry second = makeEntry("e2", "p1", at(2026, 5, 4, 9), at(2026, 5, 4, 10));
    second.note = "second";
    Entry earlier = makeEntry("e0", "p1", at(2026, 5, 3, 9), at(2026, 5, 3, 10));
    earlier.note = "earlier";
    std::string csv = toCSV(*makeDb({makeProject("p1", "A")}, {}, {first, second, earlier}), 0);
    auto e = csv.find("earlier"), f = csv.find("first"), s = csv.find("second");
    EXPECT_LT(e, f);
    EXPECT_LT(f, s);
}

struct DurationCase {
    const char* name;
    Millis start;
    Millis end;
    std::vector<Break> breaks;
    const char* hours;
    const char* clock;
};

// Hours run past 24 without turning into days. A break that reaches beyond its entry on both
// sides, or an end before the start, gives zero and not a negative duration.
TEST_F(ExportsTest, writesDurationsInBothForms) {
    Millis nine = at(2026, 5, 4, 9);
    const DurationCase cases[] = {
        {"45 seconds", nine, nine + 45'000, {}, "0.01", "0:00"},
        {"1h 59m 59s", nine, nine + 2 * HOUR - 1000, {}, "2.00", "1:59"},
        {"26 hours", nine, nine + 26 * HOUR, {}, "26.00", "26:00"},
        {"all inside a break", nine, nine + HOUR, {{nine - HOUR, nine + 2 * HOUR, {}, {}}}, "0.00", "0:00"},
        {"end before start", nine, nine - HOUR, {}, "0.00", "0:00"},
    };
    for (const auto& c : cases) {
        Db db = makeDb({makeProject("p1", "A")}, {}, {makeEntry("e", "p1", c.start, c.end, c.breaks)});
        std::string csv = toCSV(*db, 0);
        // The billable cell is included to tie the match to the duration columns.
        std::string tail = std::string("\"") + c.hours + "\",\"" + c.clock + "\",\"no\"";
        EXPECT_NE(csv.find(tail), std::string::npos) << c.name << "\n" << csv;
    }
}

// An apostrophe goes in front when the first character is =, +, -, @, a tab or a carriage return.
// The same signs further in are left alone, and so is text that already starts with a quote or an
// apostrophe, apart from the usual doubling of quotes.
TEST_F(ExportsTest, guardsCellsThatASpreadsheetWouldRun) {
    struct Case {
        std::string text;
        std::string cell;
    };
    const Case cases[] = {
        {"=1+1", "\"'=1+1\""},          {"+44 20", "\"'+44 20\""},
        {"-minus", "\"'-minus\""},      {"@home", "\"'@home\""},
        {"\tindent", "\"'\tindent\""},  {"\rreturn", "\"'\rreturn\""},
        {"a=b+c-d@e", "\"a=b+c-d@e\""}, {"", "\"\""},
        {"\"=x\"", "\"\"\"=x\"\"\""},   {"'=quoted", "\"'=quoted\""},
    };
    for (const auto& c : cases) {
        std::string out;
        appendCsvCell(out, c.text);
        EXPECT_EQ(out, c.cell) << c.text;
    }
}

// Time is split at local midnight, so the overnight hours count as one entry on each day. Within a
// day rows run from most hours to least; Website and -Ops tie at 1.00 and are not put in
// alphabetical order.
TEST_F(ExportsTest, writesTheDailySummaryAcrossMidnightByteForByte) {
    Entry overnight = makeEntry("e1", "p1", at(2026, 5, 4, 23), at(2026, 5, 5, 1));
    Entry morning = makeEntry("e2", "p2", at(2026, 5, 5, 9), at(2026, 5, 5, 10, 30));
    // Shares the name Admin with another project. Rows are grouped by name, so 1.5 and 0.25 hours
    // become one row of 1.75 with two entries.
    Entry twin = makeEntry("e3", "p3", at(2026, 5, 5, 11), at(2026, 5, 5, 11, 15));
    Entry gone = makeEntry("e4", "nowhere", at(2026, 5, 5, 12), at(2026, 5, 5, 12, 45));
    // The break covers the whole entry, and a day left without time gets no row.
    Entry paused = makeEntry("e5", "p1", at(2026, 5, 6, 9), at(2026, 5, 6, 10),
                             {{at(2026, 5, 6, 8), at(2026, 5, 6, 11), {}, {}}});
    Entry formula = makeEntry("e6", "p4", at(2026, 5, 5, 14), at(2026, 5, 5, 15));
    Db db = makeDb({makeProject("p1", "Website"), makeProject("p2", "Admin"), makeProject("p3", "Admin"),
                    makeProject("p4", "-Ops")},
                   {}, {overnight, morning, twin, gone, paused, formula});
    std::string expected = BOM + "\"Date\",\"Project\",\"Hours\",\"Entries\""
                                 "\n\"2026-05-04\",\"Website\",\"1.00\",\"1\""
                                 "\n\"2026-05-05\",\"Admin\",\"1.75\",\"2\""
                                 "\n\"2026-05-05\",\"Website\",\"1.00\",\"1\""
                                 "\n\"2026-05-05\",\"'-Ops\",\"1.00\",\"1\""
                                 "\n\"2026-05-05\",\"(deleted project)\",\"0.75\",\"1\"";
    EXPECT_EQ(toDailySummaryCSV(*db, 0), expected);
}

// Now closes the entry at 00:30: two hours fall before midnight, half an hour after.
TEST_F(ExportsTest, theDailySummaryMeasuresARunningEntryToNow) {
    Db db = makeDb({makeProject("p1", "A")}, {}, {makeEntry("e", "p1", at(2026, 5, 4, 22), std::nullopt)});
    EXPECT_EQ(toDailySummaryCSV(*db, at(2026, 5, 5, 0, 30)),
              BOM + "\"Date\",\"Project\",\"Hours\",\"Entries\"\n\"2026-05-04\",\"A\",\"2.00\",\"1\"\n"
                    "\"2026-05-05\",\"A\",\"0.50\",\"1\"");
}

// Uses literal instants, so the expected text holds in any zone. Settings stay at their defaults,
// which the JSON below spells out: changing a default means changing it there too.
Db backupFixture() {
    auto db = std::make_shared<Database>();
    Project p = makeProject("p1", "Website", true);
    p.createdAt = 1759990000000;
    db->projects = List<Project>{p};
    Entry e =
        makeEntry("e1", "p1", 1760000000000, 1760003600000, {{1760001000000, 1760001600000, "lunch", {}}});
    e.note = "Draft \"one\"";
    db->entries = List<Entry>{e};
    db->createdAt = 1759990000000;
    db->updatedAt = 1760003600000;
    return db;
}

// Export time and zone are arguments, which makes the header repeatable: 1760002200123 is
// 09:30:00.123 UTC. Absent values keep their member and are written as null.
TEST_F(ExportsTest, writesTheBackupFileByteForByte) {
    BackupFile file = toBackup(backupFixture(), 1760002200123, "Europe/London");
    const std::string expected = R"({
  "format": "time-tracker-v2",
  "formatVersion": 2,
  "exportedAt": "2025-10-09T09:30:00.123Z",
  "timezone": "Europe/London",
  "counts": {
    "projects": 1,
    "tasks": 0,
    "entries": 1
  },
  "database": {
    "schemaVersion": 3,
    "clients": [],
    "projects": [
      {
        "id": "p1",
        "clientId": null,
        "name": "Website",
        "billable": true,
        "rate": null,
        "color": null,
        "archived": false,
        "createdAt": 1759990000000
      }
    ],
    "tasks": [],
    "entries": [
      {
        "id": "e1",
        "projectId": "p1",
        "taskId": null,
        "note": "Draft \"one\"",
        "tags": [],
        "billable": false,
        "start": 1760000000000,
        "end": 1760003600000,
        "breaks": [
          {
            "from": 1760001000000,
            "to": 1760001600000,
            "label": "lunch"
          }
        ],
        "source": "timer",
        "confidence": "logged",
        "createdAt": 1760000000000,
        "updatedAt": 1760000000000
      }
    ],
    "plans": [],
    "settings": {
      "theme": "system",
      "style": "ledger",
      "density": "comfortable",
      "weekStartsOn": 1,
      "currency": "GBP",
      "dayTargetHours": 8,
      "rounding": {
        "enabled": false,
        "minutes": 15,
        "mode": "nearest"
      },
      "nudge": {
        "enabled": true,
        "intervalMin": 15,
        "quietFrom": "22:00",
        "quietTo": "07:00",
        "activeDays": [
          1,
          2,
          3,
          4,
          5
        ],
        "snoozedUntil": null,
        "retroactiveFill": true
      },
      "idle": {
        "enabled": true,
        "thresholdMin": 10
      },
      "walkthroughSeen": false,
      "compact": false,
      "window": {
        "full": null,
        "compact": null
      }
    },
    "legacyPeople": [],
    "createdAt": 1759990000000,
    "updatedAt": 1760003600000
  }
})";
    EXPECT_EQ(serializeBackup(file), expected);
}

// What the writer's general path writes for a parsed value: the reference an entry's own
// fast writing has to match byte for byte.
std::string writtenMemberByMember(const boost::json::value& v, int indent) {
    std::string out;
    JsonWriter w(out, indent);
    w.value(v);
    return out;
}

// Writes entries through writeEntry, parses that text and writes it again by the general path.
// Equal strings mean that spacing, escapes and number forms agree; since the reference comes from
// the written text, the values themselves are pinned by the backup test above.
TEST_F(ExportsTest, writesEachEntryAsTheWriterWritesItsMembers) {
    Entry plain = makeEntry("e1", "p1", at(2026, 5, 4, 9), at(2026, 5, 4, 10));
    Entry full = makeEntry("e2", "p1", at(2026, 5, 4, 11), std::nullopt);
    full.taskId = "t1";
    full.note = "Said \"hi\"\n\tto caf\u00e9 \U0001F600 \x01";
    full.tags = {"one", "tw\"o"};
    full.billable = true;
    full.breaks = {Break{at(2026, 5, 4, 11, 10), at(2026, 5, 4, 11, 20), std::string("tea \\ cake"), {}},
                   Break{at(2026, 5, 4, 11, 30), std::nullopt, std::nullopt, {}}};
    full.source = EntrySource::Manual;
    // London was an hour ahead of UTC that winter, so this runs from -7200000 to 0, which brings
    // in negative numbers and a zero.
    Entry oneTag = makeEntry("e3", "p2", at(1969, 12, 31, 23), at(1970, 1, 1, 1));
    oneTag.tags = {"solo"};
    oneTag.breaks = {Break{at(1970, 1, 1), at(1970, 1, 1, 0, 5), std::nullopt, {}}};
    auto extra = std::make_shared<boost::json::object>();
    (*extra)["kept"] = "from elsewhere";
    Entry kept = plain;
    kept.id = "e4";
    kept.extra = extra;

    // An entry's indentation depends on the step and on its nesting level, so both are varied.
    for (int indent : {0, 2, 4}) {
        for (int depth : {0, 1, 3}) {
            // The entries in a list `depth` objects in, as a document or a backup holds them.
            std::string text;
            JsonWriter w(text, indent);
            for (int i = 0; i < depth; ++i) {
                w.beginObject();
                w.key("in");
            }
            w.beginArray();
            for (const Entry& e : {plain, full, oneTag, kept})
                writeEntry(w, e);
            w.endArray();
            for (int i = 0; i < depth; ++i)
                w.endObject();
            auto parsed = parseJson(text);
            ASSERT_TRUE(parsed) << text;
            EXPECT_EQ(text, writtenMemberByMember(*parsed, indent))
                << "indent " << indent << ", depth " << depth;
        }
    }
}

// Serialized text covers all written fields in one comparison. The 0 given to coerceDatabase must
// not replace the stored creation time of 1759990000000, or the strings would differ.
TEST_F(ExportsTest, aBackupReadsBackAsTheSameDocument) {
    Db original = backupFixture();
    std::string text = serializeBackup(toBackup(original, 0, std::nullopt));
    auto parsed = parseJson(text);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(isV2Backup(*parsed));
    EXPECT_TRUE(parsed->at("timezone").is_null());
    Db restored = coerceDatabase(parsed->at("database"), 0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(serializeDatabase(*restored), serializeDatabase(*original));
}

// The 7 is no project and the entry has no known field, yet both are counted, because the counts
// must match the lengths of the lists in the file.
TEST_F(ExportsTest, countsKeptUnreadableRecordsAsTheFileListsThem) {
    auto parsed =
        parseJson(R"({"projects":[{"id":"p1","name":"A"},7],"entries":[{"nope":true}],"tasks":[]})");
    ASSERT_TRUE(parsed);
    Db db = coerceDatabase(*parsed, 0);
    BackupFile file = toBackup(db, 0, std::nullopt);
    EXPECT_EQ(file.counts.projects, 2u);
    EXPECT_EQ(file.counts.entries, 1u);
    EXPECT_EQ(file.counts.tasks, 0u);
}

// Needs an object at the top whose format is exactly this string, case included. The database
// member is not looked at, as the 7 shows, so a match does not promise that the content can be
// restored.
TEST_F(ExportsTest, recognisesABackupByItsFormatAlone) {
    struct Case {
        const char* json;
        bool backup;
    };
    const Case cases[] = {
        {R"({"format":"time-tracker-v2"})", true},
        {R"({"format":"time-tracker-v2","database":7})", true},
        {"null", false},
        {R"([{"format":"time-tracker-v2"}])", false},
        {R"("time-tracker-v2")", false},
        {R"({"format":"time-tracker-backup"})", false},
        {R"({"format":"Time-Tracker-V2"})", false},
        {R"({"format":2})", false},
        {R"({"database":{}})", false},
    };
    for (const auto& c : cases) {
        auto v = parseJson(c.json);
        ASSERT_TRUE(v) << c.json;
        EXPECT_EQ(isV2Backup(*v), c.backup) << c.json;
    }
}

// -1 must fall in 1969, which takes division that rounds down and not toward zero. Years outside 0
// to 9999 get a sign and six digits, as in +010000.
TEST_F(ExportsTest, writesInstantsAsIsoUtc) {
    struct Case {
        Millis ts;
        const char* iso;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1760002200123, "2025-10-09T09:30:00.123Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {253402300800000, "+010000-01-01T00:00:00.000Z"},
        {-62198755200000, "-000001-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isoTimestamp(c.ts), c.iso) << c.ts;
}

// Paris is an hour ahead in January, so 00:30 there is still 23:30 UTC of the day before. New York
// is five hours behind, so 20:00 is 01:00 UTC on the next day.
TEST_F(ExportsTest, theStampIsTheUtcDate) {
    ScopedTimeZone paris("Europe/Paris");
    EXPECT_EQ(stamp(at(2026, 1, 15, 0, 30)), "2026-01-14");
    EXPECT_EQ(stamp(at(2026, 1, 15, 1, 30)), "2026-01-15");
    ScopedTimeZone newYork("America/New_York");
    EXPECT_EQ(stamp(at(2026, 1, 15, 20, 0)), "2026-01-16");
}

// The date arrives as finished text and goes into each name unchanged.
TEST_F(ExportsTest, namesTheSavedFiles) {
    EXPECT_EQ(csvFileName("2026-10-08"), "hourglen-2026-10-08.csv");
    EXPECT_EQ(dailySummaryFileName("2026-10-08"), "hourglen-daily-2026-10-08.csv");
    EXPECT_EQ(backupFileName("2026-10-08"), "hourglen-backup-2026-10-08.json");
    EXPECT_EQ(packFileName("week", "2026-10-08"), "time-analysis-week-2026-10-08.md");
    EXPECT_EQ(CSV_MEDIA_TYPE, "text/csv;charset=utf-8;");
    EXPECT_EQ(BACKUP_MEDIA_TYPE, "application/json");
    EXPECT_EQ(PACK_MEDIA_TYPE, "text/markdown;charset=utf-8;");
}

} // namespace
