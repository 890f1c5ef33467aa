/*
 * Stops, starts, pauses and resumes the live timer without altering the document passed in. Stop,
 * pause and resume look up the running entry, edit a copy of it and put that copy into a touched
 * copy of the document; start first runs stop and then appends to its result. Being paused is
 * stored only as a break with no end, which pause adds and both resume and stop close.
 */
#include "timer.h"
#include "catalogue.h"

#include "ids.h"

#include <algorithm>

namespace hourglen {

std::vector<Break> closeOpenBreaks(std::vector<Break> breaks, Millis at) {
    for (Break& b : breaks)
        if (!b.to)
            b.to = at;
    return breaks;
}

Db stopTimer(const Db& db, Millis now) {
    std::size_t i = findRunningIndex(db->entries);
    if (i == db->entries.size())
        return db;
    Entry e = db->entries[i];
    e.breaks = closeOpenBreaks(std::move(e.breaks), now);
    // An entry that starts after now gets zero length instead of a negative one: start 1000 and
    // now 900 give end 1000.
    e.end = std::max(e.start, now);
    e.updatedAt = now;
    Database next = touched(*db, now);
    next.entries = db->entries.with(i, std::move(e));
    return std::make_shared<const Database>(std::move(next));
}

Db startTimer(const Db& db, const StartArgs& args, Millis now) {
    Db stopped = stopTimer(db, now);
    const Project* project = projectById(*stopped, args.projectId);

    Entry e;
    e.id = genId("e");
    e.projectId = args.projectId;
    e.taskId = args.taskId;
    e.note = args.note.value_or(std::string());
    // An explicit false still wins over a billable project; an id that matches no project gives
    // false.
    e.billable = args.billable ? *args.billable : project ? project->billable : false;
    e.start = args.start.value_or(now);
    e.end.reset();
    e.source = EntrySource::Timer;
    e.confidence = Confidence::Logged;
    e.createdAt = now;
    e.updatedAt = now;

    Database next = touched(*stopped, now);
    next.entries = stopped->entries.pushed(std::move(e));
    return std::make_shared<const Database>(std::move(next));
}

Db pauseTimer(const Db& db, Millis now) {
    std::size_t i = findRunningIndex(db->entries);
    // The index must be tested first, because it is past the last element when nothing runs.
    if (i == db->entries.size() || isPaused(db->entries[i]))
        return db;
    Entry e = db->entries[i];
    e.breaks.push_back(Break{now, std::nullopt, std::nullopt, nullptr});
    e.updatedAt = now;
    Database next = touched(*db, now);
    next.entries = db->entries.with(i, std::move(e));
    return std::make_shared<const Database>(std::move(next));
}

Db resumeTimer(const Db& db, Millis now) {
    std::size_t i = findRunningIndex(db->entries);
    if (i == db->entries.size() || !isPaused(db->entries[i]))
        return db;
    Entry e = db->entries[i];
    e.breaks = closeOpenBreaks(std::move(e.breaks), now);
    e.updatedAt = now;
    Database next = touched(*db, now);
    next.entries = db->entries.with(i, std::move(e));
    return std::make_shared<const Database>(std::move(next));
}

} // namespace hourglen
