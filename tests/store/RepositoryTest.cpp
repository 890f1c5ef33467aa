/*
 * Tests the two repositories, mostly LocalStorageRepository over a ScriptedStore whose failures,
 * lost writes and capacity each test sets. A test plants text in the inner store and loads it, or
 * saves a ledger from ledgerWith(), and then compares the stored text, the number of writes and
 * the exact message. The repository remembers things between calls: a load that met unreadable
 * text obliges the next save to keep that text as a snapshot first, so the order of load and save
 * matters. A save may leave its change in a journal beside the document, which is why
 * Fixture::stored() makes a checkpoint before it reads. The test's own clock fixes the ids of
 * snapshots and so their order.
 */
#include "store/LocalStorageRepository.h"
#include "store/MemoryRepository.h"

#include "ScriptedStore.h"
#include "support/Ledger.h"

#include "domain/catalogue.h"
#include "domain/exports.h"
#include "domain/json.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

// Snapshot ids begin with this time, and the tests spell some out, such as
// 1765800000000-unreadable, so a new value here means changing those strings too.
constexpr Millis NOW = 1'765'800'000'000;

// Messages are compared whole, so a change of wording in the repository must be repeated here. A
// refused load adds a sentence to NOT_JSON or NOT_LEDGER that names the snapshot to come.
const std::string NOT_JSON =
    "Your saved data could not be read — the stored value is not valid JSON. A backup may still be intact.";
const std::string NOT_LEDGER = "Your saved data is in an unrecognised format.";
const std::string ACCESS = "Hourglen cannot open its data folder, so nothing can be saved. Check that the "
                           "folder exists and that you may write to it.";
const std::string MISSING = "Local storage is unavailable on this machine.";
const std::string OUT_OF_SPACE =
    "Out of local storage space. Export your data now — recent changes are not saved.";
const std::string NOT_SAVED = "Could not save your changes.";
const std::string DID_NOT_PERSIST =
    "A save appeared to succeed but the data did not persist. Export your data now.";
const std::string BACKUP_FAILED = "Could not write a backup.";

// Entry i lasts one hour and ends i + 1 hours before NOW, so the newest comes first: e_0 runs from
// two hours ago to one hour ago, and e_1 fills the hour before it. Entries touch but do not
// overlap.
Db ledgerWith(int entries, const std::string& note = "") {
    std::vector<Entry> list;
    for (int i = 0; i < entries; ++i) {
        Entry e = makeEntry("e_" + std::to_string(i), "p_1", NOW - (i + 2) * HOUR, NOW - (i + 1) * HOUR);
        e.note = note;
        list.push_back(e);
    }
    Db db = makeDb({makeProject("p_1", "Drawings")}, {}, list);
    auto copy = std::make_shared<Database>(*db);
    // Fixed stamps make two calls with the same arguments serialise to the same text, which lets a
    // test compare the stored document with a ledger built afresh.
    copy->createdAt = copy->updatedAt = NOW - DAY;
    return copy;
}

// The order of the members matters: repo is built from store, and its clock reads now through this
// object. A test moves time by assigning f.now, and the Fixture must stay where it is while repo
// is in use.
struct Fixture {
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    Millis now = NOW;
    LocalStorageRepository repo{store, [this] { return now; }};

    /// What is stored under `key`; the document as a clean quit leaves it, whole.
    std::optional<std::string> stored(std::string_view key = DATABASE_KEY) {
        // The result is dropped on purpose: after a refused load the question is what remains
        // stored, whether or not a checkpoint could be made.
        if (key == DATABASE_KEY)
            (void)repo.checkpoint();
        // Goes past the outer store, so a read failure scripted there does not hide what is really
        // kept.
        return store->inner.getItem(key).value;
    }
    // Written to the inner store, so the planted text does not count in store->writes and a test
    // can expect 0 writes after a load.
    void put(std::string_view text) { ASSERT_TRUE(store->inner.setItem(DATABASE_KEY, text).ok()); }
    std::vector<std::string> backupIds() {
        auto list = repo.listBackups();
        std::vector<std::string> ids;
        for (const BackupInfo& b : list.value())
            ids.push_back(b.id);
        return ids;
    }
};

// A stored document of the second schema, as an older release wrote it: no `plans`.
const std::string SCHEMA_2 =
    R"({"schemaVersion":2,"clients":[],"projects":[{"id":"p_1","clientId":null,"name":"Drawings","billable":false,"rate":null,"color":null,"archived":false,"createdAt":1760000000000}],)"
    R"("tasks":[],"entries":[],"settings":{"theme":"system"},"legacyPeople":[],"createdAt":1760000000000,"updatedAt":1760000000000})";

TEST(RepositoryTest, loadsNothingWhenNothingIsStoredAndWritesNothing) {
    Fixture f;
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    // Nothing stored is a success with a null Db, which keeps a first run apart from a ledger that
    // failed to load.
    EXPECT_EQ(loaded.value(), nullptr);
    EXPECT_EQ(f.store->writes, 0);
    EXPECT_TRUE(f.store->inner.keys().empty());
}

TEST(RepositoryTest, aSchemaTwoDocumentGainsPlansAndIsRewrittenOnce) {
    Fixture f;
    f.put(SCHEMA_2);
    StoreResult<Db> first = f.repo.load();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value()->schemaVersion, 3);
    EXPECT_TRUE(first.value()->plans.empty());
    // The load itself writes the upgraded document back. The second load finds schema 3 and writes
    // nothing, and the checkpoint within stored() adds no write either, so the count stays at 1.
    EXPECT_EQ(f.store->writes, 1);
    std::string rewritten = *f.stored();
    EXPECT_NE(rewritten.find(R"("schemaVersion":3,)"), std::string::npos);
    EXPECT_NE(rewritten.find(R"("plans":[],)"), std::string::npos);

    StoreResult<Db> second = f.repo.load();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(f.store->writes, 1);
    EXPECT_EQ(*f.stored(), rewritten);
}

TEST(RepositoryTest, aNewerSchemaKeepsItsNumber) {
    Fixture f;
    std::string text = SCHEMA_2;
    // 17 is the length of the text replaced, "schemaVersion":2 with its quotes.
    text.replace(text.find("\"schemaVersion\":2"), 17, "\"schemaVersion\":7");
    f.put(text);
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    // The number is neither lowered to 3 in memory nor in the text written, so a ledger of a newer
    // schema is still marked as one after this program has saved it.
    EXPECT_EQ(loaded.value()->schemaVersion, 7);
    EXPECT_NE(f.stored()->find(R"("schemaVersion":7,)"), std::string::npos);
}

TEST(RepositoryTest, numbersLoadAsTheyWillBeSavedSoASecondLoadRewritesNothing) {
    struct Case {
        const char* name;
        std::string stored;
        bool rewritten;
    };
    const Case cases[] = {
        // Full-precision numbers the program itself wrote, which a careless reading moves by a unit.
        {"exact",
         R"({"schemaVersion":3,"clients":[],"projects":[],"tasks":[],"entries":[],"plans":[],"settings":{"theme":"system","style":"ledger","density":"comfortable","weekStartsOn":1,"currency":"GBP","dayTargetHours":7.749999999999999,"rounding":{"enabled":false,"minutes":15,"mode":"nearest"},"nudge":{"enabled":true,"intervalMin":15,"quietFrom":"22:00","quietTo":"07:00","activeDays":[1,2,3,4,5],"snoozedUntil":null,"retroactiveFill":true},"idle":{"enabled":true,"thresholdMin":10},"walkthroughSeen":false,"compact":false,"window":{"full":{"x":961.4318682911543,"y":249.77792341670946,"width":1760,"height":1880},"compact":null}},"legacyPeople":[],"createdAt":1,"updatedAt":2,"zoom":2.1829489720880483e+41})",
         false},
        // Too large for a double: written as null, so read as null from the start.
        {"too large",
         R"({"schemaVersion":1e400,"projects":[{"id":"p_1","name":"A","rate":1e999}],"entries":[{"id":"e_1","projectId":"p_1","start":1,"end":-1e999}],"settings":{"dayTargetHours":1e400}})",
         true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.put(c.stored);
        StoreResult<Db> first = f.repo.load();
        ASSERT_TRUE(first.ok()) << c.name;
        // One rewrite at most is expected, and only on the first load. What that load leaves must
        // be settled, so that the second one changes neither the text nor the count.
        EXPECT_EQ(f.store->writes, c.rewritten ? 1 : 0) << c.name;
        std::string once = *f.stored();
        ASSERT_TRUE(f.repo.load().ok()) << c.name;
        EXPECT_EQ(*f.stored(), once) << c.name;
        EXPECT_EQ(f.store->writes, c.rewritten ? 1 : 0) << c.name;
    }
}

TEST(RepositoryTest, repairsTheFirstReleasesQuietHoursOnly) {
    struct Case {
        const char* from;
        const char* to;
        const char* loadedFrom;
        const char* loadedTo;
    };
    // Only the exact pair 18:30 to 08:30 is replaced. Where just one end matches, as in the other
    // two rows, both times are kept as stored.
    const Case cases[] = {
        {"18:30", "08:30", "22:00", "07:00"},
        {"18:30", "09:00", "18:30", "09:00"},
        {"19:30", "08:30", "19:30", "08:30"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.put(std::string(R"({"entries":[],"settings":{"nudge":{"quietFrom":")") + c.from +
              R"(","quietTo":")" + c.to + R"("}}})");
        StoreResult<Db> loaded = f.repo.load();
        ASSERT_TRUE(loaded.ok());
        const NudgeSettings& n = loaded.value()->settings.nudge;
        // The outer layer says whether the field was there and the inner one whether it was null,
        // so both must be passed to reach the text.
        EXPECT_EQ(**n.quietFrom, c.loadedFrom) << c.from << "-" << c.to;
        EXPECT_EQ(**n.quietTo, c.loadedTo) << c.from << "-" << c.to;
    }
}

TEST(RepositoryTest, suppliesMissingSettingsButKeepsAStoredNudgeRecordAsItIs) {
    Fixture f;
    f.put(R"({"projects":[],"settings":{"nudge":{"enabled":false,"intervalMin":30}}})");
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    const Settings& s = loaded.value()->settings;
    EXPECT_FALSE(s.compact);
    // This is a field that is there and holds null: the Maybe is filled and the Nullable inside it
    // is empty. It is written as "full":null, whereas an empty Maybe would mean that the field is
    // absent.
    EXPECT_EQ(s.window.full, Maybe<Nullable<WindowBox>>(Nullable<WindowBox>()));
    EXPECT_EQ(s.window.compact, Maybe<Nullable<WindowBox>>(Nullable<WindowBox>()));
    EXPECT_TRUE(loaded.value()->entries.empty());
    // Unlike the missing top-level settings, the fields missing from a stored nudge record are not
    // filled in, so it is written back with just the two it had.
    EXPECT_NE(f.stored()->find(R"("nudge":{"enabled":false,"intervalMin":30})"), std::string::npos);
    EXPECT_NE(f.stored()->find(R"("compact":false,"window":{"full":null,"compact":null})"),
              std::string::npos);
}

// Settings this version cannot use (a newer version's style, a hand-edited number): the
// default is used, and the stored value is written back byte for byte until the person
// changes that setting.
TEST(RepositoryTest, keepsSettingsItCannotUseUntilTheyAreChanged) {
    struct Case {
        const char* name;
        std::string written;                                  // this version's text of the default
        std::string stored;                                   // what was stored in its place
        std::function<bool(const Settings&)> defaultInMemory; // what the program uses meanwhile
        std::function<SettingsPatch(const Settings&)> change; // the person changes the setting
        std::string changed;                                  // and it is written as they set it
    };
    const Case cases[] = {
        {"a newer style", R"("style":"ledger")", R"("style":"paper")",
         [](const Settings& s) { return s.style == StyleChoice::Ledger; },
         [](const Settings&) { return SettingsPatch{.style = StyleChoice::Mono}; }, R"("style":"mono")"},
        {"a newer theme", R"("theme":"system")", R"("theme":"sepia")",
         [](const Settings& s) { return s.theme == ThemeChoice::System; },
         [](const Settings&) { return SettingsPatch{.theme = ThemeChoice::Dark}; }, R"("theme":"dark")"},
        {"hours stored as text", R"("dayTargetHours":8)", R"("dayTargetHours":"7.5")",
         [](const Settings& s) { return s.dayTargetHours == Nullable<double>(8); },
         [](const Settings&) { return SettingsPatch{.dayTargetHours = Nullable<double>(6)}; },
         R"("dayTargetHours":6)"},
        {"a week starting on Tuesday", R"("weekStartsOn":1)", R"("weekStartsOn":2)",
         [](const Settings& s) { return s.weekStartsOn == 1; },
         [](const Settings&) { return SettingsPatch{.weekStartsOn = 0}; }, R"("weekStartsOn":0)"},
        {"a shape that is not yes or no", R"("compact":false)", R"("compact":"no")",
         [](const Settings& s) { return !s.compact; },
         [](const Settings&) { return SettingsPatch{.compact = true}; }, R"("compact":true)"},
        {"time checks that are not a record",
         R"("nudge":{"enabled":true,"intervalMin":15,"quietFrom":"22:00","quietTo":"07:00",)"
         R"("activeDays":[1,2,3,4,5],"snoozedUntil":null,"retroactiveFill":true})",
         R"("nudge":"off")", [](const Settings& s) { return s.nudge == NudgeSettings{}; },
         [](const Settings& s) {
             // What was stored is not a record, so this copy starts from the defaults, and
             // changing one field writes a complete record: enabled is false and intervalMin is
             // the default 15.
             NudgeSettings n = s.nudge;
             n.enabled = false;
             return SettingsPatch{.nudge = n};
         },
         R"("nudge":{"enabled":false,"intervalMin":15,)"},
        {"an interval stored as text", R"("intervalMin":15)", R"("intervalMin":"20")",
         [](const Settings& s) { return !s.nudge.intervalMin; },
         [](const Settings& s) {
             // A bad field within a readable record reads as absent and not as the default 15. A
             // patch carries the whole record, so the copy is needed to bring the other fields
             // along.
             NudgeSettings n = s.nudge;
             n.intervalMin = 30;
             return SettingsPatch{.nudge = n};
         },
         R"("intervalMin":30)"},
        {"quiet hours as a number", R"("quietFrom":"22:00")", R"("quietFrom":2200)",
         [](const Settings& s) { return !s.nudge.quietFrom; },
         [](const Settings& s) {
             NudgeSettings n = s.nudge;
             n.quietFrom = Nullable<std::string>("21:00");
             return SettingsPatch{.nudge = n};
         },
         R"("quietFrom":"21:00")"},
        {"a day that is text", R"("activeDays":[1,2,3,4,5])", R"("activeDays":[1,"2",3])",
         [](const Settings& s) { return !s.nudge.activeDays; },
         [](const Settings& s) {
             NudgeSettings n = s.nudge;
             // One text among the days makes the whole list absent in memory; the readable 1 and 3
             // are not picked out of it.
             n.activeDays = std::vector<double>{1, 3};
             return SettingsPatch{.nudge = n};
         },
         R"("activeDays":[1,3])"},
        {"a rounding mode of a newer version", R"("mode":"nearest")", R"("mode":"bankers")",
         [](const Settings& s) { return !s.rounding.mode; },
         [](const Settings& s) {
             RoundingSettings r = s.rounding;
             r.mode = RoundingMode::Up;
             return SettingsPatch{.rounding = r};
         },
         R"("mode":"up")"},
        {"an away threshold as text", R"("thresholdMin":10)", R"("thresholdMin":"ten")",
         [](const Settings& s) { return !s.idle.thresholdMin; },
         [](const Settings& s) {
             IdleSettings i = s.idle;
             i.thresholdMin = 20;
             return SettingsPatch{.idle = i};
         },
         R"("thresholdMin":20)"},
        {"a box with a height in words", R"("full":null)",
         R"("full":{"x":120,"y":80,"width":1760,"height":"tall"})",
         [](const Settings& s) { return s.window.full == Maybe<Nullable<WindowBox>>(Nullable<WindowBox>()); },
         [](const Settings& s) {
             // A box is read whole or not at all: with a height in words, the valid x, y and width
             // are not used either, and the setting is null in memory.
             WindowSettings w = s.window;
             w.full = Nullable<WindowBox>(WindowBox{10, 20, 800, 600});
             return SettingsPatch{.window = w};
         },
         R"("full":{"x":10,"y":20,"width":800,"height":600})"},
    };
    // Every other odd value, stored beside the one the person changes, stays as it was.
    const std::string beside = R"("currency":7)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::string text = serializeDatabase(*ledgerWith(1));
        // Each case is planted in a ledger this version serialised, so all the rest is in its
        // final form. If the text of a default changes, this stops the case here, before replace()
        // is given a position that was not found.
        ASSERT_NE(text.find(c.written), std::string::npos);
        text.replace(text.find(c.written), c.written.size(), c.stored);
        // 16 is the length of "currency":"GBP" with its quotes. The number put in its place cannot
        // be used as a currency, so memory holds GBP while the text keeps the 7.
        text.replace(text.find(R"("currency":"GBP")"), 16, beside);
        f.put(text);

        StoreResult<Db> loaded = f.repo.load();
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(f.store->writes, 0); // nothing to write back: the text is as this version writes it
        EXPECT_TRUE(c.defaultInMemory(loaded.value()->settings));
        EXPECT_EQ(loaded.value()->settings.currency, "GBP");

        // An unrelated change keeps the value byte for byte.
        Db edited = addProject(loaded.value(), NewProject{"Garden", std::nullopt, std::nullopt}, NOW + 1000);
        ASSERT_TRUE(f.repo.save(edited).ok());
        EXPECT_NE(f.stored()->find(c.stored), std::string::npos) << *f.stored();
        EXPECT_NE(f.stored()->find(beside), std::string::npos);
        // Reading the stored text and writing it again must give the same bytes, the odd values
        // included; otherwise they would drift with each run.
        EXPECT_EQ(serializeDatabase(*parseDatabase(*f.stored(), NOW).db), *f.stored());
        // And so does a backup file of it.
        const auto backup = parseJson(serializeBackup(toBackup(edited, NOW, std::nullopt)));
        ASSERT_TRUE(backup);
        // Writing the parsed database part again puts it in compact form, so the odd text can be
        // looked for exactly as it was stored.
        EXPECT_NE(writeJson(backup->at("database")).find(c.stored), std::string::npos);

        Db changed = updateSettings(edited, c.change(edited->settings), NOW + 2000);
        // This compares pointers: a different Db shows that the patch was taken as a change,
        // without which the save below would prove nothing.
        ASSERT_NE(changed, edited);
        ASSERT_TRUE(f.repo.save(changed).ok());
        // A change of the setting ends the keeping of its odd text, while the odd currency, which
        // the patch does not touch, must still be there.
        EXPECT_EQ(f.stored()->find(c.stored), std::string::npos) << *f.stored();
        EXPECT_NE(f.stored()->find(c.changed), std::string::npos) << *f.stored();
        EXPECT_NE(f.stored()->find(beside), std::string::npos);
    }
}

// An instant no calendar reaches (beyond ±8.64e15 ms) cannot be worked with: end − start of
// two of them overflows. The element holding one is kept as it was stored, like any element
// that does not read, and nothing computes with it (run under the sanitizers).
TEST(RepositoryTest, instantsBeyondAnyCalendarAreKeptButNotRead) {
    const std::string fine = R"({"id":"e_ok","projectId":"p_1","start":1760000000000,"end":1760003600000})";
    struct Case {
        const char* name;
        std::string entry; // stored beside one readable entry
        // The number of entries expected in memory: 1 when the odd entry is set aside, 2 when it
        // reads as well.
        std::size_t readable;
    };
    // One instant out of range is enough to set the whole entry aside, be it a start, an end, a
    // break or a stamp. The limit itself is allowed: 8640000000000000 reads and 8640000000000001
    // does not.
    const Case cases[] = {
        {"from −9.1e18 to 9.1e18",
         R"({"id":"e_far","projectId":"p_1","start":-9100000000000000000,"end":9100000000000000000})", 1},
        {"as fractions", R"({"id":"e_far","projectId":"p_1","start":-9.1e18,"end":9.1e18})", 1},
        {"an end just past the limit",
         R"({"id":"e_far","projectId":"p_1","start":1760000000000,"end":8640000000000001})", 1},
        {"a start past it in unsigned range",
         R"({"id":"e_far","projectId":"p_1","start":18000000000000000000,"end":null})", 1},
        {"a break past it",
         R"({"id":"e_far","projectId":"p_1","start":1760000000000,"end":1760003600000,"breaks":[{"from":-9e18,"to":null}]})",
         1},
        {"a stamp past it",
         R"({"id":"e_far","projectId":"p_1","start":1760000000000,"end":1760003600000,"updatedAt":9e18})", 1},
        {"the limit itself reads",
         R"({"id":"e_edge","projectId":"p_1","start":-8640000000000000,"end":8640000000000000})", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string text =
            R"({"projects":[{"id":"p_1","name":"Drawings"}],"entries":[)" + fine + "," + c.entry + "]}";
        f.put(text);
        StoreResult<Db> loaded = f.repo.load();
        ASSERT_TRUE(loaded.ok());
        const Database& db = *loaded.value();
        ASSERT_EQ(db.entries.size(), c.readable);
        EXPECT_EQ(db.entries[0].id, "e_ok");
        if (c.readable == 1) {
            ASSERT_TRUE(db.unreadable);
            EXPECT_EQ(db.unreadable->count(), 1u);
            // The entry is parsed and written again before the search, so that a number such as
            // -9.1e18 is looked for in the form the serialiser gives it.
            EXPECT_NE(f.stored()->find(writeJson(*parseJson(c.entry))), std::string::npos) << *f.stored();
        }
        // Every report over the ledger sees the readable entry alone.
        const Millis now = 1'760'010'000'000;
        // From 1760000000000 to 1760003600000 is 3,600,000 ms, one HOUR.
        EXPECT_EQ(entryDuration(db.entries[0], now), HOUR);
        const std::string csv = toCSV(db, now);
        // The text has one line break for each readable entry, so a row for the entry set aside
        // would push the count over.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(c.readable));
        const std::string daily = toDailySummaryCSV(db, now);
        if (c.readable == 1) {
            EXPECT_EQ(std::count(daily.begin(), daily.end(), '\n'), 1);
        }
    }
}

TEST(RepositoryTest, refusesWhatIsNotALedgerAndLeavesItStored) {
    struct Case {
        const char* stored;
        std::string message;
    };
    // The message names the snapshot before it exists. Its id is the clock's time at the load,
    // here NOW, followed by the label, and the save that follows must use the same one.
    const std::string kept =
        " It will be kept as the backup “1765800000000-unreadable” before anything new is saved.";
    // Text that does not parse gives NOT_JSON. Text that parses must be an object in which
    // projects or entries is a list; with neither, it is NOT_LEDGER.
    const Case cases[] = {
        {"[]", NOT_LEDGER + kept},
        {R"({"settings":{}})", NOT_LEDGER + kept},
        {R"({"entries":{},"projects":"none"})", NOT_LEDGER + kept},
        {"{\"entries\":[", NOT_JSON + kept},
        {"not json", NOT_JSON + kept},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.put(c.stored);
        StoreResult<Db> loaded = f.repo.load();
        ASSERT_FALSE(loaded.ok()) << c.stored;
        EXPECT_EQ(loaded.error().message, c.message) << c.stored;
        // Nothing has been lost yet, so the failure is not fatal: the load writes nothing and the
        // text stays in its place until a save needs it.
        EXPECT_FALSE(loaded.error().fatal);
        EXPECT_EQ(*f.stored(), c.stored);
        EXPECT_EQ(f.store->writes, 0);
    }
}

TEST(RepositoryTest, keepsUnreadableTextAsASnapshotBeforeTheFirstSave) {
    Fixture f;
    const std::string unreadable = "{\"entries\":[{\"id\":\"e_1\"},";
    f.put(unreadable);
    ASSERT_FALSE(f.repo.load().ok());

    // The save comes five seconds after the load, yet the snapshot's id carries the time of the
    // load, 1765800000000, and so matches the one the load's message gave.
    f.now = NOW + 5000;
    Db fresh = ledgerWith(1);
    ASSERT_TRUE(f.repo.save(fresh).ok());
    EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), unreadable);
    EXPECT_EQ(*f.stored(), serializeDatabase(*fresh));
    EXPECT_EQ(f.backupIds(), std::vector<std::string>{"1765800000000-unreadable"});

    // Kept once; later saves and a full run of snapshots leave it alone.
    ASSERT_TRUE(f.repo.save(ledgerWith(2)).ok());
    for (int i = 0; i < 12; ++i) {
        f.now += 1000;
        ASSERT_TRUE(f.repo.createBackup(fresh, "before-import").ok());
    }
    std::vector<std::string> ids = f.backupIds();
    // Twelve snapshots were made and cut down to MAX_BACKUPS. The unreadable text is not counted
    // in that limit, hence one more, and as the oldest it comes last.
    EXPECT_EQ(ids.size(), MAX_BACKUPS + 1);
    EXPECT_EQ(ids.back(), "1765800000000-unreadable");
}

// A read that fails says nothing of what is stored, which may be years of entries: it is
// kept before the first save, and no save goes through while it still cannot be read.
TEST(RepositoryTest, aLedgerThatCouldNotBeReadIsKeptBeforeTheFirstSave) {
    Fixture f;
    const std::string years = serializeDatabase(*ledgerWith(3));
    f.put(years);
    f.store->failReads = KvError::Other;
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "Your saved data could not be loaded.");

    // The save must first copy the stored text, which it cannot read, so it refuses as a whole and
    // does not replace the document.
    StoreResult<void> refused = f.repo.save(ledgerWith(1));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().fatal);
    // Read without stored(), so that no checkpoint is asked of a repository whose reads are still
    // failing.
    EXPECT_EQ(*f.store->inner.getItem(DATABASE_KEY).value, years);

    f.store->failReads = KvError::None;
    f.now = NOW + 5000;
    // The ledger is not loaded again in between. The save reads the old text itself, keeps it
    // under the time of the failed load, and only then writes the new document.
    ASSERT_TRUE(f.repo.save(ledgerWith(1)).ok());
    EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), years);
    EXPECT_EQ(*f.stored(), serializeDatabase(*ledgerWith(1)));
}

// A list stored as something else reads as empty; what it held must not be rewritten away.
TEST(RepositoryTest, aListThatIsNotAListIsKeptBeforeAnythingReplacesIt) {
    // In each case one part has the wrong shape, but projects or entries is still a list, so the
    // load succeeds without that part instead of refusing the whole document.
    const char* cases[] = {
        R"({"projects":[{"id":"p_1","name":"Drawings"}],"entries":{"e_1":{"projectId":"p_1","start":1,"end":2}}})",
        R"({"projects":[],"entries":[],"legacyPeople":"Ann, Bo"})",
        R"({"projects":[],"entries":[],"settings":["dark","glass"]})",
    };
    for (const std::string odd : cases) {
        SCOPED_TRACE(odd);
        Fixture f;
        f.put(odd);
        StoreResult<Db> loaded = f.repo.load();
        ASSERT_TRUE(loaded.ok());
        EXPECT_TRUE(loaded.value()->entries.empty());
        // The load does not write its tidied reading back here, as it does for an older schema,
        // because the odd part would be lost with the rewrite.
        EXPECT_EQ(f.store->writes, 0);
        EXPECT_EQ(*f.stored(), odd);

        // Even saving the ledger just as it was loaded replaces the odd text, so the whole
        // document is first kept under the time of the load.
        ASSERT_TRUE(f.repo.save(loaded.value()).ok());
        EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), odd);
    }
}

// Snapshots are ordered by the time in their ids; a clock once set ahead must not make the
// newest one the first to go, since a replacement relies on it.
TEST(RepositoryTest, theSnapshotJustWrittenSurvivesPruning) {
    Fixture f;
    Db db = ledgerWith(1);
    // These snapshots are stamped thirty days ahead, so the one made after the clock is put right
    // sorts as the oldest, just where pruning would begin.
    f.now = NOW + 30 * DAY;
    for (std::size_t i = 0; i < MAX_BACKUPS; ++i) {
        f.now += 1000;
        ASSERT_TRUE(f.repo.createBackup(db, "before-import").ok());
    }
    f.now = NOW; // the clock put right
    auto made = f.repo.createBackup(db, "before-v1-import");
    ASSERT_TRUE(made.ok());
    std::vector<std::string> ids = f.backupIds();
    // One more than the limit was written, so one had to go. It must be one of those dated ahead,
    // and not the one just made.
    EXPECT_EQ(ids.size(), MAX_BACKUPS);
    EXPECT_NE(std::find(ids.begin(), ids.end(), made.value().id), ids.end());
}

TEST(RepositoryTest, refusesToSaveOverUnreadableTextThatCannotBeKept) {
    Fixture f;
    const std::string unreadable(400, '{');
    f.put(unreadable);
    ASSERT_FALSE(f.repo.load().ok());
    // The text is 400 long and there is room for 100 more, so its copy cannot be written. Going on
    // with the save would destroy the only copy.
    f.store->inner.capacity = f.store->used() + 100; // no room for a second copy

    StoreResult<void> saved = f.repo.save(ledgerWith(0));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message,
              "Your unreadable saved data could not be kept as a backup, so your changes "
              "were not saved. Export your data now.");
    EXPECT_TRUE(saved.error().fatal);
    EXPECT_EQ(*f.stored(), unreadable);

    // With room again the text is kept and the save goes through.
    f.store->inner.capacity.reset();
    // The failed attempt does not clear the duty to keep the text, so this save tries the copy
    // again, still under the time of the load.
    ASSERT_TRUE(f.repo.save(ledgerWith(0)).ok());
    EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), unreadable);
}

TEST(RepositoryTest, savesTheDocumentAsCompactJson) {
    Fixture f;
    // The note holds characters of two and four bytes in UTF-8, so the round trip also covers text
    // beyond ASCII.
    Db db = ledgerWith(3, "café 🙂");
    ASSERT_TRUE(f.repo.save(db).ok());
    EXPECT_EQ(*f.stored(), serializeDatabase(*db));
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(serializeDatabase(*loaded.value()), serializeDatabase(*db));
    // The save accounts for the one write. The checkpoint within stored() and the load of the
    // program's own text add none.
    EXPECT_EQ(f.store->writes, 1);
}

TEST(RepositoryTest, savingIntoAFullStoreClearsEverySnapshotFirst) {
    Fixture f;
    Db small = ledgerWith(1);
    ASSERT_TRUE(f.repo.save(small).ok());
    for (int i = 0; i < 3; ++i) {
        // An id is made of the time and the label, so the clock must move for the three to be
        // separate snapshots.
        f.now += 1;
        ASSERT_TRUE(f.repo.createBackup(small, "before-import").ok());
    }
    Db big = ledgerWith(4);
    std::size_t grow = serializeDatabase(*big).size() - serializeDatabase(*small).size();

    // Room once the snapshots are gone; the person is told they went.
    f.store->inner.capacity = f.store->used() + grow - 1;
    ASSERT_TRUE(f.repo.save(big).ok());
    EXPECT_TRUE(f.backupIds().empty());
    EXPECT_EQ(*f.stored(), serializeDatabase(*big));
    EXPECT_EQ(f.repo.takeNotice(),
              "The disk was full, so Hourglen removed 3 old backups to save your changes. "
              "Free some space so that new backups fit.");
    // Taking the notice also clears it, so the person is told once.
    EXPECT_EQ(f.repo.takeNotice(), std::nullopt);

    // No room even then.
    f.store->inner.capacity = f.store->used();
    StoreResult<void> saved = f.repo.save(ledgerWith(6));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, OUT_OF_SPACE);
    EXPECT_TRUE(saved.error().fatal);
    EXPECT_EQ(*f.stored(), serializeDatabase(*big));
}

TEST(RepositoryTest, aFullStoreSaysHowManySnapshotsWentAndNeverMore) {
    struct Case {
        const char* name;
        bool removalsFail;
        bool roomAfter; ///< the retry fits
        std::optional<std::string> notice;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"removed, then saved", false, true,
         "The disk was full, so Hourglen removed 2 old backups to save your changes. Free some space so that "
         "new backups fit.",
         std::nullopt},
        {"removed, still full", false, false, std::nullopt,
         "Out of local storage space, even after removing 2 old backups to make room. Export your data now — "
         "recent changes are not saved."},
        {"none could be removed", true, false, std::nullopt, OUT_OF_SPACE},
    };
    for (const Case& c : cases) {
        Fixture f;
        Db db = ledgerWith(1);
        ASSERT_TRUE(f.repo.save(db).ok());
        for (int i = 0; i < 2; ++i) {
            f.now += 1;
            ASSERT_TRUE(f.repo.createBackup(db, "before-import").ok());
        }
        f.store->failRemovals = c.removalsFail;
        // The failures are spent one for each write: the first meets the save and the second, if
        // given, meets the retry made after the snapshots are removed. Capacity plays no part in
        // this test.
        f.store->failNextWrites = {KvError::Full};
        if (!c.roomAfter)
            f.store->failNextWrites.push_back(KvError::Full);
        StoreResult<void> saved = f.repo.save(ledgerWith(2));
        EXPECT_EQ(saved.ok(), !c.failure) << c.name;
        if (!saved.ok()) {
            EXPECT_EQ(saved.error().message, c.failure) << c.name;
        }
        // A save that went through tells of the removal by its notice and one that failed by its
        // error, so no row expects both. When removals fail, neither gives a count and both
        // snapshots are still listed.
        EXPECT_EQ(f.repo.takeNotice(), c.notice) << c.name;
        EXPECT_EQ(f.backupIds().size(), c.removalsFail ? 2u : 0u) << c.name;
    }
}

TEST(RepositoryTest, reportsEveryWayASaveCanFail) {
    struct Case {
        const char* name;
        // Handed to the coming writes in order. Full is given twice, because a single one would be
        // met by a retry that succeeds.
        std::deque<KvError> failures;
        // With this set a write reports success but stores nothing, so the failure shows only if
        // the save reads back what it wrote.
        bool dropWrites;
        std::string message;
        bool fatal;
    };
    const Case cases[] = {
        {"refused", {KvError::Other}, false, NOT_SAVED, true},
        {"blocked", {KvError::Access}, false, ACCESS, true},
        {"full twice", {KvError::Full, KvError::Full}, false, OUT_OF_SPACE, true},
        {"written to nowhere", {}, true, DID_NOT_PERSIST, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.store->failNextWrites = c.failures;
        f.store->dropWrites = c.dropWrites;
        StoreResult<void> saved = f.repo.save(ledgerWith(1));
        ASSERT_FALSE(saved.ok()) << c.name;
        EXPECT_EQ(saved.error().message, c.message) << c.name;
        EXPECT_EQ(saved.error().fatal, c.fatal) << c.name;
        // A dropped write has no cause to pass on, since the store itself reported no error; the
        // other rows must carry one.
        EXPECT_TRUE(saved.error().cause.has_value() || c.dropWrites) << c.name;
    }
}

TEST(RepositoryTest, anEleventhSnapshotLeavesTenNewestFirst) {
    Fixture f;
    Db db = ledgerWith(2);
    for (int i = 0; i < 11; ++i) {
        // Eleven snapshots, a second apart, from NOW to NOW + 10,000. The first is pruned, so the
        // list runs from NOW + 10,000 down to NOW + 1,000.
        f.now = NOW + i * 1000;
        StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(db, "before-start-again");
        ASSERT_TRUE(made.ok());
        EXPECT_EQ(made.value().createdAt, f.now);
        EXPECT_EQ(made.value().id, std::to_string(f.now) + "-before-start-again");
    }
    std::vector<std::string> ids = f.backupIds();
    ASSERT_EQ(ids.size(), MAX_BACKUPS);
    EXPECT_EQ(ids.front(), std::to_string(NOW + 10'000) + "-before-start-again");
    EXPECT_EQ(ids.back(), std::to_string(NOW + 1000) + "-before-start-again");
    EXPECT_FALSE(f.stored(std::string(BACKUP_PREFIX) + std::to_string(NOW) + "-before-start-again"));
}

TEST(RepositoryTest, aSnapshotIntoAFullStorePrunesToNineAndTriesAgain) {
    Fixture f;
    Db db = ledgerWith(1);
    ASSERT_TRUE(f.repo.save(db).ok());
    for (int i = 0; i < 10; ++i) {
        f.now = NOW + i;
        ASSERT_TRUE(f.repo.createBackup(db, "before-import").ok());
    }
    // The spare room of 10 is less than a snapshot takes. The ids are equally long and the ledger
    // is the same, so removing one snapshot frees what the next one needs.
    f.store->inner.capacity = f.store->used() + 10; // full, until one snapshot goes
    f.now = NOW + 100;
    StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(db, "before-import");
    ASSERT_TRUE(made.ok());
    std::vector<std::string> ids = f.backupIds();
    // The first try fails, pruning to nine removes the snapshot of NOW, and the second try brings
    // the number back to ten, from NOW + 100 down to NOW + 1.
    ASSERT_EQ(ids.size(), 10u);
    EXPECT_EQ(ids.front(), std::to_string(NOW + 100) + "-before-import");
    EXPECT_EQ(ids.back(), std::to_string(NOW + 1) + "-before-import");

    // Still full after pruning: the store's own failure comes back, the document stays.
    f.store->failNextWrites = {KvError::Full, KvError::Full};
    f.now = NOW + 200;
    StoreResult<BackupInfo, StoreFailure> failed = f.repo.createBackup(db, "before-import");
    ASSERT_FALSE(failed.ok());
    // A StoreFailure holds either a StorageError with a message or the store's raw error. A
    // snapshot that finds the store full returns the raw one, so the caller can tell it apart.
    EXPECT_EQ(asStorageError(failed.error()), nullptr);
    EXPECT_EQ(std::get<RawStoreFailure>(failed.error()).error, KvError::Full);
    EXPECT_EQ(*f.stored(), serializeDatabase(*db));
    EXPECT_EQ(f.backupIds().size(), 9u);
}

TEST(RepositoryTest, aSnapshotThatFailsOtherwiseIsNotFatal) {
    Fixture f;
    f.store->failNextWrites = {KvError::Other};
    StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(ledgerWith(1), "before-import");
    ASSERT_FALSE(made.ok());
    // A failure other than Full arrives as a StorageError with a message. It is not fatal, since
    // only the snapshot failed and not a save of the ledger.
    const StorageError* e = asStorageError(made.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->message, BACKUP_FAILED);
    EXPECT_FALSE(e->fatal);
}

TEST(RepositoryTest, readsSnapshotsBackOrNothing) {
    Fixture f;
    Db db = ledgerWith(2, "kept");
    StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(db, "before-v1-import");
    ASSERT_TRUE(made.ok());
    StoreResult<Db> back = f.repo.readBackup(made.value().id);
    ASSERT_TRUE(back.ok());
    ASSERT_NE(back.value(), nullptr);
    EXPECT_EQ(serializeDatabase(*back.value()), serializeDatabase(*db));

    // Text that is not JSON, and JSON that is not a ledger, both read as a success with a null Db,
    // just like an id that does not exist: there is nothing to restore.
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.5-broken", "{nope").ok());
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.6-list", "[1,2]").ok());
    for (const char* id : {"404-missing", "5-broken", "6-list"}) {
        StoreResult<Db> r = f.repo.readBackup(id);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value(), nullptr) << id;
    }

    ASSERT_TRUE(f.repo.deleteBackup(made.value().id).ok());
    EXPECT_EQ(f.repo.readBackup(made.value().id).value(), nullptr);
}

TEST(RepositoryTest, listsSnapshotsWithTheirTimeAndUtf16Length) {
    Fixture f;
    // The length is counted in UTF-16 units, where the emoji is a surrogate pair, so it is 3
    // although the text takes six bytes in UTF-8.
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.200-a", "é🙂").ok()); // 1 + 2 units
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.x-odd", "abc").ok());
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.300-empty", "").ok());
    ASSERT_TRUE(f.store->inner.setItem("tt2.database", "{}").ok());
    StoreResult<std::vector<BackupInfo>, StoreFailure> list = f.repo.listBackups();
    ASSERT_TRUE(list.ok());
    // The id x-odd does not begin with a number, so its time is 0 and it sorts after 200-a. The
    // document is left out because its key lacks the snapshot prefix.
    EXPECT_EQ(list.value(), (std::vector<BackupInfo>{{"200-a", 200, 3}, {"x-odd", 0, 3}}));
}

TEST(RepositoryTest, cleansBackupLabels) {
    struct Case {
        const char* label;
        const char* cleaned;
    };
    // Letters are lowered and each run of characters other than a to z, digits or hyphens becomes
    // one hyphen, at the ends too. In the Zürich row ü and É count as such characters, so the
    // result is -z-rich-caf-.
    const Case cases[] = {
        {"before-import", "before-import"},           {"before-v1-import", "before-v1-import"},
        {"before-start-again", "before-start-again"}, {"Before Import!", "before-import-"},
        {"  Zürich — CAFÉ  ", "-z-rich-caf-"},        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanBackupLabel(c.label), c.cleaned) << c.label;
    EXPECT_EQ(makeBackupId(1'760'000'000'000, "Before Import!"), "1760000000000-before-import-");
    EXPECT_EQ(backupIdTime("1760000000000-before-import"), 1'760'000'000'000);
    EXPECT_EQ(backupIdTime("soon-before-import"), 0);
    // The digits must run right up to the first hyphen: 12a gives 0 and not 12.
    EXPECT_EQ(backupIdTime("12a-x"), 0);
}

TEST(RepositoryTest, everyCallFailsWhenTheStoreIsBlockedOrMissing) {
    struct Case {
        const char* name;
        bool missing;
        std::string message;
    };
    const Case cases[] = {{"blocked", false, ACCESS}, {"missing", true, MISSING}};
    for (const Case& c : cases) {
        auto store = std::make_shared<ScriptedStore>();
        store->inner.failAll = KvError::Access;
        // A repository can be built over no store at all. Its calls then fail in the same way as
        // over a blocked one, but with the message MISSING in place of ACCESS.
        LocalStorageRepository repo(c.missing ? nullptr : store, [] { return NOW; });
        std::vector<StorageError> errors;
        errors.push_back(repo.load().error());
        errors.push_back(repo.save(ledgerWith(1)).error());
        // Snapshot calls return a StoreFailure, which may also hold a raw store error.
        // Dereferencing here relies on a blocked or missing store giving a StorageError.
        errors.push_back(*asStorageError(repo.listBackups().error()));
        errors.push_back(*asStorageError(repo.createBackup(ledgerWith(1), "x").error()));
        errors.push_back(repo.readBackup("1-x").error());
        errors.push_back(*asStorageError(repo.deleteBackup("1-x").error()));
        for (const StorageError& e : errors) {
            EXPECT_EQ(e.message, c.message) << c.name;
            EXPECT_TRUE(e.fatal) << c.name;
        }
        // items() must return something to call even when there is no store, and its writes must
        // report the failure.
        EXPECT_FALSE(repo.items()->setItem(LAST_NUDGE_AT_KEY, "1").ok()) << c.name;
    }
}

TEST(RepositoryTest, aStoreThatRefusesTheProbeGivesWayToMemory) {
    struct Case {
        const char* name;
        std::deque<KvError> failures;
        bool missing;
        bool persistent;
    };
    const Case cases[] = {
        {"takes writes", {}, false, true},
        {"refuses writes", {KvError::Access}, false, false},
        {"full", {KvError::Full}, false, false},
        {"missing", {}, true, false},
    };
    for (const Case& c : cases) {
        auto store = std::make_shared<ScriptedStore>();
        // The one failure is met by the probe that createRepository() writes, before any ledger is
        // saved. A single refusal there decides that this repository keeps the ledger in memory
        // for good.
        store->failNextWrites = c.failures;
        std::shared_ptr<Repository> repo = createRepository(c.missing ? nullptr : store, [] { return NOW; });
        // The kind is the same in all four rows, even where the ledger is only in memory, so
        // persistent() is what tells them apart.
        EXPECT_EQ(repo->kind(), "localStorage") << c.name;
        EXPECT_EQ(repo->persistent(), c.persistent) << c.name;
        // The probe must clean up after itself, or its key would stay among the person's data.
        EXPECT_FALSE(store->inner.getItem(PROBE_KEY).value) << c.name;
        ASSERT_TRUE(repo->save(ledgerWith(1)).ok()) << c.name;

        // The next start finds the document only where it was really kept.
        std::shared_ptr<Repository> next = createRepository(c.missing ? nullptr : store, [] { return NOW; });
        EXPECT_EQ(next->load().value() != nullptr, c.persistent) << c.name;
    }
}

TEST(RepositoryTest, theSchedulesKeysLiveBesideTheDocument) {
    auto store = std::make_shared<ScriptedStore>();
    std::shared_ptr<Repository> repo = createRepository(store, [] { return NOW; });
    // The value goes to the store under its own key at once, without a save of the ledger.
    ASSERT_TRUE(repo->items()->setItem(LAST_IDLE_POLL_KEY, "1765800000000").ok());
    EXPECT_EQ(store->inner.getItem("tt2.lastIdlePoll").value, "1765800000000");
    ASSERT_TRUE(repo->items()->removeItem(LAST_IDLE_POLL_KEY).ok());
    EXPECT_FALSE(store->inner.getItem("tt2.lastIdlePoll").value);
}

TEST(RepositoryTest, theMemoryStoreKeepsSnapshotsUnprunedUnderTheirOwnLabels) {
    Millis now = NOW;
    MemoryRepository repo([&] { return now; });
    EXPECT_EQ(repo.load().value(), nullptr);
    Db db = ledgerWith(1);
    ASSERT_TRUE(repo.save(db).ok());
    // This compares pointers: the memory repository returns the very Db it was given, without
    // serialising and parsing it.
    EXPECT_EQ(repo.load().value(), db);
    for (int i = 0; i < 11; ++i) {
        now = NOW + i;
        StoreResult<BackupInfo, StoreFailure> made = repo.createBackup(db, "Before Import!");
        ASSERT_TRUE(made.ok());
        // The label is used as given, where cleanBackupLabel() would make it before-import-, and
        // the length is reported as 0.
        EXPECT_EQ(made.value(), (BackupInfo{std::to_string(now) + "-Before Import!", now, 0}));
    }
    std::vector<BackupInfo> list = repo.listBackups().value();
    // All eleven remain, one more than the other repository would keep, and they are listed newest
    // first like its own.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list.front().createdAt, NOW + 10);
    EXPECT_EQ(list.back().createdAt, NOW);
    EXPECT_EQ(repo.readBackup(list.back().id).value(), db);
    ASSERT_TRUE(repo.deleteBackup(list.back().id).ok());
    // The list was fetched before the deletion and is a copy, so its last id can still be used to
    // show that the snapshot is gone.
    EXPECT_EQ(repo.readBackup(list.back().id).value(), nullptr);
    EXPECT_FALSE(repo.persistent());
}

} // namespace
