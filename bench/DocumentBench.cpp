/*
 * Times reading, writing, checking and changing the ten-year ledger in memory, with no store
 * involved. The text and the document parsed from it are each made once, on first use, and shared
 * by the benchmarks, which time only what happens inside their state loops. Reading is measured
 * both directly from the text and through a JSON value tree, with throughput counted over the same
 * text so that the two rates compare.
 */
#include "support/LedgerGenerator.h"

#include "domain/document.h"
#include "domain/timer.h"

#include <benchmark/benchmark.h>
#include <boost/json/monotonic_resource.hpp>

using namespace hourglen;

namespace {

const std::string& ledgerText() {
    static const std::string text = testing::tenYearLedgerText(testing::defaultLedgerPath());
    return text;
}

const Db& ledger() {
    static const Db db = parseDatabase(ledgerText(), 0).db;
    return db;
}

void BM_ParseTenYearLedger(benchmark::State& state) {
    const std::string& text = ledgerText();
    for (auto _ : state) {
        ParsedDatabase parsed = parseDatabase(text, 0);
        benchmark::DoNotOptimize(parsed.db);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Asked for after the loop: if this is the first call of ledger(), its own parse stays out of
    // the timing.
    state.counters["entries"] = static_cast<double>(ledger()->entries.size());
}
BENCHMARK(BM_ParseTenYearLedger)->Unit(benchmark::kMillisecond);

// The reading as it was, through a value tree, beside it for comparison.
void BM_ParseTenYearLedgerThroughAValueTree(benchmark::State& state) {
    const std::string& text = ledgerText();
    for (auto _ : state) {
        // Declared before the tree so that it outlives it, since the tree's memory comes from
        // here. A new arena each round puts its release in the timing too.
        boost::json::monotonic_resource arena;
        boost::json::error_code ec;
        boost::json::value tree = parseJsonValue(text, ec, &arena);
        Db db = coerceDatabase(tree, 0);
        benchmark::DoNotOptimize(db);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTenYearLedgerThroughAValueTree)->Unit(benchmark::kMillisecond);

void BM_WriteTenYearLedger(benchmark::State& state) {
    const Db& db = ledger();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = serializeDatabase(*db);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteTenYearLedger)->Unit(benchmark::kMillisecond);

// The check after a load: the document written again, piece by piece, against the text read.
void BM_CheckTenYearLedgerAgainstItsText(benchmark::State& state) {
    const std::string& text = ledgerText();
    const Db& db = ledger();
    for (auto _ : state) {
        bool same = serializesTo(*db, text);
        benchmark::DoNotOptimize(same);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckTenYearLedgerAgainstItsText)->Unit(benchmark::kMillisecond);

void BM_StartTimerOnTenYearLedger(benchmark::State& state) {
    const Db& db = ledger();
    // The ledger must hold at least four projects.
    const Id project = db->projects[3].id;
    Millis now = db->updatedAt;
    for (auto _ : state) {
        // `db` is not replaced by `next`, so each round starts the timer on the same document and
        // not on the last round's result.
        Db next = startTimer(db, {project, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, now);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_StartTimerOnTenYearLedger)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
