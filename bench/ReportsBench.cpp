/*
 * Times the exports and the analysis of the ten-year ledger: two CSV texts, the insights over a
 * period, and the pack built from those insights. Insights and pack are measured apart and then
 * together, each for the whole ledger and for its last 30 days. All of them read one shared
 * document and take its last change as the present, so the periods do not move with the date of
 * the run.
 */
#include "support/LedgerGenerator.h"

#include "domain/analysisPack.h"
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/insights.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace hourglen;

namespace {

const Db& ledger() {
    static const Db db = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
    return db;
}

// The moment of the last change: the last 30 days are the ledger's busiest recent stretch.
Millis now() {
    return ledger()->updatedAt;
}

void BM_EntriesCsv(benchmark::State& state) {
    const Db& db = ledger();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string csv = toCSV(*db, now());
        bytes = csv.size();
        benchmark::DoNotOptimize(csv);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["entries"] = static_cast<double>(db->entries.size());
}
BENCHMARK(BM_EntriesCsv)->Unit(benchmark::kMillisecond);

void BM_DailySummaryCsv(benchmark::State& state) {
    const Db& db = ledger();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string csv = toDailySummaryCSV(*db, now());
        bytes = csv.size();
        benchmark::DoNotOptimize(csv);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DailySummaryCsv)->Unit(benchmark::kMillisecond);

void BM_Insights(benchmark::State& state, const char* period) {
    const Db& db = ledger();
    // Worked out before the loop, so that computeInsights alone is timed; BM_InsightsAndPack
    // includes this step.
    Range range = rangeFor(period, *db, now());
    for (auto _ : state) {
        Insights insights = computeInsights(*db, range, now());
        benchmark::DoNotOptimize(insights);
    }
}
// The second argument only names the run, as in BM_Insights/all; the string after it is what
// arrives as `period`.
BENCHMARK_CAPTURE(BM_Insights, all, "all")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Insights, last30, "last30")->Unit(benchmark::kMillisecond);

void BM_AnalysisPack(benchmark::State& state, const char* period) {
    const Db& db = ledger();
    // The insights are made once, outside the timing, which leaves only the building of the pack
    // to measure.
    Insights insights = computeInsights(*db, rangeFor(period, *db, now()), now());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string pack = buildAnalysisPack(*db, insights, now());
        bytes = pack.size();
        benchmark::DoNotOptimize(pack);
    }
    // The size of one pack, that of the last round, and not a total or a rate.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_AnalysisPack, all, "all")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalysisPack, last30, "last30")->Unit(benchmark::kMicrosecond);

// What the analysis sheet does when the period changes: the insights and the pack together.
void BM_InsightsAndPack(benchmark::State& state, const char* period) {
    const Db& db = ledger();
    for (auto _ : state) {
        Insights insights = computeInsights(*db, rangeFor(period, *db, now()), now());
        std::string pack = buildAnalysisPack(*db, insights, now());
        benchmark::DoNotOptimize(pack);
    }
}
BENCHMARK_CAPTURE(BM_InsightsAndPack, all, "all")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InsightsAndPack, last30, "last30")->Unit(benchmark::kMillisecond);

} // namespace

// Initialize comes first because it reads the benchmark flags, such as a filter, and takes them
// out of argv. Arguments it does not know stay there, and the run goes ahead without them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
