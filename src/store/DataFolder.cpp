/*
 * Finds the data folder and opens the store in it, either for writing under an exclusive lock or
 * for reading without one. openStore makes the folder, tightens its permissions, takes the lock
 * and then opens the database; the lock is handed to the store, so the two are released together.
 * If another process holds the lock, the same folder is opened through openReader with the
 * holder's description as the reason for refusing writes. Failures are returned as an OpenProblem
 * with a cause text.
 */
#include "DataFolder.h"

#include "SqliteKeyValueStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace hourglen {

namespace {

constexpr const char* STORE_FILE = "hourglen.sqlite";
constexpr const char* LOCK_FILE = "hourglen.lock";

std::optional<std::filesystem::path> homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home);
    // An unset or empty HOME falls back to the password database entry of the real user id.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return std::filesystem::path(pw->pw_dir);
    return std::nullopt;
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

constexpr std::string_view READ_ONLY = "The data folder is read-only";

bool readOnly(int error) {
    return error == EROFS || error == EACCES || error == EPERM;
}

// An exclusive lock on the data folder, held until destroyed (or the process ends, when
// the system lets it go).
class FolderLock {
public:
    enum class Outcome { Taken, Held, Failed };

    static std::pair<std::shared_ptr<FolderLock>, Outcome> take(const std::filesystem::path& folder,
                                                                std::string& cause) {
        // The lock belongs to the open file description, so a program started from this process
        // would keep the folder locked if it inherited the descriptor; O_CLOEXEC prevents that.
        // The file itself stays on disk after release, and its existence does not mean the folder
        // is taken.
        int fd = ::open((folder / LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            cause = readOnly(errno) ? std::string(READ_ONLY) : errnoText("cannot open the lock file");
            return {nullptr, Outcome::Failed};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Read from errno first, because the pread in heldBy may overwrite it.
            bool held = errno == EWOULDBLOCK;
            cause = held ? heldBy(fd) : errnoText("cannot lock the data folder");
            ::close(fd);
            return {nullptr, held ? Outcome::Held : Outcome::Failed};
        }
        // Whoever finds the folder taken can then name the process that holds it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        // Failing to record the pid is tolerated: the lock is already held, and the only loss is
        // the pid in another process's message.
        if (::ftruncate(fd, 0) == 0)
            (void)!::pwrite(fd, pid.data(), pid.size(), 0);
        return {std::shared_ptr<FolderLock>(new FolderLock(fd)), Outcome::Taken};
    }

    // Closing the descriptor is what releases the lock.
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    static std::string heldBy(int fd) {
        char text[24] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        // An empty file, a failed read or text that is no number gives 0 and so the message
        // without a pid. This also covers a holder that has locked the file but not yet written to
        // it.
        long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        if (pid <= 0)
            return "Another Hourglen process is using this ledger";
        return "Another Hourglen process (pid " + std::to_string(pid) + ") is using this ledger";
    }

    explicit FolderLock(int fd)
        : m_fd(fd) {}
    int m_fd;
};

bool makeFolder(const std::filesystem::path& folder, std::string& cause) {
    std::error_code ec;
    // Missing parents get the default permissions; only the last folder is made with 0700. An
    // error here is ignored because the mkdir below then fails and supplies the cause.
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        cause = readOnly(errno) ? std::string(READ_ONLY) : errnoText("cannot make the data folder");
        return false;
    }
    // EEXIST also arises when a plain file has the name, hence this check. It follows symlinks, so
    // a link to a folder is accepted.
    if (!std::filesystem::is_directory(folder, ec)) {
        cause = "the data folder is not a folder";
        return false;
    }
    return true;
}

// The folder holds a person's whole working record: when it is theirs and open to others
// (made by hand, or by an old umask), close it to the owner. Symlinks and what belongs to
// someone else are left alone; a change that fails changes nothing else.
void tighten(const std::filesystem::path& path, mode_t wanted) {
    struct stat st {};
    // lstat looks at a link itself rather than its target, so the type check below turns symlinks
    // away. A file that does not exist yet ends here too.
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return;
    // Tests the group and other bits: 0755 & 077 is 055, so the mode is replaced, while 0600 & 077
    // is 0 and the mode stays. A stricter owner-only mode such as 0400 is therefore not widened.
    if ((st.st_mode & 077) != 0)
        (void)::chmod(path.c_str(), wanted);
}

void tightenFolder(const std::filesystem::path& folder) {
    tighten(folder, 0700);
    const std::filesystem::path store = storeFile(folder);
    // SQLite keeps its write-ahead log, shared memory and rollback journal beside the database
    // under these suffixes, and they can hold or expose the same records.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        tighten(store.string() + suffix, 0600);
    tighten(folder / LOCK_FILE, 0600);
}

struct Reader {
    std::shared_ptr<KeyValueStore> store; ///< null on failure
    std::string cause;
};

// The folder's store opened to read only; `refusal` is the cause its writes fail with.
Reader openReader(const std::filesystem::path& folder, std::string refusal) {
    std::error_code ec;
    // Checked first so that a missing database gets a plain cause of its own.
    if (!std::filesystem::exists(storeFile(folder), ec))
        return {nullptr, "there is no store in the data folder"};
    auto opened = SqliteKeyValueStore::open(storeFile(folder), SqliteKeyValueStore::Mode::ReadOnly);
    if (!opened.store)
        return {nullptr, opened.status.cause};
    opened.store->setRefusal(std::move(refusal));
    return {std::shared_ptr<KeyValueStore>(std::move(opened.store)), {}};
}

} // namespace

std::optional<std::filesystem::path> defaultDataFolder() {
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        std::filesystem::path base(xdg);
        if (base.is_absolute())
            return base / "hourglen";
    }
    if (auto home = homeFolder())
        return *home / ".local" / "share" / "hourglen";
    return std::nullopt;
}

std::filesystem::path storeFile(const std::filesystem::path& folder) {
    return folder / STORE_FILE;
}

OpenedStore openStore(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    std::string cause;
    if (!makeFolder(folder, cause))
        return {nullptr, OpenProblem::Unavailable, cause};
    tightenFolder(folder);
    // The first attempt is made before the deadline is looked at, so a wait of 0 still tries once.
    // With 50 ms, retries come at roughly 20, 40 and 60 ms; the last sleep can run past the
    // deadline. Only Held is retried, since Failed ends the loop at once.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto [lock, outcome] = FolderLock::take(folder, cause);
    while (outcome == FolderLock::Outcome::Held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::tie(lock, outcome) = FolderLock::take(folder, cause);
    }
    // The cause names the lock's holder even if the reader could not be opened. In that case, for
    // instance when no database exists yet, the store is null though the problem is still Locked.
    if (outcome == FolderLock::Outcome::Held)
        return {openReader(folder, cause).store, OpenProblem::Locked, cause};
    if (outcome == FolderLock::Outcome::Failed)
        return {nullptr, OpenProblem::Unavailable, cause};

    // Opened only once the lock is held. If opening fails, the local lock is destroyed on return
    // and the folder becomes free again.
    auto opened = SqliteKeyValueStore::open(storeFile(folder), SqliteKeyValueStore::Mode::ReadWrite);
    if (!opened.store)
        return {nullptr, OpenProblem::Unavailable, opened.status.cause};
    // The store takes over the lock, which must last as long as the store can write; letting it go
    // at the end of this function would admit a second writer.
    opened.store->holdAlso(std::move(lock));
    tightenFolder(folder); // a new database, and its log, are made with the process's umask
    return {std::shared_ptr<KeyValueStore>(std::move(opened.store)), OpenProblem::None, {}};
}

// Neither makes the folder nor changes its permissions, and it leaves the lock alone, so it works
// beside a running writer.
OpenedStore openStoreReadOnly(const std::filesystem::path& folder) {
    Reader reader = openReader(folder, "the store was opened to read only");
    if (!reader.store)
        return {nullptr, OpenProblem::Unavailable, reader.cause};
    return {reader.store, OpenProblem::None, {}};
}

} // namespace hourglen
