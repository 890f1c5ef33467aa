#include "support/LedgerGenerator.h"

#include "domain/document.h"
#include "domain/timer.h"
#include "ui/viewmodels/AnalysisFigures.h"

#include <benchmark/benchmark.h>

using namespace hourglen;

namespace {

// The ten-year ledger with a timer running, as the analysis sheet sees it while it is open.
const Db& ledger() {
    static const Db db = [] {
        Db loaded = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
        return startTimer(loaded, StartArgs{loaded->projects[0].id, {}, {}, {}, {}}, loaded->updatedAt);
    }();
    return db;
}

// A minute of the one-second clock with "All time" chosen: the figures are measured twice.
void BM_AnalysisMinuteOfTicks(benchmark::State& state) {
    const Db& db = ledger();
    const Millis start = db->updatedAt;
    for (auto _ : state) {
        AnalysisModel model(db, start);
        model.setPeriod("all");
        for (Millis second = 1; second <= 60; ++second)
            model.setNow(start + second * 1000);
        benchmark::DoNotOptimize(model.tokens());
        state.counters["measured"] = model.computations();
    }
}
BENCHMARK(BM_AnalysisMinuteOfTicks)->Unit(benchmark::kMillisecond);

// One tick between two measurements: what every other second costs.
void BM_AnalysisTickBetweenMeasurements(benchmark::State& state) {
    const Db& db = ledger();
    const Millis start = db->updatedAt;
    AnalysisModel model(db, start);
    model.setPeriod("all");
    Millis second = 0;
    for (auto _ : state) {
        second = second % 29 + 1;
        model.setNow(start + second * 1000);
        benchmark::DoNotOptimize(model.tokens());
    }
}
BENCHMARK(BM_AnalysisTickBetweenMeasurements)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
