/*
 * Folder events, a repeating timer and the ledger becoming ready all lead to one routine, look(),
 * which polls the engine, applies a changed result and passes on notices. File events reach it
 * through the single-shot m_settle, while m_periodic calls it directly. Local edits go the other
 * way, from the handle's subscription straight to the engine. Call restart() whenever the engine
 * is switched on or off, since it starts or stops the periodic timer and rebuilds the watch.
 */
#include "SyncWatch.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace hourglen::ui {

SyncWatch::SyncWatch(DatabaseHandle& handle, SyncEngine& engine, QObject* parent)
    : QObject(parent)
    , m_handle(handle)
    , m_engine(engine) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(SETTLE_MS);
    m_periodic.setInterval(SYNC_LOOK_MS);
    connect(&m_settle, &QTimer::timeout, this, &SyncWatch::look);
    connect(&m_periodic, &QTimer::timeout, this, &SyncWatch::look);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SyncWatch::changed);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &SyncWatch::changed);
    // Each change made here is written to this computer's log as it becomes current.
    m_unsubscribe = m_handle.subscribe([this](unsigned changes) {
        if ((changes & DatabaseHandle::DocumentChanged) != 0 && m_handle.ready())
            m_engine.noteLocal(m_handle.db());
        // look() does nothing before the ledger is ready, so becoming ready schedules one here
        // instead of waiting for the periodic timer.
        if ((changes & DatabaseHandle::ReadyChanged) != 0 && m_handle.ready() && m_engine.on())
            m_settle.start();
    });
    restart();
}

SyncWatch::~SyncWatch() {
    // The subscribed callback captures this, so it must be gone before the members it uses are
    // destroyed.
    if (m_unsubscribe)
        m_unsubscribe();
}

void SyncWatch::restart() {
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (!m_engine.on()) {
        m_periodic.stop();
        return;
    }
    m_periodic.start();
    watchFiles();
    if (m_handle.ready())
        m_settle.start();
}

void SyncWatch::changed() {
    // Starting a running timer begins its wait again: events at 0, 100 and 200 ms give one look at
    // about 350 ms.
    m_settle.start();
}

void SyncWatch::watchFiles() {
    const SyncStatus status = m_engine.status();
    if (!status.on)
        return;
    // The folder, its devices folder, each computer's folder and each log: a file the engine
    // replaces drops out of the watch, so the list is made again after every look.
    const QString folder = QString::fromStdString(status.folder.string());
    QStringList paths{folder};
    const QDir devices(folder + "/" + QString::fromUtf8(SYNC_DEVICES_DIR.data(), SYNC_DEVICES_DIR.size()));
    if (devices.exists()) {
        paths << devices.path();
        for (const QFileInfo& device : devices.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            paths << device.filePath();
            for (const QFileInfo& file : QDir(device.filePath()).entryInfoList({"*.jsonl"}, QDir::Files))
                paths << file.filePath();
        }
    }
    // Paths still watched are skipped, so repeated calls add just new files and those that dropped
    // out.
    QStringList missing;
    for (const QString& p : paths)
        if (!m_watcher.files().contains(p) && !m_watcher.directories().contains(p))
            missing << p;
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}

void SyncWatch::look() {
    if (!m_engine.on() || !m_handle.ready() || m_handle.readOnly())
        return;
    SyncApplied applied = m_engine.poll(m_handle.db());
    // An unchanged result is not applied, so a quiet look causes no ledger change.
    if (applied.db != m_handle.db())
        m_handle.apply([db = applied.db](const Db&, Millis) { return db; });
    for (const std::string& text : m_engine.takeNotices())
        emit notice(QString::fromStdString(text));
    watchFiles();
    emit statusChanged();
}

} // namespace hourglen::ui
