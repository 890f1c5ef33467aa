#pragma once

#include "core/DatabaseHandle.h"
#include "core/SyncEngine.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace hourglen::ui {

/// Keeps the window's ledger in step with the other computers: writes each change of the
/// ledger into this computer's log as it is made, and lays the others' lines over the ledger
/// as their files arrive (a watch on the folder, and a look every SYNC_LOOK_MS besides, for
/// folders whose changes the system does not report, such as network shares).
class SyncWatch final : public QObject {
    Q_OBJECT
public:
    /// How long after a file changes it is read, so that a burst of writes is read once.
    static constexpr int SETTLE_MS = 150;
    /// The look that does not wait for the watch.
    static constexpr int SYNC_LOOK_MS = 10'000;

    SyncWatch(DatabaseHandle& handle, SyncEngine& engine, QObject* parent = nullptr);
    ~SyncWatch() override;

    /// Reads the folder now and lays what arrived over the ledger; nothing until the ledger
    /// has loaded, or while it cannot be changed.
    void look();
    /// Watches the folder again after it was chosen or given up.
    void restart();

signals:
    /// Something the person should hear once: a timer stopped by another computer's, or a
    /// new id taken.
    void notice(const QString& text);
    /// The computers, their last writes or the problems may have changed.
    void statusChanged();

private:
    void watchFiles();
    void changed();

    DatabaseHandle& m_handle;
    SyncEngine& m_engine;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QTimer m_periodic;
    Unsubscribe m_unsubscribe;
};

} // namespace hourglen::ui
