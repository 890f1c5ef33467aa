#include "HoverRow.h"

#include "Button.h"

#include <QApplication>

namespace hourglen::ui {

HoverRow::HoverRow(QWidget* parent)
    : Box(parent) {
    setAttribute(Qt::WA_Hover);
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

HoverRow::~HoverRow() {
    // The focus moves while the children are torn down; a row half gone must not hear it.
    disconnect(m_focusWatch);
}

bool HoverRow::event(QEvent* e) {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        m_hovered = e->type() == QEvent::HoverEnter;
        refreshLater();
    }
    return Box::event(e);
}

void HoverRow::focusMoved(QWidget* now) {
    // Only the widget gaining the focus is looked at: the one losing it may be going away.
    const bool inside = now && isAncestorOf(now);
    if (inside == m_focusInside)
        return;
    m_focusInside = inside;
    refreshLater();
}

void HoverRow::refreshLater() {
    // The controls are walked on the loop's next turn, never from inside a focus change or a
    // teardown, when some of them may be half destroyed.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &HoverRow::refresh, Qt::QueuedConnection);
}

void HoverRow::refresh() {
    m_refreshPending = false;
    for (Button* button : findChildren<Button*>())
        if (button->kind() == ButtonKind::Fade)
            button->setRowActive(m_hovered || m_focusInside);
}

} // namespace hourglen::ui
