/*
 * Shows the entry in progress as a card, or an idle text when there is none, and keeps the note
 * being typed until it can be saved. Both halves are made once; after that setInputs() stores the
 * entry and brings the start time, the look and the clock into line with it. A typed note leaves
 * through noteChanged when the delay after the last keystroke runs out, when the field loses the
 * focus, when commitNote() is called, or when another entry takes over. Those ways out share
 * m_storedNote and m_noteEdited, which also decide whether incoming text may replace what the
 * field holds.
 */
#include "Hero.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Focus.h"
#include "ui/kit/Keys.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Primitives.h"

#include "domain/time.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace hourglen::ui {

namespace {

// `paused` counts only together with `running`: heroLook(false, true) gives the same plain card as
// heroLook(false, false).
SurfaceLook heroLook(bool running, bool paused) {
    SurfaceLook look = SurfaceLook::card();
    look.corner = SurfaceLook::Corner::Hero;
    look.frostedInGlass = true;
    look.railWidth = 4;
    if (!running)
        return look;
    look.fill = paused ? ColorRole::Paper3 : ColorRole::Paper2;
    look.border = paused ? ColorRole::RuleAmber : ColorRole::RuleWarm;
    look.lift = SurfaceLook::Lift::Raised;
    look.rail = paused ? SurfaceLook::Rail::Amber : SurfaceLook::Rail::Indigo;
    return look;
}

QString timeOfDay(Millis ts) {
    return qs(fmtTimeOfDay(ts));
}

} // namespace

Hero::Hero(Timers& timers, QWidget* parent)
    : Surface(heroLook(false, false), parent)
    , m_timers(timers) {
    setTarget(this, QStringLiteral("hero"));
    // The card itself takes the focus handed to it (a time check answered, the timer
    // stopped), with the keyboard's outline around it.
    setProperty("hourglenFocusRing", "outline");
    // build() comes first, since showState() reads the widgets it makes. With no entry stored yet,
    // showState() brings up the idle half.
    build();
    showState();
}

Hero::~Hero() = default;

void Hero::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);

    // With nothing running: how to start.
    m_idle = new Box;
    auto* idleColumn = new QVBoxLayout(m_idle);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    // Held as a plain QLayout, but tokensChanged() casts it back to a QVBoxLayout, so it must
    // remain one. The same goes for m_runningColumn.
    m_idleColumn = idleColumn;
    auto* idleRow = new BaselineLayout;
    m_idleDot = new StatusDot;
    m_idleDot->setColor(ColorRole::InkFaint);
    m_idleLabel = new Label(QStringLiteral("Idle"), TextStyle::smallCaps(ColorRole::InkMute));
    idleRow->addWidget(m_idleDot);
    idleRow->addSpacing(6);
    idleRow->addWidget(m_idleLabel);
    idleRow->addStretch();
    idleColumn->addLayout(idleRow);
    m_idleTitle = new Label(QStringLiteral("No timer running."),
                            TextStyle::display(TextSize::XLarge, ColorRole::InkMute).withItalic());
    m_idleTitle->setWordWrap(true);
    idleColumn->addWidget(m_idleTitle);
    const TextStyle hint = TextStyle::body(TextSize::Small, ColorRole::InkMute);
    m_idleHint = new Paragraph(
        {{QStringLiteral("Pick a task below to start, or use "), hint},
         {QStringLiteral("Add time"), TextStyle::display(TextSize::Small, ColorRole::InkMute).withItalic()},
         {QStringLiteral(" to log something you've already done."), hint}});
    idleColumn->addWidget(m_idleHint);
    outer->addWidget(m_idle);

    // With an entry running or paused.
    m_running = new Box;
    auto* column = new QVBoxLayout(m_running);
    column->setContentsMargins(0, 0, 0, 0);
    m_runningColumn = column;
    auto* top = new BaselineLayout;
    m_dot = new StatusDot;
    m_state = new Label(QStringLiteral("Tracking"), TextStyle::smallCaps(ColorRole::IndigoDeep));
    top->addWidget(m_dot);
    top->addSpacing(6);
    top->addWidget(m_state);
    top->addStretch();
    // Named even while nothing runs and it is hidden: a screen reader lists it all the same.
    m_started = new Button(ButtonKind::Link, QStringLiteral("Started"));
    m_started->setLinkStyle(TextStyle::display(TextSize::Small, ColorRole::InkMute)
                                .withItalic()
                                .withUnderline(ColorRole::RuleWarm));
    m_started->setInk(ColorRole::InkMute);
    connect(m_started, &QAbstractButton::clicked, this, &Hero::edit);
    top->addWidget(m_started);
    column->addLayout(top);
    m_title = new Label({}, TextStyle::display(TextSize::XLarge));
    column->addWidget(m_title);
    m_project = new Label({}, TextStyle::body(TextSize::Small, ColorRole::InkMute));
    column->addWidget(m_project);

    auto* clockRow = new Box;
    m_clockRow = new FlowLayout(clockRow);
    m_clock = new ClockFigure;
    m_clockRow->addWidget(m_clock);
    // Pause and Resume are both made here; while there is an entry, showState() shows one and
    // hides the other.
    m_pause = new Button(ButtonKind::Quiet, QStringLiteral("Pause"));
    m_pause->setGlyph(Icon::Pause);
    connect(m_pause, &QAbstractButton::clicked, this, &Hero::pause);
    m_resume = new Button(ButtonKind::Primary, QStringLiteral("Resume"));
    m_resume->setGlyph(Icon::Play);
    connect(m_resume, &QAbstractButton::clicked, this, &Hero::resume);
    m_stop = new Button(ButtonKind::Primary, QStringLiteral("Stop"));
    m_stop->setGlyph(Icon::Stop);
    connect(m_stop, &QAbstractButton::clicked, this, &Hero::stop);
    m_clockRow->addWidget(m_pause, true);
    m_clockRow->addWidget(m_resume, true);
    m_clockRow->addWidget(m_stop);
    column->addWidget(clockRow);

    m_note = new TextField;
    m_note->setPlaceholderText(QStringLiteral("Add a note — what's this for?"));
    m_note->setAccessibleName(QStringLiteral("Note for the running timer"));
    m_note->setSurface(ColorRole::Card, 0.6, ColorRole::RuleWarm, ColorRole::InkFaint);
    // Brings the field's FocusOut to eventFilter(), where leaving the field saves the note.
    m_note->installEventFilter(this);
    // textEdited is raised by the user's typing and not by setText(), so filling the field in
    // setInputs() neither marks the note as edited nor starts the delay.
    connect(m_note, &QLineEdit::textEdited, this, [this] {
        m_noteEdited = true;
        // Each keystroke starts the wait again.
        m_noteTimer = m_timers.after(NOTE_SAVE_DELAY_MS, [this] {
            m_noteTimer.reset();
            // By now the text may be back to what is stored, typed and then taken out again;
            // nothing is raised in that case.
            if (noteDirty())
                raiseNote();
        });
    });
    // Enter leaves the field, and leaving it saves.
    connect(m_note, &QLineEdit::returnPressed, m_note, [this] { m_note->clearFocus(); });
    column->addWidget(m_note);
    outer->addWidget(m_running);
    // Runs last because it reaches for both columns and the clock row, which must exist by then.
    tokensChanged();
}

void Hero::tokensChanged() {
    const Tokens& t = tokens();
    const int pad = qRound(t.px(width() < Tokens::NARROW_BELOW ? 1.15 : 1.5));
    layout()->setContentsMargins(pad, qRound(t.spacing.heroPadY), pad, qRound(t.spacing.heroPadY));
    static_cast<QVBoxLayout*>(m_idleColumn)->setSpacing(qRound(t.px(0.4)));
    static_cast<QVBoxLayout*>(m_runningColumn)->setSpacing(qRound(t.px(0.3)));
    m_clockRow->setSpacings(qRound(t.px(0.6)), qRound(t.px(0.5)));
    setProperty("hourglenRadius", radius());
    Surface::tokensChanged();
}

void Hero::resizeEvent(QResizeEvent* event) {
    Surface::resizeEvent(event);
    // The side padding depends on the width, so a resize has to work it out again.
    tokensChanged();
}

// The order matters. The old entry's unsaved note is raised while m_entry and the field still hold
// it, then the field is refilled, and after that m_entry and m_storedNote take the new values.
void Hero::setInputs(const HeroInputs& inputs) {
    const std::optional<Entry>& entry = inputs.running;
    // Entries are matched by id, so a new pause or start time on the same entry leaves the typing
    // alone. Idle followed by idle counts as not the same, which just clears the field again.
    const bool sameEntry = entry && m_entry && entry->id == m_entry->id;
    if (!sameEntry) {
        // A note typed for the entry that has just stopped running still belongs to it.
        if (m_entry && noteDirty())
            raiseNote();
        // A wait begun for the old entry must not run on into the new one.
        m_noteTimer.reset();
        m_noteEdited = false;
        m_note->setText(entry ? qs(entry->note) : QString());
    } else if (!m_noteEdited && !m_note->hasFocus() && qs(entry->note) != m_note->text()) {
        // The note was changed elsewhere (the entry editor) while nobody was typing here.
        m_note->setText(qs(entry->note));
    }
    m_entry = entry;
    // Taken over even when the field keeps its own text, so that noteDirty() compares with the
    // latest note. If "ab" has been typed over a stored "a" and "ab" now arrives, the note is no
    // longer dirty.
    m_storedNote = entry ? qs(entry->note) : QString();
    // When the timer stops, the labels keep their last texts out of sight; title() and clockText()
    // therefore look at m_entry first.
    if (entry) {
        m_title->setText(qs(inputs.title));
        m_project->setText(qs(inputs.project));
    }
    redrawTimesOfDay();
    showState();
    setNow(inputs.now);
}

void Hero::redrawTimesOfDay() {
    if (m_entry)
        m_started->setText(QStringLiteral("Started ") + timeOfDay(m_entry->start));
}

void Hero::showState() {
    const bool running = m_entry.has_value();
    // The && keeps isPaused() from reading an empty optional.
    const bool paused = running && isPaused(*m_entry);
    setLook(heroLook(running, paused));
    setAccessibleName(running ? QStringLiteral("Running timer") : QStringLiteral("No timer running"));
    // The timer stopped from one of its own buttons: the focus stays with the card.
    if (!running && m_running->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    const LayoutOnce once(this, LayoutOnce::Holds::WidgetAndAncestors);
    // The focus has to be moved before this line: when the widget holding it is hidden, Qt looks
    // for a new place for it by itself.
    m_idle->setVisible(!running);
    m_running->setVisible(running);
    m_idleDot->setPulsing(false);
    if (!running) {
        m_dot->setPulsing(false);
        return;
    }
    m_dot->setColor(paused ? ColorRole::Amber : ColorRole::Indigo);
    m_dot->setPulsing(!paused);
    m_state->setText(paused ? QStringLiteral("Paused") : QStringLiteral("Tracking"));
    m_state->setTextStyle(TextStyle::smallCaps(paused ? ColorRole::AmberDeep : ColorRole::IndigoDeep));
    // Keep the focus on the control that took the place of the one pressed.
    const bool focusWasHere = m_pause->hasFocus() || m_resume->hasFocus();
    // focusWasHere had to be read before this, since hiding the focused button takes the focus
    // from it.
    m_pause->setVisible(!paused);
    m_resume->setVisible(paused);
    if (focusWasHere)
        (paused ? m_resume : m_pause)->setFocus(Qt::OtherFocusReason);
}

void Hero::setNow(Millis now) {
    if (!m_entry)
        return;
    // Held at zero, so a negative duration, as from a `now` before the entry's start, does not
    // reach the clock.
    m_clock->setText(qs(fmtClock(std::max<Millis>(0, entryDuration(*m_entry, now)))));
}

QString Hero::title() const {
    return m_entry ? m_title->text() : QString();
}

QString Hero::clockText() const {
    return m_entry ? m_clock->text() : QString();
}

// A differing text is not enough. If the field holds "a", untouched, and the stored note has
// become "b" elsewhere, the field is merely out of date, and raising it would undo the change.
bool Hero::noteDirty() const {
    return m_entry && m_noteEdited && m_note->text() != m_storedNote;
}

// A second call in a row raises nothing, because raiseNote() clears m_noteEdited.
void Hero::commitNote() {
    if (noteDirty())
        raiseNote();
}

void Hero::raiseNote() {
    if (!m_entry)
        return;
    m_noteTimer.reset();
    // The id and text are copied, and the members settled, before the signal goes out: a slot may
    // call setInputs() and replace m_entry while noteChanged is still being handled.
    const QString id = qs(m_entry->id);
    const QString text = m_note->text();
    // Taken as stored from here, so the same text is not raised twice.
    m_storedNote = text;
    m_noteEdited = false;
    emit noteChanged(id, text);
}

bool Hero::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_note && event->type() == QEvent::FocusOut && m_entry) {
        // Leaving the field saves what it holds, changed or not, unless the stored note was
        // changed elsewhere while the field sat untouched: that text is no longer the note.
        m_noteTimer.reset();
        const QString id = qs(m_entry->id);
        const QString text = m_note->text();
        // Field "a", stored "a": sent again. Field "a", untouched, stored "b": not sent, and the
        // field takes "b" at the next setInputs() for this entry.
        if (m_noteEdited || text == m_storedNote) {
            m_storedNote = text;
            m_noteEdited = false;
            emit noteChanged(id, text);
        }
    }
    // The event is watched, not used up; returning true here would keep the FocusOut from the
    // field itself.
    return Surface::eventFilter(watched, event);
}

} // namespace hourglen::ui
