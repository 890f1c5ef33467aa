// First-generation backups of any shape through the import.
#include "domain/migrate.h"
#include "domain/document.h"
#include "domain/json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

using namespace hourglen;

namespace {

// One fixed moment serves the import, the duration check and the reading back, so a failing input
// fails the same way when it is run again.
constexpr Millis NOW = 1'765'800'000'000;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;
    (void)looksLikeV1Backup(*value);
    // The import runs whatever looksLikeV1Backup answered, so it has to cope with any JSON value,
    // even a bare number or an empty array.
    MigrationResult result = migrateV1(*value, NOW);
    const Database& db = *result.database;
    const MigrationReport& report = result.report;

    check(report.entries == static_cast<int>(db.entries.size()), "entries miscounted");
    check(report.projects == static_cast<int>(db.projects.size()), "projects miscounted");
    check(report.tasks == static_cast<int>(db.tasks.size()), "tasks miscounted");
    check(report.reconciled <= report.entries && report.orphaned >= 0, "reconciled or orphaned out of range");
    check(db.legacyPeople == report.people, "people differ from legacyPeople");
    // A set drops repeats, so the two sizes differ when a name recurs: "a", "a" in the list leaves
    // a set of one.
    check(std::set<std::string>(report.people.begin(), report.people.end()).size() == report.people.size(),
          "a person named twice");

    std::set<Id> projects, tasks;
    for (const Project& p : db.projects)
        projects.insert(p.id);
    for (const Task& t : db.tasks) {
        tasks.insert(t.id);
        check(projects.count(t.projectId) == 1, "a task of no project");
    }
    Millis previous = MINUS_INFINITY;
    for (const Entry& e : db.entries) {
        // The checks below read *e.end without testing it again; they rely on this one having
        // aborted on an entry with no end.
        check(e.end && *e.end >= e.start, "an entry ends before it starts or runs");
        check(e.start >= previous, "entries out of order");
        previous = e.start;
        check(projects.count(e.projectId) == 1, "an entry of no project");
        check(!e.taskId || tasks.count(*e.taskId) == 1, "an entry of no task");
        check(e.breaks.size() <= 1, "more than one break");
        // A break has to run up to the entry's end: in an entry from 100 to 200, a break from 150
        // to 200 passes and one from 120 to 150 does not.
        for (const Break& b : e.breaks)
            check(b.to && b.from >= e.start && b.from <= *b.to && *b.to == *e.end,
                  "a break outside its entry");
        check(entryDuration(e, NOW) <= *e.end - e.start, "an entry lasts longer than its span");
    }

    // What the import builds stores and loads like any ledger.
    std::string text = serializeDatabase(db);
    ParsedDatabase again = parseDatabase(text, NOW);
    check(again.problem == ParseProblem::None, "the imported ledger does not read back");
    // Comparing the saved texts covers every field that is written, without naming each one.
    check(serializeDatabase(*again.db) == text, "the imported ledger changes when read back");
    check(again.db->entries.size() == db.entries.size(), "entries lost on reading back");
    return 0;
}
