#pragma once

#include "Clock.h"
#include "DatabaseHandle.h"

#include "domain/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hourglen {

// The commands that drive the timer from outside the window (hourglen-cli start, pause, …).
// Whoever holds the ledger carries them out with the same functions: the running window
// through its live document, or the tool itself when no window runs.

enum class CommandKind { Start, Pause, Resume, Stop, Switch, Note, Status, Backups, RestoreBackup };

struct Command {
    CommandKind kind = CommandKind::Status;
    /// PROJECT[/TASK] for start and switch, the text for note, the backup's id for
    /// restore-backup; empty for the rest.
    std::string argument;

    bool operator==(const Command&) const = default;
};

/// The name as typed on the command line ("restore-backup").
[[nodiscard]] std::string_view commandName(CommandKind kind);
[[nodiscard]] std::optional<CommandKind> commandKind(std::string_view name);
/// Whether the command takes an argument (start, switch, note, restore-backup).
[[nodiscard]] bool takesArgument(CommandKind kind);
/// Whether the command may change the ledger, and so needs the one writer.
[[nodiscard]] bool changesLedger(CommandKind kind);

// ---- What a command answers ----------------------------------------------------------------

/// The running entry as status reports it.
struct RunningStatus {
    Id entryId;
    Id projectId;
    std::optional<std::string> projectName; ///< none when the project was deleted
    Nullable<Id> taskId;
    std::optional<std::string> taskName;
    std::string note;
    Millis started = 0;
    Millis workedMs = 0;
    bool paused = false;

    bool operator==(const RunningStatus&) const = default;
};

struct TimerStatus {
    std::optional<RunningStatus> running;
    Millis todayMs = 0; ///< worked time inside today, the running entry's so far included
    Millis now = 0;     ///< the moment it was read at

    bool operator==(const TimerStatus&) const = default;
};

/// One stored snapshot as `backups` lists it.
struct BackupSummary {
    std::string id;
    std::string label; ///< what the id says after its time: "before-import"
    Millis createdAt = 0;
    std::optional<std::size_t> entries; ///< none when the snapshot cannot be read

    bool operator==(const BackupSummary&) const = default;
};

struct CommandReply {
    bool ok = false;
    /// Not carried out because the ledger is still loading: ask again shortly.
    bool retry = false;
    /// Not carried out because the window keeps another data folder than the one meant.
    bool elsewhere = false;
    /// What happened, or why nothing did, in words for the person.
    std::string message;
    std::optional<TimerStatus> status;                 ///< status
    std::optional<std::vector<BackupSummary>> backups; ///< backups

    /// A refusal saying why.
    static CommandReply refusal(std::string message) {
        CommandReply reply;
        reply.message = std::move(message);
        return reply;
    }
    /// Not now: ask again shortly.
    static CommandReply later(std::string message) {
        CommandReply reply = refusal(std::move(message));
        reply.retry = true;
        return reply;
    }

    bool operator==(const CommandReply&) const = default;
};

// ---- The pure part -------------------------------------------------------------------------

/// A project, or one of its tasks, named on the command line.
struct Target {
    Id projectId;
    Nullable<Id> taskId;
};

/// Finds PROJECT or PROJECT/TASK among the projects and tasks in use (not archived). Each
/// name matches exactly, or differing only in case or surrounding spaces; among the
/// matches those with the most names typed exactly count, and they must be one. A name
/// may itself hold "/": every way of cutting the text is tried. Text longer than two names
/// of NAME_MAX and their slash is refused before any cutting. The error names the
/// candidates.
[[nodiscard]] std::variant<Target, std::string> resolveTarget(const Database& db, std::string_view text);

/// "Website · Design", or the project's name alone; "(deleted project)" for one that is gone.
[[nodiscard]] std::string workLabel(const Database& db, const Id& projectId, const Nullable<Id>& taskId);

/// The document after a timer command (start, pause, resume, stop, switch, note) and what
/// to say. A command that cannot apply, or has nothing to do, hands back `db` itself.
struct CommandOutcome {
    Db db;
    bool ok = false;
    std::string message;
};
[[nodiscard]] CommandOutcome applyCommand(const Db& db, const Command& command, Millis now);

[[nodiscard]] TimerStatus timerStatus(const Database& db, Millis now);

/// Carries out a command on the ledger the holder keeps: a change goes through it as a
/// click's would (saved shortly after, the window's clock and checks following it), a
/// restore through its `replace`, which keeps the current ledger as a snapshot first.
[[nodiscard]] CommandReply carryOut(DatabaseHandle& holder, const Command& command, const Clock& clock);

// ---- On the wire ---------------------------------------------------------------------------

/// The longest request the window reads, its newline included.
inline constexpr std::size_t MAX_REQUEST_BYTES = 16 * 1024;

/// A command sent to the running window, with the data folder it is meant for.
struct Request {
    Command command;
    std::string folder;

    bool operator==(const Request&) const = default;
};

/// One line of JSON ending in a newline.
[[nodiscard]] std::string serializeRequest(const Request& request);
/// The request in one line (its newline taken off), or why it is refused.
[[nodiscard]] std::variant<Request, std::string> parseRequest(std::string_view line);

/// One line of JSON ending in a newline.
[[nodiscard]] std::string serializeReply(const CommandReply& reply);
/// The reply in one line, or nothing when it is not one.
[[nodiscard]] std::optional<CommandReply> parseReply(std::string_view line);

/// Status as `status --json` prints it, indented by `indent` spaces (0: compact).
[[nodiscard]] std::string statusJson(const TimerStatus& status, int indent);
/// Snapshots as `backups --json` prints them.
[[nodiscard]] std::string backupsJson(const std::vector<BackupSummary>& backups, int indent);

} // namespace hourglen
