#pragma once

#include "SyncFolder.h"

#include "domain/sync.h"
#include "store/KeyValueStore.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hourglen {

// Keys of this computer's own store (never the shared folder) for keeping in step.
inline constexpr std::string_view SYNC_FOLDER_KEY = "tt2.sync.folder";
inline constexpr std::string_view SYNC_DEVICE_KEY = "tt2.sync.device";
inline constexpr std::string_view SYNC_NAME_KEY = "tt2.sync.name";
/// How many bytes this computer wrote to each of its own files, as JSON.
inline constexpr std::string_view SYNC_WRITTEN_KEY = "tt2.sync.written";
/// Lines made while the folder could not be written, one a line, written when it is back.
inline constexpr std::string_view SYNC_PENDING_KEY = "tt2.sync.pending";

/// A computer known in the shared folder.
struct SyncComputer {
    std::string device;
    std::string name;            ///< as it last named itself; empty when it has not
    std::optional<Millis> wrote; ///< when its latest line was written, by its clock
    bool self = false;
};

/// What keeping in step says about itself, for the settings and `hourglen-cli sync status`.
struct SyncStatus {
    bool on = false;
    std::filesystem::path folder;
    std::string device;
    std::string name;
    /// The folder is not there (an unmounted drive): nothing is read or written until it is
    /// back, and the ledger is left as it is.
    bool paused = false;
    std::vector<SyncComputer> computers;
    /// Files and lines that could not be read, one clear message each.
    std::vector<std::string> faults;
    /// Changes made here and not yet written to the folder.
    std::size_t waiting = 0;
    /// Entries the folder's logs hold, as far as read.
    std::size_t folderEntries = 0;
};

/// Keeps this computer's ledger in step with the others through the shared folder: writes
/// each local change as a line of its own log, and lays the lines of the other computers
/// over the ledger. Used on one thread; every call completes before it returns.
class SyncEngine {
public:
    using NowFn = std::function<Millis()>;

    /// `own` is this computer's own store; `hostName` its name until the person gives one.
    SyncEngine(std::shared_ptr<KeyValueStore> own, std::string hostName, NowFn now);

    /// Whether a folder is chosen.
    bool on() const { return m_folder.has_value(); }
    /// Chooses the folder (this computer joins at the next `open`) or, with nothing, stops
    /// keeping in step: the ledger stays as it is.
    [[nodiscard]] bool setFolder(std::optional<std::filesystem::path> folder);
    /// Names this computer for the others; empty gives back the host name.
    [[nodiscard]] bool setName(std::string name);
    const std::string& name() const { return m_name; }
    const std::string& device() const { return m_device; }

    /// The first look after start or after joining: reads every log whole and lays the fold
    /// over `ledger`. A computer joining writes its whole ledger into its log; records it
    /// holds that differ from the folder's are its own changes and win (merging both). The
    /// ledger as it now stands; the very same one when nothing changed or nothing could be read.
    [[nodiscard]] SyncApplied open(const Db& ledger);
    /// As open, except that a computer joining takes the folder's ledger in place of its own
    /// records (its settings stay); the caller keeps its own as a snapshot first.
    [[nodiscard]] SyncApplied openTakingTheFolders(const Db& ledger);
    /// Whether this computer has yet to join the folder: the next open writes its ledger.
    [[nodiscard]] bool joining() const { return m_files && m_files->written().empty(); }
    /// Writes the changes made to the ledger since it was last seen into this computer's log.
    void noteLocal(const Db& ledger);
    /// Notes local changes, then reads what arrived since the last look and lays it over
    /// `ledger`; a timer that another computer's later start ended is written as a change.
    [[nodiscard]] SyncApplied poll(const Db& ledger);

    /// Reads every log to know the computers and the faults, writing nothing: for a status.
    void survey();
    [[nodiscard]] SyncStatus status() const;
    /// What the person should hear once (a new id taken, a timer stopped), then forgotten.
    [[nodiscard]] std::vector<std::string> takeNotices();
    /// Words for a timer stopped by another computer's start.
    [[nodiscard]] std::string timerStoppedWords(const TimerStopped& stopped) const;

private:
    void loadOwn();
    SyncApplied openAs(const Db& ledger, bool takeTheFolders);
    void saveWritten();
    /// Writes the changes that are not already the fold's latest versions, each a new line.
    void writeChanges(const std::vector<RecordChange>& changes);
    void writeLines(std::vector<std::string> lines);
    /// Writes the stops of timers that `applied` made, and says so once.
    void writeStops(const SyncApplied& applied);
    void flushPending();
    void take(const SyncRead& read, std::vector<const SyncVersion*>* won);
    /// Takes a new id when another computer writes under this one's; whether it did.
    bool checkClone(const SyncRead& read);
    void writeDeviceLine();
    /// The name a computer last gave itself in the folder; this one is "this computer"
    /// when `selfAsThis`.
    std::string nameOf(const std::string& device, bool selfAsThis = true) const;

    std::shared_ptr<KeyValueStore> m_own;
    std::string m_hostName;
    NowFn m_now;
    std::optional<std::filesystem::path> m_folder;
    std::string m_device;
    std::string m_name;
    std::unique_ptr<SyncFolder> m_files;
    HlcClock m_clock{""};
    SyncFold m_fold;
    /// The ledger as far as its changes are in the log; null until the first open.
    Db m_logged;
    bool m_opened = false;
    bool m_paused = false;
    std::vector<std::string> m_pending;
    std::set<std::string> m_faults;
    std::size_t m_newerLines = 0;
    std::map<std::string, Millis> m_lastWrote;
    std::vector<std::string> m_notices;
};

/// A new random computer id: 16 base-36 characters.
[[nodiscard]] std::string newSyncDevice();

} // namespace hourglen
