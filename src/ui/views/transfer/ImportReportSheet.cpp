/*
 * Lays out a sheet that tells the user what an import brought across: a tally of entries, projects
 * and tasks, then the sentences importReportText makes of the same report. The layout is built
 * once, in the constructor, and the class has no method that changes it later. Each sentence goes
 * into the body and into m_lines together, so lines() can give back the shown text without reading
 * the widgets.
 */
#include "ImportReportSheet.h"

#include "TransferPlan.h"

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

ImportReportSheet::ImportReportSheet(const MigrationReport& report, QWidget* host)
    : Sheet(QStringLiteral("Imported"), host)
    , m_report(report)
    , m_gotIt(new Button(ButtonKind::Primary, QStringLiteral("Got it"))) {
    m_gotIt->setObjectName(QStringLiteral("gotItButton"));
    auto* body = new Column(0.75);
    auto* counts = new Column(0.1);
    const std::pair<const char*, int> rows[] = {
        {"Entries", report.entries}, {"Projects", report.projects}, {"Tasks", report.tasks}};
    for (const auto& [name, count] : rows) {
        auto* row = new Row;
        row->row()->addWidget(
            new Label(QString::fromUtf8(name), TextStyle::body(TextSize::Base, ColorRole::InkSoft)));
        // The stretch of 1 gives the leader the spare width, which pushes the number to the far
        // edge.
        row->row()->addWidget(new Leader, 1);
        row->row()->addWidget(
            new Label(QString::number(count), TextStyle::display(TextSize::Medium).withTabular()));
        counts->add(row);
    }
    body->add(counts);
    const ImportReportText text = importReportText(report);
    for (const QString& line : {text.closedRunning, text.reconciled})
        if (!line.isEmpty()) {
            body->add(paragraph(line, TextStyle::body(TextSize::Small, ColorRole::Ink)));
            m_lines << line;
        }
    if (!text.skipped.isEmpty()) {
        body->add(paragraph(text.skipped, TextStyle::body(TextSize::Small, ColorRole::AmberDeep)));
        m_lines << text.skipped;
    }
    for (const QString& warning : text.warnings) {
        body->add(paragraph(warning, TextStyle::body(TextSize::Small, ColorRole::InkSoft)));
        m_lines << warning;
    }
    setBody(body);
    addFooterButton(m_gotIt);
    // The button does not close the sheet itself; it only emits the request, with CloseMark as the
    // reason.
    connect(m_gotIt, &QAbstractButton::clicked, this,
            [this] { emit closeRequested(CloseReason::CloseMark); });
}

QStringList ImportReportSheet::lines() const {
    return m_lines;
}

} // namespace hourglen::ui
