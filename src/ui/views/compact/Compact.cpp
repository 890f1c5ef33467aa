/*
 * Shows the running entry in a small window, offers answers to a time check and reports the height
 * its content needs. CompactInputs::of gathers a snapshot, and setInputs compares it with the one
 * kept in m_inputs: a plain tick rewrites two figures, anything else refreshes the whole widget.
 * rebuildCheck makes the time check's answers from m_inputs, so m_inputs has to be stored before
 * it runs. Clicks change no state here; they go out as signals, and the display follows with the
 * next setInputs. Changes that can affect the height go through scheduleMeasure, which ends in
 * heightMeasured if the number differs.
 */
#include "Compact.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Focus.h"
#include "ui/kit/Primitives.h"
#include "ui/look/Motion.h"

#include "core/Bridge.h"
#include "domain/catalogue.h"
#include "domain/time.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace hourglen::ui {

// Builds a snapshot that owns copies of the entry, project and task, so it does not depend on
// pointers into `db` staying valid. With nothing running, all three stay empty and `paused` stays
// false. A project or task that the lookup does not find is left empty as well, and setInputs then
// falls back to another name.
CompactInputs CompactInputs::of(const Database& db, const PageModel& page, Millis now, NudgeMode mode) {
    CompactInputs inputs;
    if (const auto& running = page.running()) {
        inputs.running = *running;
        if (const Project* p = projectById(db, running->projectId))
            inputs.project = *p;
        if (const Task* t = taskById(db, running->taskId))
            inputs.task = *t;
        inputs.paused = isPaused(*running);
    }
    inputs.now = now;
    inputs.todayMs = page.figures().todayTotal;
    inputs.mode = std::move(mode);
    inputs.picks = page.picks();
    return inputs;
}

namespace {

// A part of the widget that is not a handle: a press there does not drag the window.
class Holds : public Box {
public:
    using Box::Box;

protected:
    // Qt passes an ignored press on to the parent widget, which would end in
    // Compact::mousePressEvent and start a window move. Accepting it here ends that journey.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// Both limits give at most three stacked answers: in confirm mode the keep-going button plus two
// picks, otherwise three picks.
constexpr int CONFIRM_PICKS = 2;
constexpr int OTHER_PICKS = 3;

} // namespace

/// The small dot before the state: indigo and softly pulsing while tracking, amber and
/// still while paused, faint while idle.
class CompactDot : public TokenWidget {
public:
    // The fixed size policy makes a layout give the dot exactly its sizeHint, so it does not
    // stretch with the row.
    explicit CompactDot(QWidget* parent = nullptr)
        : TokenWidget(parent)
        , m_pulse(new LoopingMotion(this, LoopingMotion::PULSE_MS)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setState(ColorRole color, bool pulsing) {
        // Repeated calls with the same state leave a running pulse undisturbed.
        if (color == m_color && pulsing == m_pulsing)
            return;
        m_color = color;
        if (pulsing && !m_pulse->running() && !tokens().reducedMotion)
            m_pulse->start(false);
        else if (!pulsing && m_pulse->running())
            m_pulse->stop();
        // Records that a pulse is wanted, even when reduced motion kept it from starting.
        // tokensChanged relies on this to start the pulse once reduced motion is switched off.
        m_pulsing = pulsing;
        update();
    }
    QSize sizeHint() const override {
        const int side = qRound(tokens().px(0.5));
        return {side, side};
    }

protected:
    void tokensChanged() override {
        // Reduced motion may be asked for while the dot pulses.
        if (m_pulse->running() && tokens().reducedMotion)
            m_pulse->stop();
        else if (m_pulsing && !m_pulse->running() && !tokens().reducedMotion)
            m_pulse->start(false);
        TokenWidget::tokensChanged();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The motion has to be running as well as wanted; under reduced motion a tracking dot is
        // therefore painted at full strength rather than frozen at some phase.
        const qreal strength =
            m_pulsing && m_pulse->running() ? LoopingMotion::pulseStrength(m_pulse->phase()) : 1.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens().color(m_color, strength));
        // The smaller side keeps the dot round in an uneven rectangle, and the offsets centre it:
        // 10 by 8 gives a diameter of 8, starting at x = 1 and y = 0.
        const qreal side = std::min(width(), height());
        painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    LoopingMotion* m_pulse;
    ColorRole m_color = ColorRole::InkFaint;
    bool m_pulsing = false;
};

// Members are initialised in the order the header declares them. m_content must stay ahead of
// m_column, and m_check ahead of m_checkColumn, because each layout is constructed on the widget
// before it. Widgets made here without a parent get one when their layout is installed.
Compact::Compact(QWidget* parent)
    : Page(parent)
    , m_content(new Box)
    , m_column(new QVBoxLayout(m_content))
    , m_dot(new CompactDot)
    , m_status(new Label(QStringLiteral("Idle"), TextStyle::smallCaps(ColorRole::InkMute)))
    , m_name(
          new Label(QStringLiteral("Nothing running"), TextStyle::body(TextSize::Small, ColorRole::InkMute)))
    , m_expand(new Button(ButtonKind::Fade))
    , m_close(new Button(ButtonKind::Fade))
    , m_clockRow(new Box)
    , m_clock(new ClockFigure)
    , m_pause(new Button(ButtonKind::Quiet))
    , m_stop(new Button(ButtonKind::Primary))
    , m_pickSomething(new Label(QStringLiteral("Pick something to start"),
                                TextStyle::display(TextSize::Small, ColorRole::InkMute).withItalic()))
    , m_check(new Holds)
    , m_checkColumn(new QVBoxLayout(m_check))
    , m_today(new Holds)
    , m_todayTotal(new Label(QStringLiteral("0m"),
                             TextStyle::display(TextSize::Small, ColorRole::InkMute).withTabular())) {
    setCursor(Qt::ArrowCursor);
    auto* outer = new QVBoxLayout(this);
    // The one-pixel border is painted around the content.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(m_content);
    // Takes up spare height below the content while the window is taller than the content needs.
    outer->addStretch(1);

    // 1. State and name on the left; back to full and close on the right, always visible.
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* state = new BaselineLayout;
    state->setSpacing(6);
    state->addWidget(m_dot);
    state->addWidget(m_status);
    state->addStretch();
    words->addLayout(state);
    words->addWidget(m_name);
    // The stretch factor gives spare width to the words, which keeps the two buttons at the right
    // edge.
    top->addLayout(words, 1);
    m_expand->setGlyph(Icon::ReturnToFull);
    m_expand->setAccessibleName(QStringLiteral("Back to the full window"));
    m_expand->setToolTip(QStringLiteral("Back to the full window"));
    m_close->setGlyph(Icon::X);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    top->addWidget(m_expand, 0, Qt::AlignTop);
    top->addWidget(m_close, 0, Qt::AlignTop);
    m_column->addLayout(top);

    // 2. The clock with pause and stop, or the invitation to pick something.
    auto* clockRow = new QHBoxLayout(m_clockRow);
    clockRow->setContentsMargins(0, 0, 0, 0);
    m_clock->setSizeRange(1.6, 1.6);
    clockRow->addWidget(m_clock);
    clockRow->addStretch();
    m_pause->setGlyph(Icon::Pause);
    // Named while nothing runs too, when it is hidden: screen readers list it all the same.
    m_pause->setAccessibleName(QStringLiteral("Pause"));
    m_pause->setToolTip(QStringLiteral("Pause"));
    m_stop->setGlyph(Icon::Stop);
    m_stop->setAccessibleName(QStringLiteral("Stop"));
    m_stop->setToolTip(QStringLiteral("Stop"));
    clockRow->addWidget(m_pause);
    clockRow->addWidget(m_stop);
    // The clock row and the invitation both sit in the column for good; setInputs shows one and
    // hides the other.
    m_column->addWidget(m_clockRow);
    m_column->addWidget(m_pickSomething);

    // 3. The time check, when one is showing.
    m_checkColumn->setContentsMargins(0, 0, 0, 0);
    m_check->setAccessibleName(QStringLiteral("Time check"));
    m_column->addWidget(m_check);

    // 4. Otherwise today's total.
    auto* todayRow = new BaselineLayout(m_today);
    todayRow->addWidget(new Label(QStringLiteral("Today"), TextStyle::smallCaps(ColorRole::InkFaint)));
    todayRow->addStretch();
    todayRow->addWidget(m_todayTotal);
    m_column->addWidget(m_today);

    connect(m_expand, &QAbstractButton::clicked, this, &Compact::expandRequested);
    connect(m_close, &QAbstractButton::clicked, this, &Compact::closeRequested);
    connect(m_stop, &QAbstractButton::clicked, this, &Compact::stopRequested);
    // One button serves both actions. The paused state is read at the moment of the click, so the
    // connection needs no change when the glyph switches.
    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.paused)
            emit resumeRequested();
        else
            emit pauseRequested();
    });
    // Lets eventFilter notice when the content's layout or size changes without a call to
    // setInputs.
    m_content->installEventFilter(this);
    // Comes after the layouts are in place, since tokensChanged dereferences m_clockRow's layout.
    // The empty inputs that follow put the widget in its idle state and run rebuildCheck for the
    // first time.
    tokensChanged();
    setInputs({});
}

// Margins and spacing scale with the tokens and count towards the height, hence the new
// measurement at the end.
void Compact::tokensChanged() {
    const Tokens& t = tokens();
    const int side = qRound(t.px(0.85));
    m_column->setContentsMargins(side, qRound(t.px(0.7)), side, qRound(t.px(0.75)));
    m_column->setSpacing(qRound(t.px(0.45)));
    m_checkColumn->setSpacing(qRound(t.px(0.4)));
    m_clockRow->layout()->setSpacing(qRound(t.px(0.4)));
    Page::tokensChanged();
    scheduleMeasure();
}

// Takes one of two paths. The short one needs an entry that was already running and is unchanged,
// together with equal project, task, paused state, mode and picks; only then is `*inputs.running`
// known to hold a value. While idle, each call takes the full path.
void Compact::setInputs(const CompactInputs& inputs) {
    // A tick of the clock moves its figures alone: nothing else is set, nothing measured.
    if (m_inputs.running && inputs.running == m_inputs.running && inputs.project == m_inputs.project &&
        inputs.task == m_inputs.task && inputs.paused == m_inputs.paused && inputs.mode == m_inputs.mode &&
        inputs.picks == m_inputs.picks) {
        m_inputs.now = inputs.now;
        m_inputs.todayMs = inputs.todayMs;
        m_clock->setText(qs(fmtClock(entryDuration(*inputs.running, inputs.now))));
        m_todayTotal->setText(qs(fmtHuman(inputs.todayMs)));
        return;
    }
    // Stored before the rest because rebuildCheck reads m_inputs, not the argument.
    m_inputs = inputs;
    const bool running = inputs.running.has_value();
    // A paused flag counts only with a running entry, so idle inputs with `paused` set still read
    // "Idle".
    const bool paused = running && inputs.paused;
    m_status->setText(!running ? QStringLiteral("Idle")
                      : paused ? QStringLiteral("Paused")
                               : QStringLiteral("Tracking"));
    m_status->setTextStyle(TextStyle::smallCaps(!running ? ColorRole::InkMute
                                                : paused ? ColorRole::AmberDeep
                                                         : ColorRole::IndigoDeep));
    m_dot->setState(!running ? ColorRole::InkFaint
                    : paused ? ColorRole::Amber
                             : ColorRole::Indigo,
                    running && !paused);

    QString name = QStringLiteral("Nothing running");
    if (running) {
        // The most specific name wins: the task's, then the project's, then "Untitled" when
        // neither is present.
        name = inputs.task      ? qs(inputs.task->name)
               : inputs.project ? qs(inputs.project->name)
                                : QStringLiteral("Untitled");
        m_name->setTextStyle(TextStyle::body(TextSize::Small, ColorRole::Ink));
        m_name->setToolTip(name);
    } else {
        m_name->setTextStyle(TextStyle::body(TextSize::Small, ColorRole::InkMute));
        m_name->setToolTip(QString());
    }
    m_name->setText(name);

    m_clockRow->setVisible(running);
    m_pickSomething->setVisible(!running);
    if (running) {
        m_clock->setText(qs(fmtClock(entryDuration(*inputs.running, inputs.now))));
        m_pause->setGlyph(paused ? Icon::Play : Icon::Pause);
        const QString pauseName = paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
        m_pause->setAccessibleName(pauseName);
        m_pause->setToolTip(pauseName);
    }

    const bool checking = !std::holds_alternative<NudgeNone>(inputs.mode);
    // Rebuilding only when the mode or picks differ from those last built keeps the buttons, and
    // any focus on them, through unrelated changes such as pausing. m_checkBuilt forces the first
    // build, when the defaults might compare equal.
    if (!m_checkBuilt || inputs.mode != m_builtMode || inputs.picks != m_builtPicks)
        rebuildCheck();
    m_check->setVisible(checking);
    m_today->setVisible(!checking);
    m_todayTotal->setText(qs(fmtHuman(inputs.todayMs)));
    scheduleMeasure();
}

// A change of time zone alters the written time but not the stored mode, so the comparison in
// setInputs would miss it. The rebuild is therefore forced.
void Compact::redrawTimesOfDay() {
    if (m_checkBuilt)
        rebuildCheck();
}

// Builds the check's contents from m_inputs and notes the mode and picks used, which setInputs
// compares against next time. It leaves the visibility of m_check to setInputs.
void Compact::rebuildCheck() {
    m_checkBuilt = true;
    m_builtMode = m_inputs.mode;
    m_builtPicks = m_inputs.picks;
    // An answer holding the focus comes back as the same answer; answered, the focus goes to
    // the running clock's controls rather than wherever comes next.
    FocusKeeper keep(m_check);
    // Read before the old answers are hidden, because Qt moves the focus away from a widget that
    // is hidden while holding it.
    const bool held = keep.held();
    while (QLayoutItem* item = m_checkColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleting a widget's layout item does not delete the widget, so it is disposed of
            // separately. Its deletion waits for the event loop, as the button's own click may
            // still be on the call stack; hiding takes it out of view meanwhile.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The header's accessors hand these out as they are, so callers must expect null while no
    // check is showing. m_keepGoing is also null in modes other than confirm.
    m_checkHeading = nullptr;
    m_keepGoing = nullptr;
    m_nothing = nullptr;
    m_more = nullptr;
    m_pickButtons.clear();
    const NudgeMode& mode = m_inputs.mode;
    if (std::holds_alternative<NudgeNone>(mode)) {
        if (held)
            handFocusOn(m_check, m_inputs.running ? m_clockRow : nullptr, HeirPlace::First);
        return;
    }
    const bool confirm = std::holds_alternative<NudgeConfirm>(mode);

    auto* rule = new Rule;
    rule->setColor(ColorRole::RuleWarm);
    m_checkColumn->addWidget(rule);
    m_checkHeading = new RichLabel(TextStyle::smallCaps(ColorRole::AmberDeep));
    QString after;
    // A gap states its length and other modes their start, if they have one. With neither, `after`
    // stays empty and the heading is the question alone.
    if (const auto* gap = std::get_if<NudgeGap>(&mode))
        after = QStringLiteral(" \u00b7 away %1").arg(qs(fmtHuman(gap->gapMs)));
    else if (const auto start = intervalStartOf(mode))
        after = QStringLiteral(" \u00b7 since %1").arg(qs(fmtTimeOfDay(*start)));
    m_checkHeading->setSpans(
        {TextSpan{confirm ? QStringLiteral("Still on this?") : QStringLiteral("What have you been doing?")},
         TextSpan{after, false, false, TextStyle::smallCaps(ColorRole::InkMute)}});
    m_checkColumn->addWidget(m_checkHeading);

    const auto wide = [](Button* b) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumWidth(1); // a long label is cut short rather than widening the widget
    };
    if (confirm) {
        m_keepGoing = new Button(ButtonKind::Primary, QStringLiteral("Yes, still on it"));
        wide(m_keepGoing);
        connect(m_keepGoing, &QAbstractButton::clicked, this, &Compact::keepGoingRequested);
        m_checkColumn->addWidget(m_keepGoing);
    }
    // Takes a leading run of the picks: five picks in confirm mode show two, a single pick shows
    // one, and none leaves just the other answers.
    const std::size_t shown =
        std::min<std::size_t>(m_inputs.picks.size(), confirm ? CONFIRM_PICKS : OTHER_PICKS);
    for (std::size_t i = 0; i < shown; ++i) {
        const QuickPick pick = m_inputs.picks[i];
        auto* b = new Button(ButtonKind::Quiet, qs(pick.label));
        b->setFill(ColorRole::Card);
        wide(b);
        b->setToolTip(pick.sub ? QStringLiteral("%1 \u00b7 %2").arg(qs(pick.label), qs(*pick.sub))
                               : qs(pick.label));
        // Reports the position in m_inputs.picks rather than the pick itself. The index keeps its
        // meaning because setInputs rebuilds the buttons whenever the picks differ.
        connect(b, &QAbstractButton::clicked, this, [this, i] { emit pickRequested(static_cast<int>(i)); });
        m_pickButtons.append(b);
        m_checkColumn->addWidget(b);
    }
    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    m_nothing = new Button(ButtonKind::Link, QStringLiteral("Nothing work-related"));
    m_more = new Button(ButtonKind::Link, QStringLiteral("More\u2026"));
    for (Button* b : {m_nothing, m_more})
        b->setInk(ColorRole::InkMute);
    connect(m_nothing, &QAbstractButton::clicked, this, &Compact::nothingRequested);
    // Sends the same signal as the expand button, so a receiver cannot tell the two apart.
    connect(m_more, &QAbstractButton::clicked, this, &Compact::expandRequested);
    links->addWidget(m_nothing);
    links->addStretch();
    links->addWidget(m_more);
    m_checkColumn->addLayout(links);
    // A rebuilt answer is a new object, so its text is what links it to the one it replaces. The
    // keys are set before the focus is restored.
    for (Button* b : m_check->findChildren<Button*>())
        setFocusKey(b, b->text());
    keep.restore();
}

// Works from the inner width, without the border pixels on either side, and adds the top and
// bottom ones back. A visible widget 300 wide asks the layout about 298, and a natural height of
// 120 comes back as 122. Height-for-width matters when the content's height depends on how wide it
// is.
int Compact::measuredHeight() const {
    QLayout* layout = m_content->layout();
    // The widget is as wide as its window; until it is shown, as wide as it will be.
    const int inner = (isVisible() ? width() : COMPACT_WIDTH) - 2;
    const int natural =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(inner) : layout->totalSizeHint().height();
    return natural + 2;
}

// Gathers a burst of changes into one measurement on a later turn of the event loop. With `this`
// as the timer's context, the call is dropped if the widget is destroyed first.
void Compact::scheduleMeasure() {
    if (m_measureQueued)
        return;
    m_measureQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before measuring, so that a change made by a receiver of heightMeasured can
        // queue another round.
        m_measureQueued = false;
        measure();
    });
}

void Compact::measure() {
    const int height = measuredHeight();
    // Stops a loop: a receiver may resize the window, the resize queues another measurement, and
    // an equal height ends it there. m_lastMeasured starts at 0 and the border alone adds 2, so
    // the first measurement is reported.
    if (height == m_lastMeasured)
        return;
    m_lastMeasured = height;
    emit heightMeasured(height);
}

// Only observes: the event still goes to Page's filter, whose answer decides whether it is
// consumed. Resizes count because a new width can change the height needed.
bool Compact::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        scheduleMeasure();
    return Page::eventFilter(watched, event);
}

// Receives presses on the bare background and those that child widgets ignored. The window system
// carries out the move itself, so there is no move or release handling here.
void Compact::mousePressEvent(QMouseEvent* event) {
    // A borderless window has no other handle: the background, the words and the clock drag it.
    if (event->button() == Qt::LeftButton) {
        // windowHandle() is null until the native window exists; the press is accepted even then.
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
        event->accept();
        return;
    }
    Page::mousePressEvent(event);
}

// Draws over what Page has painted. The half-pixel offsets centre a one-pixel pen on whole pixels:
// at 300 by 200 the border runs from 0.5 to 299.5 across, covering columns 0 and 299, and the
// highlight at y = 1.5 fills the row just below the top border.
void Compact::paintEvent(QPaintEvent* event) {
    Page::paintEvent(event);
    const Tokens& t = tokens();
    QPainter painter(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A faint highlight along the top inside edge, then the warm border.
    painter.setPen(QPen(t.topHighlight, 1));
    painter.drawLine(QPointF(1, 1.5), QPointF(width() - 1, 1.5));
    painter.setPen(QPen(t.color(ColorRole::RuleWarm), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}

} // namespace hourglen::ui
