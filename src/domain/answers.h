#pragma once

#include "away.h"
#include "nudge.h"
#include "types.h"

#include <string>
#include <string_view>
#include <variant>

namespace hourglen {

// What an answer to a time check or to the away card writes into the ledger. Like the
// timer operations these are pure and hand back the very same document when there is
// nothing to do.

/// An absence this long is more likely a night than a meeting.
inline constexpr Millis LONG_ABSENCE_MS = 3 * 60 * MINUTE;

/// Which of the two pieces of work the person is on after reassigning an absence.
enum class CarryOn {
    Original,   ///< back on what had been running
    Reassigned, ///< carried on with the other work
};
std::string_view toString(CarryOn v);

// The answers to the away card.

/// The person was working; the away time stays on the running entry.
struct IdleKeep {
    static constexpr std::string_view kind = "keep";
    bool operator==(const IdleKeep&) const = default;
};
/// It was a break: a pause inside the running entry, named by `label`.
struct IdleDiscard {
    static constexpr std::string_view kind = "discard";
    Maybe<std::string> label;
    bool operator==(const IdleDiscard&) const = default;
};
/// The person had finished: the entry ends where they walked away.
struct IdleStop {
    static constexpr std::string_view kind = "stop";
    bool operator==(const IdleStop&) const = default;
};
/// The away time was other work.
struct IdleReassign {
    static constexpr std::string_view kind = "reassign";
    Id projectId;
    Nullable<Id> taskId;
    Maybe<std::string> note;
    CarryOn carryOn = CarryOn::Original;
    bool operator==(const IdleReassign&) const = default;
};
using IdleResolution = std::variant<IdleKeep, IdleDiscard, IdleStop, IdleReassign>;

// The answers to a time check.

/// The work a pick names.
struct PickedWork {
    Id projectId;
    Nullable<Id> taskId;
    Maybe<std::string> note;
    bool operator==(const PickedWork&) const = default;
};
/// Still on the running entry. Records nothing.
struct AnswerKeepGoing {
    static constexpr std::string_view kind = "keep-going";
    bool operator==(const AnswerKeepGoing&) const = default;
};
/// A timer was running; the interval was really this other work, and it goes on.
struct AnswerSwitch : PickedWork {
    static constexpr std::string_view kind = "switch";
    bool operator==(const AnswerSwitch&) const = default;
};
/// Nothing was running; the interval was this work, and it goes on.
struct AnswerCapture : PickedWork {
    static constexpr std::string_view kind = "capture";
    bool operator==(const AnswerCapture&) const = default;
};
/// Start this work now and claim nothing behind it (the check after a long silence).
struct AnswerStartNow : PickedWork {
    static constexpr std::string_view kind = "start-now";
    bool operator==(const AnswerStartNow&) const = default;
};
/// The stretch since the last check was not work.
struct AnswerNothing {
    static constexpr std::string_view kind = "nothing";
    bool operator==(const AnswerNothing&) const = default;
};
using NudgeAnswer = std::variant<AnswerKeepGoing, AnswerSwitch, AnswerCapture, AnswerStartNow, AnswerNothing>;

std::string_view kindOf(const IdleResolution& resolution);
std::string_view kindOf(const NudgeAnswer& answer);

/// Whether keeping an absence from `from` to `to` as work would be the surprising answer:
/// three hours or more, or any absence that crosses a local midnight.
bool isLongAbsence(Millis from, Millis to);

/// The entry closed at `end` (never before its start), every break clamped to the new end
/// and breaks left empty by that dropped; `updatedAt` = now.
[[nodiscard]] Entry closeEntryAt(const Entry& entry, Millis end, Millis now);

/// Stops the running entry at `at` rather than at `now`.
[[nodiscard]] Db stopTimerAt(const Db& db, Millis at, Millis now);

/// Settles the absence from `idleFrom` to `idleTo` during which the entry `entryId` ran.
[[nodiscard]] Db resolveIdle(const Db& db, const Id& entryId, Millis idleFrom, Millis idleTo,
                             const IdleResolution& resolution, Millis now);

/// Settles a pending absence against the entry it was bound to, and only while that entry is
/// the running one and began no later than the absence: an absence is never written onto an
/// entry started after it. Otherwise the same document.
[[nodiscard]] Db resolveAbsence(const Db& db, const AwayPeriod& absence, const IdleResolution& resolution,
                                Millis now);

/// Applies the answer to a time check whose interval began at `intervalStart`.
[[nodiscard]] Db answerNudge(const Db& db, const NudgeAnswer& answer, Millis intervalStart, Millis now);

/// What picking `work` answers to the check showing as `mode`: the running entry was really
/// this work, or after a long silence it starts now, else the interval is claimed for it.
NudgeAnswer answerForPick(const NudgeMode& mode, bool running, const PickedWork& work);

/// Suppresses time checks for `minutes` minutes from now.
[[nodiscard]] Db snoozeNudges(const Db& db, double minutes, Millis now);

} // namespace hourglen
