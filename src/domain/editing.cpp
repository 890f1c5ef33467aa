/*
 * Edits, adds, deletes and splits time entries without changing the document passed in. A
 * successful change starts a new Database from `touched`, gives it a new entries list and wraps it
 * in a shared pointer to const through `commit`, so holders of the old Db still see the old state.
 * An edit applies its patch to a copy, then repairs the times and breaks that no longer fit,
 * reporting those repairs as notices. The caller must keep the returned Db, as nothing is stored
 * here.
 */
#include "editing.h"
#include "catalogue.h"

#include "ids.h"

#include <algorithm>

namespace hourglen {

namespace {

Db commit(Database next) {
    return std::make_shared<const Database>(std::move(next));
}

// Callers read a result equal to the list's size as "no such entry", so they must test for it
// before indexing.
std::size_t indexOf(const List<Entry>& entries, const Id& id) {
    return entries.indexWhere([&](const Entry& e) { return e.id == id; });
}

} // namespace

// An unknown id gives back the same Db pointer with no notices. The repairs run in a fixed order:
// the task, then start against end, then start against now, and the breaks last, because they are
// clamped to the final times.
EditResult editEntry(const Db& db, const Id& id, const EntryPatch& patch, Millis now) {
    std::size_t i = indexOf(db->entries, id);
    if (i == db->entries.size())
        return {db, {}};
    const Entry& old = db->entries[i];
    std::vector<std::string> notices;

    // A null end would reopen a closed entry and could leave two entries running; a closed
    // entry stays closed, as if the end had not been passed.
    const bool endApplies = patch.end && (patch.end->has_value() || isRunning(old));

    Entry e = old;
    if (patch.projectId)
        e.projectId = *patch.projectId;
    if (patch.taskId)
        e.taskId = *patch.taskId;
    if (patch.note)
        e.note = *patch.note;
    if (patch.tags)
        e.tags = *patch.tags;
    if (patch.billable)
        e.billable = *patch.billable;
    if (patch.start)
        e.start = *patch.start;
    if (endApplies)
        e.end = *patch.end;
    // A Logged passed here along with a start or an applied end still becomes Recalled further
    // down.
    if (patch.confidence)
        e.confidence = *patch.confidence;
    e.updatedAt = now;

    // The check uses the patched task, so a task passed with the new project is cleared too if it
    // belongs elsewhere. A task id that is not found is kept.
    if (patch.projectId && !patch.projectId->empty() && *patch.projectId != old.projectId && e.taskId) {
        const Task* task = taskById(*db, e.taskId);
        if (task && task->projectId != e.projectId) {
            e.taskId.reset();
            notices.emplace_back(NOTICE_TASK_CLEARED);
        }
    }

    // A patched start yields to the end, even when both were passed: 09:00 to 10:00 with start
    // 11:00 becomes 10:00 to 10:00. With only the end moved to 08:00, the end returns to 09:00.
    if (e.end && e.start > *e.end) {
        if (patch.start) {
            e.start = *e.end;
            notices.emplace_back(NOTICE_START_MOVED_BACK);
        } else {
            e.end = e.start;
            notices.emplace_back(NOTICE_END_MOVED_FORWARD);
        }
    }

    if (!e.end && e.start > now) {
        e.start = now;
        notices.emplace_back(NOTICE_START_MOVED_TO_NOW);
    }

    const Millis bound = e.end.value_or(now);
    bool dropped = false;
    std::vector<Break> breaks;
    breaks.reserve(e.breaks.size());
    for (Break b : e.breaks) {
        // Only a running entry may be paused: a closed entry's open pause ends with it.
        if (!b.to && e.end)
            b.to = *e.end;
        b.from = std::max(b.from, e.start);
        if (b.to)
            b.to = std::min(*b.to, bound);
        // A break wholly outside the entry collapses here: with the entry now starting at 10:00, a
        // break from 09:00 to 09:30 becomes 10:00 to 09:30 and is dropped.
        if (!b.to || *b.to > b.from)
            breaks.push_back(std::move(b));
        else
            dropped = true;
    }
    e.breaks = std::move(breaks);
    if (dropped)
        notices.emplace_back(NOTICE_BREAK_DROPPED);

    // An edited time is a claim about the past, not a live measurement.
    if ((patch.start || endApplies) && e.confidence == Confidence::Logged)
        e.confidence = Confidence::Recalled;

    Database next = touched(*db, now);
    next.entries = db->entries.with(i, std::move(e));
    return {commit(std::move(next)), std::move(notices)};
}

Db addManualEntry(const Db& db, const ManualEntryArgs& args, Millis now) {
    const Project* project = projectById(*db, args.projectId);

    Entry e;
    e.id = genId("e");
    e.projectId = args.projectId;
    e.taskId = args.taskId;
    e.note = args.note.value_or(std::string());
    // An explicit choice wins, then the project's setting; an unknown project gives false.
    e.billable = args.billable ? *args.billable : project ? project->billable : false;
    // Times given in reverse order are swapped rather than refused.
    e.start = std::min(args.start, args.end);
    e.end = std::max(args.start, args.end);
    e.source = EntrySource::Manual;
    e.confidence = Confidence::Recalled;
    e.createdAt = now;
    e.updatedAt = now;

    Database next = touched(*db, now);
    next.entries = db->entries.pushed(std::move(e));
    return commit(std::move(next));
}

// An unknown id still yields a new document, unlike an edit or a split, which return the same
// pointer.
Db deleteEntry(const Db& db, const Id& id, Millis now) {
    Database next = touched(*db, now);
    next.entries = db->entries.filtered([&](const Entry& e) { return e.id != id; });
    return commit(std::move(next));
}

Db splitEntry(const Db& db, const Id& id, Millis at, Millis now) {
    std::size_t i = indexOf(db->entries, id);
    if (i == db->entries.size())
        return db;
    const Entry& whole = db->entries[i];
    const Millis end = whole.end.value_or(now);
    // The cut must fall strictly inside the entry, so neither part has zero length; a running
    // entry counts as ending now.
    if (!(whole.start < at && at < end))
        return db;

    Entry first = whole;
    first.end = at;
    first.updatedAt = now;
    first.breaks.clear();

    // The copy keeps the original end, so splitting a running entry leaves only the second part
    // running.
    Entry second = whole;
    second.id = genId("e");
    second.start = at;
    second.createdAt = now;
    second.updatedAt = now;
    second.breaks.clear();

    for (const Break& b : whole.breaks) {
        if (b.from >= at) {
            second.breaks.push_back(b);
            continue;
        }
        Break head = b;
        head.to = b.to ? std::min(*b.to, at) : at;
        first.breaks.push_back(std::move(head));
        // A pause across the cut carries on into the second part, so the split adds no
        // worked time and a paused entry stays paused.
        if (!b.to || *b.to > at) {
            // With a cut at 10:30, a break from 10:00 to 11:00 becomes 10:00 to 10:30 in the first
            // part and 10:30 to 11:00 in the second.
            Break tail = b;
            tail.from = at;
            second.breaks.push_back(std::move(tail));
        }
    }

    List<Entry>::Refs refs = db->entries.refs();
    refs[i] = std::make_shared<const Entry>(std::move(first));
    refs.insert(refs.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                std::make_shared<const Entry>(std::move(second)));
    Database next = touched(*db, now);
    next.entries = List<Entry>(std::move(refs));
    return commit(std::move(next));
}

} // namespace hourglen
