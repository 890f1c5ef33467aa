#pragma once

#include "ui/kit/Button.h"
#include "ui/kit/Paragraph.h"
#include "ui/kit/StatusDot.h"
#include "ui/kit/TextField.h"
#include "ui/look/Motion.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"
#include "ui/viewmodels/Derived.h"
#include "ui/viewmodels/MainInputs.h"

#include "core/Clock.h"
#include "domain/nudge.h"
#include "domain/plans.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

namespace hourglen::ui {

class FlowLayout;
class Leader;

/// The running timer: what runs, for how long, pause or resume, stop, its note and the way
/// into the entry editor; or, with nothing running, how to start. It keeps the note being
/// typed, reset to the stored note only when another entry starts running.
class Hero : public Surface {
    Q_OBJECT
public:
    /// `timers` pace the note's saving.
    explicit Hero(Timers& timers, QWidget* parent = nullptr);
    ~Hero() override;

    /// What runs (none: idle), named, measured at its `now`.
    void setInputs(const HeroInputs& inputs);
    /// Moves the clock to `now`.
    void setNow(Millis now);
    /// Writes the start time again in the time zone now in force.
    void redrawTimesOfDay();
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

} // namespace hourglen::ui
