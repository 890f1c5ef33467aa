/*
 * Moves and hands on the keyboard focus by where controls stand in their layouts, not by the order
 * they were created in. Each call walks the widget tree afresh into a flat list; focusOrder
 * filters it to the controls Tab stops at, and the other functions step through that list or take
 * indexes in it to find a successor. handFocusOn needs the leaving widget still in the tree. A
 * FocusKeeper is built before the old controls go and restored once the new ones are in place.
 * Both also redirect the return focus held by sheets.
 */
#include "Focus.h"

#include "Sheet.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

namespace hourglen::ui {

namespace {

constexpr const char* FOCUS_KEY = "hourglenFocusKey";

/// `w`'s children in the order its layout shows them, then those outside the layout.
QList<QWidget*> orderedChildren(QWidget* w) {
    QList<QWidget*> out;
    QSet<QWidget*> seen;
    const std::function<void(QLayout*)> walk = [&](QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* child = item->widget()) {
                // A nested layout is walked where it stands, so its widgets come between its
                // neighbours. `seen` keeps a widget listed here from being appended again by the
                // pass over children().
                if (child->parentWidget() == w && !seen.contains(child)) {
                    seen.insert(child);
                    out.append(child);
                }
            } else if (QLayout* inner = item->layout()) {
                walk(inner);
            }
        }
    };
    if (QLayout* layout = w->layout())
        walk(layout);
    for (QObject* o : w->children())
        if (o->isWidgetType())
            if (auto* child = static_cast<QWidget*>(o); !seen.contains(child))
                out.append(child);
    return out;
}

/// Every widget under `root` in page order, hidden ones included (a control just hidden
/// still has a place); sheets keep their own order and are left out.
void walk(QWidget* root, QList<QWidget*>& out) {
    for (QWidget* child : orderedChildren(root)) {
        // Skipping a child skips its whole subtree, so a control inside a sheet is absent from
        // `out`; moveFocusInPageOrder recognises such a focus by that absence.
        if (child->isWindow() || qobject_cast<Sheet*>(child))
            continue;
        out.append(child);
        walk(child, out);
    }
}

// isVisible is also false when an ancestor is hidden. A widget with a focus proxy is passed over
// because setFocus on it would land on the proxy instead.
bool visits(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
           !qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollBar*>(w);
}

bool inside(const QWidget* container, const QWidget* w) {
    return w == container || container->isAncestorOf(w);
}

/// The nearest control after `leaving` (outside it) in its window, else the nearest before.
QWidget* nearestOutside(QWidget* leaving) {
    QList<QWidget*> all;
    walk(leaving->window(), all);
    // The walk lists neither its root nor what sheets hold, so a window or something inside a
    // sheet has no place here and gets no neighbour.
    const qsizetype at = all.indexOf(leaving);
    if (at < 0)
        return nullptr;
    for (qsizetype i = at + 1; i < all.size(); ++i)
        if (!inside(leaving, all[i]) && visits(all[i]))
            return all[i];
    // Going back needs no test for being inside: the walk lists a parent before its children, so
    // nothing within `leaving` stands before it.
    for (qsizetype i = at - 1; i >= 0; --i)
        if (visits(all[i]))
            return all[i];
    return nullptr;
}

} // namespace

QList<QWidget*> focusOrder(QWidget* root) {
    QList<QWidget*> all;
    walk(root, all);
    QList<QWidget*> out;
    for (QWidget* w : all)
        if (visits(w))
            out.append(w);
    return out;
}

QWidget* moveFocusInPageOrder(QWidget* root, bool next) {
    QList<QWidget*> all;
    walk(root, all);
    QWidget* focused = QApplication::focusWidget();
    const qsizetype at = focused ? all.indexOf(focused) : -1;
    if (at < 0 && focused && root->isAncestorOf(focused))
        return nullptr; // inside something that keeps its own order
    QWidget* target = nullptr;
    if (at >= 0 && !focused->isVisible()) {
        // The control holding the focus was hidden: its nearest neighbour, no wrapping.
        for (qsizetype i = at + 1; i < all.size() && !target; ++i)
            if (!inside(focused, all[i]) && visits(all[i]))
                target = all[i];
        for (qsizetype i = at - 1; i >= 0 && !target; --i)
            if (visits(all[i]))
                target = all[i];
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        return target;
    }
    const qsizetype count = all.size();
    for (qsizetype step = 1; step <= count && !target; ++step) {
        // With no place to start from, the search begins just outside the list: -1 makes the first
        // step land on 0, `count` on the last entry. The double modulo wraps both ways: with five
        // entries, forward from 4 gives 5 % 5 = 0, and back from 0 gives (-1 + 5) % 5 = 4. The
        // last step returns to the start, so a lone control keeps the focus.
        const qsizetype from = at < 0 ? (next ? -1 : count) : at;
        const qsizetype i = ((next ? from + step : from - step) % count + count) % count;
        if (visits(all[i]))
            target = all[i];
    }
    if (target)
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return target;
}

QWidget* counterpartIn(QWidget* heir, QWidget* from, QWidget* control) {
    const qsizetype index = from && control ? focusOrder(from).indexOf(control) : -1;
    QList<QWidget*> theirs;
    if (visits(heir))
        theirs.append(heir);
    // The heir may contain `from`, as a list does its row; the controls about to go must not be
    // chosen.
    for (QWidget* w : focusOrder(heir))
        if (!from || !inside(from, w))
            theirs.append(w);
    if (theirs.isEmpty())
        return heir;
    // An index past the end falls back to the first control, not the last: place 2 in an heir
    // offering two controls gives place 0.
    return index >= 0 && index < theirs.size() ? theirs[index] : theirs.first();
}

void handFocusOn(QWidget* leaving, QWidget* heir, HeirPlace place) {
    if (!leaving)
        return;
    const auto resolve = [&](QWidget* control) {
        if (!heir)
            return nearestOutside(leaving);
        if (place == HeirPlace::Itself)
            return heir;
        // A null control has no index, which makes counterpartIn choose the first.
        return counterpartIn(heir, leaving, place == HeirPlace::SamePlace ? control : nullptr);
    };
    // Sheets come before the focus test because one may point back into `leaving` while the focus
    // itself is elsewhere.
    for (Sheet* sheet : Sheet::sheetsIn(leaving->window()))
        if (QWidget* back = sheet->returnFocus(); back && inside(leaving, back))
            sheet->setReturnFocus(resolve(back));
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !inside(leaving, focused))
        return;
    if (QWidget* to = resolve(focused))
        to->setFocus(Qt::OtherFocusReason);
    else
        focused->clearFocus();
}

FocusKeeper::FocusKeeper(QWidget* container)
    : m_container(container) {
    if (!container)
        return;
    // Places are recorded while the old controls still exist and before the focus is parked;
    // afterwards neither their keys nor their indexes could be read.
    for (Sheet* sheet : Sheet::sheetsIn(container->window()))
        if (QWidget* back = sheet->returnFocus(); back && container->isAncestorOf(back)) {
            Place place = placeOf(back);
            place.sheet = sheet;
            m_places.push_back(place);
        }
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !container->isAncestorOf(focused))
        return;
    m_held = true;
    m_places.push_back(placeOf(focused));
    // Parked on the container meanwhile, so that the old controls go without the focus
    // wandering off to whatever comes next.
    container->setFocus(Qt::OtherFocusReason);
}

FocusKeeper::Place FocusKeeper::placeOf(QWidget* control) const {
    // The index counts only controls Tab visits, so it is -1 for any other control.
    return {nullptr, control->property(FOCUS_KEY).toString(), focusOrder(m_container).indexOf(control)};
}

QWidget* FocusKeeper::find(const Place& place) const {
    const QList<QWidget*> order = focusOrder(m_container);
    if (!place.key.isEmpty())
        for (QWidget* w : order)
            if (w->property(FOCUS_KEY).toString() == place.key)
                return w;
    // The clamp picks the nearest surviving place: index 4 with three controls left gives 2, and
    // -1 gives 0.
    if (!order.isEmpty())
        return order[std::clamp<qsizetype>(place.index, 0, order.size() - 1)];
    return m_container;
}

void FocusKeeper::restore() {
    if (!m_container || m_places.empty()) {
        m_held = false;
        return;
    }
    // Controls just laid out are shown on the loop's next turn; show them now, as that turn
    // would, so that they can take the focus.
    for (QWidget* w : m_container->findChildren<QWidget*>())
        if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isWindow() &&
            w->parentWidget()->isVisible())
            w->show();
    // The list is emptied as it is taken, so a second restore does nothing. The focus moves only
    // if it is still parked on the container; if it has gone elsewhere since, it stays there.
    for (const Place& place : std::exchange(m_places, {})) {
        if (place.sheet)
            place.sheet->setReturnFocus(find(place));
        else if (QApplication::focusWidget() == m_container)
            find(place)->setFocus(Qt::OtherFocusReason);
    }
    m_held = false;
}

// FocusKeeper takes an empty key as no key, and the first match in page order wins when two
// controls share one.
void setFocusKey(QWidget* control, const QString& key) {
    control->setProperty(FOCUS_KEY, key);
}

} // namespace hourglen::ui
