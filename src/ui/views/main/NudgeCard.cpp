/*
 * Draws the time check as a card in the page's flow: a heading with the interval's start, a
 * question, sometimes a line of explanation, and a row of answer buttons. `setCheck` stores the
 * mode, the running label and the picks, writes the words from them and has `rebuildAnswers` make
 * new buttons. A press only raises a signal; the card stays until a later `setCheck` brings
 * `NudgeNone`. An application-wide event filter, put in and taken out by `setCheck`, listens for
 * Escape meanwhile.
 */
#include "NudgeCard.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Focus.h"
#include "ui/kit/Keys.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RisingSlot.h"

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

QString timeOfDay(Millis ts) {
    return qs(fmtTimeOfDay(ts));
}

} // namespace

NudgeCard::NudgeCard(QWidget* parent)
    : Surface(SurfaceLook::attention(), parent)
    , m_heading(new Label({}, TextStyle::smallCaps(ColorRole::AmberDeep)))
    , m_headline(new Label({}, TextStyle::display(TextSize::Large)))
    , m_line(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_dismiss(new Button(ButtonKind::Fade))
    , m_answers(new Box)
    , m_answerFlow(new FlowLayout(m_answers)) {
    m_dismiss->setObjectName(QStringLiteral("dismissMark"));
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
    hide();
    // Runs last because it reaches through `layout()` to the column and its first items, which
    // have to exist by then.
    tokensChanged();
}

NudgeCard::~NudgeCard() = default;

void NudgeCard::tokensChanged() {
    const Tokens& t = tokens();
    const int pad = qRound(t.px(1.25));
    layout()->setContentsMargins(pad, pad, qRound(t.px(0.6)), pad);
    layout()->setSpacing(qRound(t.px(0.35)));
    // Finds the words by position: the head is the column's first item and the words are the
    // head's first. If the constructor adds them in another order, the casts give null and this
    // spacing is not set.
    if (auto* head = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
        if (auto* words = qobject_cast<QVBoxLayout*>(head->itemAt(0)->layout()))
            words->setSpacing(qRound(t.px(0.25)));
    m_answerFlow->setSpacings(qRound(t.px(0.5)), qRound(t.px(0.5)));
    // The right margin makes up for the card's narrower right padding: 0.6 + 0.65 = 1.25, the same
    // inset as on the left. The dismiss mark, outside this flow, sits closer to the edge.
    m_answerFlow->setContentsMargins(0, qRound(t.px(0.4)), qRound(t.px(0.65)), 0);
    Surface::tokensChanged();
}

// Speaks of the stored mode, not of the widget: the card can have a check and still be out of
// sight with its page.
bool NudgeCard::showing() const {
    return !std::holds_alternative<NudgeNone>(m_mode);
}

void NudgeCard::setCheck(const NudgeMode& mode, const std::optional<std::string>& runningLabel,
                         const std::vector<QuickPick>& picks) {
    // Cut to `CARD_PICKS` before the comparison, so a change among picks beyond the limit does not
    // rebuild the buttons.
    std::vector<QuickPick> shown(picks.begin(), picks.begin() + std::min(picks.size(), CARD_PICKS));
    const bool same = mode == m_mode && runningLabel == m_label && shown == m_picks;
    // Returning here keeps the present buttons, with their focus and hover. `isHidden()` is asked
    // instead of `isVisible()`, so a card whose page is out of sight still counts as shown.
    if (same && !isHidden() == showing())
        return;
    // Read before `m_mode` is replaced, since `showing()` answers from it.
    const bool wasShowing = showing();
    m_mode = mode;
    m_label = runningLabel;
    m_picks = std::move(shown);

    if (!showing()) {
        // An answer given from the card: the focus goes to the running timer under it.
        if (m_focusHeir)
            handFocusOn(this, m_focusHeir, HeirPlace::Itself);
        // Comes after the focus is handed on: hiding a widget that holds the focus makes Qt pick
        // the next one itself.
        hide();
        if (m_filtering) {
            qApp->removeEventFilter(this);
            m_filtering = false;
        }
        return;
    }
    redrawTimesOfDay();
    if (std::holds_alternative<NudgeConfirm>(mode)) {
        m_headline->setText(
            QStringLiteral("Still on %1?").arg(m_label ? qs(*m_label) : QStringLiteral("this")));
        m_line->setText({});
    } else if (std::holds_alternative<NudgeCapture>(mode)) {
        m_headline->setText(QStringLiteral("What have you been doing?"));
        m_line->setText(
            QStringLiteral("Whatever you pick is logged from then until now, so nothing is lost."));
    } else {
        // Whatever is neither a confirm nor a capture is taken for a `NudgeGap`; with a further
        // kind in the variant, `std::get` would throw here.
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
        // Only a card coming out of hiding asks its slot to rise; going from one check to another
        // changes the words in place.
        show();
        if (auto* slot = dynamic_cast<RisingSlot*>(parentWidget()))
            slot->rise();
    }
}

// A mode without an interval start leaves the heading as it was.
void NudgeCard::redrawTimesOfDay() {
    if (const std::optional<Millis> since = intervalStartOf(m_mode))
        m_heading->setText(QStringLiteral("Time check · since ") + timeOfDay(*since));
}

void NudgeCard::rebuildAnswers() {
    // An answer holding the focus comes back as the same answer, or the one in its place.
    FocusKeeper keep(m_answers);
    for (Button* b : m_answerButtons) {
        m_answerFlow->removeWidget(b);
        b->hide();
        // Deleted later, not at once, because a press can lead back here while that same button is
        // still sending its signal.
        b->deleteLater();
    }
    m_answerButtons.clear();
    const auto add = [this](Button* b, bool trailing = false) {
        // The key is what lets a new button be known as the old one: a pick "Report" with the sub
        // text "Website" gets "Report|Website". The sub text therefore has to be set before `add`
        // is called.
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
        // The pick is captured by value, as `m_picks` can be replaced while the signal is being
        // handled.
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
    keep.restore();
}

QString NudgeCard::heading() const {
    return m_heading->text();
}

QString NudgeCard::headline() const {
    return m_headline->text();
}

QString NudgeCard::line() const {
    // Asks about visibility relative to the card, so the answer is the same when the card itself
    // is not on screen.
    return m_line->isVisibleTo(this) ? m_line->text() : QString();
}

QList<Button*> NudgeCard::answers() const {
    return m_answerButtons;
}

bool NudgeCard::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, as the cast holds only for key events. Qt shows an application
    // filter the same press again for each object it is delivered to, so `isFirstKeyStop` decides
    // which delivery counts.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        showing() && isVisible() && isFirstKeyStop(watched, window()))
        emit dismiss();
    return Surface::eventFilter(watched, event);
}

} // namespace hourglen::ui
