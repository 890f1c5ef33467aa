/*
 * Paints a round dot in a token colour, varying its strength while it pulses. m_pulsing holds what
 * the owner asked for, while m_pulse is started only if reduced motion is off as well; painting
 * looks at the motion, not at the request.
 */
#include "StatusDot.h"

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

// Brings the motion in line with the reduced-motion token: a dot asked to pulse stops, or starts
// again once motion is allowed. A pulse already running is left alone.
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
    const qreal strength = m_pulse->running() ? LoopingMotion::pulseStrength(m_pulse->phase()) : 1.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().color(m_color, strength));
    // The shorter side is the diameter, so the dot stays round and centred: in 10 by 8 px it is 8
    // px wide and starts at x = 1.
    const qreal side = std::min(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace hourglen::ui
