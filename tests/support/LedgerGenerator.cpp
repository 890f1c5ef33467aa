/*
 * Builds a large synthetic time ledger in memory and keeps its serialized text in a file. The
 * projects are made first, then the tasks that point at them, then 520 weeks of plans and entries
 * that draw on both, so the stages cannot be swapped. One seeded Rng supplies all the variation,
 * which makes each value depend on the draws before it. The text function runs the generator only
 * when its file does not exist yet, and otherwise returns what is on disk.
 */
#include "support/LedgerGenerator.h"

#include "domain/document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hourglen::testing {

namespace {

// A small fixed generator so the ledger is identical everywhere (the standard
// distributions are not).
class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : m_state(seed) {}
    // SplitMix64: the state advances by a fixed odd step, and only the copy in z is mixed. The
    // arithmetic is unsigned, so overflow wraps by definition.
    std::uint64_t next() {
        m_state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t m_state;
};

constexpr std::array<const char*, 12> NOTE_WORDS{"revisión",
                                                 "café with the client",
                                                 "Übersicht",
                                                 "naïve draft",
                                                 "façade drawings",
                                                 "日本語の資料",
                                                 "smörgåsbord of fixes",
                                                 "crème brûlée menu",
                                                 "Zürich call",
                                                 "résumé",
                                                 "piñata launch",
                                                 "emails"};

// Puts each lower digit in front of the earlier ones' place: 46 gives 'a' (10), then '1', so "1a".
// The do-while makes zero come out as "0" and not as an empty string.
std::string base36(std::uint64_t v) {
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % 36]);
        v /= 36;
    } while (v);
    return s;
}

} // namespace

Db makeTenYearLedger() {
    // Adding, removing or moving a single draw below changes the values that follow it.
    Rng rng(20160104);
    auto db = std::make_shared<Database>();
    constexpr Millis START = 1'451'865'600'000; // Monday 2016-01-04 00:00 UTC
    db->createdAt = START;

    List<Project>::Refs projects;
    for (int p = 0; p < 40; ++p) {
        Project pr;
        // The seconds plus p keep the ids distinct even if two random suffixes agree. The modulus
        // is 36^6, so the suffix has at most six digits.
        pr.id = "p_" + base36(START / 1000 + p) + "_" + base36(rng.next() % 2176782336ULL);
        pr.name = "Project " + std::to_string(p + 1) + (p % 5 == 0 ? " — Überarbeitung" : "");
        pr.billable = p % 3 != 0;
        pr.createdAt = START + p * MINUTE;
        projects.push_back(std::make_shared<const Project>(std::move(pr)));
    }
    List<Task>::Refs tasks;
    // For each project, the indexes of its tasks in `tasks`. With 300 tasks dealt out in turn to
    // 40 projects, the first 20 get eight and the rest seven, so no list is empty when an entry
    // picks from it.
    std::vector<std::vector<std::size_t>> tasksOf(40);
    for (int t = 0; t < 300; ++t) {
        Task tk;
        int p = t % 40;
        tk.id = "t_" + base36(START / 1000 + 1000 + t) + "_" + base36(rng.next() % 2176782336ULL);
        tk.projectId = projects[static_cast<std::size_t>(p)]->id;
        tk.name = "Task " + std::to_string(t + 1);
        tk.createdAt = START + (100 + t) * MINUTE;
        // Taken before the push_back below, so the size is the index this task is about to get.
        tasksOf[static_cast<std::size_t>(p)].push_back(tasks.size());
        tasks.push_back(std::make_shared<const Task>(std::move(tk)));
    }

    List<Entry>::Refs entries;
    List<Plan>::Refs plans;
    entries.reserve(25'000);
    int counter = 0;
    for (int week = 0; week < 520; ++week) {
        // Weeks are fixed steps from a UTC instant, with no local calendar involved.
        Millis weekStart = START + week * 7 * DAY;
        Plan plan;
        plan.id =
            "pn_" + base36(static_cast<std::uint64_t>(weekStart)) + "_" + base36(rng.next() % 2176782336ULL);
        plan.weekStart = weekStart;
        plan.createdAt = plan.updatedAt = weekStart + 8 * HOUR;
        int lines = 1 + rng.below(4);
        for (int l = 0; l < lines; ++l) {
            PlanLine line;
            line.id =
                "pl_" + base36(static_cast<std::uint64_t>(weekStart) + l) + "_" + base36(rng.next() % 46656);
            int p = rng.below(40);
            if (l % 2 == 0) {
                line.projectId = projects[static_cast<std::size_t>(p)]->id;
                line.targetMs = (2 + rng.below(14)) * HOUR;
                line.text = projects[static_cast<std::size_t>(p)]->name;
            } else {
                line.text = std::string("Finish the ") + NOTE_WORDS[static_cast<std::size_t>(rng.below(12))];
            }
            plan.lines.push_back(std::move(line));
        }
        plans.push_back(std::make_shared<const Plan>(std::move(plan)));

        for (int day = 0; day < 5; ++day) {
            // The first entry starts between 08:00 and 08:59 UTC. Even eleven entries of the
            // greatest length and gaps end before 04:00 the next day, so days never overlap and
            // the entries stay in order of start.
            Millis cursor = weekStart + day * DAY + 8 * HOUR + rng.below(60) * MINUTE;
            int count = 9 + rng.below(3);
            for (int i = 0; i < count; ++i) {
                Entry e;
                int p = rng.below(40);
                const auto& own = tasksOf[static_cast<std::size_t>(p)];
                // The counter goes up here, before the note and the break rule below read it, so
                // the first entry is number 1. It also keeps the ids distinct, as the cursor part
                // is eight digits long throughout.
                e.id = "e_" + base36(static_cast<std::uint64_t>(cursor)) +
                       base36(static_cast<std::uint64_t>(++counter)) + "_" +
                       base36(rng.next() % 2176782336ULL);
                e.projectId = projects[static_cast<std::size_t>(p)]->id;
                // Three in four entries get a task, picked from the project's own so that taskId
                // and projectId agree.
                if (rng.below(4) != 0)
                    e.taskId =
                        tasks[own[static_cast<std::size_t>(rng.below(static_cast<int>(own.size())))]]->id;
                if (rng.below(3) == 0)
                    e.note = std::string(NOTE_WORDS[static_cast<std::size_t>(rng.below(12))]) + " #" +
                             std::to_string(counter);
                e.billable = projects[static_cast<std::size_t>(p)]->billable;
                Millis length = (10 + rng.below(80)) * MINUTE + rng.below(60) * 1000;
                e.start = cursor;
                e.end = cursor + length;
                if (counter % 5 == 0) {
                    // A pause inside the entry, leaving some work after it.
                    Millis from = cursor + length / 3;
                    // Capped at half the length, so the pause ends by five sixths of the entry. A
                    // ten-minute entry pauses at 3:20 for 5:00 and still has 1:40 of work left.
                    Millis pause = std::min<Millis>((5 + rng.below(20)) * MINUTE, length / 2);
                    Break b{from, from + pause, std::nullopt, nullptr};
                    if (counter % 10 == 0)
                        b.label = "lunch";
                    e.breaks.push_back(std::move(b));
                }
                // Of the ten values, 0 to 6 give Timer, 7 and 8 Nudge, and 9 Manual. Only Timer
                // entries count as Logged.
                int kind = rng.below(10);
                e.source = kind < 7   ? EntrySource::Timer
                           : kind < 9 ? EntrySource::Nudge
                                      : EntrySource::Manual;
                e.confidence = kind < 7 ? Confidence::Logged : Confidence::Recalled;
                e.createdAt = cursor;
                e.updatedAt = *e.end;
                entries.push_back(std::make_shared<const Entry>(std::move(e)));
                // The next entry starts 0 to 14 minutes after this one ends, so neighbours may
                // touch but not overlap.
                cursor += length + rng.below(15) * MINUTE;
            }
        }
    }
    db->projects = List<Project>(std::move(projects));
    db->tasks = List<Task>(std::move(tasks));
    db->entries = List<Entry>(std::move(entries));
    db->plans = List<Plan>(std::move(plans));
    db->settings.walkthroughSeen = true;
    db->updatedAt = START + 520 * 7 * DAY;
    return db;
}

std::string tenYearLedgerText(const std::string& path) {
    // An existing file is used as it is, so a change to the generator shows only once that file is
    // removed.
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream must go out of scope before the read below, as its destructor flushes and
        // closes the file.
        std::ofstream out(path, std::ios::binary);
        out << serializeDatabase(*makeTenYearLedger());
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string defaultLedgerPath() {
    return std::string(HOURGLEN_LEDGER_DATA_DIR) + "/ten-year.json";
}

} // namespace hourglen::testing
