/*
 * Draws a field in a box whose look follows hover, focus and emphasis. Hover reaches the box
 * through event(), while focus belongs to the inner field and is seen through eventFilter(). Both
 * feed hot(), which picks the warm colours. Emphasis and focus together decide in refreshBreath()
 * whether the looping motion runs. The ring and glass shadow lie outside the widget's own
 * rectangle, so changes to them have to be passed on with the cast-shadow calls as well as
 * update().
 */
#include "AddBox.h"

#include "Focus.h"
#include "Layouts.h"
#include "Primitives.h"
#include "ui/look/Icons.h"
#include "ui/look/Paint.h"
#include "ui/look/Text.h"

#include "domain/time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

AddBox::AddBox(bool dashed, QWidget* parent)
    : Box(parent)
    , m_dashed(dashed)
    , m_field(new TextField)
    , m_breath(new LoopingMotion(this, LoopingMotion::BREATHE_MS)) {
    // Without this attribute Qt would not send the hover events that event() reads.
    setAttribute(Qt::WA_Hover);
    m_field->setFrameless(true);
    m_field->setMaxLength(int(NAME_MAX));
    m_field->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    auto* plus = new IconView(Icon::Plus, ColorRole::InkMute);
    plus->setSizeRem(0.9);
    row->addWidget(plus);
    row->addWidget(m_field, 1);
    // Has to come after the layout is set and m_breath exists, since it uses both.
    tokensChanged();
}

// The link is made on the first call; later calls return the same button.
Button* AddBox::addLink() {
    if (!m_add) {
        m_add = new Button(ButtonKind::Link, QStringLiteral("Add"));
        m_add->setLinkStyle(TextStyle::display(TextSize::Small, ColorRole::InkSoft)
                                .withItalic()
                                .withUnderline(ColorRole::RuleWarm));
        m_add->setDisabledStrength(0.3);
        layout()->addWidget(m_add);
    }
    return m_add;
}

void AddBox::tokensChanged() {
    const Tokens& t = tokens();
    layout()->setContentsMargins(qRound(t.px(0.7)), 2, qRound(t.px(0.7)), 2);
    layout()->setSpacing(qRound(t.px(0.5)));
    refreshBreath();
    Box::tokensChanged();
}

bool AddBox::hot() const {
    return m_hovered || m_field->hasFocus();
}

void AddBox::setEmphasised(bool on) {
    if (on == m_emphasised)
        return;
    m_emphasised = on;
    refreshBreath();
    update();
}

bool AddBox::breathing() const {
    return m_breath->running();
}

// Brings the motion in line with the current state and can be called at any time: a motion that
// already runs as wanted is left alone, so its phase does not jump back.
void AddBox::refreshBreath() {
    const bool want = m_emphasised && !m_field->hasFocus();
    // Reduced motion asked for after the breathing began: it stops where it is.
    if (m_breath->looping() && tokens().reducedMotion)
        m_breath->stop();
    else if (want && !m_breath->running())
        m_breath->start(tokens().reducedMotion);
    else if (!want && m_breath->running())
        m_breath->stop();
    updateCastShadow(this);
}

int AddBox::castShadowReach() const {
    return 6;
}

void AddBox::paintCastShadow(QPainter& painter, const QRectF& box) const {
    const Tokens& t = tokens();
    const qreal r = t.radiusControl;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (t.glass)
        paintOuterShadows(painter, box, r, glassShadows(GlassFill::Frosted, t));
    // The warm ring comes first, so a hovered box shows it even while the motion runs.
    if (hot()) {
        // A faint amber ring around the warm box.
        painter.setPen(QPen(t.color(ColorRole::Amber, 0.14), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(box.adjusted(-1.5, -1.5, 1.5, 1.5), r + 1.5));
    } else if (m_breath->running()) {
        const qreal w = LoopingMotion::breatheWidth(m_breath->phase());
        if (w > 0.2) {
            painter.setPen(
                QPen(t.color(ColorRole::Amber, LoopingMotion::breatheAlpha(m_breath->phase())), w));
            painter.setBrush(Qt::NoBrush);
            // Moving the path out by half the pen width keeps the ring's inner edge on the box: at
            // w = 4 the path lies 2 outside and the ink covers 0 to 4.
            painter.drawPath(roundedPath(box.adjusted(-w / 2, -w / 2, w / 2, w / 2), r + w / 2));
        }
    }
    painter.restore();
}

void AddBox::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = t.radiusControl;
    if (t.glass) {
        paintGlass(painter, this, rect(), r, GlassFill::Frosted, t);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.color(hot() ? ColorRole::Paper3 : ColorRole::Paper2));
        painter.drawPath(roundedPath(box, r));
    }
    ColorRole border = hot() ? ColorRole::RuleAmber : ColorRole::RuleWarm;
    // Emphasis decides the colour even over hot(), but hot() still turns a dashed border solid.
    if (m_emphasised)
        border = ColorRole::Amber;
    QPen pen(t.color(border), 1);
    if (m_dashed && !hot())
        pen.setStyle(Qt::DashLine);
    // On glass the border is drawn only for emphasis.
    if (!t.glass || m_emphasised) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(box, r));
    }
    // The breathing ring is painted outside, by the page; keep it moving.
    if (m_breath->running())
        updateCastShadow(this);
}

bool AddBox::event(QEvent* e) {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        m_hovered = e->type() == QEvent::HoverEnter;
        update();
        repaintCastShadow(this);
    }
    const bool handled = Box::event(e);
    // Its ring is painted by the page outside the box: where the box goes, the ring follows.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
        e->type() == QEvent::Hide)
        updateCastShadow(this);
    return handled;
}

bool AddBox::eventFilter(QObject* watched, QEvent* e) {
    // Qt moves the focus before it sends these events, so hasFocus() already gives the new state
    // to refreshBreath() and hot(). The event itself still goes on to the field.
    if (watched == m_field && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        refreshBreath();
        update();
        repaintCastShadow(this);
    }
    return Box::eventFilter(watched, e);
}

} // namespace hourglen::ui
