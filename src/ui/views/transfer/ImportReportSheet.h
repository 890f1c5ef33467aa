#pragma once

#include "ui/kit/Button.h"
#include "ui/kit/Sheet.h"

#include "domain/migrate.h"

#include <QStringList>

namespace hourglen::ui {

/// "Imported": what came across from a first-generation file.
class ImportReportSheet : public Sheet {
    Q_OBJECT
public:
    ImportReportSheet(const MigrationReport& report, QWidget* host);
    /// What the sheet reports on.
    const MigrationReport& report() const { return m_report; }
    /// The sentences shown under the counts, in order.
    QStringList lines() const;

private:
    MigrationReport m_report;
    Button* m_gotIt;
    QStringList m_lines;
};

} // namespace hourglen::ui
