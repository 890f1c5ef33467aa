/*
 * Drives two or three in-memory computers through random edits and partial reads of one another's
 * logs, then checks that they agree. A change edits a computer's ledger; a save compares that
 * ledger with what is already logged, stamps the differences with the computer's clock, and puts
 * them in its log and its fold. A delivery passes another log's lines through the clock and the
 * fold, and only the versions that win reach the ledger. Beside all this the simulation keeps its
 * own note of the latest line per record, which the final ledgers are held against.
 */
#include "domain/sync.h"

#include "domain/json.h"
#include "domain/records.h"
#include "domain/timer.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <map>
#include <random>

using namespace hourglen;

// Random changes on two or three simulated computers whose lines reach one another in
// random order, late, and more than once (a conflict copy read beside its file): every
// computer must end with the same ledger, and every record must stand as its latest
// acknowledged line left it.

namespace {

// Simulated time starts here and the weeks of the plans count from it, so no run depends on the
// real clock.
constexpr Millis START = 1'765'800'000'000;

// The difference between ledger and logged is what the next save has to write. The log holds only
// the lines this computer wrote and only grows, so positions others keep into it stay valid.
struct Computer {
    explicit Computer(std::string id)
        : device(id)
        , clock(std::move(id)) {}

    std::string device;
    HlcClock clock;
    Millis skew = 0; // how far its wall clock is off
    SyncFold fold;
    Db ledger;
    Db logged; // the ledger as far as its changes are in the log
    std::vector<std::string> log;
    std::map<std::size_t, std::size_t> readUpTo; // per other computer, lines taken in order
    int made = 0;
};

// What the newest line for one record said: its clock and the record's JSON, or no JSON when that
// line removed the record.
struct Acknowledged {
    Hlc clock;
    std::optional<std::string> record;
};

// Every random choice goes through pick and the one seeded generator, so a failing seed can be run
// again with the same sequence of changes and deliveries.
class Simulation {
public:
    Simulation(unsigned seed, std::size_t computers)
        : m_random(seed) {
        for (std::size_t k = 0; k < computers; ++k) {
            Computer c("dev" + std::to_string(k));
            // Up to five minutes either way, so two wall clocks can disagree by ten minutes while
            // a step moves time by at most 90 seconds. The order of the stamps therefore often
            // differs from the order of the steps.
            c.skew = pick(-300'000, 300'000);
            c.ledger = emptyDatabase(START);
            // Left empty while the ledger already gets projects, so the first save sees those
            // projects as changes and writes them to the log.
            c.logged = std::make_shared<Database>();
            // The others join with ledgers of their own, merged with the first's.
            for (int p = 0; p < (k == 0 ? 3 : 1); ++p)
                addProject(c);
            m_computers.push_back(std::move(c));
        }
    }

    // One step in three reads from another computer and the rest make a change, so ledgers drift
    // apart between deliveries.
    void step() {
        m_now += pick(1, 90'000);
        Computer& c =
            m_computers[static_cast<std::size_t>(pick(0, static_cast<int>(m_computers.size()) - 1))];
        if (pick(0, 2) == 0)
            deliver(c);
        else
            change(c);
    }

    /// Saves and delivers everything everywhere until no computer has anything new to say.
    void settle() {
        for (int round = 0; round < 10; ++round) {
            // Counted before the first saves, so that changes still waiting count as news and
            // force another round.
            std::size_t before = totalLines();
            for (Computer& c : m_computers)
                save(c);
            // A computer that reads early in this loop misses a stop line that a later one writes
            // while reading. That line goes out in the next round, which is why one round may not
            // be enough.
            for (std::size_t to = 0; to < m_computers.size(); ++to)
                for (std::size_t from = 0; from < m_computers.size(); ++from)
                    if (from != to)
                        deliverAll(m_computers[to], from);
            for (Computer& c : m_computers)
                save(c);
            if (totalLines() == before)
                return;
        }
        // Reached when ten rounds in a row each added a line, as would happen if computers kept
        // answering one another's lines with new ones.
        ADD_FAILURE() << "the computers kept writing lines";
    }

    const std::vector<Computer>& computers() const { return m_computers; }
    const std::map<std::string, Acknowledged>& latestAcknowledged() const { return m_latest; }
    std::size_t totalLines() const {
        std::size_t n = 0;
        for (const Computer& c : m_computers)
            n += c.log.size();
        return n;
    }

private:
    // Both ends are included and lo must not be above hi, so callers picking an index check first
    // that there is something to pick from.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
    Millis wall(const Computer& c) const { return m_now + c.skew; }

    // Ids join the device name to its own counter, so two computers never make the same one:
    // dev0-p1 and dev1-p1 are different projects. The counter is shared with entries and plan
    // lines.
    void addProject(Computer& c) {
        Project p;
        p.id = c.device + "-p" + std::to_string(++c.made);
        p.name = "Project " + p.id;
        p.createdAt = wall(c);
        auto next = std::make_shared<Database>(*c.ledger);
        next->projects = next->projects.pushed(p);
        c.ledger = next;
    }

    // The pointer leads into the list itself, so it is good only while the ledger holding that
    // list is alive. An empty list gives null and draws no random number.
    template <class T> const T* any(const List<T>& list) {
        return list.empty() ? nullptr
                            : &list[static_cast<std::size_t>(pick(0, static_cast<int>(list.size()) - 1))];
    }

    // Works on a copy of the ledger and puts it in place at the end. A case that finds nothing to
    // change leaves an equal copy, in which a save finds no difference.
    void change(Computer& c) {
        const Millis now = wall(c);
        auto next = std::make_shared<Database>(*c.ledger);
        const Project* project = any(c.ledger->projects);
        switch (pick(0, 8)) {
        case 0:
            // addProject has already replaced the computer's ledger. Going on to the assignment
            // below would put the copy made before it back and lose the new project.
            addProject(c);
            save(c);
            return;
        case 1:
            if (project) {
                Project renamed = *project;
                renamed.name += "'";
                next->projects = next->projects.with(
                    next->projects.indexWhere([&](const Project& p) { return p.id == project->id; }),
                    renamed);
            }
            break;
        case 2:
        case 3: {
            if (!project)
                break;
            // Starting a timer stops the one running here, as the timer does.
            Db stopped = stopTimer(c.ledger, now);
            // The copy made at the top still has the old timer running, so the new entry has to be
            // added to a copy of the stopped ledger instead.
            next = std::make_shared<Database>(*stopped);
            Entry e;
            e.id = c.device + "-e" + std::to_string(++c.made);
            e.projectId = project->id;
            e.start = now;
            e.createdAt = e.updatedAt = now;
            next->entries = next->entries.pushed(e);
            break;
        }
        case 4:
            next = std::make_shared<Database>(*stopTimer(c.ledger, now));
            break;
        case 5:
            if (const Entry* e = any(c.ledger->entries)) {
                Entry edited = *e;
                edited.note += "+" + c.device;
                edited.updatedAt = now;
                next->entries = next->entries.with(
                    next->entries.indexWhere([&](const Entry& x) { return x.id == e->id; }), edited);
            }
            break;
        case 6:
            // The removed entry may be running, or may have been edited elsewhere in the meantime;
            // then the clocks decide whether the removal or the edit stands.
            if (const Entry* e = any(c.ledger->entries))
                next->entries = next->entries.filtered([&](const Entry& x) { return x.id != e->id; });
            break;
        case 7: {
            Plan plan;
            plan.id = "pn-week-" + std::to_string(pick(0, 2)); // the same week planned on two computers
            // The digit after the eight characters of the prefix gives the week: pn-week-2 starts
            // 14 days after START. Equal ids on two computers thus always mean the same week.
            plan.weekStart = START + 7 * DAY * std::stoi(plan.id.substr(8));
            plan.lines = {
                PlanLine{"pl-" + c.device + std::to_string(++c.made), "Write", std::nullopt, HOUR, nullptr}};
            plan.createdAt = plan.updatedAt = now;
            // An index at or past the end means the week has no plan yet. An existing plan is
            // replaced whole, its lines included.
            const std::size_t at = next->plans.indexWhere([&](const Plan& p) { return p.id == plan.id; });
            next->plans = at < next->plans.size() ? next->plans.with(at, plan) : next->plans.pushed(plan);
            break;
        }
        default:
            if (pick(0, 1) == 0)
                save(c); // an idle save, which must write nothing
            break;
        }
        c.ledger = next;
        // Some changes wait for the next save, as a window's do.
        if (pick(0, 1) == 0)
            save(c);
    }

    /// Logs what changed since the last save, as the computer's window does.
    void save(Computer& c) {
        // Compares two whole ledgers, so several edits to one record since the last save become
        // one line with its final state.
        for (const RecordChange& change : recordChanges(*c.logged, *c.ledger)) {
            const SyncVersion* known = c.fold.latest(change.kind, change.id);
            // What came from the fold is not a change made here.
            if (known && ((!known->record && !change.json) ||
                          (known->record && change.json && writeJson(*known->record) == *change.json)))
                continue;
            // The clock ticks only for changes that are really written. Having observed the lines
            // read so far, it stamps this one later than all of them.
            const Hlc clock = c.clock.tick(wall(c));
            const std::string text =
                writeSyncLine(clock, change.kind, change.id,
                              change.json ? std::optional<std::string_view>(*change.json) : std::nullopt);
            // The fold takes what the text reads back as, so this computer holds the same version
            // that the others will get from its log.
            ReadSyncLine read = readSyncLine(text);
            ASSERT_TRUE(read.line) << text;
            (void)c.fold.take(*read.line);
            c.log.push_back(text);
            acknowledge(change.kind, change.id, clock, change.json);
        }
        c.logged = c.ledger;
    }

    // Keeps the highest clock, not the latest call. If one computer runs five minutes fast and
    // writes at 10:00, its stamp of 10:05 still beats a change made at 10:01 on an accurate
    // computer that has not read it.
    void acknowledge(std::string_view kind, const Id& id, const Hlc& clock,
                     const std::optional<std::string>& json) {
        Acknowledged& a = m_latest[std::string(kind) + "/" + id];
        if (clock > a.clock)
            a = Acknowledged{clock, json};
    }

    // The save has to come first: further down the merged ledger becomes the logged one, and a
    // change still waiting would then count as written and never reach the log.
    void take(Computer& c, const std::vector<std::string>& texts) {
        // Changes waiting here are logged before others' are laid over them.
        save(c);
        // These point into the fold while more lines are taken, so they rely on the fold keeping
        // its stored versions in place.
        std::vector<const SyncVersion*> won;
        for (const std::string& text : texts) {
            ReadSyncLine read = readSyncLine(text);
            ASSERT_TRUE(read.line);
            // Observed even when the line loses in the fold, so the next change made here is
            // stamped after everything this computer has read.
            c.clock.observe(read.line->clock);
            if (const SyncVersion* v = c.fold.take(*read.line))
                won.push_back(v);
        }
        SyncApplied applied = applySyncVersions(c.ledger, won, c.fold, wall(c));
        c.ledger = applied.db;
        // What the fold put here is in the logs already; a timer stopped here is written as
        // the stop line every computer writes alike.
        c.logged = applied.db;
        for (const TimerStopped& s : applied.stopped) {
            std::optional<std::string> text = timerStopLine(*applied.db, s, c.fold);
            ASSERT_TRUE(text);
            SyncLine line = *readSyncLine(*text).line;
            const Hlc clock = line.clock;
            // Logged only when the fold did not have it. Once the same stop line has arrived from
            // another computer it is not written again, which lets settle come to rest.
            if (c.fold.take(line)) {
                c.log.push_back(*text);
                acknowledge(SYNC_ENTRY, s.entryId, clock, writeJson(*readSyncLine(*text).line->record));
            }
        }
    }

    void deliver(Computer& c) {
        // The index comes from the element's address, so the argument must be an element of
        // m_computers and not a copy.
        const std::size_t self = static_cast<std::size_t>(&c - m_computers.data());
        const std::size_t from = static_cast<std::size_t>(pick(0, static_cast<int>(m_computers.size()) - 1));
        if (from == self)
            return;
        const std::vector<std::string>& log = m_computers[from].log;
        std::size_t& upTo = c.readUpTo[from];
        std::vector<std::string> texts;
        switch (pick(0, 3)) {
        case 0: // a duplicate of lines already read
            if (upTo > 0)
                texts.push_back(log[static_cast<std::size_t>(pick(0, static_cast<int>(upTo) - 1))]);
            break;
        // The position stays where it was, so this line comes a second time when the reading in
        // order gets there.
        case 1: // a line ahead of the rest, out of order
            if (upTo < log.size())
                texts.push_back(log[static_cast<std::size_t>(
                    pick(static_cast<int>(upTo), static_cast<int>(log.size()) - 1))]);
            break;
        default: { // the next few lines, perhaps none yet
            // With ten lines in the log and eight read, a pick of 4 is cut to 2 and the position
            // becomes 10. It never passes the end, so the subtraction cannot wrap.
            const std::size_t n =
                std::min<std::size_t>(log.size() - upTo, static_cast<std::size_t>(pick(0, 4)));
            texts.assign(log.begin() + static_cast<std::ptrdiff_t>(upTo),
                         log.begin() + static_cast<std::ptrdiff_t>(upTo + n));
            upTo += n;
        }
        }
        // An empty batch goes through as well, and still saves the changes waiting on this
        // computer.
        take(c, texts);
    }

    void deliverAll(Computer& c, std::size_t from) {
        const std::vector<std::string>& log = m_computers[from].log;
        std::size_t& upTo = c.readUpTo[from];
        std::vector<std::string> texts(log.begin() + static_cast<std::ptrdiff_t>(upTo), log.end());
        upTo = log.size();
        take(c, texts);
    }

    std::mt19937 m_random;
    Millis m_now = START;
    std::vector<Computer> m_computers;
    // Built from the written lines alone, without asking any fold, so it can judge what the folds
    // decided.
    std::map<std::string, Acknowledged> m_latest;
};

// Keys and texts take the same form as those kept by acknowledge, so the two maps can be compared
// entry by entry.
template <class T> std::map<std::string, std::string> byId(std::string_view kind, const List<T>& list) {
    std::map<std::string, std::string> out;
    for (const T& r : list) {
        std::string text;
        JsonWriter w(text);
        writeRecord(w, r);
        out[std::string(kind) + "/" + r.id] = text;
    }
    return out;
}

std::map<std::string, std::string> recordsOf(const Database& db) {
    std::map<std::string, std::string> out = byId(SYNC_ENTRY, db.entries);
    // The kind at the front of each key matters here: merge leaves out a key that is already
    // present, so equal ids of two kinds would otherwise hide one record.
    out.merge(byId(SYNC_PROJECT, db.projects));
    out.merge(byId(SYNC_PLAN, db.plans));
    return out;
}

struct MergeRun {
    unsigned seed;
    std::size_t computers;
    int steps;
};

class SyncMergeTest : public ::testing::TestWithParam<MergeRun> {};

TEST_P(SyncMergeTest, everyComputerEndsWithTheSameLedgerAndNoAcknowledgedChangeIsLost) {
    const MergeRun run = GetParam();
    Simulation sim(run.seed, run.computers);
    for (int k = 0; k < run.steps; ++k)
        sim.step();
    sim.settle();

    const Database& first = *sim.computers().front().ledger;
    for (const Computer& c : sim.computers())
        EXPECT_TRUE(sameRecords(*c.ledger, first)) << c.device << " differs, seed " << run.seed;

    // Each record stands as the latest line written for it left it (or is gone when that
    // line removed it).
    const std::map<std::string, std::string> held = recordsOf(first);
    std::size_t running = 0;
    // An entry without an end is a running timer. However many were started apart, at most one may
    // be left once all have read everything.
    for (const Entry& e : first.entries)
        running += e.end ? 0 : 1;
    EXPECT_LE(running, 1u) << "seed " << run.seed;
    for (const auto& [key, latest] : sim.latestAcknowledged()) {
        auto it = held.find(key);
        if (!latest.record) {
            EXPECT_EQ(it, held.end()) << key << " came back, seed " << run.seed;
            continue;
        }
        ASSERT_NE(it, held.end()) << key << " was lost, seed " << run.seed;
        EXPECT_EQ(it->second, *latest.record) << key << ", seed " << run.seed;
    }
    // The other direction: a record that is held but that no line ever carried would pass the loop
    // above unnoticed.
    for (const auto& [key, text] : held)
        EXPECT_TRUE(sim.latestAcknowledged().contains(key)) << key << " was never written, seed " << run.seed;

    // A computer that reads every log afresh, in another order, folds the same ledger.
    std::vector<std::string> all;
    for (const Computer& c : sim.computers())
        all.insert(all.end(), c.log.begin(), c.log.end());
    // The shuffle mixes the computers' logs and breaks the order inside each, so the fold has only
    // the clocks to go by.
    std::shuffle(all.begin(), all.end(), std::mt19937(run.seed + 1));
    SyncFold fresh;
    for (const std::string& text : all)
        (void)fresh.take(*readSyncLine(text).line);
    EXPECT_TRUE(sameRecords(*applySyncFold(emptyDatabase(START), fresh, START).db, first))
        << "seed " << run.seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncMergeTest,
                         ::testing::Values(MergeRun{1, 2, 200}, MergeRun{2, 2, 400}, MergeRun{3, 3, 300},
                                           MergeRun{4, 3, 600}, MergeRun{5, 2, 50}, MergeRun{6, 3, 1000},
                                           MergeRun{7, 3, 150}, MergeRun{8, 2, 800}),
                         [](const auto& info) {
                             // Test names within a suite must differ, and the distinct seeds see
                             // to that: the third run is called seed3_3computers.
                             return "seed" + std::to_string(info.param.seed) + "_" +
                                    std::to_string(info.param.computers) + "computers";
                         });

} // namespace
