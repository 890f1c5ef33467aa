#pragma once

#include "ui/kit/Button.h"
#include "ui/kit/DropDown.h"
#include "ui/kit/HoverRow.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RichLabel.h"
#include "ui/kit/TextField.h"
#include "ui/viewmodels/PageModel.h"
#include "ui/viewmodels/PlanFigures.h"

#include <QMetaType>
#include <QPointer>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace hourglen::ui {

/// The most the hours box takes: more than any way of writing a week's hours needs
/// ("2500000000.25", "100h 30m"), as the line's text is held to PLAN_LINE_MAX.
inline constexpr int PLAN_HOURS_MAX = 16;

/// The form of one plan line, for adding and for editing in place: the text, the project
/// it refers to and the hours meant for it, in one row that wraps when narrow.
class LineForm : public TokenWidget {
    Q_OBJECT
public:
    /// An empty form for adding ("Add"), or, given a line, one filled for editing ("Save",
    /// with a cancel mark).
    explicit LineForm(const std::vector<Project>& projects, const PlanLine* editing = nullptr,
                      QWidget* parent = nullptr);

    /// Offers these projects, keeping the one chosen when it is still there.
    void setProjects(const std::vector<Project>& projects);
    bool editing() const { return m_editing; }
    /// Hands over the draft (nothing when the text is blank, and a word under the hours when
    /// they cannot be taken); an adding form empties itself.
    void submit();

    TextField* textField() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitted(const hourglen::PlanLineDraftUI& draft);
    void cancelled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void tokensChanged() override;

private:
    /// Places the parts for a width; the height they take.
    int arrange(int width, bool apply) const;
    void refreshSubmit();
    void showHoursProblem(const QString& problem);

    bool m_editing;
    TextField* m_text;
    DropDown* m_project;
    TextField* m_hours;
    Button* m_submit;
    Button* m_cancel = nullptr;
    Label* m_hoursProblem;
};

/// What the plan is given.
struct PlanInputs {
    std::optional<Plan> plan;         ///< this week's, if any
    std::vector<Project> projects;    ///< the unarchived ones
    WeekTime weekTime;                ///< this week's time per project
    QString weekLabel;                ///< "the week of 6 October"
    std::optional<QString> carryFrom; ///< the earlier plan's week, "29 September"

    /// The week as the page model works it out, in the list's words.
    static PlanInputs of(WeekPlanInputs week);
};

class PlanRow;

/// "This week's plan": the week's lines above what was done, each with the time tracked
/// against its project beside its target, the form for a new line, and a summary. It keeps
/// one piece of state: the line being edited in place.
class PlanList : public TokenWidget {
    Q_OBJECT
public:
    explicit PlanList(QWidget* parent = nullptr);

    void setInputs(const PlanInputs& inputs);
    /// The line open in the form, if any.
    std::optional<Id> editingLine() const { return m_editingId; }
    void editLine(const Id& lineId);

    /// The rows, in the plan's order (the one being edited included, hidden).
    QList<PlanRow*> rows() const { return m_rows; }

signals:
    void addRequested(const hourglen::PlanLineDraftUI& draft);
    void editRequested(const QString& lineId, const hourglen::PlanLineDraftUI& draft);
    void deleteRequested(const QString& lineId);
    void carryOverRequested();

protected:
    void tokensChanged() override;

private:
    void rebuild();
    void rebuildLines();
    void focusLine(const Id& lineId);
    void closeEditor();

    PlanInputs m_inputs;
    std::optional<Id> m_editingId;

    QVBoxLayout* m_column;
    EmptyNote* m_empty;
    Box* m_carryRow;
    Button* m_carry;
    Box* m_lines;
    QVBoxLayout* m_linesColumn;
    QList<PlanRow*> m_rows;
    QPointer<LineForm> m_editForm;
    LineForm* m_addForm;
    Label* m_summary;
};

/// One line of the plan: its number, its words (and project), a leader, the time tracked
/// against its project with the target, and the delete control.
class PlanRow : public HoverRow {
    Q_OBJECT
public:
    PlanRow(int number, const PlanLine& line, const std::vector<Project>& projects, const WeekTime& time,
            QWidget* parent = nullptr);

    const Id& lineId() const { return m_lineId; }
    /// This week's time moved on: the actual and the target note follow.
    void setTime(const WeekTime& time);
    RichLabel* words() const { return m_words; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editClicked();
    void deleteClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int arrange(int width, bool apply) const;
    int figureWidth() const;

    Id m_lineId;
    Nullable<Id> m_projectId;
    Nullable<Millis> m_targetMs;
    Label* m_number;
    RichLabel* m_words;
    Leader* m_leader;
    Label* m_actual = nullptr;
    Label* m_note;
    Button* m_delete;
};

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::PlanLineDraftUI)
