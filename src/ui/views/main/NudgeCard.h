#pragma once

#include "ui/kit/Button.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"
#include "ui/viewmodels/Derived.h"

#include "domain/nudge.h"

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace hourglen::ui {

class FlowLayout;

/// The time-check card: drawn while a check is due, in the flow of the page, never modal.
/// Escape anywhere in its window dismisses it while it shows.
class NudgeCard : public Surface {
    Q_OBJECT
public:
    explicit NudgeCard(QWidget* parent = nullptr);
    ~NudgeCard() override;

    /// The check due (none hides the card), the running label and the quick picks.
    void setCheck(const NudgeMode& mode, const std::optional<std::string>& runningLabel,
                  const std::vector<QuickPick>& picks);
    const NudgeMode& mode() const { return m_mode; }
    bool showing() const;
    /// Writes the interval's start again in the time zone now in force.
    void redrawTimesOfDay();

    QString heading() const;
    QString headline() const;
    QString line() const;
    /// The answers in order, for tests: the buttons' texts.
    QList<Button*> answers() const;
    /// Where the focus goes when the card goes away while holding it.
    void setFocusHeir(QWidget* heir) { m_focusHeir = heir; }

signals:
    void keepGoing();
    void pick(const hourglen::ui::QuickPick& pick);
    void nothingWorkRelated();
    void snooze(int minutes);
    void dismiss();

protected:
    void tokensChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildAnswers();

    NudgeMode m_mode;
    std::optional<std::string> m_label;
    std::vector<QuickPick> m_picks;
    Label* m_heading;
    Label* m_headline;
    Label* m_line;
    Button* m_dismiss;
    Box* m_answers;
    FlowLayout* m_answerFlow;
    QList<Button*> m_answerButtons;
    QPointer<QWidget> m_focusHeir;
    bool m_filtering = false;
};

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::ui::QuickPick)
