#include "support/Ledger.h"
#include "support/LedgerGenerator.h"

#include "domain/document.h"
#include "domain/timer.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include <benchmark/benchmark.h>
#include <boost/json/monotonic_resource.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace hourglen;

namespace {

const Db& ledger() {
    static const Db db = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
    return db;
}

// A data folder of its own on the same disk as the real one, removed when done.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hourglen-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The cost a save is measured against: serialising the document alone.
void BM_SerialiseTenYearLedger(benchmark::State& state) {
    const Db& db = ledger();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = serializeDatabase(*db);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SerialiseTenYearLedger)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole save: serialise, write in its own synced transaction, read the length back.
void BM_SaveTenYearLedger(benchmark::State& state) {
    Folder folder;
    OpenedStore opened = openStore(folder.path());
    if (opened.problem != OpenProblem::None) {
        state.SkipWithError(opened.cause.c_str());
        return;
    }
    const Db& db = ledger();
    for (auto _ : state) {
        // A repository of its own each time, which has nothing stored yet to write a row after.
        LocalStorageRepository repo(opened.store);
        StoreResult<void> saved = repo.save(db);
        if (!saved.ok()) {
            state.SkipWithError(saved.error().message.c_str());
            break;
        }
    }
}
BENCHMARK(BM_SaveTenYearLedger)->Unit(benchmark::kMillisecond)->UseRealTime();

// A data folder holding the ten-year ledger as saved; `failure` says why when it could not be made.
struct SavedLedger {
    Folder folder;
    OpenedStore opened = openStore(folder.path());
    std::optional<LocalStorageRepository> repo;
    std::string failure;

    SavedLedger() {
        if (opened.problem != OpenProblem::None) {
            failure = opened.cause;
            return;
        }
        repo.emplace(opened.store);
        if (!repo->save(ledger()).ok())
            failure = "could not store the ledger";
    }
};

// Loading at start: read, parse, repair, and compare with the stored text.
void BM_LoadTenYearLedger(benchmark::State& state) {
    SavedLedger stored;
    if (!stored.failure.empty()) {
        state.SkipWithError(stored.failure.c_str());
        return;
    }
    for (auto _ : state) {
        StoreResult<Db> loaded = stored.repo->load();
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadTenYearLedger)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first step of a load alone: the stored text read out of the database.
void BM_ReadTenYearLedgerText(benchmark::State& state) {
    SavedLedger stored;
    if (!stored.failure.empty()) {
        state.SkipWithError(stored.failure.c_str());
        return;
    }
    for (auto _ : state) {
        KvRead read = stored.opened.store->getItem(DATABASE_KEY);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadTenYearLedgerText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load as it was before entries were read straight from the parser, beside it for
// comparison: read, parse into a value tree, read the tree, and compare with the stored text.
void BM_LoadTenYearLedgerThroughAValueTree(benchmark::State& state) {
    SavedLedger stored;
    if (!stored.failure.empty()) {
        state.SkipWithError(stored.failure.c_str());
        return;
    }
    for (auto _ : state) {
        // Read as the store reads now: the store also copied the text once more then.
        KvRead read = stored.opened.store->getItem(DATABASE_KEY);
        boost::json::monotonic_resource arena;
        boost::json::error_code ec;
        boost::json::value tree = parseJsonValue(*read.value, ec, &arena);
        Db doc = coerceDatabase(tree, 0);
        bool same = serializeDatabase(*doc) == *read.value;
        benchmark::DoNotOptimize(same);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_LoadTenYearLedgerThroughAValueTree)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// Counts the bytes of the keys and values a store is handed to write.
class Counting final : public KeyValueStore {
public:
    explicit Counting(std::shared_ptr<KeyValueStore> inner)
        : m_inner(std::move(inner)) {}
    std::size_t bytes = 0;

    KvRead getItem(std::string_view key) override { return m_inner->getItem(key); }
    KvStatus setItem(std::string_view key, std::string_view value) override {
        bytes += key.size() + value.size();
        return m_inner->setItem(key, value);
    }
    KvStatus removeItem(std::string_view key) override { return m_inner->removeItem(key); }
    std::vector<std::string> keys() override { return m_inner->keys(); }
    KvKeys listKeys() override { return m_inner->listKeys(); }
    KvLength itemLength(std::string_view key) override { return m_inner->itemLength(key); }
    KvStatus write(const std::vector<KvChange>& changes) override {
        for (const KvChange& c : changes)
            bytes += c.key.size() + c.value.size();
        return m_inner->write(changes);
    }
    KvReadWith readWith(std::string_view key, std::string_view prefix) override {
        return m_inner->readWith(key, prefix);
    }

private:
    std::shared_ptr<KeyValueStore> m_inner;
};

/// The timer started or stopped a minute after `db`'s last change.
Db clicked(const Db& db, Millis& at) {
    at += 60'000;
    if (findRunning(db->entries))
        return stopTimer(db, at);
    return startTimer(db, testing::startOn(db->projects[3].id), at);
}

// One change saved on the ten-year ledger, its CPU time and the bytes handed to the store:
// written whole each time, as before the journal (0), or as a row (1), whole writes at
// the journal's size included.
void BM_SaveOneChange(benchmark::State& state) {
    const bool asRow = state.range(0) != 0;
    Folder folder;
    OpenedStore opened = openStore(folder.path());
    if (opened.problem != OpenProblem::None) {
        state.SkipWithError(opened.cause.c_str());
        return;
    }
    auto counting = std::make_shared<Counting>(opened.store);
    LocalStorageRepository repo(counting);
    Db db = ledger();
    if (!repo.save(db).ok()) {
        state.SkipWithError("could not store the ledger");
        return;
    }
    counting->bytes = 0;
    Millis at = db->updatedAt;
    std::size_t changes = 0;
    for (auto _ : state) {
        db = clicked(db, at);
        if (!repo.save(db).ok() || (!asRow && !repo.checkpoint().ok())) {
            state.SkipWithError("could not save");
            break;
        }
        ++changes;
    }
    state.counters["bytesPerChange"] = static_cast<double>(counting->bytes) / static_cast<double>(changes);
}
BENCHMARK(BM_SaveOneChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Loading at start with a journal of the most changes it holds before it is folded in,
// against the document alone (BM_LoadTenYearLedger).
void BM_LoadTenYearLedgerWithAFullJournal(benchmark::State& state) {
    Folder folder;
    OpenedStore opened = openStore(folder.path());
    if (opened.problem != OpenProblem::None) {
        state.SkipWithError(opened.cause.c_str());
        return;
    }
    {
        LocalStorageRepository repo(opened.store);
        Db db = ledger();
        Millis at = db->updatedAt;
        bool saved = repo.save(db).ok();
        for (std::size_t i = 0; saved && i + 1 < JOURNAL_MAX_ROWS; ++i)
            saved = repo.save(db = clicked(db, at)).ok();
        if (!saved || repo.journalRows() + 1 != JOURNAL_MAX_ROWS) {
            state.SkipWithError("the journal was folded in before it was full");
            return;
        }
    }
    for (auto _ : state) {
        LocalStorageRepository repo(opened.store);
        StoreResult<Db> loaded = repo.load();
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadTenYearLedgerWithAFullJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

// What `hourglen-cli start`, `stop` and `status` read: the recent part kept beside the
// ledger, against the whole ledger (BM_LoadTenYearLedger).
void BM_LoadTheRecentPartOfTheTenYearLedger(benchmark::State& state) {
    Folder folder;
    OpenedStore opened = openStore(folder.path());
    const NowFn lastChange = [] { return ledger()->updatedAt; };
    if (opened.problem != OpenProblem::None ||
        !LocalStorageRepository(opened.store, lastChange).save(ledger()).ok()) {
        state.SkipWithError("could not store the ledger");
        return;
    }
    for (auto _ : state) {
        LocalStorageRepository repo(opened.store, lastChange);
        repo.readRecentOnly();
        StoreResult<Db> loaded = repo.load();
        if (!repo.partial()) {
            state.SkipWithError("the recent part was not read");
            break;
        }
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadTheRecentPartOfTheTenYearLedger)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
