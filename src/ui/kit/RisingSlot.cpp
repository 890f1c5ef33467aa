/*
 * Wraps one child and animates its position inside a holder whose own geometry stays put. The
 * holder takes its size hints from the child and mirrors its shown or hidden state through an
 * event filter. Both the animation's steps and resizes end in place(), so a resize during the rise
 * keeps the current offset.
 */
#include "RisingSlot.h"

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

RisingSlot::RisingSlot(QWidget* child, QWidget* parent)
    : Box(parent)
    , m_child(child)
    , m_rise(new RiseIn(child, [this] { place(); })) {
    child->setParent(this);
    child->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(child->sizePolicy().hasHeightForWidth() || child->hasHeightForWidth());
    setSizePolicy(policy);
    // isHidden() tells whether the child itself was hidden, not whether it is on screen yet.
    setVisible(!child->isHidden());
}

void RisingSlot::rise() {
    m_rise->start(tokensOf(this).reducedMotion);
}

QSize RisingSlot::sizeHint() const {
    return m_child && !m_child->isHidden() ? m_child->sizeHint() : QSize(0, 0);
}

QSize RisingSlot::minimumSizeHint() const {
    return m_child && !m_child->isHidden() ? m_child->minimumSizeHint() : QSize(0, 0);
}

bool RisingSlot::hasHeightForWidth() const {
    return m_child && m_child->hasHeightForWidth();
}

int RisingSlot::heightForWidth(int width) const {
    // A hidden or deleted child takes up no height.
    if (!m_child || m_child->isHidden())
        return 0;
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
}

void RisingSlot::resizeEvent(QResizeEvent* event) {
    Box::resizeEvent(event);
    place();
}

void RisingSlot::place() {
    if (m_child)
        m_child->setGeometry(0, qRound(m_rise->offset()), width(), height());
}

bool RisingSlot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_child) {
        switch (event->type()) {
        // Sent even while the slot is hidden, when a plain Show would not reach the child.
        case QEvent::ShowToParent:
            show();
            updateGeometry();
            break;
        case QEvent::HideToParent:
            hide();
            updateGeometry();
            break;
        case QEvent::LayoutRequest:
            updateGeometry();
            break;
        default:
            break;
        }
    }
    return Box::eventFilter(watched, event);
}

} // namespace hourglen::ui
