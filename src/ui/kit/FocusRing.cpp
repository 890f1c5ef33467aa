/*
 * Keeps an overlay, a child of the page, around the focused widget. An application-wide event
 * filter picks the widget and notes whether the keyboard is in use, follow stores both, place sets
 * the overlay's geometry and clip, and painting reads the ring's kind and radius from the target's
 * properties. The filter returns false throughout, so it consumes no event.
 */
#include "FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

namespace hourglen::ui {

FocusRing::FocusRing(Page* page)
    : TokenWidget(page) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Filtering on the application brings in events of other windows too, which is why the
    // handlers compare window() first or match against the target.
    qApp->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (widget->window() == window() && parentWidget()->isAncestorOf(widget)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason)
                m_keyboardMode = true;
            else if (reason == Qt::MouseFocusReason)
                m_keyboardMode = false;
            // The focus handed on by the program (a row deleted, a sheet closed) keeps the
            // outline while the person is using the keyboard.
            follow(widget, m_keyboardMode);
        }
        break;
    case QEvent::MouseButtonPress:
        if (widget->window() == window())
            m_keyboardMode = false;
        break;
    case QEvent::FocusOut:
        if (widget == m_target)
            follow(nullptr, false);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        // Queued because a filter runs before the widget handles the event: at a LayoutRequest the
        // new geometry does not exist yet. The ring's own moves match neither test, so placing it
        // does not queue another placing.
        if (m_target && (widget == m_target || widget->isAncestorOf(m_target)))
            QMetaObject::invokeMethod(this, &FocusRing::place, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow(QWidget* target, bool keyboard) {
    m_target = target;
    m_keyboard = keyboard;
    place();
}

void FocusRing::place() {
    const QString kind = m_target ? m_target->property(RING_PROPERTY).toString() : QString();
    const bool wanted =
        m_target && m_target->isVisible() && ((kind == RING_OUTLINE && m_keyboard) || kind == RING_FIELD);
    if (!wanted) {
        hide();
        return;
    }
    QWidget* page = parentWidget();
    const QRect target(m_target->mapTo(page, QPoint(0, 0)), m_target->size());
    // Only the part of the target its scrolling ancestors show gets a ring.
    QRect visible = target;
    // Each ancestor trims the rectangle: a target 40 tall at y 90 in a viewport 100 tall keeps 10
    // pixels.
    for (QWidget* w = m_target->parentWidget(); w && w != page; w = w->parentWidget())
        visible &= QRect(w->mapTo(page, QPoint(0, 0)), w->size());
    const int margin = 5;
    setGeometry(target.adjusted(-margin, -margin, margin, margin));
    // pos() must be the new position, so this follows setGeometry.
    m_clip = visible.adjusted(-margin, -margin, margin, margin).translated(-pos());
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!m_target)
        return;
    QPainter painter(this);
    painter.setClipRect(m_clip);
    // Takes back the margin place() added, so the box is the target's own rectangle; the two
    // numbers must stay equal.
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    const qreal r = m_target->property(RADIUS_PROPERTY).toReal();
    if (m_target->property(RING_PROPERTY).toString() == RING_FIELD)
        paintFieldRing(painter, box, r, tokens());
    else
        paintFocusOutline(painter, box, r, tokens());
}

} // namespace hourglen::ui
