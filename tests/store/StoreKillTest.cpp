#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include "support/LedgerGenerator.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <chrono>
#include <random>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

// Each version of the ledger differs near its start, in its middle and at its end, and in
// length, so that a write torn between two versions can never pass for either.
std::string noteFor(char which, Millis version) {
    return std::string("version ") + which + std::to_string(version) +
           std::string(static_cast<std::size_t>(version % 89), '.');
}

Db withNotes(const Db& base, const std::string& first, const std::string& middle, Millis updatedAt) {
    auto db = std::make_shared<Database>(*base);
    std::size_t mid = db->entries.size() / 2;
    Entry a = db->entries[0];
    a.note = first;
    Entry b = db->entries[mid];
    b.note = middle;
    db->entries = db->entries.with(0, std::move(a)).with(mid, std::move(b));
    db->updatedAt = updatedAt;
    return db;
}

Db versionOf(const Db& base, Millis version) {
    return withNotes(base, noteFor('A', version), noteFor('B', version), version);
}

// The stored text of any version, spliced into the text of a template instead of being
// serialised again for every check.
class Versions {
public:
    explicit Versions(const Db& base)
        : m_text(serializeDatabase(*withNotes(base, "@@A@@", "@@B@@", 0))) {
        m_a = m_text.find("\"@@A@@\"");
        m_b = m_text.find("\"@@B@@\"");
        m_tail = m_text.rfind(",\"updatedAt\":0}");
        EXPECT_TRUE(m_a < m_b && m_b < m_tail && m_tail + 15 == m_text.size());
    }
    std::string text(Millis version) const {
        std::string out;
        out.reserve(m_text.size() + 200);
        out.append(m_text, 0, m_a + 1);
        out += noteFor('A', version);
        out.append(m_text, m_a + 6, m_b + 1 - (m_a + 6));
        out += noteFor('B', version);
        out.append(m_text, m_b + 6, m_tail - (m_b + 6));
        out += ",\"updatedAt\":" + std::to_string(version) + "}";
        return out;
    }

private:
    std::string m_text;
    std::size_t m_a, m_b, m_tail;
};

// What the writer tells the parent through a pipe.
struct Report {
    enum Tag : std::int64_t { Ready = 1, Writing = 2, Saved = 3, Appending = 4 };
    std::int64_t tag = 0;
    Millis version = 0;
};

void send(int fd, Report r) {
    if (write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
        _exit(4);
}

std::optional<Report> receive(int fd) {
    Report r;
    if (read(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
        return std::nullopt;
    return r;
}

// Tells the parent when the whole document, or a row of changes, is about to be written,
// so that some kills can be aimed into the write rather than the work before it.
class Signalling final : public KeyValueStore {
public:
    Signalling(std::shared_ptr<KeyValueStore> inner, int fd)
        : m_inner(std::move(inner))
        , m_fd(fd) {}
    KvRead getItem(std::string_view key) override { return m_inner->getItem(key); }
    KvStatus setItem(std::string_view key, std::string_view value) override {
        if (key == DATABASE_KEY)
            send(m_fd, {Report::Writing, 0});
        return m_inner->setItem(key, value);
    }
    KvStatus write(const std::vector<KvChange>& changes) override {
        const bool whole = std::any_of(changes.begin(), changes.end(),
                                       [](const KvChange& c) { return c.key == DATABASE_KEY; });
        send(m_fd, {whole ? Report::Writing : Report::Appending, 0});
        return m_inner->write(changes);
    }
    KvReadWith readWith(std::string_view key, std::string_view prefix) override {
        return m_inner->readWith(key, prefix);
    }
    KvStatus removeItem(std::string_view key) override { return m_inner->removeItem(key); }
    std::vector<std::string> keys() override { return m_inner->keys(); }
    KvLength itemLength(std::string_view key) override { return m_inner->itemLength(key); }

private:
    std::shared_ptr<KeyValueStore> m_inner;
    int m_fd;
};

/// Saves between two whole writes of the document, as a window that is quit now and then.
constexpr Millis SAVES_PER_CHECKPOINT = 25;

// The child: saves versions first, first + 1, ... until killed, each as a row of changes
// after what it loaded, and writes the document whole every SAVES_PER_CHECKPOINT saves.
[[noreturn]] void saveUntilKilled(const std::filesystem::path& folder, const Db& base, Millis first, int fd) {
    OpenedStore opened = openStore(folder);
    if (opened.problem != OpenProblem::None)
        _exit(2);
    LocalStorageRepository repo(std::make_shared<Signalling>(opened.store, fd));
    StoreResult<Db> loaded = repo.load();
    if (!loaded.ok())
        _exit(5);
    Db current = loaded.value();
    send(fd, {Report::Ready, 0});
    for (Millis v = first;; ++v) {
        // Each version is made from the one before, as the window's changes are.
        current = versionOf(current ? current : base, v);
        if (!repo.save(current).ok())
            _exit(3);
        send(fd, {Report::Saved, v});
        if (v % SAVES_PER_CHECKPOINT == 0 && !repo.checkpoint().ok())
            _exit(6);
    }
}

using Clock = std::chrono::steady_clock;

long millisSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(StoreKillTest, aKilledWriterLeavesAWholeVersionThatWasWritten) {
    constexpr int KILLS = 120;
    const Db base = makeTenYearLedger();
    const Versions versions(base);
    TempFolder tmp;
    const std::filesystem::path folder = tmp.path() / "hourglen";
    std::mt19937 random(20240601);
    std::optional<Millis> found; // the version the store held after the last kill
    long cycleMs = 0, writeMs = 0;
    int committedUnreported = 0, writesInterrupted = 0, writesCompleted = 0, aimedAtWholeWrites = 0;

    for (int run = 0; run < KILLS; ++run) {
        const Millis first = Millis(run + 1) * 1'000'000;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            saveUntilKilled(folder, base, first, fds[1]);
        }
        close(fds[1]);
        std::optional<Report> r = receive(fds[0]);
        ASSERT_TRUE(r && r->tag == Report::Ready) << "the writer did not start";

        std::optional<Millis> reported; // the last save the writer saw return
        auto waitFor = [&](std::int64_t tag) {
            while ((r = receive(fds[0])) && r->tag != tag)
                if (r->tag == Report::Saved)
                    reported = r->version;
            if (r && r->tag == Report::Saved)
                reported = r->version;
            return r.has_value();
        };
        if (run == 0) {
            // Time a whole save and the write at its end once.
            ASSERT_TRUE(waitFor(Report::Saved));
            auto saved = Clock::now();
            ASSERT_TRUE(waitFor(Report::Writing));
            auto writing = Clock::now();
            ASSERT_TRUE(waitFor(Report::Saved));
            cycleMs = millisSince(saved);
            writeMs = millisSince(writing);
        }
        // A third of the runs aim into a whole write of the document, a third into the
        // writing of a row of changes; the rest land anywhere.
        long delay;
        std::optional<Millis> aimedAt;
        if (run % 3 == 0) {
            ASSERT_TRUE(waitFor(Report::Writing));
            delay = std::uniform_int_distribution<long>(0, std::max(1L, writeMs * 3 / 2))(random);
            ++aimedAtWholeWrites;
        } else if (run % 3 == 1) {
            ASSERT_TRUE(waitFor(Report::Appending));
            aimedAt = reported ? *reported + 1 : first;
            delay = std::uniform_int_distribution<long>(0, 2)(random);
        } else {
            delay = std::uniform_int_distribution<long>(0, std::max(1L, cycleMs * 6 / 5))(random);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
        waitFor(-1); // everything it said before it died
        close(fds[0]);

        // The store holds the last save that returned, or the one under way when killed.
        OpenedStore opened = openStore(folder);
        ASSERT_EQ(opened.problem, OpenProblem::None) << opened.cause;
        StoredLedger read = readStoredLedger(*opened.store, 0);
        ASSERT_TRUE(read.status.ok()) << read.status.cause;
        ASSERT_TRUE(read.setAside.empty()) << "run " << run << ": a row of changes is torn";
        std::optional<Millis> last = reported ? reported : found;
        if (!read.ledger) {
            ASSERT_FALSE(last) << "run " << run << ": a returned save was lost";
            continue;
        }
        Millis version = read.ledger->updatedAt;
        Millis inFlight = reported ? *reported + 1 : first;
        ASSERT_TRUE((last && version == *last) || version == inFlight)
            << "run " << run << ": found version " << version << ", last returned "
            << (last ? std::to_string(*last) : "none");
        const List<Entry>& entries = read.ledger->entries;
        ASSERT_TRUE(entries.size() == base->entries.size() && entries[0].note == noteFor('A', version) &&
                    entries[entries.size() / 2].note == noteFor('B', version))
            << "run " << run << ": version " << version << " is torn";
        // The whole ledger now and then, to the byte.
        if (run % 10 == 0 || run == KILLS - 1) {
            ASSERT_TRUE(serializeDatabase(*read.ledger) == versions.text(version)) << "run " << run;
        }
        committedUnreported += reported && version == inFlight;
        if (aimedAt)
            ++(version == *aimedAt ? writesCompleted : writesInterrupted);
        found = version;
    }
    RecordProperty("kills", KILLS);
    RecordProperty("saveMs", static_cast<int>(cycleMs));
    RecordProperty("writeMs", static_cast<int>(writeMs));
    RecordProperty("committedButNotReported", committedUnreported);
    RecordProperty("killsAimedIntoARowThatLeftTheOldVersion", writesInterrupted);
    RecordProperty("killsAimedIntoARowThatLeftTheNewVersion", writesCompleted);
    RecordProperty("killsAimedIntoAWholeWrite", aimedAtWholeWrites);
}

} // namespace
