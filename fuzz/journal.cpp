// Rows of the change journal of any shape, between rows the program wrote, through the
// store's reading of a document and its journal.
#include "domain/journal.h"
#include "domain/document.h"
#include "domain/text.h"
#include "store/LocalStorageRepository.h"
#include "store/MemoryKeyValueStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace hourglen;

namespace {

constexpr Millis NOW = 1'765'800'000'000;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

Db base() {
    auto db = std::make_shared<Database>();
    Project p;
    p.id = "p1";
    p.name = "Garden";
    db->projects = List<Project>{p};
    List<Entry>::Refs entries;
    for (int i = 0; i < 6; ++i) {
        Entry e;
        e.id = "e" + std::to_string(i);
        e.projectId = "p1";
        e.start = NOW - (10 - i) * 3'600'000;
        e.end = e.start + 1'800'000;
        entries.push_back(std::make_shared<const Entry>(e));
    }
    db->entries = List<Entry>(entries);
    db->createdAt = db->updatedAt = NOW - 86'400'000;
    return db;
}

std::string rowKey(int n) {
    char key[64];
    std::snprintf(key, sizeof key, "%s%020d", std::string(JOURNAL_PREFIX).c_str(), n);
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // A row applied straight to a document: either it applies, or the document is as it was.
    {
        const Db db = base();
        Database applied = *db;
        if (!applyJournalRow(applied, input, NOW))
            check(serializeDatabase(applied) == serializeDatabase(*db),
                  "a row that failed changed the document");
        else {
            const std::string once = serializeDatabase(applied);
            check(isValidUtf8(once), "a ledger with a row applied is not UTF-8");
            ParsedDatabase again = parseDatabase(once, NOW);
            check(again.problem == ParseProblem::None && serializeDatabase(*again.db) == once,
                  "a ledger with a row applied does not read back");
        }
    }

    // The input's lines as rows between two the program wrote: each row of the input that
    // is set aside changes nothing, and the program's rows still apply around them.
    const Db first = base();
    Database edited = *first;
    Entry e = edited.entries[4];
    e.note = "after the fuzzed rows";
    edited.entries = edited.entries.with(4, e);
    edited.updatedAt = NOW;
    const std::string last = *journalRow(*first, edited);

    auto store = std::make_shared<MemoryKeyValueStore>();
    const std::string document = serializeDatabase(*first);
    check(store->setItem(DATABASE_KEY, document).ok(), "memory store refused a write");
    check(store->setItem(std::string(JOURNAL_PREFIX) + "base", journalBase(document.size(), first->updatedAt))
              .ok(),
          "memory store refused a write");
    int n = 1;
    std::size_t from = 0;
    while (from <= input.size() && n < 50) {
        std::size_t to = input.find('\n', from);
        if (to == std::string::npos)
            to = input.size();
        check(store->setItem(rowKey(n++), input.substr(from, to - from)).ok(),
              "memory store refused a write");
        from = to + 1;
    }
    check(store->setItem(rowKey(n), last).ok(), "memory store refused a write");

    StoredLedger read = readStoredLedger(*store, NOW);
    check(read.status.ok() && read.ledger, "a document with rows did not read");
    const std::string lastKey = rowKey(n);
    const auto fuzzedAside = std::count_if(read.setAside.begin(), read.setAside.end(),
                                           [&](const KvItem& item) { return item.key != lastKey; });
    if (fuzzedAside == n - 1)
        check(serializeDatabase(*read.ledger) == serializeDatabase(edited),
              "rows set aside changed the ledger");

    // The repository keeps every row it set aside when it next writes the document whole.
    LocalStorageRepository repo(store, [] { return NOW; });
    StoreResult<Db> loaded = repo.load();
    check(loaded.ok() && loaded.value(), "the repository did not load what the store read");
    check(serializeDatabase(*loaded.value()) == serializeDatabase(*read.ledger), "the two readings differ");
    check(repo.save(loaded.value()).ok() && repo.checkpoint().ok(), "a checkpoint failed");
    std::size_t kept = 0;
    for (const std::string& key : store->keys())
        kept += key.starts_with(SET_ASIDE_PREFIX);
    check(kept == read.setAside.size(), "a row set aside was not kept");
    return 0;
}
