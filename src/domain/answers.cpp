#include "answers.h"
#include "catalogue.h"

#include "ids.h"
#include "text.h"
#include "time.h"
#include "timer.h"

#include <algorithm>
#include <cmath>

namespace hourglen {

namespace {

/// The longest name a break keeps.
constexpr std::size_t BREAK_LABEL_MAX = 60;

Db withEntries(const Db& db, List<Entry> entries, Millis now) {
    Database next = touched(*db, now);
    next.entries = std::move(entries);
    return std::make_shared<const Database>(std::move(next));
}

StartArgs startArgs(const PickedWork& work, std::optional<Millis> start) {
    return StartArgs{work.projectId, work.taskId, work.note, std::nullopt, start};
}

// The entry that holds the stretch a reassigned absence was really spent on.
Entry absenceEntry(const Database& db, const IdleReassign& r, Millis from, Nullable<Millis> end, Millis now) {
    const Project* project = projectById(db, r.projectId);
    Entry e;
    e.id = genId("e");
    e.projectId = r.projectId;
    e.taskId = r.taskId;
    e.note = r.note.value_or(std::string());
    e.billable = project ? project->billable : false;
    e.start = from;
    e.end = end;
    e.source = EntrySource::Idle;
    // Nobody was measuring that stretch; its start is a claim.
    e.confidence = Confidence::Recalled;
    e.createdAt = now;
    e.updatedAt = now;
    return e;
}

// The entry with the absence laid in as a pause; an open break is dropped so the entry
// runs again.
Entry withPause(const Entry& entry, Break pause, Millis now) {
    Entry e = entry;
    std::erase_if(e.breaks, [](const Break& b) { return !b.to; });
    e.breaks.push_back(std::move(pause));
    e.updatedAt = now;
    return e;
}

Maybe<std::string> breakLabel(const Maybe<std::string>& typed) {
    if (!typed)
        return std::nullopt;
    std::string_view label = cutUtf16(trim(*typed), BREAK_LABEL_MAX);
    if (label.empty())
        return std::nullopt;
    return std::string(label);
}

} // namespace

std::string_view toString(CarryOn v) {
    return v == CarryOn::Original ? "original" : "reassigned";
}

std::string_view kindOf(const IdleResolution& resolution) {
    return std::visit([](const auto& r) { return r.kind; }, resolution);
}

std::string_view kindOf(const NudgeAnswer& answer) {
    return std::visit([](const auto& a) { return a.kind; }, answer);
}

bool isLongAbsence(Millis from, Millis to) {
    if (to - from >= LONG_ABSENCE_MS)
        return true;
    // A timer still running after midnight has almost certainly outlived its day.
    return dayKey(from) != dayKey(to);
}

Entry closeEntryAt(const Entry& entry, Millis end, Millis now) {
    Millis bound = std::max(entry.start, end);
    Entry e = entry;
    e.end = bound;
    std::vector<Break> breaks;
    for (Break b : entry.breaks) {
        b.to = b.to ? std::min(*b.to, bound) : bound;
        if (b.from<bound&& * b.to> b.from)
            breaks.push_back(std::move(b));
    }
    e.breaks = std::move(breaks);
    e.updatedAt = now;
    return e;
}

Db stopTimerAt(const Db& db, Millis at, Millis now) {
    std::size_t i = findRunningIndex(db->entries);
    if (i == db->entries.size())
        return db;
    return withEntries(db, db->entries.with(i, closeEntryAt(db->entries[i], at, now)), now);
}

Db resolveIdle(const Db& db, const Id& entryId, Millis idleFrom, Millis idleTo,
               const IdleResolution& resolution, Millis now) {
    std::size_t i = db->entries.indexWhere([&](const Entry& e) { return e.id == entryId; });
    if (i == db->entries.size() || idleTo <= idleFrom)
        return db;
    const Entry& entry = db->entries[i];

    if (std::holds_alternative<IdleKeep>(resolution)) {
        Entry e = entry;
        e.updatedAt = now;
        return withEntries(db, db->entries.with(i, std::move(e)), now);
    }
    if (std::holds_alternative<IdleStop>(resolution)) {
        // It ends where the person left, not where they came back.
        return withEntries(db, db->entries.with(i, closeEntryAt(entry, idleFrom, now)), now);
    }
    if (const auto* discard = std::get_if<IdleDiscard>(&resolution)) {
        Break pause{idleFrom, idleTo, breakLabel(discard->label), nullptr};
        return withEntries(db, db->entries.with(i, withPause(entry, std::move(pause), now)), now);
    }
    const auto& reassign = std::get<IdleReassign>(resolution);
    if (reassign.carryOn == CarryOn::Original) {
        Break pause{idleFrom, idleTo, std::nullopt, nullptr};
        List<Entry> entries = db->entries.with(i, withPause(entry, std::move(pause), now))
                                  .pushed(absenceEntry(*db, reassign, idleFrom, idleTo, now));
        return withEntries(db, std::move(entries), now);
    }
    // Ending the old entry where the person walked away keeps the two from overlapping
    // across the absence and counting it twice.
    List<Entry> entries = db->entries.with(i, closeEntryAt(entry, idleFrom, now))
                              .pushed(absenceEntry(*db, reassign, idleFrom, std::nullopt, now));
    return withEntries(db, std::move(entries), now);
}

Db resolveAbsence(const Db& db, const AwayPeriod& absence, const IdleResolution& resolution, Millis now) {
    const Entry* running = findRunning(db->entries);
    if (!running || running->id != absence.entryId || running->start > absence.from)
        return db;
    return resolveIdle(db, absence.entryId, absence.from, absence.to, resolution, now);
}

Db answerNudge(const Db& db, const NudgeAnswer& answer, Millis intervalStart, Millis now) {
    if (std::holds_alternative<AnswerKeepGoing>(answer))
        return db;

    if (std::holds_alternative<AnswerNothing>(answer)) {
        std::size_t i = findRunningIndex(db->entries);
        // The stretch just declared not work is not kept: the entry ends where it began.
        Db stopped = stopTimerAt(db, intervalStart, now);
        if (stopped == db)
            return db;
        const Entry& closed = stopped->entries[i];
        if (*closed.end <= closed.start)
            return withEntries(stopped, stopped->entries.without(i), now);
        return stopped;
    }

    if (const auto* sw = std::get_if<AnswerSwitch>(&answer)) {
        // Without better knowledge of when the switch happened, the whole interval is the new work.
        Db stopped = stopTimerAt(db, intervalStart, now);
        return startTimer(stopped, startArgs(*sw, intervalStart), now);
    }

    if (const auto* startNow = std::get_if<AnswerStartNow>(&answer))
        return startTimer(db, startArgs(*startNow, std::nullopt), now);

    const auto& capture = std::get<AnswerCapture>(answer);
    if (!db->settings.nudge.retroactiveFill.value_or(true))
        return startTimer(db, startArgs(capture, std::nullopt), now);
    Db started = startTimer(db, startArgs(capture, std::min(intervalStart, now)), now);
    std::size_t last = started->entries.size() - 1;
    Entry e = started->entries[last];
    e.source = EntrySource::Nudge;
    e.confidence = Confidence::Recalled;
    Database next = *started;
    next.entries = started->entries.with(last, std::move(e));
    return std::make_shared<const Database>(std::move(next));
}

Db snoozeNudges(const Db& db, double minutes, Millis now) {
    if (!std::isfinite(minutes))
        return db;
    Database next = touched(*db, now);
    next.settings.nudge.snoozedUntil =
        Nullable<Millis>(now + static_cast<Millis>(roundHalfUp(minutes * static_cast<double>(MINUTE))));
    return std::make_shared<const Database>(std::move(next));
}

NudgeAnswer answerForPick(const NudgeMode& mode, bool running, const PickedWork& work) {
    if (running)
        return AnswerSwitch{work};
    // A gap asks about a stretch too long to claim: the work begins at the answer.
    if (std::holds_alternative<NudgeGap>(mode))
        return AnswerStartNow{work};
    return AnswerCapture{work};
}

} // namespace hourglen
