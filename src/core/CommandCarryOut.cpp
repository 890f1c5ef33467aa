/*
 * Carries out commands against the ledger and words the answers. carryOut is the entry point: it
 * turns away a holder that is not ready or is read-only, answers status and backup commands
 * itself, and passes the rest to applyCommand through the holder's applyWith, then saves before it
 * reports success. applyCommand and timerStatus take the ledger and the moment as arguments and
 * touch neither clock nor store, so they can be run on their own. Refusals hand back the ledger
 * they were given.
 */
#include "CommandWords.h"
#include "Commands.h"

#include "domain/catalogue.h"
#include "domain/editing.h"
#include "domain/time.h"
#include "domain/timer.h"

#include <utility>

namespace hourglen {

namespace {

/// A snapshot put back by hourglen-cli keeps the ledger it replaces under this label.
constexpr std::string_view BEFORE_RESTORE_LABEL = "before-restore";
constexpr std::string_view NOTHING_RUNNING = "Nothing is running.";

CommandOutcome refused(const Db& db, std::string message) {
    return {db, false, std::move(message)};
}

CommandOutcome done(Db db, std::string message) {
    return {std::move(db), true, std::move(message)};
}

std::string runningLabel(const Database& db, const Entry& e) {
    return workLabel(db, e.projectId, e.taskId);
}

CommandOutcome start(const Db& db, const std::string& text, Millis now, bool switching) {
    auto resolved = resolveTarget(*db, text);
    // The result is either a Target or the sentence that says why there is none; that sentence
    // becomes the refusal as it stands.
    if (auto* why = std::get_if<std::string>(&resolved))
        return refused(db, *why);
    const Target& target = std::get<Target>(resolved);
    const Entry* running = findRunning(db->entries);
    const std::string label = workLabel(*db, target.projectId, target.taskId);
    if (switching) {
        // Switching is for what already runs: it never starts a timer from nothing, and
        // switching to the work in hand keeps its entry whole.
        if (!running)
            return refused(db, "Nothing is running, so there is nothing to switch from.");
        // Both project and task must match. Moving from a project's task to the project alone, or
        // to another of its tasks, is a real switch.
        if (running->projectId == target.projectId && running->taskId == target.taskId)
            return done(db, "Already on " + label + ".");
    }
    Db next = startTimer(db, StartArgs{target.projectId, target.taskId, {}, {}, {}}, now);
    // running was found in the ledger as it was before startTimer, so it still names the work
    // being left.
    if (running && switching)
        return done(next, "Switched from " + runningLabel(*db, *running) + " to " + label + ".");
    return done(next, "Started " + label + ".");
}

} // namespace

std::string workLabel(const Database& db, const Id& projectId, const Nullable<Id>& taskId) {
    // A project that is not found gets a fixed name and a task that is not found is left out, so
    // there is a label to show in each case. Project Website with task Design reads "Website ·
    // Design".
    const Project* p = projectById(db, projectId);
    std::string label = p ? p->name : std::string(DELETED_PROJECT_NAME);
    if (const Task* t = taskById(db, taskId))
        label += " \u00b7 " + t->name;
    return label;
}

// Asking for the state the timer is already in, such as pausing a paused entry, succeeds with the
// ledger unchanged. Pause, resume, stop and note are refused only when nothing runs.
CommandOutcome applyCommand(const Db& db, const Command& command, Millis now) {
    const Entry* running = findRunning(db->entries);
    switch (command.kind) {
    case CommandKind::Start:
        return start(db, command.argument, now, false);
    case CommandKind::Switch:
        return start(db, command.argument, now, true);
    case CommandKind::Pause:
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        if (isPaused(*running))
            return done(db, runningLabel(*db, *running) + " is already paused.");
        return done(pauseTimer(db, now), "Paused " + runningLabel(*db, *running) + ".");
    case CommandKind::Resume:
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        if (!isPaused(*running))
            return done(db, runningLabel(*db, *running) + " is not paused.");
        return done(resumeTimer(db, now), "Resumed " + runningLabel(*db, *running) + ".");
    case CommandKind::Stop: {
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        Db next = stopTimer(db, now);
        // Looked up again by id, because running is still the entry as it was before the stop. If
        // the new ledger does not hold it, the time is reported as zero.
        const Entry* stopped = entryById(*next, running->id);
        Millis worked = stopped ? entryDuration(*stopped, now) : 0;
        return done(next, "Stopped " + runningLabel(*db, *running) + " after " + fmtHuman(worked) + ".");
    }
    case CommandKind::Note: {
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        // As the note box does: its notices are not shown.
        EditResult edited = editEntry(db, running->id, EntryPatch{.note = command.argument}, now);
        return done(edited.db, std::string(command.argument.empty() ? "Note cleared on " : "Note set on ") +
                                   runningLabel(*db, *running) + ".");
    }
    // carryOut answers these three before it gets here; handed over directly, they fall through to
    // the refusal below.
    case CommandKind::Status:
    case CommandKind::Backups:
    case CommandKind::RestoreBackup:
        break;
    }
    return refused(db, std::string(commandName(command.kind)) + " does not change the timer.");
}

TimerStatus timerStatus(const Database& db, Millis now) {
    TimerStatus s;
    s.now = now;
    if (const Entry* e = findRunning(db.entries)) {
        RunningStatus r;
        r.entryId = e->id;
        r.projectId = e->projectId;
        // The name keeps its default when the project is gone, with no substitute as in workLabel;
        // the id is given either way. The task's name is treated the same.
        if (const Project* p = projectById(db, e->projectId))
            r.projectName = p->name;
        r.taskId = e->taskId;
        if (e->taskId)
            if (const Task* t = taskById(db, *e->taskId))
                r.taskName = t->name;
        r.note = e->note;
        r.started = e->start;
        r.workedMs = entryDuration(*e, now);
        r.paused = isPaused(*e);
        s.running = std::move(r);
    }
    // Both bounds come from the one now, so the total belongs to a single day even if midnight
    // passes while the entries are added up. The running entry is part of the sum too.
    const Millis from = startOfDay(now);
    const Millis to = startOfNextDay(now);
    for (const Entry& e : db.entries)
        s.todayMs += msWithin(e, from, to, now);
    return s;
}

CommandReply carryOut(DatabaseHandle& holder, const Command& command, const Clock& clock) {
    // This test has to come first: the code below uses the holder's ledger and repository without
    // checking that they are there.
    if (!holder.ready())
        return CommandReply::later("Hourglen is still loading its ledger.");
    // A holder that cannot write is not the one writer, and what it shows may be stale:
    // whoever asked reads or changes the store itself.
    if (holder.readOnly()) {
        CommandReply reply;
        reply.elsewhere = true;
        reply.message = *holder.readOnly() + ".";
        return reply;
    }
    CommandReply reply;
    switch (command.kind) {
    case CommandKind::Status:
        reply.ok = true;
        reply.status = timerStatus(*holder.db(), clock.now());
        return reply;
    case CommandKind::Backups: {
        auto listed = holder.repository()->listBackups();
        if (!listed.ok()) {
            reply.message = "The stored backups could not be listed.";
            return reply;
        }
        std::vector<BackupSummary> out;
        for (const BackupInfo& info : listed.value()) {
            BackupSummary b{info.id, {}, info.createdAt, std::nullopt};
            // The label is what follows the first dash, later dashes included: an id of
            // 17-before-restore gives before-restore. Without a dash the label stays empty.
            if (auto dash = info.id.find('-'); dash != std::string::npos)
                b.label = info.id.substr(dash + 1);
            // Each backup is read in full just to count its entries. One that cannot be read is
            // still listed, with no count instead of a misleading zero.
            auto read = holder.repository()->readBackup(info.id);
            if (read.ok() && read.value())
                b.entries = read.value()->entries.size();
            out.push_back(std::move(b));
        }
        reply.ok = true;
        reply.backups = std::move(out);
        return reply;
    }
    case CommandKind::RestoreBackup: {
        auto read = holder.repository()->readBackup(command.argument);
        if (!read.ok() || !read.value()) {
            reply.message = "There is no backup " + quoted(command.argument) +
                            " that can be read. hourglen-cli backups lists them. Nothing was changed.";
            return reply;
        }
        // Noted before replace, since afterwards the holder's ledger is the restored one. An empty
        // ledger is not worth a mention, so the closing sentence about the kept backup is added
        // only when there were entries.
        const bool kept = !holder.db()->entries.empty();
        const std::size_t entries = read.value()->entries.size();
        if (!holder.replace(read.value(), BEFORE_RESTORE_LABEL).ok()) {
            reply.message = holder.error().value_or("Could not replace your data. Nothing changed.");
            return reply;
        }
        reply.ok = true;
        reply.message = "Restored backup " + command.argument + " (" + std::to_string(entries) +
                        (entries == 1 ? " entry)." : " entries).");
        if (kept)
            reply.message += " The ledger it replaced is kept as a backup labelled " +
                             std::string(BEFORE_RESTORE_LABEL) + ".";
        return reply;
    }
    default:
        break;
    }
    // The remaining kinds get their moment from the holder; the clock argument serves Status
    // alone. A success that changed nothing, such as "is already paused", goes through saveNow as
    // well, and a failed save turns it into a failure.
    CommandOutcome outcome =
        holder.applyWith([&](const Db& db, Millis now) { return applyCommand(db, command, now); });
    reply.ok = outcome.ok;
    reply.message = std::move(outcome.message);
    // "Done" is said only of what is on disk: a script may end the window right after.
    if (reply.ok && !holder.saveNow()) {
        reply.ok = false;
        reply.message = holder.error().value_or("Your change could not be saved.");
    }
    return reply;
}

} // namespace hourglen
