#pragma once

#include "RealSession.h"

#include "domain/types.h"

#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace hourglen::testing {

/// The real `hourglen` program of this build, run in a `RealSession` as a person starts it,
/// with a home, a data folder and a runtime folder of its own. Its ledger is written before
/// it starts and read back from its store while it runs or after it ended.
class HourglenRun {
public:
    HourglenRun(RealSession& session, QString binary);
    ~HourglenRun();
    HourglenRun(const HourglenRun&) = delete;
    HourglenRun& operator=(const HourglenRun&) = delete;

    /// Before `start`: the ledger the program finds, and a stored value beside it.
    bool seed(const Db& db);
    bool seedItem(const std::string& key, const std::string& value);
    /// Starts the program; `extra` is laid over its environment (TZ, LANG, …).
    bool start(const QProcessEnvironment& extra = {});

    std::int64_t pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    /// Sends a signal, as a session or a terminal would.
    bool signal(int number);
    /// Waits for the program to end; its exit code, or nothing when it did not end normally.
    std::optional<int> waitForExit(int timeoutMs = 60000);
    /// What it wrote on its error stream so far.
    QString errors();

    /// The ledger as stored now; null when nothing is stored.
    Db ledger();
    /// A stored value ("tt2.lastIdlePoll"), as stored now.
    std::optional<std::string> item(const std::string& key);
    /// Writes a stored value into the running program's store, as the passing of time
    /// would have left it there (the program reads such values fresh at each use).
    bool overwriteItem(const std::string& key, const std::string& value);

    /// The one shown window of the program; XCB_WINDOW_NONE while there is not exactly one.
    xcb_window_t window();
    /// Waits until the program shows exactly one window that `accept` takes.
    xcb_window_t waitForWindow(const std::function<bool(xcb_window_t)>& accept, int timeoutMs = 120000);

    QString dataFolder() const;

private:
    RealSession& m_session;
    QString m_binary;
    QTemporaryDir m_home;
    QProcess m_process;
};

} // namespace hourglen::testing
