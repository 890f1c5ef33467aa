#include "Transfer.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RichLabel.h"
#include "ui/kit/SheetParts.h"

#include "domain/catalogue.h"
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/json.h"
#include "domain/time.h"

#include <QFile>
#include <QFileDialog>
#include <QScrollArea>
#include <QTimeZone>

#include <boost/json/value.hpp>

namespace hourglen::ui {

Transfer::Transfer(DatabaseHandle& handle, Bridge& bridge, const Clock& clock, Timers& timers)
    : m_handle(handle)
    , m_bridge(bridge)
    , m_clock(clock)
    , m_timers(timers) {
}

std::optional<QString> Transfer::save(const FileToSave& file) {
    const std::optional<std::string> line =
        describeSave(m_bridge.saveTextFile(file.name, file.content, file.mime));
    if (!line)
        return std::nullopt;
    return qs(*line);
}

std::optional<QString> Transfer::saveCsv() {
    return save(csvExport(*m_handle.db(), m_clock.now()));
}

std::optional<QString> Transfer::saveDailySummary() {
    return save(dailySummaryExport(*m_handle.db(), m_clock.now()));
}

std::optional<QString> Transfer::saveBackup() {
    return save(backupExport(m_handle.db(), m_clock.now()));
}

QString Transfer::chooseFile(QWidget* parent) {
    // A new chooser each time, so choosing the same file again reads it again.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Import"), {},
                                        QStringLiteral("JSON files (*.json *.JSON)"));
}

ImportOutcome Transfer::importFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return importText(std::nullopt);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return importText(std::nullopt);
    return importText(bytes.toStdString());
}

ImportOutcome Transfer::importText(const std::optional<std::string>& text) {
    ImportPlan plan = planImport(text, m_clock.now());
    ImportOutcome outcome;
    if (!plan.db) {
        outcome.notice = plan.notice;
        return outcome;
    }
    // The window stays in the shape it is in: a backup saved in the widget would otherwise
    // have the full, framed window draw the widget, and the next switch would remember the
    // full window's place as the widget's.
    const Db before = m_handle.db();
    const Db next =
        updateSettings(plan.db, SettingsPatch{.compact = m_handle.db()->settings.compact}, m_clock.now());
    if (!m_handle.replace(next, plan.label).ok())
        return outcome; // the holder shows why; the document is as it was
    outcome.replaced = true;
    if (plan.report)
        outcome.report = std::move(plan.report);
    else
        outcome.notice = plan.notice;
    // One click replaced the ledger and the settings; one click puts them back. The snapshot
    // was taken of this very document, which is kept here even when there was none to take.
    if (plan.kind == ImportPlan::Kind::Restore) {
        outcome.undoable = true;
        offer(RestoreOffer{plan.notice, before});
    }
    return outcome;
}

std::optional<QString> Transfer::restoreOffer() const {
    return m_offer ? std::optional<QString>(m_offer->notice) : std::nullopt;
}

void Transfer::undoRestore() {
    if (!m_offer)
        return;
    const Db before = m_offer->before;
    offer(std::nullopt);
    // As a restore, the window keeps the shape it is in.
    const Db back =
        updateSettings(before, SettingsPatch{.compact = m_handle.db()->settings.compact}, m_clock.now());
    (void)m_handle.replace(back, UNDO_RESTORE_LABEL); // a failure is the holder's to show
}

void Transfer::dropRestoreOffer() {
    m_offer.reset();
    m_offerTimer.reset();
}

void Transfer::offer(std::optional<RestoreOffer> offer) {
    m_offer = std::move(offer);
    m_offerTimer.reset();
    if (m_offer)
        m_offerTimer = m_timers.after(UNDO_WINDOW_MS, [this] {
            m_offer.reset();
            if (m_offerChanged)
                m_offerChanged();
        });
    if (m_offerChanged)
        m_offerChanged();
}

std::optional<QString> Transfer::startAgain() {
    const std::size_t entries = m_handle.db()->entries.size();
    if (!m_handle.replace(hourglen::startAgain(m_handle.db(), m_clock.now()), START_AGAIN_LABEL).ok())
        return std::nullopt;
    return startAgainNotice(entries);
}

} // namespace hourglen::ui
