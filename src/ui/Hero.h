#pragma once

#include "Controls.h"
#include "Derived.h"
#include "Motion.h"
#include "Page.h"
#include "Paragraph.h"
#include "Text.h"

#include "core/Clock.h"
#include "domain/nudge.h"
#include "domain/plans.h"

#include <QPointer>
#include <QProgressBar>

#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;
class QVariantAnimation;

namespace hourglen::ui {

class FlowLayout;
class Leader;

/// The small round dot before a state's name ("Tracking", "Paused", "Idle"); it pulses
/// softly while asked to.
class StatusDot : public TokenWidget {
public:
    explicit StatusDot(QWidget* parent = nullptr);
    void setColor(ColorRole color);
    void setPulsing(bool on);
    bool pulsing() const { return m_pulsing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void tokensChanged() override;

private:
    ColorRole m_color = ColorRole::InkFaint;
    bool m_pulsing = false;
    LoopingMotion* m_pulse;
};

/// The running timer: what runs, for how long, pause or resume, stop, its note and the way
/// into the entry editor; or, with nothing running, how to start. It keeps the note being
/// typed, reset to the stored note only when another entry starts running.
class Hero : public Surface {
    Q_OBJECT
public:
    /// `timers` pace the note's saving.
    explicit Hero(Timers& timers, QWidget* parent = nullptr);
    ~Hero() override;

    /// What runs (none: idle), with the document it belongs to, measured at `now`.
    void setRunning(const std::optional<Entry>& entry, const Db& db, Millis now);
    /// Moves the clock to `now`.
    void setNow(Millis now);
    /// Raises `noteChanged` now when the text differs from the stored note (quitting,
    /// hiding the window): a note must never depend on the field losing the focus.
    void commitNote();
    /// Whether text has been typed that differs from the stored note.
    bool noteDirty() const;

    const std::optional<Entry>& entry() const { return m_entry; }
    QString title() const;
    QString clockText() const;
    TextField* noteField() const { return m_note; }
    Button* pauseButton() const { return m_pause; }
    Button* resumeButton() const { return m_resume; }
    Button* stopButton() const { return m_stop; }
    Button* startedLink() const { return m_started; }

    /// How long the note waits after the last keystroke before it is saved.
    static constexpr Millis NOTE_SAVE_DELAY_MS = 700;

signals:
    void pause();
    void resume();
    void stop();
    /// The note typed for the entry `entryId` (the running one, unless it has just changed).
    void noteChanged(const QString& entryId, const QString& text);
    void edit();

protected:
    void tokensChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void showState();
    void raiseNote();

    Timers& m_timers;
    std::optional<Entry> m_entry;
    QString m_storedNote;
    /// Typed into since the note was last raised: only then may the field's text replace
    /// the stored note, which the entry editor may have changed in the meantime.
    bool m_noteEdited = false;
    std::unique_ptr<TimerHandle> m_noteTimer;

    QStackedLayout* m_stack;
    Box* m_idle;
    Box* m_running;
    QLayout* m_idleColumn;
    QLayout* m_runningColumn;
    StatusDot* m_idleDot;
    Label* m_idleLabel;
    Label* m_idleTitle;
    Paragraph* m_idleHint;
    StatusDot* m_dot;
    Label* m_state;
    Button* m_started;
    Label* m_title;
    Label* m_project;
    ClockFigure* m_clock;
    Button* m_pause;
    Button* m_resume;
    Button* m_stop;
    TextField* m_note;
    FlowLayout* m_clockRow;
};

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

    QString heading() const;
    QString headline() const;
    QString line() const;
    /// The answers in order, for tests: the buttons' texts.
    QList<Button*> answers() const;
    Button* dismissMark() const { return m_dismiss; }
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

/// How much of today's target is accounted for, and its gaps as links to fill them.
class CoverageBar : public TokenWidget {
    Q_OBJECT
public:
    explicit CoverageBar(QWidget* parent = nullptr);

    void setCoverage(const Coverage& coverage);
    const Coverage& coverage() const { return m_coverage; }
    int percent() const;
    QString figures() const;
    /// The gaps line's pieces in order ("3h unaccounted:", "09:00–10:00", ..., "+1 more").
    QStringList gapTexts() const;
    QList<Button*> gapLinks() const { return m_gapLinks; }
    QProgressBar* track() const { return m_track; }

    /// Gaps listed as links; the rest are counted.
    static constexpr int SHOWN_GAPS = 4;

signals:
    void fillGap(Millis from, Millis to);

protected:
    void tokensChanged() override;

private:
    void rebuildGaps();

    Coverage m_coverage;
    bool m_first = true;
    Label* m_figures;
    Label* m_percent;
    QProgressBar* m_track;
    QVariantAnimation* m_ease;
    Box* m_gaps;
    FlowLayout* m_gapFlow;
    Label* m_gapTotal = nullptr;
    Label* m_more = nullptr;
    QList<Button*> m_gapLinks;
};

/// A holder that lets its one child rise into place when shown, as cards arriving in the
/// page's flow do, without moving what lies under it.
class RisingSlot : public Box {
public:
    explicit RisingSlot(QWidget* child, QWidget* parent = nullptr);
    /// Starts the rise (at once with reduced motion).
    void rise();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QWidget> m_child;
    RiseIn* m_rise;
};

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::ui::QuickPick)
