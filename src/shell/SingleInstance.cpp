#include "SingleInstance.h"

#include "core/InstanceSocket.h"

#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

namespace hourglen {

namespace {
constexpr int CONNECT_TIMEOUT_MS = 1000;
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
    if (auto path = instanceSocketPath(true))
        return QString::fromStdString(path->string());
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           QString::fromUtf8(INSTANCE_SOCKET_NAME.data(),
                             static_cast<qsizetype>(INSTANCE_SOCKET_NAME.size()));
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

bool SingleInstance::claim() {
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
