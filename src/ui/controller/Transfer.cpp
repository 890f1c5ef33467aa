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

Transfer::Transfer(DatabaseHandle& handle, Bridge& bridge, const Clock& clock)
    : m_handle(handle)
    , m_bridge(bridge)
    , m_clock(clock) {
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
    const Db next =
        updateSettings(plan.db, SettingsPatch{.compact = m_handle.db()->settings.compact}, m_clock.now());
    if (!m_handle.replace(next, plan.label).ok())
        return outcome; // the holder shows why; the document is as it was
    outcome.replaced = true;
    if (plan.report)
        outcome.report = std::move(plan.report);
    else
        outcome.notice = plan.notice;
    return outcome;
}

std::optional<QString> Transfer::startAgain() {
    const std::size_t entries = m_handle.db()->entries.size();
    if (!m_handle.replace(hourglen::startAgain(m_handle.db(), m_clock.now()), START_AGAIN_LABEL).ok())
        return std::nullopt;
    return startAgainNotice(entries);
}

} // namespace hourglen::ui
