/*
 * Keeps one slot per overlay kind and moves widgets in and out of view through it. `show` empties
 * the slot, adopts the new widget and, unless suspended, reveals and restacks it; `close` empties
 * the slot and deletes the widget later. The slots are weak pointers, so one whose widget was
 * destroyed elsewhere reads as empty.
 */
#include "Overlays.h"

#include "ui/kit/Sheet.h"

#include <QWidget>

namespace hourglen::ui {

OverlayHost::OverlayHost(QWidget* page)
    : m_page(page) {
}

OverlayHost::~OverlayHost() = default;

QWidget* OverlayHost::widget(Overlay kind) const {
    return m_open[static_cast<std::size_t>(kind)].data();
}

bool OverlayHost::takesKeys() const {
    for (int kind = 0; kind < OVERLAY_COUNT; ++kind) {
        const auto overlay = static_cast<Overlay>(kind);
        if (overlay == Overlay::UpdateBanner)
            continue;
        if (QWidget* w = widget(overlay); w && w->isVisible())
            return true;
    }
    return false;
}

// `overlay` must not be the widget already held, since closing the slot marks that one for
// deletion. A null overlay just closes the slot.
void OverlayHost::show(Overlay kind, QWidget* overlay) {
    close(kind);
    if (!overlay || !m_page)
        return;
    if (overlay->parentWidget() != m_page)
        overlay->setParent(m_page);
    m_open[static_cast<std::size_t>(kind)] = overlay;
    // Held but hidden; `setSuspended(false)` reveals it later.
    if (m_suspended) {
        overlay->hide();
        return;
    }
    reveal(overlay);
    restack();
}

void OverlayHost::reveal(QWidget* overlay) {
    if (auto* sheet = qobject_cast<Sheet*>(overlay))
        sheet->open();
    else
        overlay->show();
}

void OverlayHost::close(Overlay kind) {
    QPointer<QWidget>& slot = m_open[static_cast<std::size_t>(kind)];
    QWidget* overlay = slot.data();
    // Emptied before the dismissal, so code that runs during it already finds this kind closed.
    slot = nullptr;
    if (!overlay)
        return;
    if (auto* sheet = qobject_cast<Sheet*>(overlay))
        sheet->dismiss();
    else
        overlay->hide();
    // It may be closing from inside one of its own signals.
    overlay->deleteLater();
}

void OverlayHost::setSuspended(bool suspended) {
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    for (const QPointer<QWidget>& overlay : m_open) {
        if (!overlay)
            continue;
        if (suspended)
            overlay->hide();
        else
            reveal(overlay);
    }
    if (!suspended)
        restack();
}

void OverlayHost::restack() {
    if (!m_page)
        return;
    Sheet* top = nullptr;
    // Raised in enum order, so the last one raised lies on top: `Glossary` ends above `Settings`.
    for (const QPointer<QWidget>& overlay : m_open)
        if (overlay && overlay->isVisible()) {
            overlay->raise();
            if (auto* sheet = qobject_cast<Sheet*>(overlay.data()))
                top = sheet;
        }
    raiseOverlays(m_page);
    // A sheet that opened beneath another took the focus as it opened; keys belong to the
    // one that can be seen.
    if (top)
        top->holdFocus();
}

} // namespace hourglen::ui
