// The main window on the ten-year ledger: what one change costs (deriving the figures and
// redrawing the page), what one tick of the running clock costs, and the derivations alone.

#include "support/LedgerGenerator.h"

#include "domain/document.h"
#include "domain/plans.h"
#include "domain/time.h"
#include "store/MemoryRepository.h"
#include "support/FakeClock.h"
#include "ui/controller/App.h"
#include "ui/controller/LedgerActions.h"
#include "ui/controller/QtTimers.h"
#include "ui/controller/SheetRouter.h"
#include "ui/viewmodels/Derived.h"
#include "ui/views/main/MainView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace hourglen;
using namespace hourglen::ui;

namespace {

const Db& ledger() {
    static const Db db = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
    return db;
}

Millis now() {
    return ledger()->updatedAt;
}

/// The window on the ledger, offscreen and drawn once.
struct Window {
    FakeClock clock{now()};
    std::shared_ptr<MemoryRepository> repository =
        std::make_shared<MemoryRepository>([this] { return clock.now(); });
    std::unique_ptr<App> app;

    Window() {
        (void)repository->save(ledger());
        app = std::make_unique<App>(App::Services{repository, &clock, &clock, nullptr, nullptr, nullptr});
        app->view()->resize(880, 1000);
        app->view()->show();
        app->start();
        clock.advance(0);
        QApplication::processEvents();
    }
    ~Window() { app.reset(); }
};

const Project& firstProject() {
    return ledger()->projects.front();
}

void BM_DeriveFromDocument(benchmark::State& state) {
    const Db& db = ledger();
    for (auto _ : state) {
        auto picks = quickPicks(*db);
        auto today = todaysEntries(*db, now());
        auto perProject = timePerProject(*db, startOfDay(now()), now(), false);
        auto totals = totalsFor(*db, MINUS_INFINITY, now() + 1, now());
        benchmark::DoNotOptimize(picks);
        benchmark::DoNotOptimize(today);
        benchmark::DoNotOptimize(perProject);
        benchmark::DoNotOptimize(totals);
    }
    state.counters["entries"] = double(db->entries.size());
}
BENCHMARK(BM_DeriveFromDocument)->Unit(benchmark::kMillisecond);

// A click on Start (or Stop): the change, the derivations and the page's redraw.
void BM_StartOrStopClick(benchmark::State& state) {
    Window w;
    const Id project = firstProject().id;
    bool running = false;
    for (auto _ : state) {
        if (running)
            w.app->actions().stop();
        else
            w.app->actions().startWork(project, std::nullopt);
        running = !running;
        QApplication::processEvents();
        w.clock.advance(1); // a new moment for each change
    }
}
BENCHMARK(BM_StartOrStopClick)->Unit(benchmark::kMillisecond);
// Each start adds a row to today's list, so the work grows with the clicks: a fixed number of
// them makes runs of different speeds compare. The fixed counts below also let an instruction
// counter take the cost of the clicks between them, which a busy machine cannot blur.
BENCHMARK(BM_StartOrStopClick)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_StartOrStopClick)->Unit(benchmark::kMillisecond)->Iterations(80);

// Changing the totals' period: the all-time totals over every entry, then the table.
void BM_AllTimeTotalsClick(benchmark::State& state) {
    Window w;
    bool all = false;
    for (auto _ : state) {
        emit w.app->view()->periodChosen(all ? Period::Today : Period::All);
        all = !all;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_AllTimeTotalsClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTimeTotalsClick)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AllTimeTotalsClick)->Unit(benchmark::kMillisecond)->Iterations(40);

// Pause and resume on a running timer: each a change, its derivations and the redraw.
void BM_PauseClick(benchmark::State& state) {
    Window w;
    w.app->actions().startWork(firstProject().id, std::nullopt);
    QApplication::processEvents();
    bool paused = false;
    for (auto _ : state) {
        w.clock.advance(1000);
        if (paused)
            w.app->actions().resume();
        else
            w.app->actions().pause();
        paused = !paused;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PauseClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseClick)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PauseClick)->Unit(benchmark::kMillisecond)->Iterations(40);

// The totals' other period: this week against today.
void BM_WeekTotalsClick(benchmark::State& state) {
    Window w;
    bool week = false;
    for (auto _ : state) {
        emit w.app->view()->periodChosen(week ? Period::Today : Period::Week);
        week = !week;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WeekTotalsClick)->Unit(benchmark::kMillisecond);

// The all-time totals for the first time after a change: a stop, then "All".
void BM_AllTimeTotalsAfterAChange(benchmark::State& state) {
    Window w;
    const Id project = firstProject().id;
    for (auto _ : state) {
        state.PauseTiming();
        emit w.app->view()->periodChosen(Period::Today);
        w.app->actions().startWork(project, std::nullopt);
        w.clock.advance(60'000);
        w.app->actions().stop();
        w.clock.advance(1);
        QApplication::processEvents();
        state.ResumeTiming();
        emit w.app->view()->periodChosen(Period::All);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_AllTimeTotalsAfterAChange)->Unit(benchmark::kMillisecond);

// Opening the entry editor on today's latest entry, and closing it again.
void BM_OpenEntryEditorClick(benchmark::State& state) {
    Window w;
    const Db& db = ledger();
    const Entry& latest = db->entries.back();
    for (auto _ : state) {
        w.app->sheets().openEntryEditor(latest);
        QApplication::processEvents();
        state.PauseTiming();
        w.app->sheets().closeEntryEditor();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEntryEditorClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEntryEditorClick)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenEntryEditorClick)->Unit(benchmark::kMillisecond)->Iterations(40);

// One second of a running timer: the figures that follow `now` and their repaint.
void BM_RunningSecond(benchmark::State& state) {
    Window w;
    w.app->actions().startWork(firstProject().id, std::nullopt);
    QApplication::processEvents();
    for (auto _ : state) {
        w.clock.advance(1000);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RunningSecond)->Unit(benchmark::kMillisecond);

// A whole second of a running timer as the program lives it: the real clock and the event
// loop's own timers, so that whatever fires while the window is up (the clock's tick, the
// running dot's pulse, the half-minute clock) is counted, for the window shown (1) and
// hidden (0). The CPU column is the process's CPU for each second.
void BM_OneSecondOfTheRunningClock(benchmark::State& state) {
    SystemClock clock;
    QtTimers timers;
    const auto repository = std::make_shared<MemoryRepository>([&clock] { return clock.now(); });
    (void)repository->save(ledger());
    App app(App::Services{repository, &clock, &timers, nullptr, nullptr, nullptr});
    app.view()->resize(880, 940);
    app.view()->show();
    app.start();
    const auto spin = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    spin(200); // the ledger loads and the window is drawn
    app.actions().startWork(firstProject().id, std::nullopt);
    if (state.range(0) == 0)
        app.view()->hide();
    spin(1500); // the start is drawn and any fade has settled
    for (auto _ : state)
        spin(1000);
}
BENCHMARK(BM_OneSecondOfTheRunningClock)
    ->ArgName("shown")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
