/*
 * Builds the sample ledger the snapshot views can be drawn from: three projects, three tasks and
 * four entries of one day. The small builders fill in single records, listOf wraps them for the
 * Database, and fixtureLedger puts them together. Times are offsets from the start of the day that
 * holds now, so the same now gives the same ledger.
 */
#include "SnapshotRegistry.h"

#include "domain/time.h"

#include <memory>

namespace hourglen::ui::snapshot {

namespace {

// Takes the vector by value so each item can be moved into its own shared const object; the List
// then holds only those references.
template <class T> List<T> listOf(std::vector<T> items) {
    typename List<T>::Refs refs;
    for (auto& item : items)
        refs.push_back(std::make_shared<const T>(std::move(item)));
    return List<T>(std::move(refs));
}

Project project(const char* id, const char* name) {
    Project p;
    p.id = id;
    p.name = name;
    return p;
}

Task task(const char* id, const char* projectId, const char* name) {
    Task t;
    t.id = id;
    t.projectId = projectId;
    t.name = name;
    return t;
}

// A null taskId leaves the entry without a task. updatedAt falls back to start when there is no
// end: e_1 gets 10:30, the open e_4 gets 13:30.
Entry entry(const char* id, const char* projectId, const char* taskId, Millis start, Nullable<Millis> end,
            Confidence confidence = Confidence::Logged, std::string note = {}) {
    Entry e;
    e.id = id;
    e.projectId = projectId;
    if (taskId)
        e.taskId = taskId;
    e.start = start;
    e.end = end;
    e.confidence = confidence;
    e.note = std::move(note);
    e.createdAt = start;
    e.updatedAt = end.value_or(start);
    return e;
}

} // namespace

Db fixtureLedger(Millis now) {
    const Millis day = startOfDay(now);
    // Works on its own copy of the empty ledger, dated 30 days back, so the lists can be filled in
    // before it is handed out.
    auto db = std::make_shared<Database>(*emptyDatabase(day - 30 * DAY));
    db->projects = listOf<Project>(
        {project("p_client", "Client work"), project("p_writing", "Writing"), project("p_admin", "Admin")});
    db->tasks = listOf<Task>({task("t_review", "p_client", "Design review"),
                              task("t_invoice", "p_client", "Invoices"),
                              task("t_chapter", "p_writing", "Chapter three")});
    db->entries = listOf<Entry>({
        entry("e_1", "p_client", "t_review", day + 9 * HOUR, day + 10 * HOUR + 30 * MINUTE),
        entry("e_2", "p_writing", "t_chapter", day + 10 * HOUR + 45 * MINUTE, day + 12 * HOUR + 15 * MINUTE,
              Confidence::Recalled, "Outline and the first two scenes"),
        entry("e_3", "p_admin", nullptr, day + 13 * HOUR, day + 13 * HOUR + 20 * MINUTE,
              Confidence::Estimated),
        entry("e_4", "p_client", "t_invoice", day + 13 * HOUR + 30 * MINUTE, Nullable<Millis>()),
    });
    db->updatedAt = now;
    return db;
}

} // namespace hourglen::ui::snapshot
