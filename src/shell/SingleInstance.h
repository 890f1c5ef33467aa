#pragma once

#include "core/Commands.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>

class QLocalSocket;

namespace hourglen {

/// Keeps the program to one process per person, so two never write one ledger. The first
/// launch listens on a socket in the user's runtime folder; a later one finds it there,
/// asks it to bring its window forward, and steps aside.
///
/// The same socket carries hourglen-cli's commands to the running window, so that a
/// command from a script changes the ledger through the one process that writes it. Only
/// the same user may connect (the socket is owner-only and each peer's credentials are
/// checked), and only one command per connection is read: a line of JSON of at most
/// MAX_REQUEST_BYTES. Anything else is refused without effect.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    /// Carries out a command on the window's ledger and says how it went.
    using CommandHandler = std::function<CommandReply(const Command&)>;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    /// True when this process is the one to run; false after the running one was asked to
    /// come forward.
    bool claim();

    /// Carries out commands meant for the data folder `folder` with `handler`. Until then,
    /// commands are answered with a request to try again shortly.
    void serveCommands(std::filesystem::path folder, CommandHandler handler);

    static QString defaultSocketPath();
    QString socketPath() const { return m_path; }

signals:
    /// Another launch asked for the window.
    void activated();

private:
    bool askRunning();
    bool listen();
    void accept(QLocalSocket* socket);
    CommandReply answer(const QByteArray& line) const;

    QString m_path;
    QLocalServer m_server;
    std::filesystem::path m_folder;
    CommandHandler m_handler;
};

} // namespace hourglen
