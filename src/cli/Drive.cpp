#include "Drive.h"

#include "InstanceClient.h"

#include "domain/time.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"
#include "store/MemoryRepository.h"

#include <cstdio>
#include <ostream>
#include <thread>

namespace hourglen::cli {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// How long the window has to carry out a command once it has it.
constexpr auto ANSWER_PATIENCE = 30s;
/// Between two tries at a lock that is held, or a window that is still loading.
constexpr auto RETRY_PAUSE = 50ms;

class FunctionClock final : public Clock {
public:
    explicit FunctionClock(std::function<Millis()> now)
        : m_now(std::move(now)) {}
    Millis now() const override { return m_now(); }

private:
    std::function<Millis()> m_now;
};

// The tool saves at once (flush), so the holder's save timer never has to ring.
class NoTimers final : public Timers {
public:
    std::unique_ptr<TimerHandle> after(Millis, std::function<void()>) override {
        return std::make_unique<TimerHandle>();
    }
    std::unique_ptr<TimerHandle> every(Millis, std::function<void()>) override {
        return std::make_unique<TimerHandle>();
    }
};

void write(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int fail(std::ostream& err, std::string_view message) {
    err << "hourglen-cli: " << message << "\n";
    return EXIT_UNREADABLE;
}

std::string localMinute(Millis ts) {
    const LocalTime t = localTime(ts);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

void printBackups(const std::vector<BackupSummary>& backups, std::ostream& out) {
    if (backups.empty()) {
        out << "No backups are stored.\n";
        return;
    }
    std::size_t idWidth = 2;
    std::size_t labelWidth = 5;
    for (const BackupSummary& b : backups) {
        idWidth = std::max(idWidth, b.id.size());
        labelWidth = std::max(labelWidth, b.label.size());
    }
    auto row = [&](std::string_view id, std::string_view label, std::string_view time,
                   std::string_view entries) {
        std::string line(id);
        line.resize(idWidth + 2, ' ');
        line += label;
        line.resize(idWidth + 2 + labelWidth + 2, ' ');
        line += time;
        line.resize(idWidth + 2 + labelWidth + 2 + 16 + 2, ' ');
        line += entries;
        out << line << "\n";
    };
    row("ID", "LABEL", "TIME", "ENTRIES");
    for (const BackupSummary& b : backups)
        row(b.id, b.label, localMinute(b.createdAt), b.entries ? std::to_string(*b.entries) : "unreadable");
}

int print(const CommandReply& reply, CommandKind kind, bool json, std::ostream& out, std::ostream& err) {
    if (!reply.ok)
        return fail(err, reply.message);
    if (kind == CommandKind::Status && reply.status)
        printStatusJson(*reply.status, out);
    else if (kind == CommandKind::Backups && reply.backups) {
        if (json)
            write(out, backupsJson(*reply.backups, 2));
        else
            printBackups(*reply.backups, out);
    } else
        out << reply.message << "\n";
    return EXIT_OK;
}

/// Whether the command reads and changes only the timer, today's entries and the
/// catalogue, so that the ledger's recent part kept beside it is enough.
bool timerOnly(CommandKind kind) {
    return kind != CommandKind::Backups && kind != CommandKind::RestoreBackup;
}

/// Carries the command out on `repository` as the window would, then saves at once.
int carryOutHere(const std::shared_ptr<Repository>& repository, const Command& command, bool json,
                 const fs::path& folder, const Environment& env, std::ostream& out, std::ostream& err) {
    if (auto* local = dynamic_cast<LocalStorageRepository*>(repository.get());
        local && timerOnly(command.kind))
        local->readRecentOnly();
    FunctionClock clock(env.clock);
    NoTimers timers;
    DatabaseHandle holder(repository, clock, timers);
    holder.load();
    // The window would go on with an empty ledger; a tool that did would lose the stored one.
    if (holder.error())
        return fail(err, folder.string() + ": " + *holder.error() + " Nothing was changed.");
    CommandReply reply = carryOut(holder, command, clock);
    // What the store would not take goes with this process.
    if (!reply.ok && holder.unsaved())
        return fail(err, folder.string() + ": " + reply.message + " Nothing was changed.");
    holder.flush();
    if (reply.ok && holder.error())
        return fail(err, folder.string() + ": " + *holder.error());
    return print(reply, command.kind, json, out, err);
}

} // namespace

void printStatusJson(const TimerStatus& status, std::ostream& out) {
    write(out, statusJson(status, 2));
}

int drive(const Command& command, bool json, const fs::path& given, const Environment& env, std::ostream& out,
          std::ostream& err) {
    std::error_code ec;
    const fs::path folder = fs::absolute(given, ec).lexically_normal();
    const Request request{command, folder.string()};
    const auto deadline = std::chrono::steady_clock::now() + env.patience;
    auto waitOrGiveUp = [&]() {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(RETRY_PAUSE);
        return true;
    };

    for (;;) {
        // The running window is the writer whenever there is one for this folder.
        if (auto socket = env.socketPath ? env.socketPath() : std::nullopt) {
            Delivery sent = sendToWindow(*socket, request, ANSWER_PATIENCE);
            if (sent.outcome == Delivery::Outcome::Failed)
                return fail(err, sent.problem);
            if (sent.outcome == Delivery::Outcome::Answered) {
                if (sent.reply->retry) {
                    if (waitOrGiveUp())
                        continue;
                    return fail(err, sent.reply->message + " Try again in a moment; nothing was changed.");
                }
                if (!sent.reply->elsewhere)
                    return print(*sent.reply, command.kind, json, out, err);
            }
        }

        // No window keeps this folder: the tool reads or changes the store itself.
        if (!fs::exists(storeFile(folder), ec)) {
            // Nothing stored yet: no command finds anything to change, and none may leave
            // a new store behind in a folder that was perhaps mistyped.
            return carryOutHere(std::make_shared<MemoryRepository>(env.clock), command, json, folder, env,
                                out, err);
        }
        if (!changesLedger(command.kind)) {
            OpenedStore opened = openStoreReadOnly(folder);
            if (!opened.store)
                return fail(err, folder.string() + ": the store could not be read (" + opened.cause + ")");
            return carryOutHere(std::make_shared<LocalStorageRepository>(opened.store, env.clock), command,
                                json, folder, env, out, err);
        }
        OpenedStore opened = openStore(folder);
        if (opened.problem == OpenProblem::None) {
            // The timer's change proves itself as it lands; it is not worth two more synced
            // writes to try the store first.
            std::shared_ptr<Repository> repository =
                timerOnly(command.kind) ? std::make_shared<LocalStorageRepository>(opened.store, env.clock)
                                        : createRepository(opened.store, env.clock);
            if (!repository->persistent())
                return fail(err, folder.string() + ": the store refuses to be written. Nothing was changed.");
            return carryOutHere(repository, command, json, folder, env, out, err);
        }
        if (opened.problem == OpenProblem::Unavailable)
            return fail(err, folder.string() + ": the store could not be opened (" + opened.cause + ")");
        // Another process holds the lock: another hourglen-cli for a moment, or a Hourglen
        // that is starting, whose socket the next round may find.
        if (!waitOrGiveUp())
            return fail(err, folder.string() + ": " + opened.cause +
                                 " and did not take the command. Nothing was changed.");
    }
}

} // namespace hourglen::cli
