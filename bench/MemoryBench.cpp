// Resident memory after loading the ten-year ledger from its store, as the program does at
// start: what the document itself keeps, and the peak while it is read.
#include "support/LedgerGenerator.h"

#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include <benchmark/benchmark.h>
#include <boost/json/monotonic_resource.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

using namespace hourglen;

namespace {

// A line of /proc/self/status such as "VmRSS:", in megabytes.
double statusMb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
    return 0;
}

// Lets the peak start again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Arg 0: the store's load; 1: the reading as it was, through a value tree.
void BM_ResidentAfterLoadingTenYearLedger(benchmark::State& state) {
    const bool throughTree = state.range(0) != 0;
    std::string pattern = (std::filesystem::temp_directory_path() / "hourglen-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    {
        OpenedStore opened = openStore(folder);
        std::string text = testing::tenYearLedgerText(testing::defaultLedgerPath());
        if (opened.problem != OpenProblem::None || !opened.store->setItem(DATABASE_KEY, text).ok()) {
            state.SkipWithError("could not store the ledger");
            return;
        }
    }
    double before = 0, after = 0, peak = 0, kept = 0;
    for (auto _ : state) {
        malloc_trim(0);
        resetPeak();
        before = statusMb("VmRSS:");
        OpenedStore opened = openStore(folder);
        LocalStorageRepository repo(opened.store);
        Db loaded;
        if (throughTree) {
            KvRead read = opened.store->getItem(DATABASE_KEY);
            boost::json::monotonic_resource arena;
            boost::json::error_code ec;
            boost::json::value tree = parseJsonValue(*read.value, ec, &arena);
            loaded = coerceDatabase(tree, 0);
            bool same = serializeDatabase(*loaded) == *read.value;
            benchmark::DoNotOptimize(same);
        } else {
            loaded = repo.load().value();
        }
        after = statusMb("VmRSS:");
        peak = statusMb("VmHWM:");
        benchmark::DoNotOptimize(loaded);
        malloc_trim(0);
        kept = statusMb("VmRSS:");
    }
    state.counters["residentBeforeMB"] = before;
    state.counters["documentMB"] = after - before;
    state.counters["documentTrimmedMB"] = kept - before;
    state.counters["peakDuringLoadMB"] = peak - before;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ResidentAfterLoadingTenYearLedger)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
