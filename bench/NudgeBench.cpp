#include "domain/nudge.h"
#include "domain/time.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace hourglen;

namespace {

// The due-time search walks 5-minute steps for up to eight days; these are the walks the
// time-check watch makes when it re-arms the shell, and the work of one tick of its clock.

struct London {
    London() {
        ::setenv("TZ", "Europe/London", 1);
        reloadTimeZone();
    }
};

Millis fridayEvening() {
    static London zone;
    return fromLocal(2026, 3, 13, 21, 50);
}

// The longest walk: no day is ticked, so every step of the horizon is tried.
void BM_NextDueAtFindingNothing(benchmark::State& state) {
    Millis now = fridayEvening();
    NudgeSettings settings;
    settings.activeDays = std::vector<double>{};
    for (auto _ : state)
        benchmark::DoNotOptimize(nextDueAt(settings, now, now));
}
BENCHMARK(BM_NextDueAtFindingNothing)->Unit(benchmark::kMicrosecond);

// Friday evening to Monday 07:00 with the defaults.
void BM_NextDueAtOverAWeekend(benchmark::State& state) {
    Millis now = fridayEvening();
    NudgeSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(nextDueAt(settings, now, now));
}
BENCHMARK(BM_NextDueAtOverAWeekend)->Unit(benchmark::kMicrosecond);

// What every 15-second tick of the watch computes.
void BM_DecideAndDescribe(benchmark::State& state) {
    Millis now = fridayEvening() - 4 * HOUR;
    NudgeSettings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decideNudge(settings, now - 20 * MINUTE, false, now));
        benchmark::DoNotOptimize(describeNudgeStatus(settings, now - 20 * MINUTE, now));
    }
}
BENCHMARK(BM_DecideAndDescribe)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
