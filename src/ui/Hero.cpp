/*
 * Draws the timer card, the periodic time check, the day's coverage bar and the slot a child
 * slides up in. Callers push state in through setRunning, setNow, setCheck and setCoverage; each
 * widget keeps a copy, compares the next push with it and updates its children. Answers go back as
 * signals such as noteChanged, pick and fillGap, and the widgets here leave the stored records
 * alone. Rebuilding or hiding a control that holds the keyboard focus is paired with code that
 * hands the focus on, and those steps depend on their order.
 */
#include "Hero.h"

#include "Focus.h"
#include "Keys.h"
#include "Layouts.h"
#include "Primitives.h"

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

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The paused flag counts only while running: with nothing running the function returns early,
// keeping the plain card's fill, border, lift and rail.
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

// Turns a ratio into whole percent, so 0.834 gives 83. The result is not clamped here: a ratio of
// 1.2 gives 120.
int percentOf(double ratio) {
    return static_cast<int>(roundHalfUp(ratio * 100));
}

QString timeOfDay(Millis ts) {
    return qs(fmtTimeOfDay(ts));
}

} // namespace

// ---------------------------------------------------------------------------------------

StatusDot::StatusDot(QWidget* parent)
    : TokenWidget(parent)
    , m_pulse(new LoopingMotion(this, LoopingMotion::PULSE_MS)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusDot::setColor(ColorRole color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// m_pulsing records what was asked for, while m_pulse tells whether the dot is moving. They differ
// under reduced motion, which lets tokensChanged start the pulse later without being asked again.
void StatusDot::setPulsing(bool on) {
    if (on == m_pulsing)
        return;
    m_pulsing = on;
    // The running dot stays still when the desktop asks for reduced motion.
    if (on && !tokens().reducedMotion)
        m_pulse->start(false);
    else
        m_pulse->stop();
    update();
}

// Brings the motion into line with a changed motion setting. A pulse already under way is not
// restarted, and a dot that was not asked to pulse needs nothing, since setPulsing has stopped it.
void StatusDot::tokensChanged() {
    if (m_pulsing && tokens().reducedMotion)
        m_pulse->stop();
    else if (m_pulsing && !m_pulse->running())
        m_pulse->start(false);
    TokenWidget::tokensChanged();
}

QSize StatusDot::sizeHint() const {
    const int side = qRound(tokens().px(0.5));
    return {side, side};
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A still dot is painted at full strength, whatever phase the pulse stopped in.
    const qreal strength = m_pulse->running() ? LoopingMotion::pulseStrength(m_pulse->phase()) : 1.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().color(m_color, strength));
    // The circle takes the shorter side and is centred, so an area 10 wide and 14 high gets a
    // circle of 10 placed 2 from the top.
    const qreal side = std::min(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

// ---------------------------------------------------------------------------------------

Hero::Hero(Timers& timers, QWidget* parent)
    : Surface(heroLook(false, false), parent)
    , m_timers(timers) {
    setTarget(this, QStringLiteral("hero"));
    // The card itself takes the focus handed to it (a time check answered, the timer
    // stopped), with the keyboard's outline around it.
    setProperty("hourglenFocusRing", "outline");
    // Has to come before showState, which uses the children made here without checking them for
    // null.
    build();
    showState();
}

Hero::~Hero() = default;

// Builds the idle and the running face once, stacked in one column. showState then shows one and
// hides the other, so text and connections outlive a stopped timer.
void Hero::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);

    // With nothing running: how to start.
    m_idle = new Box;
    auto* idleColumn = new QVBoxLayout(m_idle);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    // Kept so that tokensChanged can set the spacing. It casts this and m_runningColumn to
    // QVBoxLayout, so both must stay of that type.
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
    // Lets eventFilter see the field lose the focus, which is when the note is saved without
    // waiting for the delay.
    m_note->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so a note loaded by setRunning
    // does not count as edited.
    connect(m_note, &QLineEdit::textEdited, this, [this] {
        m_noteEdited = true;
        // Each keystroke starts the wait again.
        m_noteTimer = m_timers.after(NOTE_SAVE_DELAY_MS, [this] {
            m_noteTimer.reset();
            if (noteDirty())
                raiseNote();
        });
    });
    // Enter leaves the field, and leaving it saves.
    connect(m_note, &QLineEdit::returnPressed, m_note, [this] { m_note->clearFocus(); });
    column->addWidget(m_note);
    outer->addWidget(m_running);
    // Comes last because it sets the margins and spacings of the layouts made above, including the
    // flow layout around the clock.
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
    // The side padding depends on the card's width as well as on the tokens, so crossing
    // NARROW_BELOW has to work it out again.
    tokensChanged();
}

// Takes the entry now running, or none. A different entry, or none, reloads the note field; the
// same entry refreshes it only if it is neither edited nor focused, so an update cannot wipe out
// typing. The database pointer is followed only when there is an entry, and must then not be null.
void Hero::setRunning(const std::optional<Entry>& entry, const Db& db, Millis now) {
    // Needs an entry on both sides with equal ids. Going from none to none therefore counts as a
    // change, which merely clears an empty field again.
    const bool sameEntry = entry && m_entry && entry->id == m_entry->id;
    if (!sameEntry) {
        // A note typed for the entry that has just stopped running still belongs to it.
        if (m_entry && noteDirty())
            raiseNote();
        // raiseNote is skipped when the text was typed and then put back as it was, yet the wait
        // from those keystrokes may still be pending, so it is dropped here too.
        m_noteTimer.reset();
        m_noteEdited = false;
        m_note->setText(entry ? qs(entry->note) : QString());
    } else if (!m_noteEdited && !m_note->hasFocus() && qs(entry->note) != m_note->text()) {
        // The note was changed elsewhere (the entry editor) while nobody was typing here.
        m_note->setText(qs(entry->note));
    }
    // Replaced only after the pending note has been raised, because raiseNote takes the id from
    // m_entry and would otherwise file the old text under the new entry.
    m_entry = entry;
    // Follows the entry even when the field keeps other text. That difference is how eventFilter
    // recognises a field whose text is out of date.
    m_storedNote = entry ? qs(entry->note) : QString();
    if (entry) {
        m_title->setText(qs(titleOf(*db, *entry)));
        const Project* project = projectOf(*db, entry->projectId);
        const Task* task = taskOf(*db, entry->taskId);
        // The line under the title is kept, empty, when there is no task to name a project under.
        m_project->setText(project && task ? qs(project->name) : QString());
        m_started->setText(QStringLiteral("Started ") + timeOfDay(entry->start));
    }
    showState();
    setNow(now);
}

// Derives the whole appearance from m_entry, so it can be called again at no cost beyond a redraw.
// The focus is looked at before anything is hidden.
void Hero::showState() {
    const bool running = m_entry.has_value();
    const bool paused = running && isPaused(*m_entry);
    setLook(heroLook(running, paused));
    setAccessibleName(running ? QStringLiteral("Running timer") : QStringLiteral("No timer running"));
    // The timer stopped from one of its own buttons: the focus stays with the card.
    if (!running && m_running->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // Must follow the focus check above: hiding a widget that holds the focus makes Qt move the
    // focus elsewhere, and the card could no longer tell that it had been inside.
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
    // focusWasHere is read before these two calls, since hiding the focused button takes its focus
    // away. After Pause is pressed and the paused entry arrives, m_pause disappears, m_resume
    // appears and receives the focus, so the keyboard can go straight on.
    m_pause->setVisible(!paused);
    m_resume->setVisible(paused);
    if (focusWasHere)
        (paused ? m_resume : m_pause)->setFocus(Qt::OtherFocusReason);
}

// Refreshes only the clock, so it is cheap to call on each tick. A negative duration is shown as
// zero, and without an entry nothing happens.
void Hero::setNow(Millis now) {
    if (!m_entry)
        return;
    m_clock->setText(qs(fmtClock(std::max<Millis>(0, entryDuration(*m_entry, now)))));
}

// The label keeps the last entry's text after the timer stops, so m_entry decides whether there is
// a title to report. clockText works the same way.
QString Hero::title() const {
    return m_entry ? m_title->text() : QString();
}

QString Hero::clockText() const {
    return m_entry ? m_clock->text() : QString();
}

// Typing alone is not enough: the text must also differ from what is stored. With "call" stored,
// typing "calls" and deleting the s leaves nothing to save.
bool Hero::noteDirty() const {
    return m_entry && m_noteEdited && m_note->text() != m_storedNote;
}

void Hero::commitNote() {
    if (noteDirty())
        raiseNote();
}

void Hero::raiseNote() {
    if (!m_entry)
        return;
    m_noteTimer.reset();
    // The id and text are copied, and the fields below settled, before the signal goes out. A
    // directly connected slot runs inside the emit and may call setRunning, which replaces m_entry
    // and the field's text.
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
        // With "a" stored and "a" in the field, leaving emits "a". If the stored note has become
        // "b" while the field stayed at an untouched "a", nothing is emitted and the next
        // setRunning loads "b". Had the user typed "ac", that would be emitted over "b".
        if (m_noteEdited || text == m_storedNote) {
            m_storedNote = text;
            m_noteEdited = false;
            emit noteChanged(id, text);
        }
    }
    return Surface::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

NudgeCard::NudgeCard(QWidget* parent)
    : Surface(SurfaceLook::attention(), parent)
    , m_heading(new Label({}, TextStyle::smallCaps(ColorRole::AmberDeep)))
    , m_headline(new Label({}, TextStyle::display(TextSize::Large)))
    , m_line(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_dismiss(new Button(ButtonKind::Fade))
    , m_answers(new Box)
    , m_answerFlow(new FlowLayout(m_answers)) {
    SurfaceLook look = SurfaceLook::attention();
    look.corner = SurfaceLook::Corner::Card;
    setLook(look);
    setAccessibleName(QStringLiteral("Time check"));
    m_headline->setWordWrap(true);
    m_line->setWordWrap(true);
    m_dismiss->setGlyph(Icon::X);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    connect(m_dismiss, &QAbstractButton::clicked, this, &NudgeCard::dismiss);

    auto* column = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setContentsMargins(0, 0, 0, 0);
    words->addWidget(m_heading);
    words->addWidget(m_headline);
    words->addWidget(m_line);
    head->addLayout(words, 1);
    head->addWidget(m_dismiss, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(m_answers);
    // Hidden explicitly, so a RisingSlot built around the card starts hidden as well and takes no
    // room until setCheck shows it.
    hide();
    tokensChanged();
}

NudgeCard::~NudgeCard() = default;

void NudgeCard::tokensChanged() {
    const Tokens& t = tokens();
    const int pad = qRound(t.px(1.25));
    layout()->setContentsMargins(pad, pad, qRound(t.px(0.6)), pad);
    layout()->setSpacing(qRound(t.px(0.35)));
    // Finds the text column by position: item 0 of the card's layout is the head row, and item 0
    // of that row is the words. Adding something in front of either makes a cast give null and the
    // spacing is silently left unset.
    if (auto* head = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
        if (auto* words = qobject_cast<QVBoxLayout*>(head->itemAt(0)->layout()))
            words->setSpacing(qRound(t.px(0.25)));
    m_answerFlow->setSpacings(qRound(t.px(0.5)), qRound(t.px(0.5)));
    m_answerFlow->setContentsMargins(0, qRound(t.px(0.4)), qRound(t.px(0.65)), 0);
    Surface::tokensChanged();
}

// Tells whether there is a check to show, not whether the widget is on screen; setCheck compares
// the two.
bool NudgeCard::showing() const {
    return !std::holds_alternative<NudgeNone>(m_mode);
}

// Replaces the check on the card. NudgeNone hides it; another mode sets the words, rebuilds the
// answers and shows the card, rising only if it was not up already.
void NudgeCard::setCheck(const NudgeMode& mode, const std::optional<std::string>& runningLabel,
                         const std::vector<QuickPick>& picks) {
    // Cut to the card's limit before the comparison, so a change among picks that would not be
    // shown does not rebuild the buttons.
    std::vector<QuickPick> shown(picks.begin(), picks.begin() + std::min(picks.size(), CARD_PICKS));
    const bool same = mode == m_mode && runningLabel == m_label && shown == m_picks;
    // Equal content is not enough to stop here: a card hidden from outside while its check still
    // stands goes on and is shown again.
    if (same && !isHidden() == showing())
        return;
    // Read before m_mode is replaced, because showing() looks at m_mode.
    const bool wasShowing = showing();
    m_mode = mode;
    m_label = runningLabel;
    m_picks = std::move(shown);

    if (!showing()) {
        // An answer given from the card: the focus goes to the running timer under it.
        if (m_focusHeir)
            handFocusOn(this, m_focusHeir, HeirPlace::Itself);
        hide();
        if (m_filtering) {
            qApp->removeEventFilter(this);
            m_filtering = false;
        }
        return;
    }
    const Millis since = intervalStartOf(mode).value_or(0);
    m_heading->setText(QStringLiteral("Time check · since ") + timeOfDay(since));
    if (std::holds_alternative<NudgeConfirm>(mode)) {
        m_headline->setText(
            QStringLiteral("Still on %1?").arg(m_label ? qs(*m_label) : QStringLiteral("this")));
        m_line->setText({});
    } else if (std::holds_alternative<NudgeCapture>(mode)) {
        m_headline->setText(QStringLiteral("What have you been doing?"));
        m_line->setText(
            QStringLiteral("Whatever you pick is logged from then until now, so nothing is lost."));
    } else {
        // The other modes are dealt with above, leaving NudgeGap. std::get throws on any other
        // alternative, so a new mode needs its own branch before this one.
        const QString gap = qs(fmtHuman(std::get<NudgeGap>(mode).gapMs));
        m_headline->setText(QStringLiteral("You've been away %1. What was that?").arg(gap));
        m_line->setText(
            QStringLiteral("Picking one starts it now. The %1 before this stays unaccounted — if you "
                           "were working through it, put it on with Add time.")
                .arg(gap));
    }
    m_line->setVisible(!m_line->text().isEmpty());
    rebuildAnswers();
    if (!m_filtering) {
        // Escape anywhere on the page dismisses a showing check.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    if (!wasShowing || isHidden()) {
        // show() comes first: it sends the ShowToParent event on which the slot makes itself
        // visible, and only then is there something to see rise.
        show();
        if (auto* slot = dynamic_cast<RisingSlot*>(parentWidget()))
            slot->rise();
    }
}

// Replaces the answer buttons with a fresh set: a yes when confirming, the picks, then the two
// links.
void NudgeCard::rebuildAnswers() {
    // An answer holding the focus comes back as the same answer, or the one in its place.
    FocusKeeper keep(m_answers);
    for (Button* b : m_answerButtons) {
        m_answerFlow->removeWidget(b);
        b->hide();
        // Deleted later rather than at once, because this may run inside the clicked signal of one
        // of these very buttons. Until then it is hidden and out of the layout.
        b->deleteLater();
    }
    m_answerButtons.clear();
    const auto add = [this](Button* b, bool trailing = false) {
        // The key ties a new button to the old one it stands for: "Admin" with the sub text
        // "Office" gives "Admin|Office". It is read here, so the text and sub text must be set
        // before add is called.
        setFocusKey(b, b->text() + u'|' + b->subText());
        m_answerFlow->addWidget(b, trailing);
        m_answerButtons.append(b);
    };
    if (std::holds_alternative<NudgeConfirm>(m_mode)) {
        auto* yes = new Button(ButtonKind::Primary, QStringLiteral("Yes, still on it"));
        connect(yes, &QAbstractButton::clicked, this, &NudgeCard::keepGoing);
        add(yes);
    }
    for (const QuickPick& p : m_picks) {
        auto* b = new Button(ButtonKind::Quiet, qs(p.label));
        b->setFill(ColorRole::Card);
        if (p.sub)
            b->setSubText(qs(*p.sub));
        // The pick is captured by value, since m_picks is replaced by the next setCheck while the
        // button may still exist.
        connect(b, &QAbstractButton::clicked, this, [this, p] { emit pick(p); });
        add(b);
    }
    auto* nothing = new Button(ButtonKind::Link, QStringLiteral("Nothing work-related"));
    nothing->setInk(ColorRole::InkMute);
    connect(nothing, &QAbstractButton::clicked, this, &NudgeCard::nothingWorkRelated);
    add(nothing);
    auto* later = new Button(ButtonKind::Link, QStringLiteral("Snooze 1h"));
    later->setInk(ColorRole::InkMute);
    later->setToolTip(QStringLiteral("No prompts for an hour"));
    connect(later, &QAbstractButton::clicked, this, [this] { emit snooze(60); });
    add(later, true);
    // Has to wait until the new buttons are in place with their keys, or there would be nothing to
    // give the focus back to.
    keep.restore();
}

QString NudgeCard::heading() const {
    return m_heading->text();
}

QString NudgeCard::headline() const {
    return m_headline->text();
}

QString NudgeCard::line() const {
    return m_line->isVisibleTo(this) ? m_line->text() : QString();
}

QList<Button*> NudgeCard::answers() const {
    return m_answerButtons;
}

// Installed on the whole application while a check shows, so it sees the events of other widgets
// too. The type is tested first because the cast to QKeyEvent is valid only for a key event. The
// press is not swallowed here.
bool NudgeCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        showing() && isVisible() && isFirstKeyStop(watched, window()))
        emit dismiss();
    return Surface::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

namespace {

/// The coverage bar's track and fill: six pixels, fully rounded; spoken as a progress bar.
class CoverageTrack : public QProgressBar {
public:
    CoverageTrack() {
        setRange(0, 100);
        setTextVisible(false);
        setFixedHeight(6);
        setAccessibleName(QStringLiteral("Proportion of your target day that is tracked"));
    }
    void setShown(qreal percent) {
        m_shown = percent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tokens& t = tokensOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        painter.setBrush(t.color(ColorRole::Rule));
        painter.drawPath(roundedPath(track, 999));
        // A track 200 wide with 25 shown gets a fill of 50. Values outside 0 to 100 are clamped,
        // so the fill never runs past the track.
        const qreal w = track.width() * std::clamp<qreal>(m_shown, 0, 100) / 100;
        if (w > 0) {
            painter.setBrush(t.color(ColorRole::Indigo));
            painter.drawPath(roundedPath(QRectF(track.left(), track.top(), w, track.height()), 999));
        }
    }

private:
    // The percentage drawn, which the animation moves in steps. The progress bar's own value goes
    // straight to the final figure, so a screen reader is not given the steps between.
    qreal m_shown = 0;
};

} // namespace

CoverageBar::CoverageBar(QWidget* parent)
    : TokenWidget(parent)
    , m_figures(new Label({}, TextStyle::display(TextSize::Small, ColorRole::InkSoft).withTabular()))
    , m_percent(new Label({}, TextStyle::display(TextSize::Small, ColorRole::InkFaint).withTabular()))
    , m_track(new CoverageTrack)
    , m_ease(new QVariantAnimation(this))
    , m_gaps(new Box)
    , m_gapFlow(new FlowLayout(m_gaps)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new BaselineLayout;
    head->addWidget(new Label(QStringLiteral("Accounted for"), TextStyle::smallCaps(ColorRole::InkMute)));
    head->addStretch();
    auto* figures = new Row;
    figures->row()->setSpacing(0);
    figures->row()->addWidget(m_figures);
    figures->row()->addWidget(m_percent);
    head->addWidget(figures);
    column->addLayout(head);
    column->addWidget(m_track);
    column->addWidget(m_gaps);
    m_gaps->hide();
    m_ease->setDuration(500);
    m_ease->setEasingCurve(QEasingCurve::OutCubic);
    // The cast relies on the constructor having made m_track a CoverageTrack.
    connect(m_ease, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { static_cast<CoverageTrack*>(m_track)->setShown(v.toReal()); });
    tokensChanged();
}

void CoverageBar::tokensChanged() {
    const Tokens& t = tokens();
    layout()->setSpacing(qRound(t.px(0.45)));
    m_gapFlow->setSpacings(qRound(t.px(0.5)), qRound(t.px(0.2)));
    TokenWidget::tokensChanged();
}

int CoverageBar::percent() const {
    return percentOf(m_coverage.ratio);
}

QString CoverageBar::figures() const {
    return m_figures->text() + m_percent->text();
}

void CoverageBar::setCoverage(const Coverage& coverage) {
    // m_first lets the first call through even when it equals the default coverage; otherwise the
    // labels would stay blank.
    if (coverage == m_coverage && !m_first)
        return;
    // Kept apart from the other figures so that a growing tracked total alone does not rebuild the
    // gap links.
    const bool gapsChanged = coverage.gaps != m_coverage.gaps || m_first;
    // Taken before m_coverage is replaced, since percent() reads it. Going from 0.40 to 0.45 eases
    // the fill from 40 to 45, while 0.40 to 0.404 rounds to 40 both times and starts no animation.
    const int before = percent();
    m_coverage = coverage;
    m_figures->setText(qs(fmtHuman(coverage.trackedMs)) + QStringLiteral(" of ") +
                       qs(fmtHuman(coverage.targetMs)));
    m_percent->setText(QStringLiteral(" · %1%").arg(percent()));
    m_track->setValue(percent());
    auto* track = static_cast<CoverageTrack*>(m_track);
    if (m_first || tokens().reducedMotion || !isVisible()) {
        m_ease->stop();
        track->setShown(percent());
    } else if (before != percent()) {
        // The fill eases to its new width.
        m_ease->stop();
        m_ease->setStartValue(qreal(before));
        m_ease->setEndValue(qreal(percent()));
        m_ease->start();
    }
    m_first = false;
    if (gapsChanged)
        rebuildGaps();
}

void CoverageBar::rebuildGaps() {
    FocusKeeper keep(m_gaps);
    // takeAt hands the layout item over to the caller, so it is deleted here. Its widget is
    // deleted later, as it may be the link whose click led to this call.
    while (QLayoutItem* item = m_gapFlow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_gapLinks.clear();
    // The labels these pointed to are about to be deleted, and gapTexts takes a null pointer to
    // mean that the label is not there.
    m_gapTotal = m_more = nullptr;
    const auto& gaps = m_coverage.gaps;
    if (gaps.empty()) {
        // The last gap filled: the focus goes to the bar's neighbour, not off the page.
        handFocusOn(m_gaps, nullptr);
        m_gaps->hide();
        return;
    }
    m_gaps->show();
    // Adds up all the gaps, including those beyond SHOWN_GAPS that get no link, so the total can
    // exceed the sum of the links shown.
    Millis total = 0;
    for (const CoverageGap& g : gaps)
        total += g.to - g.from;
    m_gapTotal = new Label(qs(fmtHuman(total)) + QStringLiteral(" unaccounted:"),
                           TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
    m_gapFlow->addWidget(m_gapTotal);
    const int shown = std::min<int>(SHOWN_GAPS, int(gaps.size()));
    for (int i = 0; i < shown; ++i) {
        // A copy for the click handler to keep, because m_coverage may have been replaced by the
        // time the link is pressed.
        const CoverageGap gap = gaps[std::size_t(i)];
        auto* link = new Button(ButtonKind::Link, timeOfDay(gap.from) + u'–' + timeOfDay(gap.to));
        link->setLinkStyle(TextStyle::display(TextSize::XSmall, ColorRole::InkSoft)
                               .withItalic()
                               .withUnderline(ColorRole::RuleWarm));
        link->setToolTip(QStringLiteral("Log what you were doing during this gap"));
        connect(link, &QAbstractButton::clicked, this, [this, gap] { emit fillGap(gap.from, gap.to); });
        // Keyed by the exact times rather than the text, so two gaps that read alike once
        // formatted stay distinct.
        setFocusKey(link, QString::number(gap.from) + u'-' + QString::number(gap.to));
        m_gapFlow->addWidget(link);
        m_gapLinks.append(link);
    }
    if (int(gaps.size()) > shown) {
        m_more = new Label(QStringLiteral("+%1 more").arg(int(gaps.size()) - shown),
                           TextStyle::body(TextSize::XSmall, ColorRole::InkFaint));
        m_gapFlow->addWidget(m_more);
    }
    keep.restore();
}

QStringList CoverageBar::gapTexts() const {
    QStringList out;
    if (m_gapTotal)
        out << m_gapTotal->text();
    for (Button* b : m_gapLinks)
        out << b->text();
    if (m_more)
        out << m_more->text();
    return out;
}

// ---------------------------------------------------------------------------------------

RisingSlot::RisingSlot(QWidget* child, QWidget* parent)
    : Box(parent)
    , m_child(child)
    , m_rise(new RiseIn(child, [this] { place(); })) {
    child->setParent(this);
    child->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The child may depend on width through its size policy or through its own layout. The slot
    // takes this over so that the layout above it asks for heightForWidth.
    policy.setHeightForWidth(child->sizePolicy().hasHeightForWidth() || child->hasHeightForWidth());
    setSizePolicy(policy);
    setVisible(!child->isHidden());
}

void RisingSlot::rise() {
    m_rise->start(tokensOf(this).reducedMotion);
}

// A hidden child gives the slot no size, so the page closes up around it.
QSize RisingSlot::sizeHint() const {
    return m_child && !m_child->isHidden() ? m_child->sizeHint() : QSize(0, 0);
}

QSize RisingSlot::minimumSizeHint() const {
    return m_child && !m_child->isHidden() ? m_child->minimumSizeHint() : QSize(0, 0);
}

bool RisingSlot::hasHeightForWidth() const {
    return m_child && m_child->hasHeightForWidth();
}

// A child whose height does not depend on width answers with its preferred height, so callers get
// a usable figure either way.
int RisingSlot::heightForWidth(int width) const {
    if (!m_child || m_child->isHidden())
        return 0;
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
}

void RisingSlot::resizeEvent(QResizeEvent* event) {
    Box::resizeEvent(event);
    place();
}

// The child keeps the slot's full size and is only shifted down by the current offset: 7.6 puts it
// at 8. The slot itself stays where it is, so its neighbours do not move during the rise.
void RisingSlot::place() {
    if (m_child)
        m_child->setGeometry(0, qRound(m_rise->offset()), width(), height());
}

// Makes the slot appear and disappear with its child. It listens for ShowToParent because a child
// shown inside a hidden slot gets no Show event, and the slot would then stay hidden for good.
bool RisingSlot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_child) {
        switch (event->type()) {
        case QEvent::ShowToParent:
            show();
            updateGeometry();
            break;
        case QEvent::HideToParent:
            hide();
            updateGeometry();
            break;
        case QEvent::LayoutRequest:
            // The child's contents have changed size; passing this on makes the layout above ask
            // the slot for its size again.
            updateGeometry();
            break;
        default:
            break;
        }
    }
    return Box::eventFilter(watched, event);
}

} // namespace hourglen::ui
