#pragma once

#include "ui/kit/CheckBox.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RichLabel.h"
#include "ui/kit/Sheet.h"
#include "ui/viewmodels/AnalysisFigures.h"

#include "core/Clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QPlainTextEdit;

namespace hourglen::ui {

/// Puts text on the clipboard; false when it could not be written.
using ClipboardWriter = std::function<bool(const QString& text)>;
/// The system clipboard, read back to see that the text arrived.
ClipboardWriter systemClipboard();

/// "Analyse my time": the period's headline figures and the analysis pack, copied to the
/// clipboard in one click or saved as a file. The preview of the pack is folded away at first.
class AnalysisSheet : public Sheet {
    Q_OBJECT
public:
    /// `timers` runs the 2.5 seconds of "Copied".
    AnalysisSheet(Db db, Millis now, Timers& timers, QWidget* host,
                  ClipboardWriter clipboard = systemClipboard());
    ~AnalysisSheet() override;

    void setDb(Db db);
    void setNow(Millis now);
    const AnalysisModel& model() const { return m_model; }

    /// Chooses a period by its key, as its button does.
    void choosePeriod(std::string_view key);
    void copy();
    /// Asks for the pack to be saved as a file (`saveRequested`).
    void save();
    /// What came of saving: the line to show, or none to clear it (after a cancel).
    void showSaveLine(const std::optional<QString>& line);

    QList<QAbstractButton*> periodButtons() const;
    QList<Label*> figureValues() const { return m_values; }

signals:
    /// The pack under its dated file name, and its media type, for the save dialog.
    void saveRequested(const std::string& filename, const std::string& content, const std::string& mime);

protected:
    void tokensChanged() override;

private:
    void refresh();
    void setCopyNote(bool copied, bool failed);
    void stylePreview();

    AnalysisModel m_model;
    Timers& m_timers;
    ClipboardWriter m_clipboard;
    Millis m_now;
    bool m_previewShown = false;
    bool m_copied = false;
    bool m_copyFailed = false;
    std::unique_ptr<TimerHandle> m_copyNote;

    QButtonGroup* m_periods;
    Label* m_range;
    EmptyNote* m_empty;
    Box* m_filled;
    Surface* m_figures;
    QList<Label*> m_values;
    QList<Label*> m_hints;
    CheckBox* m_daily;
    CheckBox* m_notes;
    Button* m_previewToggle;
    Label* m_tokens;
    Surface* m_previewBox;
    QPlainTextEdit* m_preview;
    Label* m_saved;
    RichLabel* m_failed;
    Button* m_saveButton;
    Button* m_closeButton;
    Button* m_copyButton;
};

} // namespace hourglen::ui
