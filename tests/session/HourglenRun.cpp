/*
 * Runs the program as a child process and observes it from outside, through its store, its windows
 * and its exit code. The constructor lays out private folders, seeding writes the store there, and
 * `start` points the program at them. Reads open the store anew, so they work during a run and
 * after it. A second `start` after an exit finds what the first run left.
 */
#include "HourglenRun.h"

#include "domain/document.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <csignal>
#include <ctime>

namespace hourglen::testing {

namespace {
constexpr const char* DATABASE_KEY = "tt2.database";

Millis wallNow() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    // 5 s and 250,000,000 ns give 5000 + 250 = 5250.
    return Millis(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
} // namespace

HourglenRun::HourglenRun(RealSession& session, QString binary)
    : m_session(session)
    , m_binary(std::move(binary)) {
    for (const char* sub : {"home", "runtime", "config", "data", "cache"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(sub));
    // The XDG rules want a runtime folder that only its owner can enter, and Qt warns about wider
    // permissions.
    QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

HourglenRun::~HourglenRun() {
    if (m_process.state() != QProcess::NotRunning) {
        // Killed and waited for, so that the program no longer writes into the temporary folder
        // when `m_home` removes it.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString HourglenRun::dataFolder() const {
    // Has to match the `XDG_DATA_HOME` set in `start`, or seeds and reads would miss the program's
    // store.
    return m_home.path() + QStringLiteral("/data/hourglen");
}

bool HourglenRun::seed(const Db& db) {
    return seedItem(DATABASE_KEY, serializeDatabase(*db));
}

bool HourglenRun::seedItem(const std::string& key, const std::string& value) {
    OpenedStore opened = openStore(dataFolder().toStdString());
    return opened.store && opened.problem == OpenProblem::None && opened.store->setItem(key, value).ok();
}

bool HourglenRun::start(const QProcessEnvironment& extra) {
    QProcessEnvironment env = m_session.environment();
    const QString home = m_home.path();
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // In an AddressSanitizer build, leaks found at exit would change the code `waitForExit`
    // returns.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    m_process.setProcessEnvironment(env);
    m_process.start(m_binary, {});
    return m_process.waitForStarted(60000);
}

bool HourglenRun::signal(int number) {
    // Without a process the id is 0, and `kill` with 0 would signal the test's own process group.
    return m_process.processId() > 0 && ::kill(pid_t(m_process.processId()), number) == 0;
}

std::optional<int> HourglenRun::waitForExit(int timeoutMs) {
    // `waitForFinished` returns false for a process that has already ended, so the state is asked
    // first.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return std::nullopt;
    // Death by an unhandled signal counts as a crash, which gives nothing instead of a code.
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

QString HourglenRun::errors() {
    return QString::fromUtf8(m_process.readAllStandardError());
}

std::optional<std::string> HourglenRun::item(const std::string& key) {
    // As a tool reads the store of a running Hourglen.
    OpenedStore opened = openStoreReadOnly(dataFolder().toStdString());
    if (!opened.store)
        return std::nullopt;
    KvRead read = opened.store->getItem(key);
    return read.status.ok() ? read.value : std::nullopt;
}

Db HourglenRun::ledger() {
    // The document with the changes saved since it was last written whole.
    OpenedStore opened = openStoreReadOnly(dataFolder().toStdString());
    if (!opened.store)
        return nullptr;
    return readStoredLedger(*opened.store, wallNow()).ledger;
}

bool HourglenRun::overwriteItem(const std::string& key, const std::string& value) {
    // Beside the program's own connection, as another process may write a database.
    sqlite3* db = nullptr;
    const std::string file = storeFile(dataFolder().toStdString()).string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return false;
    }
    // The running program may hold the lock; SQLite then retries for up to 10 s before failing.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    // Stops at the first failure. No transaction is opened, so SQLITE_DONE means the row is
    // committed.
    bool ok =
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO items (key, value) VALUES (?1, ?2)", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, key.data(), int(key.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_bind_blob(statement, 2, value.data(), int(value.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_DONE;
    // Comes before the close, which SQLite refuses while a statement is open; null is accepted
    // here.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

xcb_window_t HourglenRun::window() {
    if (!running())
        return XCB_WINDOW_NONE;
    const auto windows = m_session.x().shownWindowsOf(pid());
    return windows.size() == 1 ? windows.front() : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t HourglenRun::waitForWindow(const std::function<bool(xcb_window_t)>& accept, int timeoutMs) {
    xcb_window_t found = XCB_WINDOW_NONE;
    waitUntil(
        [&] {
            found = window();
            return found != XCB_WINDOW_NONE && accept(found);
        },
        timeoutMs);
    // After a timeout `found` may hold a window that `accept` refused, so it is asked once more.
    return found != XCB_WINDOW_NONE && accept(found) ? found : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace hourglen::testing
