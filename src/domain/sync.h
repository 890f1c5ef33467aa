#pragma once

#include "types.h"

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hourglen {

// One ledger kept on several computers through a shared folder. Each computer appends its
// record changes to logs of its own, one line each; the ledger every computer shows is the
// fold of all the lines: per record the line with the latest clock wins, whatever order,
// repetition or delay the lines arrive in. Settings stay with each computer; the records
// that describe the ledger (entries, plans and the catalogue) are kept in step.

/// A hybrid logical clock's reading: the wall time in milliseconds, a counter for changes
/// within one millisecond (or behind a clock that went back), and the computer that made
/// it, which settles a tie. Ordered by the three in turn.
struct Hlc {
    Millis wall = 0;
    std::int64_t counter = 0;
    std::string device;

    auto operator<=>(const Hlc&) const = default;
    bool operator==(const Hlc&) const = default;
};

/// One computer's clock: every reading is later than every reading it made or saw before,
/// and follows the wall clock while that moves forward.
class HlcClock {
public:
    explicit HlcClock(std::string device)
        : m_last{0, 0, std::move(device)} {}

    /// A new reading for a change made here at `wall`.
    [[nodiscard]] Hlc tick(Millis wall);
    /// Takes note of a reading made elsewhere, so that later changes here come after it.
    void observe(const Hlc& seen);
    const Hlc& last() const { return m_last; }
    const std::string& device() const { return m_last.device; }
    void setDevice(std::string device) { m_last.device = std::move(device); }

private:
    Hlc m_last;
};

/// The version of the change lines this version writes; a line of a later version is kept
/// in its file and left unused.
inline constexpr int SYNC_LINE_VERSION = 1;

// Kinds of record a line carries. A computer's own line ("device") names it.
inline constexpr std::string_view SYNC_CLIENT = "client";
inline constexpr std::string_view SYNC_PROJECT = "project";
inline constexpr std::string_view SYNC_TASK = "task";
inline constexpr std::string_view SYNC_ENTRY = "entry";
inline constexpr std::string_view SYNC_PLAN = "plan";
inline constexpr std::string_view SYNC_DEVICE = "device";

/// One record change: the whole record as stored, or its removal (a tombstone).
struct SyncLine {
    Hlc clock;
    std::string kind;
    Id id;
    /// The record as the stored document has it; null for a removal.
    std::shared_ptr<const boost::json::value> record;

    bool removed() const { return record == nullptr; }
};

/// The line's text, without its line feed.
[[nodiscard]] std::string writeSyncLine(const SyncLine& line);
/// A line's text for a record already written as JSON (`recordJson`), or for a removal.
[[nodiscard]] std::string writeSyncLine(const Hlc& clock, std::string_view kind, std::string_view id,
                                        std::optional<std::string_view> recordJson);

enum class SyncLineFault { None, Garbage, Newer };
struct ReadSyncLine {
    std::optional<SyncLine> line;
    SyncLineFault fault = SyncLineFault::None;
};
/// Reads one line's text (without its line feed). Never throws.
[[nodiscard]] ReadSyncLine readSyncLine(std::string_view text);

/// The record changes from `before` to `after` by id: each record added or changed (its
/// whole stored text) or removed. Unchanged stretches are skipped by identity, so the cost
/// follows what changed.
struct RecordChange {
    std::string_view kind;
    Id id;
    /// The record as stored; nothing for a removal.
    std::optional<std::string> json;
};
[[nodiscard]] std::vector<RecordChange> recordChanges(const Database& before, const Database& after);

/// The latest version of one record.
struct SyncVersion {
    Hlc clock;
    std::string kind;
    Id id;
    std::shared_ptr<const boost::json::value> record; ///< null when removed
};

/// The fold of every line seen: per record its latest version. Taking the same line twice,
/// or an older one after a newer, changes nothing.
class SyncFold {
public:
    /// Takes a line; the version it became when it is now the record's latest, else null.
    const SyncVersion* take(SyncLine line);
    [[nodiscard]] const SyncVersion* latest(std::string_view kind, std::string_view id) const;
    /// The latest clock of any line taken.
    const std::optional<Hlc>& newest() const { return m_newest; }
    std::size_t size() const { return m_latest.size(); }
    /// Lines taken of kinds this version does not know: kept, unused.
    std::size_t unknownKinds() const { return m_unknown; }
    void forEach(const std::function<void(const SyncVersion&)>& visit) const;

private:
    std::unordered_map<std::string, SyncVersion> m_latest;
    std::optional<Hlc> m_newest;
    std::size_t m_unknown = 0;
};

/// A timer that ran on one computer and was ended when a later one started on another.
struct TimerStopped {
    Id entryId;
    /// The computers whose versions of the two entries won: the stopped one and the one
    /// that kept running.
    std::string stoppedOn, keptOn;
    Millis at = 0;

    bool operator==(const TimerStopped&) const = default;
};

struct SyncApplied {
    Db db;
    std::size_t changed = 0;
    std::vector<TimerStopped> stopped;
};

/// Puts versions into the ledger by id: a record replaced, added at the end of its list,
/// or removed; a version of a kind that is not a ledger record is skipped. Then at most one
/// entry stays running (see keepOneTimer); `fold` says which computer wrote each. The very
/// same document when nothing changed.
[[nodiscard]] SyncApplied applySyncVersions(const Db& db, const std::vector<const SyncVersion*>& versions,
                                            const SyncFold& fold, Millis now);

/// The ledger's records made equal to the fold's latest versions, records the fold does
/// not hold left alone: the first fold of the logs laid over a ledger.
[[nodiscard]] SyncApplied applySyncFold(const Db& db, const SyncFold& fold, Millis now);

/// When more than one entry runs, the one with the latest start (then the greatest id)
/// keeps running and every other is ended at that start, its open breaks closed there, so
/// that every computer makes the same decision from the same records.
[[nodiscard]] std::vector<TimerStopped> keepOneTimer(Database& db, const SyncFold& fold);

/// The device a stop made by keepOneTimer is written under: it sorts before every computer's
/// id, so that the stop comes just after the version it ends and before any later change.
inline constexpr std::string_view SYNC_STOP_DEVICE = "!timer";

/// The line that writes a stop made by keepOneTimer: the entry as it now stands in `db`, with
/// a clock just past the version of it that was stopped. Every computer that makes the stop
/// writes the very same line, and a change made to the entry after that version, anywhere,
/// stays. Nothing when the entry or its version is not known.
[[nodiscard]] std::optional<std::string> timerStopLine(const Database& db, const TimerStopped& stopped,
                                                       const SyncFold& fold);

/// Whether two ledgers hold the same records by id, whatever their order in the lists.
[[nodiscard]] bool sameRecords(const Database& a, const Database& b);

} // namespace hourglen
