/*
 * Checks the commands that drive the timer, from the typed text to the stored ledger.
 * resolveTarget turns a typed name into project and task ids or into the text of a refusal, and
 * applyCommand turns one ledger into another with a message, refusing bad names in the same words.
 * carryOut does this on a loaded DatabaseHandle and its repository, where backups can be listed
 * and restored as well. Requests and replies travel as single lines of JSON, tested by writing and
 * parsing them again. Time comes from T0, a FakeClock or fixed dates, so results do not depend on
 * the day.
 */
#include "core/Commands.h"
#include "support/FakeClock.h"

#include "store/MemoryRepository.h"
#include "support/InvalidUtf8.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

constexpr Millis T0 = 1'778'000'000'000; // a Tuesday in May 2026

// Names chosen to collide: two projects differing in case, two tasks differing in case,
// a project whose name holds "/", and archived records that are never candidates.
Db catalogue(std::vector<Entry> entries = {}) {
    // An archived project is neither found by name nor listed among the projects in a refusal.
    Project archived = makeProject("p5", "Archived");
    archived.archived = true;
    // Sits beside the live Review task of the same project, so a refusal that lists Admin's tasks
    // shows whether archived ones are left out.
    Task oldTask = makeTask("t6", "p2", "Old");
    oldTask.archived = true;
    // The order matters: refusals list the projects as they stand here, Website, Admin, website,
    // Client/Acme. Review exists under both p4 and p2, so a task has to be looked up within its
    // own project.
    return makeDb({makeProject("p1", "Website"), makeProject("p2", "Admin"), makeProject("p3", "website"),
                   makeProject("p4", "Client/Acme"), archived},
                  {makeTask("t1", "p1", "Design"), makeTask("t2", "p1", "design"),
                   makeTask("t3", "p1", "Build"), makeTask("t4", "p4", "Review"),
                   makeTask("t5", "p2", "Review"), oldTask},
                  std::move(entries));
}

// A row expects either ids or a refusal. A null project selects the refusal, and only then is
// error read.
struct ResolveCase {
    const char* typed;
    const char* project; ///< expected project id, or nullptr for a refusal
    const char* task;    ///< expected task id, or nullptr for none
    const char* error;   ///< the refusal's text, when refused
};

// An exact name wins over one that differs in case, so Website finds p1 although p3 matches too,
// while WEBSITE matches both only loosely and is refused. The task can settle the project:
// website/Design names p3 exactly, but p3 has no tasks, so p1 and its Design are found. A slash
// may belong to a name, so client/acme/REVIEW is cut at its second slash.
const ResolveCase RESOLVE_CASES[] = {
    {"Website", "p1", nullptr, nullptr},
    {"website", "p3", nullptr, nullptr},
    {"Admin", "p2", nullptr, nullptr},
    {"admin", "p2", nullptr, nullptr},
    {"  Admin ", "p2", nullptr, nullptr},
    {"Website/Design", "p1", "t1", nullptr},
    {"Website/design", "p1", "t2", nullptr},
    {"Website/build", "p1", "t3", nullptr},
    {"website/Design", "p1", "t1", nullptr}, // the project by case, the task exactly
    {"WEBSITE/design", "p1", "t2", nullptr},
    {"Admin/review", "p2", "t5", nullptr},
    {"Client/Acme", "p4", nullptr, nullptr},
    {"client/acme/REVIEW", "p4", "t4", nullptr},
    {"WEBSITE", nullptr, nullptr,
     "\u201cWEBSITE\u201d matches more than one project: Website, website. Nothing was changed."},
    {"Website/DESIGN", nullptr, nullptr,
     "\u201cWebsite/DESIGN\u201d matches more than one task: Website/Design, Website/design. Nothing was "
     "changed."},
    {"Admin/Old", nullptr, nullptr, "Admin has no task called \u201cOld\u201d. Its tasks: Review."},
    {"Archived", nullptr, nullptr,
     "No project is called \u201cArchived\u201d. Projects: Website, Admin, website, Client/Acme."},
    {"Nope/Design", nullptr, nullptr,
     "No project is called \u201cNope\u201d. Projects: Website, Admin, website, Client/Acme."},
    {" ", nullptr, nullptr, "Name a project, or a project and its task as PROJECT/TASK."},
};

class ResolveTargetTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTargetTest, findsExactNamesFirstThenOneThatDiffersOnlyInCase) {
    const ResolveCase& c = GetParam();
    auto result = resolveTarget(*catalogue(), c.typed);
    if (c.project) {
        // The streamed text is evaluated only when the assertion fails, that is, when the result
        // does hold a string. Otherwise std::get would throw.
        ASSERT_TRUE(std::holds_alternative<Target>(result)) << std::get<std::string>(result);
        EXPECT_EQ(std::get<Target>(result).projectId, c.project);
        // The null check comes first because an id must not be built from a null pointer. No task
        // in the row means that the target must have none either.
        EXPECT_EQ(std::get<Target>(result).taskId, c.task ? Nullable<Id>(c.task) : std::nullopt);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ResolveTargetTest, ::testing::ValuesIn(RESOLVE_CASES));

// Text that names nothing, or more than any name can hold, and names at the longest the
// window lets them be.
const std::string LONGEST_PROJECT(NAME_MAX, 'p');
// With the project name above and a slash between them, this makes 100 + 1 + 100 = 201 characters,
// the longest text that can name something.
const std::string LONGEST_TASK(NAME_MAX, 't');
const std::string NAME_ONE = "Name a project, or a project and its task as PROJECT/TASK.";
const std::string TOO_LONG = "A name is at most 100 characters.";

// Works on whole pieces because the letters used here take several bytes each, which the fill
// constructor of std::string cannot repeat.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Both the project and the task of the second pair hold a slash, so Client/Acme/Review/Notes can
// be cut in three places and only the middle one fits.
Db longAndSlashedNames() {
    return makeDb({makeProject("p1", LONGEST_PROJECT), makeProject("p2", "Client/Acme")},
                  {makeTask("t1", "p1", LONGEST_TASK), makeTask("t2", "p2", "Review/Notes")}, {});
}

struct EdgeCase {
    // Printed on failure. The rows get no names of their own in the test list, only numbers, so
    // this tells them apart.
    const char* what;
    std::string typed;
    const char* project; ///< expected project id, or nullptr for a refusal
    const char* task;
    // Left empty in rows that expect a target, where it is not read.
    std::string error;
};

// The limit applies to the trimmed text as a whole: 201 units pass, so four spaces around the
// longest names do no harm, and 202 are refused. A no-break space is trimmed like any other.
// Client/Acme/ finds its project but no task name, so it is told the tasks to choose from. The
// strings used here must stay defined above this table, since globals of one file are initialized
// in order.
const EdgeCase EDGE_CASES[] = {
    {"empty", "", nullptr, nullptr, NAME_ONE},
    {"only white space", " \t\u00a0 ", nullptr, nullptr, NAME_ONE},
    {"only slashes", "///", nullptr, nullptr, NAME_ONE},
    {"slashes and spaces", " / / ", nullptr, nullptr, NAME_ONE},
    {"both names at the cap", LONGEST_PROJECT + "/" + LONGEST_TASK, "p1", "t1", ""},
    {"at the cap inside spaces", "  " + LONGEST_PROJECT + "/" + LONGEST_TASK + "  ", "p1", "t1", ""},
    {"one past the cap", LONGEST_PROJECT + "/" + LONGEST_TASK + "t", nullptr, nullptr, TOO_LONG},
    // Counted as the window counts, in UTF-16 units: 101 emoji take 202, 201 "é" take 201.
    {"past the cap in pairs", repeated("\U0001F600", 101), nullptr, nullptr, TOO_LONG},
    {"at the cap in two-byte letters", repeated("\u00e9", 201), nullptr, nullptr,
     "No project is called \u201c" + repeated("\u00e9", 201) + "\u201d. Projects: " + LONGEST_PROJECT +
         ", Client/Acme."},
    {"names holding slashes", "Client/Acme/Review/Notes", "p2", "t2", ""},
    {"nothing after the slash", "Client/Acme/", nullptr, nullptr,
     "Name a task after \u201cClient/Acme/\u201d. Its tasks: Review/Notes."},
    {"nothing before the slash", "/Review/Notes", nullptr, nullptr,
     "No project is called \u201c/Review/Notes\u201d. Projects: " + LONGEST_PROJECT + ", Client/Acme."},
};

class ResolveEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ResolveEdgeTest, refusesTextThatNamesNothingOrTooMuchAndFindsTheLongestNames) {
    const EdgeCase& c = GetParam();
    // The ledger is built anew for each row, so no row can affect the next.
    auto result = resolveTarget(*longAndSlashedNames(), c.typed);
    if (c.project) {
        ASSERT_TRUE(std::holds_alternative<Target>(result))
            << c.what << ": " << std::get<std::string>(result);
        EXPECT_EQ(std::get<Target>(result).projectId, c.project) << c.what;
        EXPECT_EQ(std::get<Target>(result).taskId, c.task ? Nullable<Id>(c.task) : std::nullopt) << c.what;
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
        EXPECT_EQ(std::get<std::string>(result), c.error) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, ResolveEdgeTest, ::testing::ValuesIn(EDGE_CASES));

TEST(ResolveLimitTest, aRunOfSlashesIsRefusedBeforeItIsCut) {
    // Once froze the window: every cut of the run was compared with every project.
    std::vector<Project> projects;
    // The project names hold slashes themselves, as a cut of the run would have to be compared
    // with each of the 20.
    for (int i = 0; i < 20; ++i)
        projects.push_back(makeProject("p" + std::to_string(i), "Client/" + std::to_string(i)));
    const Db db = makeDb(std::move(projects), {}, {});

    // With 15,000 slashes and 20 projects, trying each cut would take some 300,000 comparisons.
    // The expected message is the one about length, so the length has to be checked first.
    auto refused = resolveTarget(*db, std::string(15'000, '/'));
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), TOO_LONG);

    // A run that fits is cut, and still names nothing.
    auto cut = resolveTarget(*db, std::string(2 * NAME_MAX + 1, '/'));
    // 201 slashes are exactly within the limit, so the refusal now comes from finding no name. The
    // different message tells the two paths apart.
    ASSERT_TRUE(std::holds_alternative<std::string>(cut));
    EXPECT_EQ(std::get<std::string>(cut), NAME_ONE);
}

// ---- The timer commands --------------------------------------------------------------------

enum class Before { Idle, Running, Paused };

// ok and changes are separate because a command can succeed with nothing to do: pausing what is
// paused gives true and false. A refusal gives false for both.
struct CommandCase {
    const char* name;
    Before before;
    Command command;
    bool ok;
    bool changes;
    const char* message;
    const char* runningProject; ///< afterwards, or nullptr when nothing runs
    const char* runningTask;
    bool paused;
};

// Leaves the end of the break unset. An entry whose last break is still open counts as paused.
Break openBreak(Millis from) {
    Break b;
    b.from = from;
    return b;
}

// Website · Design has run since T0 - 1h; paused at T0 - 10 min when `Paused`.
Db ledgerIn(Before before) {
    // Idle means that no entry is open, not that the ledger is empty: a finished entry is always
    // there.
    if (before == Before::Idle)
        return catalogue({makeEntry("e1", "p2", T0 - 3 * HOUR, T0 - 2 * HOUR)});
    // An entry without an end is the running one.
    Entry running = makeEntry("e2", "p1", T0 - HOUR, std::nullopt);
    running.taskId = "t1";
    if (before == Before::Paused)
        running.breaks.push_back(openBreak(T0 - 10 * MINUTE));
    // The finished entry ends an hour before the running one starts, so the two never overlap.
    return catalogue({makeEntry("e1", "p2", T0 - 3 * HOUR, T0 - 2 * HOUR), running});
}

// Starting while something runs closes it, and a bad name leaves it running. Switching to what
// already runs changes nothing, so a paused entry stays paused. Switching with nothing running is
// refused rather than treated as a start. The stopped entry began 60 minutes before T0 and has
// been paused for the last 10, hence "after 50m".
const CommandCase COMMAND_CASES[] = {
    {"startFromNothing",
     Before::Idle,
     {CommandKind::Start, "Admin/Review"},
     true,
     true,
     "Started Admin · Review.",
     "p2",
     "t5",
     false},
    {"startStopsWhatRuns",
     Before::Running,
     {CommandKind::Start, "admin"},
     true,
     true,
     "Started Admin.",
     "p2",
     nullptr,
     false},
    {"startAnUnknownName",
     Before::Running,
     {CommandKind::Start, "Nope"},
     false,
     false,
     "No project is called \u201cNope\u201d. Projects: Website, Admin, website, Client/Acme.",
     "p1",
     "t1",
     false},
    {"startAnAmbiguousTask",
     Before::Idle,
     {CommandKind::Start, "Website/DESIGN"},
     false,
     false,
     "\u201cWebsite/DESIGN\u201d matches more than one task: Website/Design, Website/design. Nothing was "
     "changed.",
     nullptr,
     nullptr,
     false},
    {"switchMovesWhatRuns",
     Before::Running,
     {CommandKind::Switch, "Client/Acme/Review"},
     true,
     true,
     "Switched from Website · Design to Client/Acme · Review.",
     "p4",
     "t4",
     false},
    {"switchToWhatRunsKeepsItsEntry",
     Before::Paused,
     {CommandKind::Switch, "Website/Design"},
     true,
     false,
     "Already on Website · Design.",
     "p1",
     "t1",
     true},
    {"switchStartsNothing",
     Before::Idle,
     {CommandKind::Switch, "Admin"},
     false,
     false,
     "Nothing is running, so there is nothing to switch from.",
     nullptr,
     nullptr,
     false},
    {"pause",
     Before::Running,
     {CommandKind::Pause, ""},
     true,
     true,
     "Paused Website · Design.",
     "p1",
     "t1",
     true},
    {"pauseWhatIsPaused",
     Before::Paused,
     {CommandKind::Pause, ""},
     true,
     false,
     "Website · Design is already paused.",
     "p1",
     "t1",
     true},
    {"pauseNothing",
     Before::Idle,
     {CommandKind::Pause, ""},
     false,
     false,
     "Nothing is running.",
     nullptr,
     nullptr,
     false},
    {"resume",
     Before::Paused,
     {CommandKind::Resume, ""},
     true,
     true,
     "Resumed Website · Design.",
     "p1",
     "t1",
     false},
    {"resumeWhatRuns",
     Before::Running,
     {CommandKind::Resume, ""},
     true,
     false,
     "Website · Design is not paused.",
     "p1",
     "t1",
     false},
    {"stop",
     Before::Paused,
     {CommandKind::Stop, ""},
     true,
     true,
     "Stopped Website · Design after 50m.",
     nullptr,
     nullptr,
     false},
    {"stopNothing",
     Before::Idle,
     {CommandKind::Stop, ""},
     false,
     false,
     "Nothing is running.",
     nullptr,
     nullptr,
     false},
    {"note",
     Before::Running,
     {CommandKind::Note, "  fixing the header "},
     true,
     true,
     "Note set on Website · Design.",
     "p1",
     "t1",
     false},
    {"noteWithNothingRunning",
     Before::Idle,
     {CommandKind::Note, "x"},
     false,
     false,
     "Nothing is running.",
     nullptr,
     nullptr,
     false},
};

class ApplyCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ApplyCommandTest, changesTheTimerOrSaysWhyNot) {
    const CommandCase& c = GetParam();
    // Kept in its own variable because the ledger that comes back is compared with it below.
    Db before = ledgerIn(c.before);
    // The time is passed in, so durations such as the 50m above come out the same on each run.
    CommandOutcome outcome = applyCommand(before, c.command, T0);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.message, c.message);
    // Nothing to do, or a refusal, hands back the very same document: no save, no undo.
    EXPECT_EQ(outcome.db != before, c.changes);
    const Entry* running = findRunning(outcome.db->entries);
    // Fails at once if just one of the two is null, since the checks below read both the entry and
    // the expected project id.
    ASSERT_EQ(running != nullptr, c.runningProject != nullptr);
    if (running) {
        EXPECT_EQ(running->projectId, c.runningProject);
        EXPECT_EQ(running->taskId, c.runningTask ? Nullable<Id>(c.runningTask) : std::nullopt);
        // Checked apart from the ids, because pausing and resuming leave the project and task as
        // they were.
        EXPECT_EQ(isPaused(*running), c.paused);
    }
    // One open entry at most, whatever was asked.
    EXPECT_EQ(std::count_if(outcome.db->entries.begin(), outcome.db->entries.end(),
                            [](const Entry& e) { return isRunning(e); }),
              running ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, ApplyCommandTest, ::testing::ValuesIn(COMMAND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The spaces at both ends survive, unlike those around a typed name, which are trimmed before the
// lookup.
TEST(ApplyCommandTest, aNoteIsStoredExactlyAsTyped) {
    CommandOutcome outcome =
        applyCommand(ledgerIn(Before::Running), {CommandKind::Note, "  fixing the header "}, T0);
    EXPECT_EQ(findRunning(outcome.db->entries)->note, "  fixing the header ");
}

TEST(TimerStatusTest, describesWhatRunsAndTodaysTotal) {
    // Where today begins depends on the time zone, so it is fixed before the times are worked out.
    ScopedTimeZone zone("Europe/London");
    const Millis now = at(2026, 5, 5, 12, 0);
    Entry yesterday = makeEntry("e0", "p2", at(2026, 5, 4, 23), at(2026, 5, 5, 1)); // one hour of it today
    // Started at 10:00 and paused at 11:00, so by noon it has 1 hour of work, not 2.
    Entry running = makeEntry("e2", "p1", at(2026, 5, 5, 10), std::nullopt, {openBreak(at(2026, 5, 5, 11))});
    running.taskId = "t1";
    running.note = "header";
    TimerStatus s = timerStatus(*catalogue({yesterday, running}), now);
    ASSERT_TRUE(s.running);
    EXPECT_EQ(s.running->entryId, "e2");
    EXPECT_EQ(s.running->projectName, "Website");
    EXPECT_EQ(s.running->taskName, "Design");
    EXPECT_EQ(s.running->note, "header");
    EXPECT_EQ(s.running->started, at(2026, 5, 5, 10));
    EXPECT_EQ(s.running->workedMs, HOUR);
    EXPECT_TRUE(s.running->paused);
    // One hour of yesterday's entry falls after midnight, and the running one adds its hour before
    // the pause: 1 + 1 = 2.
    EXPECT_EQ(s.todayMs, 2 * HOUR);
    EXPECT_EQ(s.now, now);
    // With no entries at all there is nothing to describe, so running is empty.
    EXPECT_FALSE(timerStatus(*catalogue(), now).running);
}

// ---- On the wire ---------------------------------------------------------------------------

TEST(RequestTest, everyCommandComesThroughTheWireUnchanged) {
    for (CommandKind kind :
         {CommandKind::Start, CommandKind::Pause, CommandKind::Resume, CommandKind::Stop, CommandKind::Switch,
          CommandKind::Note, CommandKind::Status, CommandKind::Backups, CommandKind::RestoreBackup}) {
        // The argument holds a letter of two bytes, quotes, a slash and a line break, which must
        // all survive. It is given only to commands that take one, since the parser refuses an
        // argument on any other.
        Request request{{kind, takesArgument(kind) ? "Caf\u00e9 \"A\"/T\n\u00e9" : ""},
                        "/home/a/.local/share/hourglen"};
        std::string line = serializeRequest(request);
        ASSERT_EQ(line.back(), '\n');
        // A line break marks the end of a request, so the one inside the argument has to be
        // escaped.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line only";
        // The parser expects the line without its final line break.
        auto parsed = parseRequest(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<Request>(parsed), request);
        EXPECT_EQ(commandKind(commandName(kind)), kind);
    }
}

TEST(RequestTest, aNoteThatIsNotUtf8ArrivesAsUtf8) {
    // A client that sends raw bytes: the socket takes the command with U+FFFD in their place.
    for (const auto& c : invalidUtf8Cases()) {
        // Put together by hand so that the invalid bytes reach the parser as they are. c.read
        // holds the text expected after the replacement.
        const std::string line = R"({"command":"note","argument":")" + c.bytes + R"(","folder":"/d"})";
        auto parsed = parseRequest(line);
        ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << c.what;
        EXPECT_EQ(std::get<Request>(parsed).command.argument, c.read) << c.what;
    }
}

struct RefusedRequest {
    const char* name;
    std::string line;
};

class RefusedRequestTest : public ::testing::TestWithParam<RefusedRequest> {};

TEST_P(RefusedRequestTest, isNoCommand) {
    // Only the fact of the refusal is checked, not its wording.
    EXPECT_TRUE(std::holds_alternative<std::string>(parseRequest(GetParam().line)));
}

// The format is strict: an argument must be there exactly when the command takes one, the folder
// is required, and an unknown field is refused rather than ignored. In the oversized case the
// argument alone has MAX_REQUEST_BYTES characters, so the JSON around it takes the line over the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedRequestTest,
    ::testing::Values(
        RefusedRequest{"empty", ""}, RefusedRequest{"notJson", "start Website"},
        RefusedRequest{"notAnObject", R"(["start","Website"])"},
        RefusedRequest{"unknownCommand", R"({"command":"toggle","folder":"/d"})"},
        RefusedRequest{"commandNotAString", R"({"command":1,"folder":"/d"})"},
        RefusedRequest{"missingArgument", R"({"command":"start","folder":"/d"})"},
        RefusedRequest{"argumentNotAString", R"({"command":"note","argument":7,"folder":"/d"})"},
        RefusedRequest{"argumentNotTaken", R"({"command":"stop","argument":"x","folder":"/d"})"},
        RefusedRequest{"noFolder", R"({"command":"stop"})"},
        RefusedRequest{"strayField", R"({"command":"stop","folder":"/d","force":true})"},
        RefusedRequest{"oversized", R"({"command":"note","folder":"/d","argument":")" +
                                        std::string(MAX_REQUEST_BYTES, 'x') + "\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyTest, aStatusAndBackupsComeThroughTheWireUnchanged) {
    CommandReply reply;
    reply.ok = true;
    reply.message = "Started Website \u00b7 Design.";
    reply.status = TimerStatus{
        RunningStatus{"e2", "p1", "Website", Nullable<Id>("t1"), "Design", "n\n\"q\"", T0, HOUR, true},
        2 * HOUR, T0};
    // The second backup has no entry count, which must not come back as a count of 0.
    reply.backups = std::vector<BackupSummary>{{"1-before-import", "before-import", 1, 12},
                                               {"0-unreadable", "unreadable", 0, std::nullopt}};
    std::string line = serializeReply(reply);
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(parseReply(std::string_view(line).substr(0, line.size() - 1)), reply);

    CommandReply deleted = CommandReply::later("");
    deleted.elsewhere = true;
    // The running entry's project is gone, so its names are absent. They have to stay absent and
    // not turn into empty strings, and the times of 0 must survive as well.
    deleted.status = TimerStatus{
        RunningStatus{"e2", "gone", std::nullopt, std::nullopt, std::nullopt, "", T0, 0, false}, 0, T0};
    line = serializeReply(deleted);
    EXPECT_EQ(parseReply(std::string_view(line).substr(0, line.size() - 1)), deleted);
    // Without ok there is no telling success from failure, so the parser gives no reply instead of
    // assuming one.
    EXPECT_FALSE(parseReply("{\"message\":\"no verdict\"}"));
}

// ---- Through the live document -------------------------------------------------------------

class CarryOutTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The repository's callback reads
    // the clock and the handle uses both, so the clock has to come first and the handle last.
    FakeClock clock{T0};
    std::shared_ptr<MemoryRepository> repository =
        std::make_shared<MemoryRepository>([this] { return clock.now(); });
    // Empty until a test calls open or builds the handle itself, which lets one test leave out the
    // loading.
    std::unique_ptr<DatabaseHandle> holder;

    // Saves before loading, so the handle starts from this ledger with the repository already
    // holding it.
    void open(const Db& db) {
        (void)repository->save(db);
        holder = std::make_unique<DatabaseHandle>(repository, clock, clock);
        holder->load();
    }
    // Reads from the repository and not through the handle, so it shows what has really been
    // saved.
    Db stored() { return repository->load().value(); }
};

TEST_F(CarryOutTest, aChangeIsStoredBeforeItIsAnswered) {
    // Unlike a click's, which waits for the next: a script may end the window right after.
    open(ledgerIn(Before::Idle));
    CommandReply reply = carryOut(*holder, {CommandKind::Start, "Website/Design"}, clock);
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(findRunning(holder->db()->entries));
    // Holds right after the command, with no flush or passing of time in between.
    EXPECT_EQ(stored(), holder->db());
    EXPECT_FALSE(holder->unsaved());
    EXPECT_FALSE(holder->undoState()); // starting offers no undo, as a click's start does not
}

TEST_F(CarryOutTest, nothingIsCarriedOutBeforeTheLedgerHasLoaded) {
    (void)repository->save(ledgerIn(Before::Idle));
    // The repository has a ledger, but load() is left out on purpose, so the handle has nothing to
    // work on yet.
    holder = std::make_unique<DatabaseHandle>(repository, clock, clock);
    CommandReply reply = carryOut(*holder, {CommandKind::Start, "Admin"}, clock);
    EXPECT_FALSE(reply.ok);
    // Sets this apart from a refusal: the same command may succeed once the ledger is there.
    EXPECT_TRUE(reply.retry);
}

TEST_F(CarryOutTest, restoringABackupKeepsTheCurrentLedgerAsOneFirst) {
    Db older = ledgerIn(Before::Idle);
    ASSERT_TRUE(repository->createBackup(older, "before-import").ok());
    // Gives the backup made by the restore a later time than this first one, so their order in the
    // list is certain.
    clock.advance(MINUTE);
    open(ledgerIn(Before::Running));
    // Holds on to the ledger about to be replaced, for comparison with the backup made of it.
    Db current = holder->db();

    CommandReply listed = carryOut(*holder, {CommandKind::Backups, ""}, clock);
    ASSERT_TRUE(listed.ok && listed.backups);
    ASSERT_EQ(listed.backups->size(), 1u);
    const BackupSummary only = listed.backups->front();
    EXPECT_EQ(only.label, "before-import");
    EXPECT_EQ(only.createdAt, T0);
    // The older ledger holds just the finished entry; the one now open holds two.
    EXPECT_EQ(only.entries, 1u);

    CommandReply restored = carryOut(*holder, {CommandKind::RestoreBackup, only.id}, clock);
    EXPECT_TRUE(restored.ok) << restored.message;
    EXPECT_EQ(restored.message,
              "Restored backup " + only.id +
                  " (1 entry). The ledger it replaced is kept as a backup labelled before-restore.");
    // Down from two entries to one, so the backup's ledger has taken the place of the open one and
    // was not merged into it.
    EXPECT_EQ(holder->db()->entries.size(), 1u);
    EXPECT_EQ(stored(), holder->db()); // stored at once, as every replace is

    auto after = carryOut(*holder, {CommandKind::Backups, ""}, clock).backups.value();
    ASSERT_EQ(after.size(), 2u);
    // The newest backup is listed first, and it was made by the restore itself.
    EXPECT_EQ(after.front().label, "before-restore");
    Db kept = repository->readBackup(after.front().id).value();
    EXPECT_EQ(kept->entries.size(), current->entries.size());
    // The entry was still open when it was replaced, and the backup keeps it open.
    EXPECT_TRUE(findRunning(kept->entries)); // the ledger replaced is not a one-way door
}

TEST_F(CarryOutTest, anUnknownBackupChangesNothing) {
    open(ledgerIn(Before::Running));
    Db before = holder->db();
    CommandReply reply = carryOut(*holder, {CommandKind::RestoreBackup, "123-nothing"}, clock);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message,
              "There is no backup \u201c123-nothing\u201d that can be read. hourglen-cli backups lists them. "
              "Nothing was changed.");
    EXPECT_EQ(holder->db(), before);
    // A refused restore must not leave a before-restore backup behind, as nothing was replaced.
    EXPECT_TRUE(repository->listBackups().value().empty());
}

} // namespace
