/*
 * Checks how a ledger is read from JSON text and written back. A saved document must come back
 * byte for byte, with members and elements the program does not understand kept in place. Reading
 * and writing each have a quick way and a general way, and several tests run both on the same
 * input and require equal results, the general one serving as the reference. Other tests cover
 * number formatting, the filling in of defaults for older documents, backup files, and the
 * replacement of broken surrogates and ill-formed UTF-8. When a format rule changes, the quick and
 * the general way have to change together.
 */
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/json.h"
#include "domain/text.h"

#include "support/InvalidUtf8.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

using namespace hourglen;

namespace {

// Passed in as the current time, which also fills a missing createdAt, so a fixed value keeps the
// results predictable.
constexpr Millis NOW = 1'765'800'000'000;

// A stored document as the program writes it: every field in stored order, a
// fractional setting, unknown members at three levels, and text that needs escapes.
const std::string STORED =
    R"({"schemaVersion":3,"clients":[{"id":"c_1","name":"Acme","rate":4500,"color":null,"archived":false,"createdAt":1760000000000}],)"
    R"("projects":[{"id":"p_1","clientId":"c_1","name":"Drawings","billable":true,"rate":null,"color":"#aa3300","archived":false,"createdAt":1760000000000}],)"
    R"("tasks":[{"id":"t_1","projectId":"p_1","name":"Sketches","archived":false,"createdAt":1760000000001}],)"
    R"("entries":[{"id":"e_1","projectId":"p_1","taskId":"t_1","note":"Quote \"draft\"\nnext line\u0001 café 🙂","tags":["ana"],"billable":true,"start":1760000000000,"end":1760003600000,"breaks":[{"from":1760001000000,"to":1760001600000,"label":"lunch"},{"from":1760002000000,"to":1760002100000}],"source":"timer","confidence":"logged","createdAt":1760000000000,"updatedAt":1760003600000,"mood":{"score":0.5}},)"
    R"({"id":"e_2","projectId":"p_1","taskId":null,"note":"","tags":[],"billable":false,"start":1760010000000,"end":null,"breaks":[{"from":1760011000000,"to":null}],"source":"nudge","confidence":"recalled","createdAt":1760010000000,"updatedAt":1760011000000}],)"
    R"("plans":[{"id":"pn_1","weekStart":1759705200000,"lines":[{"id":"pl_1","text":"Finish the proposal","projectId":null,"targetMs":null},{"id":"pl_2","text":"Drawings","projectId":"p_1","targetMs":43200000}],"createdAt":1760000000000,"updatedAt":1760000000000}],)"
    R"("settings":{"theme":"dark","style":"glass","density":"compact","weekStartsOn":0,"currency":"EUR","dayTargetHours":7.5,)"
    R"("rounding":{"enabled":false,"minutes":15,"mode":"nearest"},)"
    R"("nudge":{"enabled":true,"intervalMin":20,"quietFrom":"23:00","quietTo":"06:30","activeDays":[1,2,3,4,5,6],"snoozedUntil":null,"retroactiveFill":true},)"
    R"("idle":{"enabled":true,"thresholdMin":12.5},"walkthroughSeen":true,"compact":false,)"
    R"("window":{"full":{"x":120,"y":80.5,"width":1760,"height":1880},"compact":null},"accent":"teal"},)"
    R"("legacyPeople":["Ana","Bo"],"createdAt":1760000000000,"updatedAt":1760011000000,"syncToken":"abc"})";

TEST(DocumentTest, aStoredDocumentSavesBackToIdenticalText) {
    ParsedDatabase parsed = parseDatabase(STORED, NOW);
    ASSERT_EQ(parsed.problem, ParseProblem::None);
    const Database& db = *parsed.db;
    EXPECT_EQ(db.settings.dayTargetHours, 7.5);
    EXPECT_EQ(db.entries.size(), 2u);
    EXPECT_EQ(db.entries[0].breaks[0].label, Maybe<std::string>("lunch"));
    // A break without a label must be told apart from one with an empty label, or saving would add
    // a member that was not there.
    EXPECT_FALSE(db.entries[0].breaks[1].label.has_value());
    // Unknown members inside readable records do not count as unreadable; that is for whole
    // elements that could not be used.
    EXPECT_EQ(db.unreadable, nullptr);
    EXPECT_EQ(serializeDatabase(db), STORED);
}

TEST(DocumentTest, writesNumbersAsTheStoredFormatHasThem) {
    struct Case {
        double value;
        const char* text;
    };
    // These follow the way JavaScript turns a number into text: the fewest digits that read back
    // to the same double, negative zero as 0, and an exponent only from 1e21 upwards or below
    // 0.000001. So 123456789012345680000 is written in full and 1.5e-7 is not. The last two rows
    // are the smallest and the largest positive doubles.
    const Case cases[] = {
        {7.5, "7.5"},
        {15, "15"},
        {1760000000000, "1760000000000"},
        {0.1, "0.1"},
        {-0.0, "0"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"},
        {123456789012345680000.0, "123456789012345680000"},
        {-2.25, "-2.25"},
        {1.0 / 3, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value), c.text);
}

TEST(DocumentTest, writesIndentedJsonLikeTheBackupFile) {
    auto v = parseJson(R"({"a":[1,{"b":[]},{}],"c":"x"})");
    ASSERT_TRUE(v);
    // The second argument is the number of spaces per level. Empty lists and records stay closed
    // on one line instead of being opened over two.
    EXPECT_EQ(writeJson(*v, 2),
              "{\n  \"a\": [\n    1,\n    {\n      \"b\": []\n    },\n    {}\n  ],\n  \"c\": \"x\"\n}");
}

// One JSON text and whether coerceDatabase should take it for a ledger, that is, return a document
// and not null.
struct CoerceCase {
    const char* name;
    const char* stored;
    bool ledger;
};

TEST(DocumentTest, acceptsOnlyLedgers) {
    // A ledger is a record holding a list under entries or under projects, and either one is
    // enough. A record with only settings is refused, and so is one whose entries member is itself
    // a record.
    const CoerceCase cases[] = {
        {"list", "[]", false},
        {"number", "3", false},
        {"neither", R"({"settings":{}})", false},
        {"entriesNotAList", R"({"entries":{}})", false},
        {"projectsOnly", R"({"projects":[]})", true},
        {"entriesOnly", R"({"entries":[]})", true},
    };
    for (const auto& c : cases) {
        auto v = parseJson(c.stored);
        // Makes sure the text itself parses, so that a null result below can only mean it was
        // refused as a ledger.
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(coerceDatabase(*v, NOW) != nullptr, c.ledger) << c.name;
    }
}

TEST(DocumentTest, bringsOlderDocumentsToTheCurrentShape) {
    ParsedDatabase old = parseDatabase(R"({"schemaVersion":2,"projects":[],"entries":[]})", NOW);
    ASSERT_TRUE(old.db);
    // An older version number is raised to the current one, and lists that version lacked start
    // empty.
    EXPECT_EQ(old.db->schemaVersion, 3);
    EXPECT_TRUE(old.db->plans.empty());
    EXPECT_EQ(old.db->createdAt, NOW);
    EXPECT_EQ(old.db->settings, DEFAULT_SETTINGS);

    ParsedDatabase newer = parseDatabase(R"({"schemaVersion":7,"entries":[]})", NOW);
    // A higher version number is kept both in memory and in the saved text, so saving a newer
    // document does not pass it off as an older one.
    EXPECT_EQ(newer.db->schemaVersion, 7);
    EXPECT_NE(serializeDatabase(*newer.db).find(R"("schemaVersion":7)"), std::string::npos);
}

TEST(DocumentTest, repairsOnlyTheFirstReleasesQuietHours) {
    struct Case {
        const char* from;
        const char* to;
        const char* expectFrom;
        const char* expectTo;
    };
    // The two times are replaced only when both match. A document with just one of them, such as
    // 18:30 with 09:00, holds a person's own choice and is left as it is.
    const Case cases[] = {{"18:30", "08:30", "22:00", "07:00"},
                          {"18:30", "09:00", "18:30", "09:00"},
                          {"21:00", "08:30", "21:00", "08:30"}};
    for (const auto& c : cases) {
        std::string text = std::string(R"({"entries":[],"settings":{"nudge":{"quietFrom":")") + c.from +
                           R"(","quietTo":")" + c.to + R"(","enabled":true}}})";
        Db db = parseDatabase(text, NOW).db;
        ASSERT_TRUE(db);
        EXPECT_EQ(db->settings.nudge.quietFrom, Maybe<Nullable<std::string>>(c.expectFrom));
        EXPECT_EQ(db->settings.nudge.quietTo, Maybe<Nullable<std::string>>(c.expectTo));
        // The repair touches the two times only; the rest of the nudge record stays as stored.
        EXPECT_EQ(db->settings.nudge.enabled, Maybe<bool>(true));
    }
}

TEST(DocumentTest, overlaysSettingsOneLevelDeep) {
    Db db =
        parseDatabase(R"({"entries":[],"settings":{"theme":"light","nudge":{"intervalMin":30}}})", NOW).db;
    ASSERT_TRUE(db);
    EXPECT_EQ(db->settings.theme, ThemeChoice::Light);
    EXPECT_FALSE(db->settings.compact);
    // The member is present but null: the settings text has no window, so the default fills it in.
    EXPECT_EQ(db->settings.window.full, Maybe<Nullable<WindowBox>>(Nullable<WindowBox>()));
    // The nested record is taken whole: its missing members stay missing.
    EXPECT_EQ(db->settings.nudge.intervalMin, Maybe<double>(30));
    EXPECT_FALSE(db->settings.nudge.enabled.has_value());
    std::string text = serializeDatabase(*db);
    EXPECT_NE(text.find(R"("nudge":{"intervalMin":30})"), std::string::npos);
    // Loading fills in defaults, so the first save may differ from the source text. From then on,
    // loading and saving must give the same text.
    EXPECT_EQ(serializeDatabase(*parseDatabase(text, NOW).db), text);
}

TEST(DocumentTest, keepsElementsItCannotReadWithoutUsingThem) {
    const std::string text =
        R"({"entries":[{"id":"e_ok","projectId":"p","start":5,"end":null},42,{"id":"e_nostart","projectId":"p","end":null},)"
        R"({"id":"e_badsource","projectId":"p","start":1,"end":2,"source":"calendar"}],"projects":[{"id":"p","name":7}],)"
        R"("legacyPeople":["Ana",null]})";
    // Only e_ok can be used. The number 42, the entry without a start, the entry with an unknown
    // source, the project with a numeric name and the null among the people are set aside, which
    // makes the five counted below.
    Db db = parseDatabase(text, NOW).db;
    ASSERT_TRUE(db);
    ASSERT_EQ(db->entries.size(), 1u);
    EXPECT_EQ(db->entries[0].id, "e_ok");
    // A missing source falls back to Manual, whereas an unknown one makes the whole entry
    // unreadable.
    EXPECT_EQ(db->entries[0].source, EntrySource::Manual);
    EXPECT_TRUE(db->projects.empty());
    ASSERT_TRUE(db->unreadable);
    EXPECT_EQ(db->unreadable->count(), 5u);
    std::string saved = serializeDatabase(*db);
    // The commas are part of the search text, so the two elements must still stand next to each
    // other, in order, with a third after them.
    EXPECT_NE(saved.find(R"(42,{"id":"e_nostart","projectId":"p","end":null},)"), std::string::npos);
    EXPECT_NE(saved.find(R"("source":"calendar")"), std::string::npos);
    EXPECT_NE(saved.find(R"("projects":[{"id":"p","name":7}])"), std::string::npos);
    EXPECT_NE(saved.find(R"("legacyPeople":["Ana",null])"), std::string::npos);
    // A second round trip changes nothing.
    EXPECT_EQ(serializeDatabase(*parseDatabase(saved, NOW).db), saved);
}

// Entries are read straight from the text when they are as the program writes them, and
// by way of a value tree otherwise; either way the document must be the same.
TEST(DocumentTest, readsEveryEntryAsTheValueTreeDoes) {
    // An entry with the members in the order the program writes them, so that cases can mix it
    // with unusual ones.
    const std::string plain =
        R"({"id":"e_1","projectId":"p","taskId":null,"note":"n","tags":["a"],"billable":true,)"
        R"("start":1760000000000,"end":1760003600000,"breaks":[],"source":"timer",)"
        R"("confidence":"logged","createdAt":1760000000000,"updatedAt":1760003600000})";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"as written", R"({"entries":[)" + plain + "," + plain + "]}"},
        {"escapes in keys and text",
         R"({"entr\u0069es":[{"i\u0064":"e\"1","projectId":"p\u00e9","note":"a\nb \ud83d\ude42 \ud83d","start":1,"end":null}]})"},
        {"numbers of every kind",
         R"({"entries":[{"id":"e","projectId":"p","start":1.6,"end":1.7e12,"createdAt":-0,"updatedAt":2.5e-3,)"
         R"("breaks":[{"from":0.5,"to":1E3}]}]})"},
        {"instants out of range",
         R"({"entries":[{"id":"e","projectId":"p","start":18446744073709551616,"end":null},)"
         R"({"id":"f","projectId":"p","start":9223372036854775808,"end":null},)"
         R"({"id":"g","projectId":"p","start":8640000000000001,"end":1e400}]})"},
        {"times missing", R"({"entries":[{"id":"e","projectId":"p","start":1,"end":2,"updatedAt":9},)"
                          R"({"id":"f","projectId":"p","start":1,"end":2}]})"},
        {"a member twice", R"({"entries":[{"id":"e","projectId":"p","start":1,"end":2,"id":"f"}]})"},
        {"an unknown member",
         R"({"entries":[{"id":"e","projectId":"p","start":1,"end":2,"mood":[1,{"a":null}]}]})"},
        {"wrong types",
         R"({"entries":[{"id":1,"projectId":"p","start":1,"end":2},)"
         R"({"id":"e","projectId":"p","start":"1","end":2},{"id":"e","projectId":"p","start":1,"end":2,"tags":[1]},)"
         R"({"id":"e","projectId":"p","start":1,"end":2,"billable":null},)"
         R"({"id":"e","projectId":"p","start":1,"end":2,"note":{}},{"id":"e","projectId":"p","start":1,"end":2,"tags":"a"}]})"},
        {"elements that are not records", R"({"entries":[42,null,"e",[],true,)" + plain + "]}"},
        {"breaks of every shape",
         R"({"entries":[{"id":"e","projectId":"p","start":1,"end":9,"breaks":[{"from":2,"to":null,"label":"x"},{"from":3}]},)"
         R"({"id":"f","projectId":"p","start":1,"end":9,"breaks":[{"to":3}]},)"
         R"({"id":"g","projectId":"p","start":1,"end":9,"breaks":[{"from":2,"label":null}]},)"
         R"({"id":"h","projectId":"p","start":1,"end":9,"breaks":[{"from":2,"why":"x"}]},)"
         R"({"id":"i","projectId":"p","start":1,"end":9,"breaks":[7]}]})"},
        {"unknown choices", R"({"entries":[{"id":"e","projectId":"p","start":1,"end":2,"source":"calendar"},)"
                            R"({"id":"f","projectId":"p","start":1,"end":2,"confidence":"sure"}]})"},
        {"two lists", R"({"entries":[)" + plain + R"(],"projects":[],"entries":[]})"},
        {"not a list", R"({"entries":{"0":)" + plain + R"(},"projects":[]})"},
        {"lists elsewhere",
         R"({"projects":[{"id":"p","name":"P","entries":[)" + plain + R"(]}],"entries":[]})"},
        {"not a ledger", R"([{"entries":[)" + plain + "]}]"},
    };
    for (const Case& c : cases) {
        ParsedDatabase parsed = parseDatabase(c.text, NOW);
        // The reference result: the text is parsed into a tree and then coerced. No expected
        // values are listed in the table, so a new case needs only its text.
        std::optional<boost::json::value> tree = parseJson(c.text);
        ASSERT_TRUE(tree) << c.name;
        Db expected = coerceDatabase(*tree, NOW);
        // For a text that is no ledger both results must be null, and there is nothing further to
        // compare.
        ASSERT_EQ(parsed.db != nullptr, expected != nullptr) << c.name;
        if (!expected)
            continue;
        EXPECT_EQ(serializeDatabase(*parsed.db), serializeDatabase(*expected)) << c.name;
        // Unreadable elements are written back into their list, so equal text alone would not show
        // that one reader used an element the other had set aside. The count and the unreadable
        // check do.
        EXPECT_EQ(parsed.db->entries.size(), expected->entries.size()) << c.name;
        EXPECT_EQ(parsed.db->unreadable != nullptr, expected->unreadable != nullptr) << c.name;
    }
}

TEST(DocumentTest, readsAFileAsTheValueTreeDoes) {
    const std::string entry =
        R"({"id":"e_1","projectId":"p","taskId":null,"note":"n","tags":["a"],"billable":true,)"
        R"("start":1760000000000,"end":1760003600000,"breaks":[],"source":"timer",)"
        R"("confidence":"logged","createdAt":1760000000000,"updatedAt":1760003600000})";
    const std::string ledger =
        R"({"schemaVersion":3,"projects":[{"id":"p","name":"P"}],"entries":[)" + entry + "," + entry + "]}";
    // Wraps a ledger text the way a backup file holds it, indented and under a database member.
    // The argument is inserted unchecked, which lets the cases pass a list or a damaged ledger.
    auto backup = [](const std::string& database) {
        return "{\n  \"format\": \"time-tracker-v2\",\n  \"version\": 2,\n  \"database\": " + database +
               "\n}";
    };
    struct Case {
        const char* name;
        std::string text;
    };
    // In some cases the entries come before the format mark, or a database member stands in a
    // document without any mark. What lies at the top level can therefore not be settled until the
    // whole record has been read.
    const Case cases[] = {
        {"a backup file", backup(ledger)},
        {"a stored document", ledger},
        {"a backup with entries beside its database",
         R"({"entries":[)" + entry + R"(],"format":"time-tracker-v2","database":)" + ledger + "}"},
        {"a backup whose entries are not a list", backup(R"({"entries":{"0":)" + entry + "}}")},
        {"a backup without a database", R"({"format":"time-tracker-v2"})"},
        {"a backup whose database is a list", backup("[" + ledger + "]")},
        {"a backup with an unusual entry",
         backup(R"({"entries":[{"id":"e","projectId":"p","start":1,"end":2,"mood":1}]})")},
        {"a document with a backup's database in it",
         R"({"schemaVersion":3,"projects":[{"id":"p","name":"P"}],"database":)" + ledger + "}"},
        {"a document with a backup's entries in it",
         R"({"database":)" + ledger + R"(,"entries":[)" + entry + "]}"},
        {"a first-generation mark", R"({"format":"time-tracker-backup","entries":[)" + entry + "]}"},
        {"a format that is not text", R"({"format":2,"entries":[]})"},
        {"not a record", "[" + ledger + "]"},
    };
    for (const Case& c : cases) {
        // Only broken JSON is a problem here. Text that parses but holds no ledger, such as a list
        // or a backup without a database, gives ParseProblem::None with a null db, so callers must
        // check db as well.
        const ParsedLedgerFile read = parseLedgerFile(c.text, NOW);
        std::optional<boost::json::value> tree = parseJson(c.text);
        ASSERT_TRUE(tree) << c.name;
        ASSERT_EQ(read.problem, ParseProblem::None) << c.name;
        const bool isBackup = isV2Backup(*tree);
        EXPECT_EQ(read.backup, isBackup) << c.name;
        // if_contains returns null for an absent member, and a format that is not text counts as
        // none, so 2 must give std::nullopt.
        const boost::json::value* format =
            tree->is_object() ? tree->get_object().if_contains("format") : nullptr;
        EXPECT_EQ(read.format, format && format->is_string()
                                   ? std::optional<std::string>(format->get_string())
                                   : std::nullopt)
            << c.name;
        // In a backup the ledger is the database member; otherwise the whole text is read as one.
        // A backup without that member leaves a null pointer and so expects no document.
        const boost::json::value* database = isBackup ? tree->get_object().if_contains("database") : &*tree;
        const Db expected = database ? coerceDatabase(*database, NOW) : nullptr;
        ASSERT_EQ(read.db != nullptr, expected != nullptr) << c.name;
        if (expected) {
            EXPECT_EQ(serializeDatabase(*read.db), serializeDatabase(*expected)) << c.name;
        }
    }
    // The text ends after a comma, so it cannot be parsed, and the detail must then say something.
    const ParsedLedgerFile broken = parseLedgerFile(R"({"format":"time-tracker-v2",)", NOW);
    EXPECT_EQ(broken.problem, ParseProblem::NotJson);
    EXPECT_FALSE(broken.detail.empty());
}

TEST(DocumentTest, tellsWhetherTextIsExactlyTheStoredDocument) {
    // Large enough to be compared in many pieces.
    std::string text = R"({"entries":[)";
    for (int i = 0; i < 3000; ++i)
        text +=
            (i ? "," : "") + std::string(R"({"id":"e_)") + std::to_string(i) +
            R"(","projectId":"p","taskId":null,"note":"a note","tags":[],"billable":false,"start":)" +
            std::to_string(1760000000000 + i) +
            R"(,"end":null,"breaks":[],"source":"timer","confidence":"logged","createdAt":1,"updatedAt":2})";
    text += "]}";
    Db db = parseDatabase(text, NOW).db;
    ASSERT_TRUE(db);
    // The comparison is made against this and not against text, because loading fills in members
    // that the hand-built text lacks.
    const std::string stored = serializeDatabase(*db);
    // Guards the size the test relies on: 262,144 bytes must be exceeded, or the comparison might
    // not run through enough pieces.
    ASSERT_GT(stored.size(), 4u * 65536);
    auto changedAt = [&](std::size_t at) {
        std::string t = stored;
        // Writes 0, or 1 where a 0 already stands, so the copy is certain to differ in that one
        // byte.
        t[at] = t[at] == '0' ? '1' : '0';
        return t;
    };
    struct Case {
        const char* name;
        std::string text;
        bool same;
    };
    // The cut and the lengthened text agree with the document as far as the shorter of the two
    // goes, so only a check of the end tells them apart. The last row works out its own answer,
    // since it depends on whether loading added anything.
    const Case cases[] = {
        {"the same", stored, true},
        {"changed first", changedAt(0), false},
        {"changed in the middle", changedAt(stored.size() / 2), false},
        {"changed last", changedAt(stored.size() - 1), false},
        {"cut short", stored.substr(0, stored.size() - 1), false},
        {"longer", stored + " ", false},
        {"empty", "", false},
        {"as first read", text, text == stored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serializesTo(*db, c.text), c.same) << c.name;
}

TEST(DocumentTest, writesEveryEntryAsTheGeneralWriterDoes) {
    // An entry with a member of its own goes through the general writer; without it, through
    // the quick one. Apart from that member the two texts must be the same.
    auto entry = [](std::string note, std::vector<std::string> tags, std::vector<Break> breaks) {
        Entry e;
        // Quotes in the id and é in the project id make these fields go through the escaping as
        // well, not just the note.
        e.id = "e_\"1\"";
        e.projectId = "p_caf\xc3\xa9";
        e.note = std::move(note);
        e.tags = std::move(tags);
        e.start = 1'760'000'000'000;
        e.breaks = std::move(breaks);
        e.createdAt = 1;
        // This is 2^53 + 1, which a double cannot hold, so a writer that went by way of floating
        // point would change the last digit.
        e.updatedAt = 9'007'199'254'740'993;
        return e;
    };
    Break labelled{1'760'000'100'000, 1'760'000'200'000, std::string("lunch \\ \t"), nullptr};
    // A negative start, no end and no label: the end has to be written as null and the label left
    // out.
    Break open{-5, std::nullopt, std::nullopt, nullptr};
    struct Case {
        const char* name;
        Entry entry;
    };
    // The third row places escapes at the edges of eight-byte groups: at offsets 8 and 16, each
    // the first of its group, and at 23, the last of one. The tag "1234567\"" has its quote at
    // offset 7. The fourth row adds a tag that is not valid UTF-8.
    std::vector<Case> cases = {
        {"empty texts", entry("", {}, {})},
        {"every escape", entry("\"q\" \\ / \b\f\n\r\t \x01\x1f\x7f end", {"a\"", ""}, {})},
        {"escapes at every place in a word", entry("12345678\"2345678\\234567\n", {"1234567\"", "\x19"}, {})},
        {"long text and other scripts",
         entry(std::string(300, 'x') + " caf\xc3\xa9 \xf0\x9f\x99\x82 \xe2\x80\x94", {"\xff\xfe"}, {})},
        {"breaks", entry("n", {}, {labelled, open, labelled})},
    };
    // Together with the entry after it, this covers zero, negative and two-digit times, a task id,
    // and choices other than the defaults set above.
    Entry running = entry("running", {}, {open});
    running.taskId = "t_1";
    running.end = std::nullopt;
    running.start = 0;
    running.billable = true;
    running.source = EntrySource::Nudge;
    running.confidence = Confidence::Recalled;
    cases.push_back({"running, negative and zero times", running});
    Entry negative = entry("n", {}, {});
    negative.start = -1'234'567;
    negative.end = 99;
    cases.push_back({"negative and short times", negative});

    // The member that sends an entry through the general writer. It is shared by the cases because
    // no case changes it.
    auto extra = std::make_shared<const boost::json::object>(boost::json::object{{"x", 1}});
    for (const Case& c : cases) {
        Database quick;
        quick.entries = {c.entry};
        Entry withExtra = c.entry;
        withExtra.extra = extra;
        Database general;
        general.entries = {withExtra};
        std::string expected = serializeDatabase(general);
        // The added member is written last in its entry, so replacing it and the closing brace by
        // the brace alone gives the text of the entry without it.
        const std::string member = R"(,"x":1})";
        const std::size_t at = expected.find(member);
        ASSERT_NE(at, std::string::npos) << c.name;
        expected.replace(at, member.size(), "}");
        EXPECT_EQ(serializeDatabase(quick), expected) << c.name;
        // The comparison without building the text has to agree with the writer for the same
        // entries.
        EXPECT_TRUE(serializesTo(quick, expected)) << c.name;
    }
}

TEST(DocumentTest, storesQuotedTextAsItAppendsIt) {
    // Every byte value at every place in and around a word of eight.
    std::vector<std::string> texts = {"", "a", "abcdefgh", "abcdefghi"};
    for (int b = 0; b < 256; ++b)
        for (std::size_t at : {0u, 3u, 7u, 8u, 12u}) {
            // Seventeen bytes are two words and one over. The five places are the first, a middle
            // and the last byte of the first word, then the first and a middle byte of the second.
            // Bytes from 0x80 up stand alone between letters, which makes the text ill-formed, so
            // replacement is tried too.
            std::string t(17, 'k');
            t[at] = static_cast<char>(b);
            texts.push_back(t);
        }
    for (const std::string& t : texts) {
        std::string appended;
        appendQuoted(appended, t);
        // storeQuoted writes through a bare pointer and does not grow the string, so the buffer
        // must have the full bound before the call. The pointer it returns marks the end, and
        // resize cuts off the unused rest.
        std::string stored(quotedBound(t), '\0');
        stored.resize(static_cast<std::size_t>(storeQuoted(stored.data(), t) - stored.data()));
        EXPECT_EQ(stored, appended);
    }
}

TEST(DocumentTest, readsAHalfOfASurrogatePairAsAReplacementCharacter) {
    // JSON.stringify writes a JavaScript string cut in the middle of an emoji with a lone
    // surrogate escape; that one string reads with U+FFFD in its place, the file is kept.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* json; // a string literal as a file has it
        std::string read;
    };
    const Case cases[] = {
        {R"("\ud83d")", fffd},
        {R"("cut \uD83D")", "cut " + fffd},
        {R"("\ude00 tail")", fffd + " tail"},
        {R"("\ud83d\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d\u0041")", fffd + "A"},
        {R"("\ude00\ud83d")", fffd + fffd},
        {R"("\\ud83d")", "\\ud83d"},
        {R"("\\\ud83d")", "\\" + fffd},
        {R"("caf\u00e9")", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        auto v = parseJson(std::string(R"({"note":)") + c.json + "}");
        ASSERT_TRUE(v) << c.json;
        EXPECT_EQ(std::string(v->at("note").as_string()), c.read) << c.json;
    }
    // Outside a string it is as wrong as before.
    EXPECT_FALSE(parseJson(R"({"note":"a"}\ud83d)"));

    // A ledger with one such note loads whole.
    ParsedDatabase p = parseDatabase(
        R"({"projects":[{"id":"p","name":"Notes \ud83d"}],"entries":[{"id":"e","projectId":"p","note":"\ud83d",)"
        R"("start":1,"end":2},{"id":"e2","projectId":"p","note":"fine","start":3,"end":4}]})",
        NOW);
    // The broken escapes stand in a project name and in the first note, and neither may cost the
    // ledger an entry.
    ASSERT_EQ(p.problem, ParseProblem::None);
    EXPECT_EQ(p.db->entries.size(), 2u);
    EXPECT_EQ(p.db->entries[0].note, fffd);
    EXPECT_EQ(p.db->projects[0].name, "Notes " + fffd);
}

TEST(DocumentTest, neverWritesTextThatIsNotUtf8AndReadsItWhereItWasWritten) {
    // Each case gives the bytes, the text they must read as, and a description for failure
    // messages.
    for (const auto& c : hourglen::testing::invalidUtf8Cases()) {
        EXPECT_FALSE(isValidUtf8(c.bytes)) << c.what;
        EXPECT_EQ(validUtf8(c.bytes), c.read) << c.what;
        // Both writers put U+FFFD in each ill-formed sequence's place, and what they write reads.
        std::string appended;
        appendQuoted(appended, c.bytes);
        // One bad byte can turn into the three bytes of U+FFFD, so the bound has to allow for text
        // that grows without any escapes.
        std::string stored(quotedBound(c.bytes), '\0');
        stored.resize(static_cast<std::size_t>(storeQuoted(stored.data(), c.bytes) - stored.data()));
        EXPECT_EQ(appended, "\"" + c.read + "\"") << c.what;
        EXPECT_EQ(stored, appended) << c.what;

        // A ledger an older version wrote with such bytes loads whole, the bytes read as U+FFFD.
        const std::string doc = R"({"projects":[{"id":"p","name":")" + c.bytes +
                                R"("}],"entries":[{"id":"e","projectId":"p","note":")" + c.bytes +
                                R"(","start":1,"end":2}]})";
        // The bytes stand raw in a project name and in a note, so the reading of both kinds of
        // record is checked.
        ParsedDatabase p = parseDatabase(doc, NOW);
        ASSERT_EQ(p.problem, ParseProblem::None) << c.what << ": " << p.detail;
        EXPECT_EQ(p.db->entries[0].note, c.read) << c.what;
        EXPECT_EQ(p.db->projects[0].name, c.read) << c.what;
        // The same text is read as a file too, because that entry point must repair the bytes in
        // the same way.
        ParsedLedgerFile file = parseLedgerFile(doc, NOW);
        ASSERT_TRUE(file.db) << c.what;
        EXPECT_EQ(file.db->entries[0].note, c.read) << c.what;
        // And what is then written is exactly what was read.
        EXPECT_EQ(parseDatabase(serializeDatabase(*p.db), NOW).db->entries[0].note, c.read) << c.what;
    }
    // Valid text at the edges of the ranges: U+D7FF is the last character before the surrogates,
    // U+FFFF the last in three bytes and U+10FFFF the highest there is. A check that is too strict
    // would fail on these.
    for (const char* valid : {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x99\x82", "\xEF\xBF\xBF",
                              "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"})
        EXPECT_TRUE(isValidUtf8(valid)) << valid;
}

TEST(DocumentTest, reportsTextThatIsNotJson) {
    ParsedDatabase p = parseDatabase("{\"entries\": [", NOW);
    EXPECT_EQ(p.problem, ParseProblem::NotJson);
    EXPECT_EQ(p.db, nullptr);
    // A JSON string parses well enough but is no record, so it is reported as NotLedger and not as
    // NotJson.
    EXPECT_EQ(parseDatabase("\"text\"", NOW).problem, ParseProblem::NotLedger);
}

} // namespace
