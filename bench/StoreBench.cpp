#include "support/LedgerGenerator.h"

#include "domain/document.h"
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
    LocalStorageRepository repo(opened.store);
    const Db& db = ledger();
    for (auto _ : state) {
        StoreResult<void> saved = repo.save(db);
        if (!saved.ok()) {
            state.SkipWithError(saved.error().message.c_str());
            break;
        }
    }
}
BENCHMARK(BM_SaveTenYearLedger)->Unit(benchmark::kMillisecond)->UseRealTime();

// A data folder holding the ten-year ledger as saved; `failure` says why when it could not be made.
struct StoredLedger {
    Folder folder;
    OpenedStore opened = openStore(folder.path());
    std::optional<LocalStorageRepository> repo;
    std::string failure;

    StoredLedger() {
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
    StoredLedger stored;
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
    StoredLedger stored;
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
    StoredLedger stored;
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

BENCHMARK_MAIN();
