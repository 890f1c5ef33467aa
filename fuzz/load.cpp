// Stored text of any shape through the lenient reading and the repository's load and save.
#include "domain/document.h"
#include "domain/json.h"
#include "domain/text.h"
#include "store/LocalStorageRepository.h"
#include "store/MemoryKeyValueStore.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Text that is not UTF-8 is written as U+FFFD in each bad sequence's place, by both
    // writers alike, and what they write reads back as the mended text.
    std::string quoted;
    appendQuoted(quoted, text);
    std::string stored(quotedBound(text), '\0');
    stored.resize(static_cast<std::size_t>(storeQuoted(stored.data(), text) - stored.data()));
    check(stored == quoted, "the two writers differ");
    check(isValidUtf8(quoted), "a written string is not UTF-8");
    const auto read = parseJson(quoted);
    check(read && read->is_string() && std::string_view(read->get_string()) == validUtf8(text),
          "a written string does not read back as the mended text");

    // Whatever reads as a ledger saves to text that reads back to the same text, and the
    // one-pass reading agrees with the reading by way of a value tree.
    if (auto value = parseJson(text)) {
        Db db = coerceDatabase(*value, NOW);
        ParsedDatabase direct = parseDatabase(text, NOW);
        check((direct.db != nullptr) == (db != nullptr), "the two readings disagree on a ledger");
        if (db) {
            check(serializeDatabase(*direct.db) == serializeDatabase(*db), "the two readings differ");
            std::string once = serializeDatabase(*db);
            check(isValidUtf8(once), "a saved ledger is not UTF-8");
            ParsedDatabase again = parseDatabase(once, NOW + 1);
            check(again.problem == ParseProblem::None, "a saved ledger does not read back");
            check(serializeDatabase(*again.db) == once, "a saved ledger changes when read back");
        }
    }

    auto store = std::make_shared<MemoryKeyValueStore>();
    check(store->setItem(DATABASE_KEY, text).ok(), "memory store refused a write");
    Millis now = NOW;
    LocalStorageRepository repo(store, [&] { return now; });
    StoreResult<Db> loaded = repo.load();
    if (loaded.ok()) {
        check(loaded.value() != nullptr, "stored text loaded as nothing");
        std::string written = *store->getItem(DATABASE_KEY).value;
        const std::string document = serializeDatabase(*loaded.value());
        if (written == text && text != document) {
            // A list stored as something else is left as it was, and the first save keeps
            // it as a snapshot before writing over it.
            now += 1000;
            check(repo.save(loaded.value()).ok(), "the first save after a kept document failed");
            auto kept =
                store->getItem(std::string(BACKUP_PREFIX) + std::to_string(NOW) + "-unreadable").value;
            check(kept == text, "the document with a malformed list was not kept");
            check(*store->getItem(DATABASE_KEY).value == document, "the save did not write the document");
            return 0;
        }
        check(written == document, "the write-back differs from the document");
        check(isValidUtf8(document), "a loaded ledger saves as text that is not UTF-8");
        StoreResult<Db> second = repo.load();
        check(second.ok() && *store->getItem(DATABASE_KEY).value == written,
              "a second load rewrote the text");
        check(repo.save(second.value()).ok(), "saving a loaded ledger failed");
    } else {
        check(!loaded.error().fatal, "an unreadable document was reported as fatal");
        check(*store->getItem(DATABASE_KEY).value == text, "a failed load touched the stored text");
        now += 1000;
        check(repo.save(emptyDatabase(now)).ok(), "the first save after a failed load failed");
        if (!text.empty()) {
            auto kept =
                store->getItem(std::string(BACKUP_PREFIX) + std::to_string(NOW) + "-unreadable").value;
            check(kept == text, "the unreadable text was not kept");
        }
    }
    return 0;
}
