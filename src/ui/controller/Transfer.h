#pragma once

#include "ui/views/transfer/TransferPlan.h"

#include "core/Bridge.h"
#include "core/DatabaseHandle.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace hourglen::ui {

/// What came of reading a file in, for the window.
struct ImportOutcome {
    std::optional<QString> notice;         ///< for the notice line
    std::optional<MigrationReport> report; ///< opens the import report
    bool replaced = false;
    /// The notice comes with an undo (`Transfer::restoreOffer`) instead of on its own.
    bool undoable = false;
};

/// The label of the snapshot kept of a restored ledger when its restore is undone.
inline constexpr std::string_view UNDO_RESTORE_LABEL = "before-undo";

/// The flows themselves, run by the window's controller on the live document.
class Transfer {
public:
    Transfer(DatabaseHandle& handle, Bridge& bridge, const Clock& clock, Timers& timers);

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

    /// After a restore, its notice, offered with an undo for UNDO_WINDOW_MS as a deletion
    /// is; none when there is no such offer.
    std::optional<QString> restoreOffer() const;
    /// Puts back the ledger the restore replaced, keeping the restored one as a snapshot.
    void undoRestore();
    /// Withdraws the offer, without telling (another offer or a dismissal takes its place).
    void dropRestoreOffer();
    /// Called when an offer is made or runs out.
    void onOfferChanged(std::function<void()> changed) { m_offerChanged = std::move(changed); }

private:
    struct RestoreOffer {
        QString notice;
        Db before;
    };
    void offer(std::optional<RestoreOffer> offer);

    DatabaseHandle& m_handle;
    Bridge& m_bridge;
    const Clock& m_clock;
    Timers& m_timers;
    std::optional<RestoreOffer> m_offer;
    std::unique_ptr<TimerHandle> m_offerTimer;
    std::function<void()> m_offerChanged;
};

} // namespace hourglen::ui
