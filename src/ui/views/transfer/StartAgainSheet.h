#pragma once

#include "ui/kit/Button.h"
#include "ui/kit/Sheet.h"
#include "ui/kit/TextField.h"
#include "ui/look/Text.h"

#include "domain/plans.h"

#include <optional>

namespace hourglen::ui {

class RichLabel;

/// "Start again?": clears the ledger behind the typed words "start again", with a backup
/// offered first.
class StartAgainSheet : public Sheet {
    Q_OBJECT
public:
    StartAgainSheet(const LedgerSummary& summary, QWidget* host);

    /// The line the backup reported; none (a cancelled save) clears it.
    void showBackupLine(const std::optional<QString>& line);
    /// While the clearing is under way, the confirmation is disabled.
    void setClearing(bool clearing);

    /// The body's first sentence, as plain text.
    QString sentence() const;

signals:
    void backupRequested();
    /// "Clear all data", once the words are typed.
    void confirmed();

private:
    void refresh();

    LedgerSummary m_summary;
    bool m_clearing = false;
    TextField* m_phrase = nullptr;
    Button* m_confirm;
    Button* m_keep;
    Button* m_backup = nullptr;
    Label* m_backupLine = nullptr;
    RichLabel* m_sentence = nullptr;
};

} // namespace hourglen::ui
