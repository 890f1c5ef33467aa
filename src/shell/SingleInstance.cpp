#include "SingleInstance.h"

#include "core/InstanceSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hourglen {

namespace {
constexpr int CONNECT_TIMEOUT_MS = 1000;
/// Longer than a launch takes to listen; a lock held past it is not waited for.
constexpr int LAUNCH_LOCK_WAIT_MS = 10'000;
/// A connection that has not sent its command by then is dropped.
constexpr int READ_TIMEOUT_MS = 5000;

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    if (!ec)
        return same;
    return a.lexically_normal() == b.lexically_normal();
}

CommandReply refusal(const std::string& why) {
    return CommandReply::refusal("Refused: " + why + ".");
}
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath)) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            accept(socket);
    });
}

QString SingleInstance::defaultSocketPath() {
    // Found without Qt by hourglen-cli, so the path is worked out the same way for both.
    // No folder of the person's own: no socket at all, rather than one where others could
    // reach it; the tool then changes the store itself under the folder's lock.
    if (auto path = instanceSocketPath(true))
        return QString::fromStdString(path->string());
    return {};
}

void SingleInstance::serveCommands(std::filesystem::path folder, CommandHandler handler) {
    m_folder = std::move(folder);
    m_handler = std::move(handler);
}

bool SingleInstance::askRunning() {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(CONNECT_TIMEOUT_MS))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(CONNECT_TIMEOUT_MS);
    return true;
}

bool SingleInstance::listen() {
    if (!m_server.listen(m_path))
        return false;
    // Owner-only whatever the umask: the socket takes commands that change the ledger.
    ::chmod(QFile::encodeName(m_server.fullServerName()).constData(), 0600);
    return true;
}

namespace {

// Held while a launch asks for a running copy and, finding none, starts listening: two
// launches at once would otherwise both find nobody and both listen, and one of them
// would then run without its data folder.
class LaunchLock {
public:
    explicit LaunchLock(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return; // without the lock the launch goes on, as it did before there was one
        QDeadlineTimer deadline(LAUNCH_LOCK_WAIT_MS);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || deadline.hasExpired()) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            ::usleep(10'000);
        }
    }
    ~LaunchLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LaunchLock(const LaunchLock&) = delete;
    LaunchLock& operator=(const LaunchLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

bool SingleInstance::claim() {
    if (m_path.isEmpty())
        return true; // the data folder's lock still keeps a second window from writing
    const LaunchLock lock(m_path + QStringLiteral(".lock"));
    if (askRunning())
        return false;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (listen())
        return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Either another launch started just now, or one that crashed left its socket.
        if (askRunning())
            return false;
        QLocalServer::removeServer(m_path);
        listen();
    }
    // Without the guard the program still runs: refusing to start would be worse.
    return true;
}

void SingleInstance::accept(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    struct Pending {
        QByteArray bytes;
        bool answered = false;
    };
    auto pending = std::make_shared<Pending>();
    QTimer::singleShot(READ_TIMEOUT_MS, socket, [socket, pending] {
        pending->answered = true; // a silent connection that lingers is no request for the window
        socket->abort();
    });

    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, pending] {
        if (pending->answered) {
            socket->readAll();
            return;
        }
        pending->bytes += socket->read(qint64(MAX_REQUEST_BYTES) - pending->bytes.size() + 1);
        const qsizetype newline = pending->bytes.indexOf('\n');
        CommandReply reply;
        if (newline >= 0)
            reply = answer(pending->bytes.left(newline));
        else if (pending->bytes.size() >= qsizetype(MAX_REQUEST_BYTES))
            reply = refusal("the request is too long");
        else
            return; // the rest of the line is still on its way
        pending->answered = true;
        socket->readAll();
        socket->write(QByteArray::fromStdString(serializeReply(reply)));
        // Sent now, not when the event loop next turns: the window redraws for the change first.
        socket->flush();
        socket->disconnectFromServer();
    });
    // A launch that connects and goes without a word asks for the window.
    connect(socket, &QLocalSocket::disconnected, this, [this, pending] {
        if (!pending->answered && pending->bytes.isEmpty())
            emit activated();
    });
}

CommandReply SingleInstance::answer(const QByteArray& line) const {
    auto parsed = parseRequest(std::string_view(line.constData(), std::size_t(line.size())));
    if (auto* why = std::get_if<std::string>(&parsed))
        return refusal(*why);
    const Request& request = std::get<Request>(parsed);
    if (!m_handler)
        return CommandReply::later("Hourglen is still starting.");
    if (m_folder.empty() || !sameFolder(m_folder, request.folder)) {
        CommandReply reply;
        reply.elsewhere = true;
        reply.message = "The running Hourglen keeps its ledger in another data folder" +
                        (m_folder.empty() ? std::string(".") : " (" + m_folder.string() + ").");
        return reply;
    }
    return m_handler(request.command);
}

} // namespace hourglen
