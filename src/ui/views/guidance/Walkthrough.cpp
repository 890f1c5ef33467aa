/*
 * Runs a guided tour over the live page: it dims the host except for a framed hole round one
 * control, with a card of text beside it. start() opens it, and goTo() changes step by filling the
 * card, letting openStep() scroll and set the focus, then asking evaluateAdvance() whether to move
 * on by itself. remeasure() keeps m_target at the control's last known place, and place() turns
 * that into the spotlight's frame and the card's position, by a jump or a glide. Ledger changes
 * arrive through setSnapshot(), keys and host resizes through eventFilter(), and close() undoes
 * what start() set up.
 */
#include "Walkthrough.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Focus.h"
#include "ui/kit/Keys.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/Sheet.h"
#include "ui/kit/SheetParts.h"
#include "ui/look/Motion.h"
#include "ui/look/Paint.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace hourglen::ui {

namespace {

bool hasProject(const TourSnapshot& s) {
    return s.projects > 0;
}
bool hasTask(const TourSnapshot& s) {
    return s.tasks > 0;
}
bool isRunning(const TourSnapshot& s) {
    return s.running;
}

constexpr qreal DIM_INK = 0.38;
constexpr qreal RING_WIDTH = 2;
constexpr int SCROLL_MS = 300;

QRectF lerp(const QRectF& a, const QRectF& b, qreal t) {
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

} // namespace

// The order is the tour: three steps that wait for an action, then five that explain. Each target
// is a name that findTarget() looks up in the host. Keep TOUR_STEP_COUNT equal to the rows: a
// smaller count does not compile, and a larger one leaves blank steps at the end.
const std::array<TourStep, TOUR_STEP_COUNT> TOUR_STEPS = {{
    {"add-project", "Start with a project.",
     "A project is the broad thing your time goes on: a client, the business, the house. Type a name here "
     "and "
     "press Enter.",
     hasProject, true},
    {"add-task", "Now the parts of it.",
     "Tasks are the individual things you do within a project: emails, invoicing, site visits. Add one or "
     "two. "
     "You can always add more later.",
     hasTask, true},
    {"start-task", "Tap a task to start the clock.",
     "The running task moves to the top of the page, with room for a note about what it was for. Stop it "
     "when "
     "you move on, or simply start another.",
     isRunning, false},
    {"hero", "Then let the app do the remembering.",
     "Every fifteen minutes it asks what you are doing. Answer, and the time since it last asked is logged. "
     "Forgetting to press start costs you nothing.",
     nullptr, false},
    {"add-time", "Missed something?",
     "Add time logs a stretch that has already happened: the meeting this morning, the call you took away "
     "from "
     "the desk.",
     nullptr, false},
    {"plan", "If you like, plan the week.",
     "Write down what you mean to do. At the end of the week the record sits next to it, with the difference "
     "shown and nothing scored.",
     nullptr, false},
    {"compact", "Or keep it small, in a corner.",
     "This shrinks the window to a small one that stays above your other apps: the task, the clock, pause "
     "and "
     "stop, and the time check when it comes. Press it again to come back.",
     nullptr, false},
    {"settings", "Everything else is in Settings.",
     "How often it asks, quiet hours, how the app looks, and a backup of your data. This walkthrough lives "
     "there too, with a page on how projects, tasks and entries fit together.",
     nullptr, false},
}};

// Archived items add 0, so a ledger whose one project is archived still leaves the first step
// waiting. A task is judged by its own flag, not by its project's.
TourSnapshot snapshotOf(const Database& db) {
    TourSnapshot s;
    for (const Project& p : db.projects)
        s.projects += p.archived ? 0 : 1;
    for (const Task& t : db.tasks)
        s.tasks += t.archived ? 0 : 1;
    s.running = findRunning(db.entries) != nullptr;
    return s;
}

const TourStep& stepAt(int i) {
    return TOUR_STEPS[std::clamp(i, 0, TOUR_STEP_COUNT - 1)];
}

bool stepDone(const TourStep& step, const TourSnapshot& snapshot) {
    return step.done ? step.done(snapshot) : true;
}

bool shouldOfferWalkthrough(const Database& db) {
    return !db.settings.walkthroughSeen && db.projects.empty() && db.entries.empty();
}

// Take a window 700 high and a card 200 high. A target at y 100, 40 high, puts the card at 100 +
// 40 + 14 = 154; it ends at 354, within 700 - 16 = 684. A target at y 600 would put it at 654, too
// low, so it goes above, at 600 - 14 - 200 = 386. If neither fits, the card sits at 484 and may
// cover part of the target.
QRect placeCard(QSize window, std::optional<QRect> target, int cardHeight) {
    const int w = window.width();
    const int h = window.height();
    // A window narrower than 416 shrinks the card: at 300 wide it gets 300 - 32 = 268.
    const int width = std::min(walkthrough::CARD_WIDTH, w - 2 * walkthrough::MARGIN);
    if (!target)
        return {(w - width) / 2, h - walkthrough::MARGIN - cardHeight, width, cardHeight};
    int top = 0;
    const int below = target->y() + target->height() + walkthrough::GAP;
    const int above = target->y() - walkthrough::GAP - cardHeight;
    if (below + cardHeight <= h - walkthrough::MARGIN)
        top = below;
    else if (above >= walkthrough::MARGIN)
        top = above;
    else
        top = h - walkthrough::MARGIN - cardHeight;
    // Lines up with the target's left edge unless the card would run off the right: in a window
    // 1000 wide, x 900 becomes 1000 - 384 - 16 = 600.
    const int left = std::max(walkthrough::MARGIN, std::min(target->x(), w - width - walkthrough::MARGIN));
    return {left, top, width, cardHeight};
}

WalkthroughCard::WalkthroughCard(QWidget* parent)
    : Surface(
          [] {
              SurfaceLook look;
              look.fill = ColorRole::Paper3;
              look.border = ColorRole::RuleAmber;
              look.lift = SurfaceLook::Lift::Float;
              look.rail = SurfaceLook::Rail::Amber;
              return look;
          }(),
          parent) {
    installViewRoles();
    setProperty(ROLE_PROPERTY, QStringLiteral("dialog"));
}

void WalkthroughCard::mousePressEvent(QMouseEvent* event) {
    // The card is solid: a press on it never reaches the page underneath.
    event->accept();
}

Walkthrough::Walkthrough(QWidget* host, Timers& timers)
    : TokenWidget(host)
    , m_host(host)
    , m_timers(timers)
    , m_card(new WalkthroughCard(host))
    , m_count(new Label({}, TextStyle::smallCaps(ColorRole::AmberDeep)))
    , m_skip(new Button(ButtonKind::Fade))
    , m_title(new Label({}, TextStyle::display(TextSize::Large)))
    , m_body(new Label({}, TextStyle::body(TextSize::Small, ColorRole::InkSoft)))
    , m_back(new Button(ButtonKind::Link, QStringLiteral("Back")))
    , m_later(new Button(ButtonKind::Link, QStringLiteral("I'll do this later")))
    , m_next(new Button(ButtonKind::Primary, QStringLiteral("Next")))
    , m_rise(new RiseIn(m_card, [this] { place(false); }))
    , m_remeasure(new QTimer(this))
    , m_glide(new QVariantAnimation(this)) {
    // The card lives on the host, beside the walkthrough: named so that it and its controls
    // can be found there.
    m_card->setObjectName(QStringLiteral("walkthroughCard"));
    m_skip->setObjectName(QStringLiteral("walkthroughSkip"));
    m_back->setObjectName(QStringLiteral("walkthroughBack"));
    m_later->setObjectName(QStringLiteral("walkthroughLater"));
    m_next->setObjectName(QStringLiteral("walkthroughNext"));
    // This cuts a widget's children off from the mouse as well, which is why the card, with its
    // buttons, is a child of the host instead.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_card->hide();

    m_skip->setGlyph(Icon::X);
    m_skip->setAccessibleName(QStringLiteral("Skip the walkthrough"));
    m_skip->setToolTip(QStringLiteral("Skip the walkthrough"));
    m_title->setWordWrap(true);
    m_body->setWordWrap(true);

    auto* column = new QVBoxLayout(m_card);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_count, 1, Qt::AlignVCenter);
    top->addWidget(m_skip, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addWidget(m_title);
    column->addWidget(m_body);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(m_back, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    actions->addWidget(m_later, 0, Qt::AlignVCenter);
    actions->addWidget(m_next, 0, Qt::AlignVCenter);
    column->addLayout(actions);

    connect(m_skip, &QAbstractButton::clicked, this, &Walkthrough::close);
    connect(m_back, &QAbstractButton::clicked, this, &Walkthrough::back);
    connect(m_later, &QAbstractButton::clicked, this, &Walkthrough::next);
    connect(m_next, &QAbstractButton::clicked, this, &Walkthrough::next);

    m_remeasure->setInterval(walkthrough::REMEASURE_MS);
    connect(m_remeasure, &QTimer::timeout, this, &Walkthrough::remeasure);

    m_glide->setDuration(TOUR_GLIDE_MS);
    m_glide->setStartValue(0.0);
    m_glide->setEndValue(1.0);
    m_glide->setEasingCurve(QEasingCurve::OutCubic);
    // Card positions are kept without the rise's offset, which is added here on each frame, so a
    // glide and the opening rise can run together.
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        m_shownFrame = lerp(m_fromFrame, m_toFrame, t);
        const QPointF at = QPointF(m_fromCard) + (QPointF(m_toCard) - QPointF(m_fromCard)) * t;
        m_card->move(at.toPoint() + QPoint(0, qRound(m_rise->offset())));
        update();
    });

    host->installEventFilter(this);
    // Comes last because it needs the card's layout; the place() it ends in returns at once while
    // closed.
    tokensChanged();
}

// The card belongs to the host, so it would stay behind if it were not deleted here.
Walkthrough::~Walkthrough() {
    if (m_open)
        qApp->removeEventFilter(this);
    delete m_card;
}

// Also restarts an open walkthrough: the filter and timer are set up just on the way from closed
// to open, and the rest runs again from step 0. m_open is set before show(), because showEvent()
// and place() depend on it.
void Walkthrough::start(const TourSnapshot& snapshot) {
    if (!m_host)
        return;
    m_snapshot = snapshot;
    if (!m_open) {
        m_open = true;
        qApp->installEventFilter(this);
        m_remeasure->start();
    }
    setGeometry(m_host->rect());
    show();
    m_card->show();
    stackBelowSheets();
    m_target.reset();
    goTo(0);
    m_rise->start(tokens().reducedMotion);
}

// Equal snapshots are dropped so that ledger changes the tour does not count leave a pending
// advance alone; evaluateAdvance() would start its 700 ms over. While closed, the snapshot is just
// stored.
void Walkthrough::setSnapshot(const TourSnapshot& snapshot) {
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    if (!m_open)
        return;
    fillCard();
    evaluateAdvance();
}

void Walkthrough::back() {
    if (m_open && m_index > 0)
        goTo(m_index - 1);
}

void Walkthrough::next() {
    if (!m_open)
        return;
    if (m_index >= TOUR_STEP_COUNT - 1)
        close();
    else
        goTo(m_index + 1);
}

// Does nothing when already closed, so closed() comes once per opening. The focus is handed on
// before anything hides, because Qt moves it by itself when the widget holding it is hidden.
void Walkthrough::close() {
    if (!m_open)
        return;
    // Closed from the card: the focus goes to what the step was about (Settings, after the
    // last), rather than to whatever control comes next.
    if (m_card->isAncestorOf(QApplication::focusWidget())) {
        QWidget* target = m_host ? findTarget(m_host, qs(stepAt(m_index).target)) : nullptr;
        handFocusOn(m_card, target && target->isVisible() ? target : m_host.data(), HeirPlace::First);
    }
    m_open = false;
    m_advance.reset();
    m_remeasure->stop();
    m_glide->stop();
    qApp->removeEventFilter(this);
    // A bar may have been deleted since it was followed; its QPointer is then null. Clearing the
    // list lets the next opening connect the bars afresh.
    for (const auto& bar : std::as_const(m_bars))
        if (bar)
            disconnect(bar, nullptr, this, nullptr);
    m_bars.clear();
    hide();
    m_card->hide();
    emit closed();
}

// The order counts. m_doneAtOpen records whether the step was done on arrival, for
// evaluateAdvance(); m_index must be set before the calls that read it; and fillCard() picks the
// forward button that openStep() may focus.
void Walkthrough::goTo(int index) {
    m_advance.reset();
    const int to = std::clamp(index, 0, TOUR_STEP_COUNT - 1);
    m_doneAtOpen = stepDone(stepAt(to), m_snapshot);
    m_index = to;
    fillCard();
    openStep(true);
    evaluateAdvance();
}

// A step with focus set puts the caret in the target if that is a line edit, else in one found
// inside it. With the target absent or hidden, the step still opens.
void Walkthrough::openStep(bool scroll) {
    const TourStep& step = stepAt(m_index);
    QWidget* target = m_host ? findTarget(m_host, qs(step.target)) : nullptr;
    bool focused = false;
    if (target && target->isVisible()) {
        if (scroll)
            scrollToMiddle(target);
        if (step.focus) {
            QLineEdit* field = qobject_cast<QLineEdit*>(target);
            if (!field)
                field = target->findChild<QLineEdit*>();
            if (field) {
                field->setFocus(Qt::OtherFocusReason);
                focused = true;
            }
        }
    }
    // Otherwise the card takes the focus, on its way on: Next (or "I'll do this later"),
    // unless it has it already (Back pressed from the keyboard stays on Back). Given as by
    // the keyboard, so that its outline shows however the step was reached.
    if (!focused && !m_card->isAncestorOf(QApplication::focusWidget()))
        if (Button* forward = forwardButton())
            forward->setFocus(Qt::TabFocusReason);
    // Repeated on each step, as new scroll areas may have appeared. The remeasure() after it
    // catches a scroll that moved before its bar was followed.
    followScrollBars();
    remeasure();
}

void Walkthrough::fillCard() {
    const TourStep& step = stepAt(m_index);
    const int n = m_index + 1;
    m_count->setText(QStringLiteral("Walkthrough · %1 of %2").arg(n).arg(TOUR_STEP_COUNT));
    m_count->setAccessibleName(QStringLiteral("Walkthrough %1 of %2").arg(n).arg(TOUR_STEP_COUNT));
    m_card->setAccessibleName(QStringLiteral("Walkthrough, step %1 of %2").arg(n).arg(TOUR_STEP_COUNT));
    m_title->setText(qs(step.title));
    m_body->setText(qs(step.body));
    const QWidget* focused = QApplication::focusWidget();
    const bool waiting = step.done && !stepDone(step, m_snapshot);
    // A focused button about to hide hands the focus to the card's way on first.
    Button* forward = waiting ? m_later : m_next;
    // Shown before the other one hides, since a hidden button cannot take over the focus.
    forward->setVisible(true);
    if ((focused == m_back && m_index == 0) ||
        ((focused == m_next || focused == m_later) && focused != forward))
        forward->setFocus(Qt::TabFocusReason);
    m_back->setVisible(m_index > 0);
    m_later->setVisible(waiting);
    m_next->setVisible(!waiting);
    const QString nextText = m_index == TOUR_STEP_COUNT - 1 ? QStringLiteral("Done") : QStringLiteral("Next");
    m_next->setText(nextText);
    // New words can change the card's height. This still uses the last known target; on a change
    // of step, openStep() then measures the new one.
    place(true);
}

// isVisibleTo() asks about the button's state within the card, so the answer holds even while the
// card itself is hidden.
Button* Walkthrough::forwardButton() const {
    if (m_next->isVisibleTo(m_card))
        return m_next;
    if (m_later->isVisibleTo(m_card))
        return m_later;
    return nullptr;
}

// Moves on when a step turns from waiting to done while it shows. Opened with 0 projects, step one
// has m_doneAtOpen false, and a snapshot with 1 starts the pause; reached by Back with a project
// in place, it stays put. If the thing is undone during the pause, the next snapshot drops the
// advance.
void Walkthrough::evaluateAdvance() {
    const TourStep& step = stepAt(m_index);
    if (m_open && step.done && !m_doneAtOpen && stepDone(step, m_snapshot) && m_index < TOUR_STEP_COUNT - 1) {
        const int from = m_index;
        m_advance = m_timers.after(walkthrough::ADVANCE_MS, [this, from] {
            if (m_open && m_index == from)
                goTo(from + 1);
        });
    } else {
        m_advance.reset();
    }
}

// Looks the control up by name each time, so one that was rebuilt or hidden is noticed. A hidden
// or zero-sized control counts as none: the card goes to the bottom centre and the spotlight
// disappears.
void Walkthrough::remeasure() {
    if (!m_open || !m_host)
        return;
    QWidget* target = findTarget(m_host, qs(stepAt(m_index).target));
    std::optional<QRect> measured;
    if (target && target->isVisible() && !target->size().isEmpty())
        measured = QRect(target->mapTo(m_host, QPoint(0, 0)), target->size());
    if (measured == m_target && !m_card->isHidden())
        return place(false);
    m_target = measured;
    place(true);
}

// A target at 100, 200 of 80 by 30 gives a frame at 94, 194 of 92 by 42. The null rectangle stops
// place() from gliding and paintEvent() from drawing.
QRect Walkthrough::framed() const {
    return m_target
               ? m_target->adjusted(-walkthrough::PAD, -walkthrough::PAD, walkthrough::PAD, walkthrough::PAD)
               : QRect();
}

// Has three outcomes: start a glide, leave one alone that is already heading for the same place,
// or jump.
void Walkthrough::place(bool glide) {
    if (!m_host || !m_open)
        return;
    if (geometry() != m_host->rect())
        setGeometry(m_host->rect());
    const QSize window = m_host->size();
    const int width =
        std::max(0, std::min(walkthrough::CARD_WIDTH, window.width() - 2 * walkthrough::MARGIN));
    QLayout* column = m_card->layout();
    // Brings the layout up to date with changed text and buttons before the height is asked for.
    // Wrapped labels make height depend on width, so the width above must match the one
    // placeCard() works out.
    column->activate();
    const int height =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width) : m_card->sizeHint().height();
    const QRect at = placeCard(window, m_target, height);
    const QRectF frame = framed();
    // A glide needs a frame at both ends; with a null one the spotlight would sweep in from, or
    // out to, the corner.
    const bool moving = glide && !tokens().reducedMotion && !m_toFrame.isNull() && !frame.isNull() &&
                        m_card->isVisible() && (QRectF(frame) != m_toFrame || at.topLeft() != m_toCard);
    if (moving) {
        // Starting from what is drawn now, not from the old goal, keeps the motion unbroken when a
        // new glide interrupts one. The rise's offset is taken off because the glide's handler
        // adds it back.
        m_fromFrame = m_shownFrame.isNull() ? frame : m_shownFrame;
        m_fromCard = m_card->pos() - QPoint(0, qRound(m_rise->offset()));
        m_toFrame = frame;
        m_toCard = at.topLeft();
        m_card->resize(at.size());
        m_glide->stop();
        m_glide->start();
        return;
    }
    // Calls with glide false arrive during a glide, from an unchanged remeasure() for one; without
    // this test they would cut it short by jumping to its end.
    if (m_glide->state() == QAbstractAnimation::Running && QRectF(frame) == m_toFrame &&
        at.topLeft() == m_toCard) {
        m_card->resize(at.size());
        return;
    }
    m_glide->stop();
    m_toFrame = m_shownFrame = frame;
    m_toCard = m_fromCard = at.topLeft();
    m_card->setGeometry(at.translated(0, qRound(m_rise->offset())));
    update();
}

void Walkthrough::stackBelowSheets() {
    if (!m_host)
        return;
    raise();
    m_card->raise();
    // A copy, because raise() reorders the host's own list of children during the loop.
    const QObjectList children = m_host->children();
    for (QObject* child : children)
        if (auto* sheet = qobject_cast<Sheet*>(child); sheet && sheet->isVisible())
            sheet->raise();
    raiseOverlays(m_host);
}

void Walkthrough::scrollToMiddle(QWidget* target) {
    QScrollArea* area = nullptr;
    for (QWidget* w = target->parentWidget(); w && w != m_host; w = w->parentWidget())
        if ((area = qobject_cast<QScrollArea*>(w)))
            break;
    if (!area || !area->widget())
        return;
    QScrollBar* bar = area->verticalScrollBar();
    // Measured in the content's coordinates: a target at 900, 40 high, has its middle at 920, and
    // a viewport 600 high needs the bar at 920 - 300 = 620. Near either end the clamp wins and the
    // target sits off centre.
    const int middle = target->mapTo(area->widget(), QPoint(0, target->height() / 2)).y();
    const int value = std::clamp(middle - area->viewport()->height() / 2, bar->minimum(), bar->maximum());
    if (tokens().reducedMotion) {
        bar->setValue(value);
        return;
    }
    // With no start value, Qt begins at the bar's current one. As the bar moves, its valueChanged
    // calls remeasure(), so the spotlight keeps up with its control.
    auto* scroll = new QPropertyAnimation(bar, "value", this);
    scroll->setDuration(SCROLL_MS);
    scroll->setEasingCurve(QEasingCurve::InOutCubic);
    scroll->setEndValue(value);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

void Walkthrough::followScrollBars() {
    if (!m_host)
        return;
    for (QScrollBar* bar : m_host->findChildren<QScrollBar*>()) {
        if (m_bars.contains(bar))
            continue;
        m_bars.append(bar);
        connect(bar, &QScrollBar::valueChanged, this, &Walkthrough::remeasure);
    }
}

void Walkthrough::paintEvent(QPaintEvent*) {
    if (m_shownFrame.isNull())
        return;
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = t.radiusCard + 4;
    QPainterPath outside;
    outside.addRect(rect());
    const QPainterPath hole = roundedPath(m_shownFrame, radius);
    painter.fillPath(outside.subtracted(hole), t.color(ColorRole::Ink, DIM_INK));
    painter.setPen(QPen(t.color(ColorRole::Amber), RING_WIDTH));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path out by 1 lays the ring of width 2 outside
    // the hole, with its inner edge on the hole's edge.
    const qreal half = RING_WIDTH / 2;
    painter.drawPath(roundedPath(m_shownFrame.adjusted(-half, -half, half, half), radius + half));
}

// Returning false leaves the key to Qt, so a focus elsewhere on the page keeps its usual Tab
// order.
bool Walkthrough::tabWithin(bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !m_host)
        return false;
    QWidget* target = findTarget(m_host, qs(stepAt(m_index).target));
    if (target && !target->isVisible())
        target = nullptr;
    const bool inTarget = target && (focused == target || target->isAncestorOf(focused));
    if (!inTarget && !m_card->isAncestorOf(focused))
        return false;
    QList<QWidget*> ring;
    if (target) {
        if (target->isEnabled() && (target->focusPolicy() & Qt::TabFocus))
            ring.append(target);
        for (QWidget* w : focusOrder(target))
            if (!ring.contains(w))
                ring.append(w);
    }
    ring.append(focusOrder(m_card));
    if (ring.isEmpty())
        return false;
    const auto at = ring.indexOf(focused);
    const auto count = ring.size();
    // Adding count - 1 steps back without going negative: in a ring of 4, back from 0 is (0 + 3) %
    // 4 = 3, and forward from 3 is 4 % 4 = 0. A focus inside the target but not in the ring enters
    // at the first or last place.
    const auto index = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    ring[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Walkthrough::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the host handles its resize, so controls it lays out in answer may
    // still be in their old places; the m_remeasure timer catches up with them.
    if (watched == m_host && event->type() == QEvent::Resize && m_open) {
        setGeometry(m_host->rect());
        remeasure();
    }
    // While it is open, Tab goes round the card and what the step points at, so the way on
    // is never a walk through the whole page away.
    if (m_open && isVisible() && event->type() == QEvent::KeyPress &&
        watched == QApplication::focusWidget()) {
        // An application filter can see one key press at several objects on its way; the test for
        // the focus widget keeps Tab from moving more than once.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            tabWithin(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)))
            return true;
    }
    // Escape anywhere on the page closes it, once, at the key's first stop; the key goes on
    // to the page as well, so one press also dismisses a showing time check.
    if (m_open && isVisible() && event->type() == QEvent::KeyPress && m_host &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isFirstKeyStop(watched, m_host->window()))
        close();
    return TokenWidget::eventFilter(watched, event);
}

// Raising the card sends this event to the card, not to this widget, so it does not loop.
bool Walkthrough::event(QEvent* e) {
    // Wherever the walkthrough is stacked, its card lies just above it.
    if (e->type() == QEvent::ZOrderChange && m_card->isVisible())
        m_card->raise();
    return TokenWidget::event(e);
}

// Covers a host hidden and shown again while the tour is open: hideEvent() hid the card
// explicitly, so it would not return with the host by itself.
void Walkthrough::showEvent(QShowEvent* e) {
    TokenWidget::showEvent(e);
    if (m_open) {
        m_card->show();
        m_card->raise();
        remeasure();
    }
}

void Walkthrough::hideEvent(QHideEvent* e) {
    TokenWidget::hideEvent(e);
    m_card->hide();
}

// New margins and fonts can change the card's height, so it is placed again, without a glide.
void Walkthrough::tokensChanged() {
    const Tokens& t = tokens();
    const int pad = qRound(t.px(1.25));
    m_card->layout()->setContentsMargins(pad + 3, qRound(t.px(1)), qRound(t.px(0.8)), pad);
    m_card->layout()->setSpacing(qRound(t.px(0.5)));
    TokenWidget::tokensChanged();
    place(false);
}

} // namespace hourglen::ui
