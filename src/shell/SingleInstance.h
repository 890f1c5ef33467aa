#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace hourglen {

/// Keeps the program to one process per person, so two never write one ledger. The first
/// launch listens on a socket in the user's runtime folder; a later one finds it there,
/// asks it to bring its window forward, and steps aside.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    /// True when this process is the one to run; false after the running one was asked to
    /// come forward.
    bool claim();

    static QString defaultSocketPath();

signals:
    /// Another launch asked for the window.
    void activated();

private:
    bool askRunning();

    QString m_path;
    QLocalServer m_server;
};

} // namespace hourglen
