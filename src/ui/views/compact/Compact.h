#pragma once

#include "ui/kit/Button.h"
#include "ui/kit/RichLabel.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"
#include "ui/viewmodels/Derived.h"
#include "ui/viewmodels/PageModel.h"

#include "domain/nudge.h"

#include <optional>
#include <vector>

class QVBoxLayout;

namespace hourglen::ui {

/// What the widget is given.
struct CompactInputs {
    std::optional<Entry> running;
    std::optional<Project> project; ///< the running entry's, when it still exists
    std::optional<Task> task;       ///< the running entry's, when it still exists
    bool paused = false;
    Millis now = 0;
    Millis todayMs = 0;
    NudgeMode mode = NudgeNone{}; ///< not silenced by a pending absence
    std::vector<QuickPick> picks;

    /// What the widget shows of `db` as the page model last worked it out, measured at `now`.
    static CompactInputs of(const Database& db, const PageModel& page, Millis now, NudgeMode mode);
};

class CompactDot;

/// The small always-on-top widget: what is running and for how long, pause and stop,
/// today's total, and the answer to a time check. It fills its window, drags it from any
/// place that is not a control, and says how tall its content is (`heightMeasured`).
class Compact : public Page {
    Q_OBJECT
public:
    explicit Compact(QWidget* parent = nullptr);

    void setInputs(const CompactInputs& inputs);
    /// Writes the time check's start again in the time zone now in force.
    void redrawTimesOfDay();
    /// The height the content needs: the content column at its natural height, rounded up,
    /// with the one-pixel border above and below.
    int measuredHeight() const;

    Label* statusLabel() const { return m_status; }
    Label* nameLabel() const { return m_name; }
    ClockFigure* clock() const { return m_clock; }
    Label* pickSomething() const { return m_pickSomething; }
    Button* expandButton() const { return m_expand; }
    Button* closeButton() const { return m_close; }
    Button* pauseButton() const { return m_pause; }
    Button* stopButton() const { return m_stop; }
    QWidget* timeCheck() const { return m_check; }
    RichLabel* checkHeading() const { return m_checkHeading; }
    Button* keepGoingButton() const { return m_keepGoing; }
    const QList<Button*>& pickButtons() const { return m_pickButtons; }
    Button* nothingLink() const { return m_nothing; }
    Button* moreLink() const { return m_more; }
    QWidget* todayRow() const { return m_today; }
    Label* todayTotal() const { return m_todayTotal; }

signals:
    void pauseRequested();
    void resumeRequested();
    void stopRequested();
    void keepGoingRequested();
    /// One of the picks given, by its place among them.
    void pickRequested(int index);
    void nothingRequested();
    void expandRequested();
    void closeRequested();
    /// The height the content needs (already with the border); raised when it changes.
    void heightMeasured(int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void tokensChanged() override;

private:
    void rebuildCheck();
    void scheduleMeasure();
    void measure();

    CompactInputs m_inputs;
    bool m_checkBuilt = false;
    NudgeMode m_builtMode = NudgeNone{};
    std::vector<QuickPick> m_builtPicks;
    int m_lastMeasured = 0;
    bool m_measureQueued = false;

    Box* m_content;
    QVBoxLayout* m_column;
    CompactDot* m_dot;
    Label* m_status;
    Label* m_name;
    Button* m_expand;
    Button* m_close;
    Box* m_clockRow;
    ClockFigure* m_clock;
    Button* m_pause;
    Button* m_stop;
    Label* m_pickSomething;
    QWidget* m_check;
    QVBoxLayout* m_checkColumn;
    RichLabel* m_checkHeading = nullptr;
    Button* m_keepGoing = nullptr;
    QList<Button*> m_pickButtons;
    Button* m_nothing = nullptr;
    Button* m_more = nullptr;
    QWidget* m_today;
    Label* m_todayTotal;
};

} // namespace hourglen::ui
