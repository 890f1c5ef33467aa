/*
 * Moves record changes between one ledger and the logs in a shared folder by way of `m_fold`,
 * which gathers the lines read and written and answers with the latest version of a record. Local
 * edits are found by comparing the ledger with `m_logged`, stamped by `m_clock`, taken into the
 * fold and appended to this computer's log, or kept as pending lines when the append fails. Lines
 * from others go through the fold onto the ledger handed back, which the caller has to save. A
 * full read must come first: `poll` makes it while `m_opened` is false, and `survey` and
 * `setFolder` clear that flag again.
 */
#include "SyncEngine.h"

#include "domain/ids.h"
#include "domain/json.h"
#include "domain/records.h"
#include "domain/time.h"

#include <boost/json.hpp>

#include <algorithm>
#include <random>

namespace hourglen {

namespace json = boost::json;

std::string newSyncDevice() {
    std::random_device random;
    std::string id;
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The remainder is 0 to 35, so the string's closing zero is never picked. With 36^16 possible
    // ids, about 8e24, no check for duplicates is made.
    while (id.size() < 16)
        id += DIGITS[random() % 36];
    return id;
}

namespace {

// A failed read gives the same answer as a missing key, so callers fall back to their defaults in
// both cases.
std::optional<std::string> read(KeyValueStore& store, std::string_view key) {
    KvRead r = store.getItem(key);
    return r.status.ok() ? r.value : std::nullopt;
}

// A missing record on either side stands for a deletion: two deletions are the same, a deletion
// and a record are not. Otherwise parsed values are compared, so spacing and key order make no
// difference. Text that does not parse counts as different.
bool sameVersion(const SyncVersion& known, const RecordChange& change) {
    if (!known.record || !change.json)
        return !known.record && !change.json;
    std::optional<json::value> parsed = parseJson(*change.json);
    return parsed && *parsed == *known.record;
}

} // namespace

SyncEngine::SyncEngine(std::shared_ptr<KeyValueStore> own, std::string hostName, NowFn now)
    : m_own(std::move(own))
    , m_hostName(std::move(hostName))
    , m_now(std::move(now)) {
    loadOwn();
}

void SyncEngine::loadOwn() {
    m_device = read(*m_own, SYNC_DEVICE_KEY).value_or("");
    // An id is kept only once this computer keeps in step, so that a store nobody shares
    // gains nothing.
    if (m_device.empty())
        m_device = newSyncDevice();
    m_clock.setDevice(m_device);
    m_name = read(*m_own, SYNC_NAME_KEY).value_or("");
    if (m_name.empty())
        m_name = m_hostName;
    if (std::optional<std::string> folder = read(*m_own, SYNC_FOLDER_KEY); folder && !folder->empty())
        m_folder = std::filesystem::path(*folder);
    // Byte counts and waiting lines mean something only together with a folder, so they are not
    // read without one.
    if (!m_folder)
        return;
    m_files = std::make_unique<SyncFolder>(*m_folder, m_device);
    if (std::optional<std::string> text = read(*m_own, SYNC_WRITTEN_KEY)) {
        std::optional<json::value> v = parseJson(*text);
        std::map<std::string, std::uintmax_t> written;
        // Values that are not whole numbers of zero or more are dropped. If nothing usable is left
        // the map is empty, and `joining()` is true again.
        if (v && v->is_object())
            for (const auto& kv : v->get_object())
                if (kv.value().is_int64() && kv.value().get_int64() >= 0)
                    written[std::string(kv.key())] = static_cast<std::uintmax_t>(kv.value().get_int64());
        m_files->setWritten(std::move(written));
    }
    if (std::optional<std::string> text = read(*m_own, SYNC_PENDING_KEY)) {
        std::size_t start = 0;
        // Only text closed by a newline counts as a line, and empty lines are passed over:
        // "a\n\nb\nc" gives "a" and "b".
        for (std::size_t nl = text->find('\n'); nl != std::string::npos; nl = text->find('\n', start)) {
            if (nl > start)
                m_pending.push_back(text->substr(start, nl - start));
            start = nl + 1;
        }
    }
}

bool SyncEngine::setFolder(std::optional<std::filesystem::path> folder) {
    // Id and folder go into one write, so that a stored folder has the id its log is written
    // under. Turning off removes only the folder key, so a computer that joins again later keeps
    // its id.
    const KvStatus status =
        folder ? m_own->write({{KvChange::Kind::Set, std::string(SYNC_DEVICE_KEY), m_device},
                               {KvChange::Kind::Set, std::string(SYNC_FOLDER_KEY), folder->string()}})
               : m_own->removeItem(SYNC_FOLDER_KEY);
    // Nothing in memory has changed yet, so a refused write leaves the engine working with the old
    // folder.
    if (!status.ok())
        return false;
    (void)m_own->removeItem(SYNC_WRITTEN_KEY);
    (void)m_own->removeItem(SYNC_PENDING_KEY);
    // The counts and waiting lines belonged to the old folder. Counts carried over would make
    // `joining()` false for the new one, and this computer's ledger would not be merged in.
    // Clearing `m_opened` makes the next `poll` a full open.
    m_folder = std::move(folder);
    m_files = m_folder ? std::make_unique<SyncFolder>(*m_folder, m_device) : nullptr;
    m_fold = SyncFold();
    m_logged = nullptr;
    m_opened = false;
    m_paused = false;
    m_pending.clear();
    m_faults.clear();
    m_lastWrote.clear();
    return true;
}

bool SyncEngine::setName(std::string name) {
    const KvStatus status =
        name.empty() ? m_own->removeItem(SYNC_NAME_KEY) : m_own->setItem(SYNC_NAME_KEY, name);
    if (!status.ok())
        return false;
    m_name = name.empty() ? m_hostName : std::move(name);
    // Before an open nothing is written here; `openAs` compares the name in the folder with
    // `m_name` and writes the line then.
    if (m_opened)
        writeDeviceLine();
    return true;
}

void SyncEngine::saveWritten() {
    if (!m_files)
        return;
    // Called after an append. Besides the counts themselves, the stored map is what keeps
    // `joining()` false after a restart.
    json::object o;
    for (const auto& [file, bytes] : m_files->written())
        o[file] = static_cast<std::int64_t>(bytes);
    (void)m_own->setItem(SYNC_WRITTEN_KEY, writeJson(o));
}

void SyncEngine::flushPending() {
    if (m_pending.empty() || !m_files || m_paused)
        return;
    std::string why;
    // The list goes as a whole: on failure all of it stays for the next try. Faults are a set, so
    // the same reason met again is listed once.
    if (!m_files->append(m_pending, m_now(), &why)) {
        m_faults.insert("This computer's changes could not be written to the folder (" + why +
                        "); they are kept here and written when it can be.");
        return;
    }
    // The stored copy of the waiting lines is removed last. If the program stops in between, they
    // can be appended twice but are not lost.
    saveWritten();
    m_pending.clear();
    (void)m_own->removeItem(SYNC_PENDING_KEY);
}

void SyncEngine::writeLines(std::vector<std::string> lines) {
    if (lines.empty())
        return;
    flushPending();
    std::string why;
    // New lines may go straight to the folder only when no older ones are left after the flush, or
    // they would overtake them. `m_files` is used unchecked, so callers must have a folder chosen.
    if (m_pending.empty() && !m_paused && m_files->append(lines, m_now(), &why)) {
        saveWritten();
        return;
    }
    // Kept in this computer's own store until the folder takes them, in their order.
    m_pending.insert(m_pending.end(), std::make_move_iterator(lines.begin()),
                     std::make_move_iterator(lines.end()));
    // The key holds the whole list, rewritten each time, with a newline after each line as
    // `loadOwn` expects.
    std::string text;
    for (const std::string& line : m_pending) {
        text += line;
        text += '\n';
    }
    (void)m_own->setItem(SYNC_PENDING_KEY, text);
}

void SyncEngine::writeDeviceLine() {
    std::string record;
    JsonWriter w(record);
    w.beginObject();
    w.key("name");
    w.string(m_name);
    w.endObject();
    const Hlc clock = m_clock.tick(m_now());
    std::string text = writeSyncLine(clock, SYNC_DEVICE, m_device, record);
    // The fold takes the line as read back from its text, so it holds what a reader of the log
    // would get.
    if (std::optional<SyncLine> line = readSyncLine(text).line)
        (void)m_fold.take(std::move(*line));
    m_lastWrote[m_device] = clock.wall;
    writeLines({std::move(text)});
}

void SyncEngine::noteLocal(const Db& ledger) {
    // The same pointer means the same ledger, so an unchanged one costs no comparison of records.
    if (!m_opened || !m_logged || !ledger || ledger == m_logged)
        return;
    writeChanges(recordChanges(*m_logged, *ledger));
    // Moved on even when the folder refused the lines, since they are then pending; otherwise the
    // next call would write the same changes again.
    m_logged = ledger;
}

void SyncEngine::writeChanges(const std::vector<RecordChange>& changes) {
    std::vector<std::string> lines;
    for (const RecordChange& change : changes) {
        // When joining, the comparison is with an empty ledger and names each record here. Of 10
        // records, 7 of them equal in the folder, this check leaves 3 lines to write.
        const SyncVersion* known = m_fold.latest(change.kind, change.id);
        // What the fold put here is not a change made here.
        if (known && sameVersion(*known, change))
            continue;
        // Each change gets its own tick, so lines made in one call still have an order. A change
        // without JSON is written as a line without a record, which is a deletion.
        const Hlc clock = m_clock.tick(m_now());
        std::string text =
            writeSyncLine(clock, change.kind, change.id,
                          change.json ? std::optional<std::string_view>(*change.json) : std::nullopt);
        if (std::optional<SyncLine> line = readSyncLine(text).line)
            (void)m_fold.take(std::move(*line));
        m_lastWrote[m_device] = clock.wall;
        lines.push_back(std::move(text));
    }
    writeLines(std::move(lines));
}

void SyncEngine::writeStops(const SyncApplied& applied) {
    std::vector<std::string> lines;
    for (const TimerStopped& stopped : applied.stopped) {
        // The person is told even when no line has to be written for the stop.
        m_notices.push_back(timerStoppedWords(stopped));
        std::optional<std::string> text = timerStopLine(*applied.db, stopped, m_fold);
        if (!text)
            continue;
        // Only a stop that wins in the fold is written, so one already known from the logs is not
        // added again.
        if (std::optional<SyncLine> line = readSyncLine(*text).line; line && m_fold.take(std::move(*line)))
            lines.push_back(std::move(*text));
    }
    writeLines(std::move(lines));
}

void SyncEngine::take(const SyncRead& read, std::vector<const SyncVersion*>* won) {
    for (const std::string& fault : read.faults)
        m_faults.insert(fault);
    for (const SyncFileLine& fileLine : read.lines) {
        ReadSyncLine r = readSyncLine(fileLine.text);
        // A line from a newer program is no damage, so it is only counted here; `status` turns the
        // count into one message.
        if (r.fault == SyncLineFault::Newer) {
            ++m_newerLines;
            continue;
        }
        if (!r.line) {
            m_faults.insert("A line of " + fileLine.file +
                            " could not be read and was skipped; the rest was read.");
            continue;
        }
        // The clock is shown what others wrote so that a later change here sorts after it, even if
        // this computer's time is behind.
        m_clock.observe(r.line->clock);
        // Lines stamped with `SYNC_STOP_DEVICE` are no computer's own writing, so they must not
        // add one to the list.
        if (r.line->clock.device != SYNC_STOP_DEVICE) {
            Millis& wrote = m_lastWrote[r.line->clock.device];
            // Lines from several files need not arrive in time order, so the latest time is kept,
            // not the last one read.
            wrote = std::max(wrote, r.line->clock.wall);
        }
        // Null means the line did not win over what the fold holds. The pointers gathered in `won`
        // lead into the fold and must be used before it is replaced.
        const SyncVersion* v = m_fold.take(std::move(*r.line));
        if (v && won)
            won->push_back(v);
    }
}

bool SyncEngine::checkClone(const SyncRead& read) {
    if (read.foreignInOwn.empty())
        return false;
    const std::string old = m_device;
    m_device = newSyncDevice();
    (void)m_own->setItem(SYNC_DEVICE_KEY, m_device);
    // Clock and files must both have the new id before `writeDeviceLine` below, or that line would
    // again be written under the old one.
    m_clock.setDevice(m_device);
    m_files->setDevice(m_device);
    saveWritten();
    m_notices.push_back("Another computer was writing as this one in the folder (" +
                        read.foreignInOwn.front() +
                        "), as when a data folder is copied. This computer now writes as " + m_device +
                        ", and has written its ledger there afresh.");
    // Written again whole under the new id at the next note.
    m_logged = std::make_shared<const Database>();
    writeDeviceLine();
    return true;
}

SyncApplied SyncEngine::open(const Db& ledger) {
    return openAs(ledger, false);
}

SyncApplied SyncEngine::openTakingTheFolders(const Db& ledger) {
    return openAs(ledger, true);
}

SyncApplied SyncEngine::openAs(const Db& ledger, bool takeTheFolders) {
    SyncApplied out{ledger, 0, {}};
    if (!m_files)
        return out;
    m_files->rewind();
    m_fold = SyncFold();
    m_lastWrote.clear();
    m_faults.clear();
    m_newerLines = 0;
    SyncRead read = m_files->readNew(true);
    // The ledger goes back untouched and `m_opened` is not set, so a first open that finds no
    // folder is tried again in full by the next `poll`.
    if (read.missing) {
        m_paused = true;
        return out;
    }
    m_paused = false;
    // Settled before `checkClone`, which writes a line and so fills the written counts. A computer
    // that has to take a new id has no log under it yet, so it counts as joining.
    const bool joining = m_files->written().empty() || !read.foreignInOwn.empty();
    if (!read.foreignInOwn.empty()) {
        checkClone(read);
        // The first read was made under the old id. Reading again from the start sorts the files
        // by the new one and brings in the old id's lines as another computer's.
        m_files->rewind();
        read = m_files->readNew(true);
    }
    take(read, nullptr);
    // Changes made here that wait to be written are part of the fold as much as the logs.
    for (const std::string& text : m_pending)
        if (std::optional<SyncLine> line = readSyncLine(text).line)
            (void)m_fold.take(std::move(*line));
    // Set before any change is noted, as `noteLocal` does nothing while it is false.
    m_opened = true;
    flushPending();
    if (joining && takeTheFolders) {
        // The folder's records in place of this computer's; its settings stay.
        auto emptied = std::make_shared<Database>(*ledger);
        emptied->clients = {};
        emptied->projects = {};
        emptied->tasks = {};
        emptied->entries = {};
        emptied->plans = {};
        emptied->unreadable = nullptr;
        // None of the replaced records are written. This line gives the computer a log of its own,
        // and once it is appended `joining()` is false.
        writeDeviceLine();
        out = applySyncFold(emptied, m_fold, m_now());
        m_logged = out.db;
        writeStops(out);
        return out;
    }
    if (joining) {
        // This computer's records that differ from the folder's are its own changes, and
        // newer: both ledgers merge.
        m_logged = std::make_shared<const Database>();
        // This must come before the fold is applied: the records here enter it as the newest
        // versions, and so are not overwritten by the folder's.
        noteLocal(ledger);
        writeDeviceLine();
        out = applySyncFold(ledger, m_fold, m_now());
        m_logged = out.db;
        writeStops(out);
        return out;
    }
    // An entry or plan changed here after its latest line, without a line of its own (by a
    // tool that does not keep in step), is a change made here: it stays, and is written.
    std::vector<RecordChange> newer;
    auto keepNewer = [&](std::string_view kind, const auto& list) {
        for (const auto& record : list) {
            const SyncVersion* v = m_fold.latest(kind, record.id);
            // Left alone are records the fold does not know, which are handled further down,
            // records deleted by their latest line, and records no newer than it. With a line at
            // 1000, an `updatedAt` of 1000 is passed over and one of 1500 is looked at.
            if (!v || !v->record || record.updatedAt <= v->clock.wall)
                continue;
            // Compared as records, not as text, so a later time alone does not decide: a record
            // equal to the folded one is not written again.
            const auto folded = readRecord<std::decay_t<decltype(record)>>(*v->record, m_now());
            if (folded && *folded == record)
                continue;
            std::string text;
            JsonWriter w(text);
            writeRecord(w, record);
            newer.push_back(RecordChange{kind, record.id, std::move(text)});
        }
    };
    keepNewer(SYNC_ENTRY, ledger->entries);
    keepNewer(SYNC_PLAN, ledger->plans);
    // Written before the fold is applied, which would otherwise put the older versions back over
    // these records.
    writeChanges(newer);
    out = applySyncFold(ledger, m_fold, m_now());
    // Records the logs do not hold yet are changes made here that were never written.
    auto unfolded = std::make_shared<Database>(*out.db);
    // The copy keeps only records the fold has a version of, so comparing it with the full ledger
    // yields just the missing ones. With clients A and B here and only A in the fold, the copy
    // holds A, and B is written.
    auto inFold = [&](std::string_view kind) {
        return [this, kind](const auto& r) { return m_fold.latest(kind, r.id) != nullptr; };
    };
    unfolded->clients = out.db->clients.filtered(inFold(SYNC_CLIENT));
    unfolded->projects = out.db->projects.filtered(inFold(SYNC_PROJECT));
    unfolded->tasks = out.db->tasks.filtered(inFold(SYNC_TASK));
    unfolded->entries = out.db->entries.filtered(inFold(SYNC_ENTRY));
    unfolded->plans = out.db->plans.filtered(inFold(SYNC_PLAN));
    m_logged = unfolded;
    noteLocal(out.db);
    writeStops(out);
    // The name the others see, when it was changed while not in step.
    if (nameOf(m_device, false) != m_name)
        writeDeviceLine();
    return out;
}

void SyncEngine::survey() {
    if (!m_files)
        return;
    m_files->rewind();
    m_fold = SyncFold();
    m_lastWrote.clear();
    m_faults.clear();
    m_newerLines = 0;
    SyncRead read = m_files->readNew(true);
    m_paused = read.missing;
    // Unlike an open, this does not lay the waiting lines into the fold, so the entries counted
    // are those of the folder alone. Nor does it take a new id when another computer writes under
    // this one's.
    take(read, nullptr);
    // Survey only: the next poll starts afresh.
    m_files->rewind();
    m_opened = false;
}

SyncApplied SyncEngine::poll(const Db& ledger) {
    SyncApplied out{ledger, 0, {}};
    if (!m_files)
        return out;
    if (!m_opened)
        return open(ledger);
    // Local edits enter the fold first, so that lines read next are weighed against them and not
    // against an older version.
    noteLocal(ledger);
    SyncRead read = m_files->readNew(false);
    // `m_opened` stays true, so once the folder is back the next `poll` reads on from where it
    // was.
    if (read.missing) {
        m_paused = true;
        return out;
    }
    m_paused = false;
    flushPending();
    // Comes before `take`, so that the clock and the new lines already carry the new id when the
    // others' lines are taken in.
    const bool cloned = checkClone(read);
    std::vector<const SyncVersion*> won;
    take(read, &won);
    // Only the versions that won in this read are applied, where an open applies the whole fold.
    out = applySyncVersions(ledger, won, m_fold, m_now());
    // Under a new id the whole ledger is written afresh; otherwise what the fold put here is
    // in the logs already.
    if (cloned)
        noteLocal(out.db);
    else
        m_logged = out.db;
    // The ledger handed back already holds the stops. Here their lines are written, so that the
    // other computers learn of them.
    writeStops(out);
    return out;
}

std::string SyncEngine::nameOf(const std::string& device, bool selfAsThis) const {
    if (device == m_device && selfAsThis)
        return "this computer";
    // The record comes from the folder and may have any shape, so each step is checked. Without a
    // usable name the id is given, and for an empty id "another computer".
    if (const SyncVersion* v = m_fold.latest(SYNC_DEVICE, device); v && v->record && v->record->is_object())
        if (const json::value* name = v->record->get_object().if_contains("name"); name && name->is_string())
            return std::string(name->get_string());
    return device.empty() ? std::string("another computer") : device;
}

std::string SyncEngine::timerStoppedWords(const TimerStopped& s) const {
    std::string stopped = nameOf(s.stoppedOn);
    std::string kept = nameOf(s.keptOn);
    return "The timer on " + stopped + " was stopped at " + fmtTimeOfDay(s.at) + " when " + kept +
           " started one.";
}

SyncStatus SyncEngine::status() const {
    SyncStatus s;
    s.on = on();
    s.folder = m_folder.value_or(std::filesystem::path());
    s.device = m_device;
    s.name = m_name;
    s.paused = m_paused;
    s.waiting = m_pending.size();
    s.faults.assign(m_faults.begin(), m_faults.end());
    // Deleted entries stay in the fold without a record and are not counted.
    m_fold.forEach([&](const SyncVersion& v) {
        if (v.kind == SYNC_ENTRY && v.record)
            ++s.folderEntries;
    });
    if (m_newerLines > 0)
        s.faults.push_back(std::to_string(m_newerLines) + (m_newerLines == 1 ? " line was" : " lines were") +
                           " written by a newer Hourglen; kept, and read once this one is updated.");
    if (m_fold.unknownKinds() > 0)
        s.faults.push_back(std::to_string(m_fold.unknownKinds()) +
                           (m_fold.unknownKinds() == 1 ? " record is" : " records are") +
                           " of a kind a newer Hourglen keeps; kept, unused.");
    // Gathered from three places: clocks of lines read, name records, and this computer, which is
    // listed even when nothing was read. The set drops duplicates and sorts by id.
    std::set<std::string> devices;
    for (const auto& [device, wrote] : m_lastWrote)
        devices.insert(device);
    m_fold.forEach([&](const SyncVersion& v) {
        if (v.kind == SYNC_DEVICE && v.id != SYNC_STOP_DEVICE)
            devices.insert(v.id);
    });
    devices.insert(m_device);
    for (const std::string& device : devices) {
        SyncComputer c;
        c.device = device;
        c.self = device == m_device;
        // This computer's name is taken from memory, so a new one shows even before it is in the
        // folder.
        c.name = c.self ? m_name : nameOf(device);
        // `nameOf` falls back to the id; that is emptied so that an empty name means the computer
        // has not named itself.
        if (c.name == device)
            c.name.clear();
        if (auto it = m_lastWrote.find(device); it != m_lastWrote.end())
            c.wrote = it->second;
        s.computers.push_back(std::move(c));
    }
    return s;
}

std::vector<std::string> SyncEngine::takeNotices() {
    // The exchange leaves an empty list, so each notice is handed out once.
    return std::exchange(m_notices, {});
}

} // namespace hourglen
