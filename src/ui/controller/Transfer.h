#pragma once

#include "ui/views/transfer/TransferPlan.h"

#include "core/Bridge.h"
#include "core/DatabaseHandle.h"

#include <QString>

#include <optional>

class QWidget;

namespace hourglen::ui {

/// What came of reading a file in, for the window.
struct ImportOutcome {
    std::optional<QString> notice;         ///< for the notice line
    std::optional<MigrationReport> report; ///< opens the import report
    bool replaced = false;
};

/// The flows themselves, run by the window's controller on the live document.
class Transfer {
public:
    Transfer(DatabaseHandle& handle, Bridge& bridge, const Clock& clock);

    /// Saves through the save dialog; the line to show, or none when the person cancelled.
    std::optional<QString> save(const FileToSave& file);
    std::optional<QString> saveCsv();
    std::optional<QString> saveDailySummary();
    std::optional<QString> saveBackup();

    /// The system's file chooser, limited to JSON files; an empty path when cancelled.
    static QString chooseFile(QWidget* parent);
    /// Reads the file and restores or imports it. A failed replacement leaves the document
    /// as it was and shows the holder's error; no notice then.
    ImportOutcome importFile(const QString& path);
    ImportOutcome importText(const std::optional<std::string>& text);

    /// Clears the ledger, keeping the settings; the notice, or none when the replacement
    /// failed (the holder shows why).
    std::optional<QString> startAgain();

private:
    DatabaseHandle& m_handle;
    Bridge& m_bridge;
    const Clock& m_clock;
};

} // namespace hourglen::ui
