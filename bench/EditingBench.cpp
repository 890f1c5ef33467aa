/*
 * Times single edits of the ten-year ledger, and the coverage of one day, around an entry in its
 * middle. Each benchmark picks its entry, task or day before the loop and then repeats the same
 * call on the shared document. The results are dropped, so no round sees the edit of the one
 * before.
 */
#include "support/LedgerGenerator.h"

#include "domain/catalogue.h"
#include "domain/document.h"
#include "domain/editing.h"
#include "domain/plans.h"

#include <benchmark/benchmark.h>

using namespace hourglen;

namespace {

const Db& ledger() {
    static const Db db = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
    return db;
}

// An entry in the middle of the ten years, so a scan cannot stop early.
const Entry& middleEntry() {
    return ledger()->entries[ledger()->entries.size() / 2];
}

Millis now() {
    // Taken from the ledger and not from the wall clock, so every call gives the same moment.
    return ledger()->updatedAt + HOUR;
}

void BM_EditEntryOnTenYearLedger(benchmark::State& state) {
    const Db& db = ledger();
    const Entry& e = middleEntry();
    EntryPatch patch{
        .note = std::string("Reviewed the figures"), .start = e.start + 5 * MINUTE, .end = e.end};
    for (auto _ : state) {
        EditResult r = editEntry(db, e.id, patch, now());
        benchmark::DoNotOptimize(r.db);
    }
    state.counters["entries"] = static_cast<double>(db->entries.size());
}
BENCHMARK(BM_EditEntryOnTenYearLedger)->Unit(benchmark::kMicrosecond);

void BM_SplitEntryOnTenYearLedger(benchmark::State& state) {
    const Db& db = ledger();
    const Entry& e = middleEntry();
    // Halfway through the entry: one lasting 60 minutes is cut 30 minutes after its start. An
    // entry without an end is measured up to now().
    const Millis cut = e.start + (e.end.value_or(now()) - e.start) / 2;
    for (auto _ : state) {
        Db next = splitEntry(db, e.id, cut, now());
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_SplitEntryOnTenYearLedger)->Unit(benchmark::kMicrosecond);

void BM_DeleteTaskOnTenYearLedger(benchmark::State& state) {
    const Db& db = ledger();
    // The middle entry's own task, so that at least one entry refers to what is deleted. Without
    // one the first task is used, which then has to exist.
    const Id task = middleEntry().taskId.value_or(db->tasks[0].id);
    for (auto _ : state) {
        Db next = deleteTask(db, task, now());
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_DeleteTaskOnTenYearLedger)->Unit(benchmark::kMicrosecond);

void BM_DayCoverageOnTenYearLedger(benchmark::State& state) {
    const Db& db = ledger();
    const Millis day = middleEntry().start;
    for (auto _ : state) {
        Coverage c = dayCoverage(*db, day, now());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_DayCoverageOnTenYearLedger)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
