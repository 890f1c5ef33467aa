#include "support/LedgerGenerator.h"

#include "core/DatabaseHandle.h"
#include "domain/document.h"
#include "domain/timer.h"
#include "store/LocalStorageRepository.h"
#include "store/MemoryKeyValueStore.h"
#include "support/FakeClock.h"
#include "support/FakeMailbox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

using namespace hourglen;

namespace {

const Db& ledger() {
    static const Db db = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
    return db;
}

// A store whose every write takes as long as a synced write on a slow disk: a laptop's
// eMMC or a home folder on the network.
class SlowStore final : public KeyValueStore {
public:
    explicit SlowStore(std::chrono::milliseconds delay)
        : m_delay(delay) {}
    KvRead getItem(std::string_view key) override { return m_inner.getItem(key); }
    KvStatus setItem(std::string_view key, std::string_view value) override {
        std::this_thread::sleep_for(m_delay);
        return m_inner.setItem(key, value);
    }
    KvStatus removeItem(std::string_view key) override { return m_inner.removeItem(key); }
    std::vector<std::string> keys() override { return m_inner.keys(); }

private:
    std::chrono::milliseconds m_delay;
    MemoryKeyValueStore m_inner;
};

// What the window's thread spends on one click and, 300 ms later, its save: the start or
// stop itself, then the save timer running out. Arguments: the store's write in
// milliseconds, and 1 when saves are written on a thread of their own (0: on the window's
// thread, as before).
void BM_ClickAndItsSaveOnTheWindowThread(benchmark::State& state) {
    const auto delay = std::chrono::milliseconds(state.range(0));
    const bool threaded = state.range(1) != 0;
    const Id project = ledger()->projects[3].id;
    FakeClock clock(ledger()->updatedAt + 60'000);
    FakeMailbox mailbox;
    auto repository = std::make_shared<LocalStorageRepository>(std::make_shared<SlowStore>(delay),
                                                               [&] { return clock.now(); });
    if (!repository->save(ledger()).ok()) {
        state.SkipWithError("could not store the ledger");
        return;
    }
    {
        DatabaseHandle holder(repository, clock, clock, threaded ? &mailbox : nullptr);
        holder.load();
        for (auto _ : state) {
            holder.apply([&](const Db& db, Millis now) {
                return db->entries.size() && !db->entries.back().end
                           ? stopTimer(db, now)
                           : startTimer(db, {project, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                        now);
            });
            clock.advance(SAVE_DELAY_MS);
            mailbox.deliver();
        }
        // Outside the timing: the last save, so that the store is left whole.
        holder.flush();
        if (holder.error())
            state.SkipWithError(holder.error()->c_str());
    }
}
BENCHMARK(BM_ClickAndItsSaveOnTheWindowThread)
    ->ArgNames({"writeMs", "threaded"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
