#include "support/LedgerGenerator.h"
#include "support/TempFolder.h"

#include "core/SyncEngine.h"
#include "domain/document.h"
#include "domain/json.h"
#include "domain/records.h"
#include "domain/sync.h"
#include "store/MemoryKeyValueStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace hourglen;
namespace fs = std::filesystem;

// Keeping the ten-year ledger (about 25,000 entries) in step with another computer.

namespace {

const Db& ledger() {
    static const Db db = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
    return db;
}

std::string json(const Entry& e) {
    std::string text;
    JsonWriter w(text);
    writeRecord(w, e);
    return text;
}

/// The whole ledger as one computer's log, as a computer joining writes it.
std::vector<std::string> joinLines(const Database& db, const std::string& device, Millis at) {
    std::vector<std::string> lines;
    std::int64_t counter = 0;
    for (const RecordChange& c : recordChanges(Database{}, db))
        lines.push_back(writeSyncLine(Hlc{at, counter++, device}, c.kind, c.id,
                                      c.json ? std::optional<std::string_view>(*c.json) : std::nullopt));
    return lines;
}

SyncFold foldOf(const std::vector<std::string>& lines) {
    SyncFold fold;
    for (const std::string& text : lines)
        (void)fold.take(*readSyncLine(text).line);
    return fold;
}

// Another computer's 1,000 new lines (500 new entries, 500 edited ones) read, folded and
// laid over the ten-year ledger: what one look at the folder costs after a busy while.
void BM_ApplyThousandNewRecordsToTheTenYearLedger(benchmark::State& state) {
    const Millis at = ledger()->updatedAt;
    const SyncFold base = foldOf(joinLines(*ledger(), "desktop", at));
    std::vector<std::string> incoming;
    for (std::size_t k = 0; k < 500; ++k) {
        Entry edited = ledger()->entries[k * 37];
        edited.note = "edited on the laptop";
        incoming.push_back(writeSyncLine(Hlc{at + 1000, static_cast<std::int64_t>(k), "laptop"}, SYNC_ENTRY,
                                         edited.id, json(edited)));
        Entry added = edited;
        added.id = "e_laptop_" + std::to_string(k);
        incoming.push_back(writeSyncLine(Hlc{at + 2000, static_cast<std::int64_t>(k), "laptop"}, SYNC_ENTRY,
                                         added.id, json(added)));
    }
    SyncFold fold;
    for (auto _ : state) {
        // The copy, and the fold it replaces, are not what is measured.
        state.PauseTiming();
        fold = base;
        state.ResumeTiming();
        std::vector<const SyncVersion*> won;
        for (const std::string& text : incoming)
            if (const SyncVersion* v = fold.take(*readSyncLine(text).line))
                won.push_back(v);
        SyncApplied applied = applySyncVersions(ledger(), won, fold, at + 3000);
        benchmark::DoNotOptimize(applied.db);
        if (applied.changed != 1000)
            state.SkipWithError("not every record was applied");
    }
}
BENCHMARK(BM_ApplyThousandNewRecordsToTheTenYearLedger)->Unit(benchmark::kMillisecond);

// The first look after start: every line of the folder read from disk and folded, and the
// fold laid over the ledger. Argument 0: a computer that restarts with the same ledger
// (nothing changes); 1: a computer joining with an empty ledger, which takes it all in.
void BM_FirstFoldOfTheTenYearLog(benchmark::State& state) {
    const bool joining = state.range(0) == 1;
    testing::TempFolder shared;
    const Millis at = ledger()->updatedAt;
    auto own = std::make_shared<MemoryKeyValueStore>();
    {
        SyncEngine first(own, "desktop", [at] { return at; });
        (void)first.setFolder(shared.path());
        (void)first.open(ledger());
    }
    std::uintmax_t bytes = 0, files = 0;
    for (const auto& f : fs::recursive_directory_iterator(shared.path()))
        if (f.is_regular_file()) {
            bytes += f.file_size();
            ++files;
        }
    const Db empty = emptyDatabase(at);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = joining ? std::make_shared<MemoryKeyValueStore>() : own;
        auto engine = std::make_unique<SyncEngine>(store, "laptop", [at] { return at; });
        if (joining)
            (void)engine->setFolder(shared.path());
        state.ResumeTiming();
        SyncApplied applied = engine->open(joining ? empty : ledger());
        benchmark::DoNotOptimize(applied.db);
        if (applied.db->entries.size() != ledger()->entries.size())
            state.SkipWithError("the fold lost entries");
        state.PauseTiming();
        engine.reset();
        if (joining)
            fs::remove_all(shared.path() / "devices" /
                           store->getItem(SYNC_DEVICE_KEY).value.value_or("none"));
        state.ResumeTiming();
    }
    state.counters["log_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["lines"] = static_cast<double>(ledger()->entries.size() + ledger()->projects.size() +
                                                  ledger()->tasks.size() + ledger()->plans.size());
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FirstFoldOfTheTenYearLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// How big ten years of logs grow: each entry written when its timer starts, again when it
// stops, and one in five edited once more; each plan written three times; the catalogue once.
void BM_TenYearLogSize(benchmark::State& state) {
    const Database& db = *ledger();
    std::size_t bytes = 0, lines = 0;
    for (auto _ : state) {
        bytes = lines = 0;
        Hlc clock{db.createdAt, 0, "k3v9x2m4q8w1z7p5"};
        auto add = [&](std::string_view kind, const Id& id, const std::string& record) {
            bytes += writeSyncLine(clock, kind, id, record).size() + 1;
            ++lines;
            ++clock.counter;
        };
        for (std::size_t k = 0; k < db.entries.size(); ++k) {
            Entry running = db.entries[k];
            running.end = std::nullopt;
            add(SYNC_ENTRY, running.id, json(running));
            add(SYNC_ENTRY, db.entries[k].id, json(db.entries[k]));
            if (k % 5 == 0)
                add(SYNC_ENTRY, db.entries[k].id, json(db.entries[k]));
        }
        for (const RecordChange& c : recordChanges(Database{}, db))
            if (c.kind != SYNC_ENTRY)
                for (int times = c.kind == SYNC_PLAN ? 3 : 1; times > 0; --times)
                    add(c.kind, c.id, *c.json);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["log_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["bytes_per_line"] = static_cast<double>(bytes) / static_cast<double>(lines);
}
BENCHMARK(BM_TenYearLogSize)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
