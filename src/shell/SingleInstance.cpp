#include "SingleInstance.h"

#include "AppInfo.h"

#include <QLocalSocket>
#include <QStandardPaths>

namespace hourglen {

namespace {
constexpr int CONNECT_TIMEOUT_MS = 1000;
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath)) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit activated();
        }
    });
}

QString SingleInstance::defaultSocketPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           QString::fromUtf8(APP_ID.data(), static_cast<qsizetype>(APP_ID.size())) +
           QStringLiteral(".instance");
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

bool SingleInstance::claim() {
    if (askRunning())
        return false;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_path))
        return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Either another launch started just now, or one that crashed left its socket.
        if (askRunning())
            return false;
        QLocalServer::removeServer(m_path);
        m_server.listen(m_path);
    }
    // Without the guard the program still runs: refusing to start would be worse.
    return true;
}

} // namespace hourglen
