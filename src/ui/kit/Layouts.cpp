/*
 * Lays out rows on a shared baseline and items that wrap into lines, and can hold layouts still
 * while widgets change. In BaselineLayout, widthsFor shares out the width, measure turns heights
 * into a baseline and row height, and setGeometry places the items by them; invalidate drops
 * whatever was kept from earlier measuring. FlowLayout uses one routine, arrange, both to find its
 * height and to place its items. LayoutOnce disables layouts when it is made and wakes them when
 * it is destroyed.
 */
#include "Layouts.h"

#include "ui/look/Text.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace hourglen::ui {

namespace {

// A hidden widget's item is empty, but so is every spacer, which must still take up width. Code
// that measures height tests isEmpty() alone, leaving spacers out.
bool shown(const QLayoutItem* item) {
    return !item->isEmpty() || const_cast<QLayoutItem*>(item)->spacerItem();
}

// QLayoutItem::widget() is not const, though it changes nothing.
QWidget* widgetOf(const QLayoutItem* item) {
    return const_cast<QLayoutItem*>(item)->widget();
}

const HasBaseline* textOf(const QLayoutItem* item) {
    return dynamic_cast<const HasBaseline*>(widgetOf(item));
}

FollowsBaseline* followerOf(const QLayoutItem* item) {
    return dynamic_cast<FollowsBaseline*>(widgetOf(item));
}

// A wrapping text is as tall as its lines at the width it is given; -1 asks for its
// preferred height.
int textHeight(const QLayoutItem* item, int width) {
    if (width >= 0 && item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}

} // namespace

BaselineLayout::BaselineLayout(QWidget* parent)
    : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(6);
}

BaselineLayout::~BaselineLayout() {
    // Deletes the layout items only; the widgets belong to their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// The casts are done once, when the item is added; measuring and placing then read the stored
// pointers.
BaselineLayout::Slot BaselineLayout::slotFor(QLayoutItem* item, int stretch) const {
    return Slot{item, stretch, textOf(item), followerOf(item)};
}

void BaselineLayout::addWidget(QWidget* widget, int stretch) {
    addChildWidget(widget);
    m_slots.append(slotFor(new QWidgetItem(widget), stretch));
    invalidate();
}

void BaselineLayout::addSpacing(int size) {
    m_slots.append(slotFor(new QSpacerItem(size, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0));
    invalidate();
}

void BaselineLayout::addStretch(int stretch) {
    m_slots.append(slotFor(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), stretch));
    invalidate();
}

void BaselineLayout::addItem(QLayoutItem* item) {
    m_slots.append(slotFor(item, 0));
    invalidate();
}

int BaselineLayout::count() const {
    return static_cast<int>(m_slots.size());
}

QLayoutItem* BaselineLayout::itemAt(int index) const {
    return index >= 0 && index < m_slots.size() ? m_slots[index].item : nullptr;
}

QLayoutItem* BaselineLayout::takeAt(int index) {
    if (index < 0 || index >= m_slots.size())
        return nullptr;
    // The item passes to the caller, who must delete it, as the destructor does.
    QLayoutItem* item = m_slots.takeAt(index).item;
    invalidate();
    return item;
}

Qt::Orientations BaselineLayout::expandingDirections() const {
    for (const Slot& s : m_slots)
        if (shown(s.item) && (s.stretch > 0 || (s.item->expandingDirections() & Qt::Horizontal)))
            return Qt::Horizontal;
    return {};
}

// Without `widths`, each item counts at its preferred height and the result is kept in m_rows.
// With them, wrapping texts are measured at the width they will get, and nothing is kept.
BaselineLayout::Rows BaselineLayout::measure(const QList<int>* widths) const {
    if (!widths && m_rows && measuresKept())
        return *m_rows;
    qreal above = 0;
    qreal below = 0;
    qreal middle = 0;
    bool anyText = false;
    for (int i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        // A follower is given whatever height the row turns out to have, so it has no part in
        // deciding it.
        if (s.item->isEmpty() || s.follower)
            continue;
        if (const HasBaseline* text = s.text) {
            const int h = textHeight(s.item, widths ? (*widths)[i] : -1);
            const int b = text->baselineForHeight(h);
            // The parts above and below the baseline grow separately: texts 20 tall with baseline
            // 15 and 30 tall with baseline 22 give 22 above and max(5, 8) = 8 below.
            above = std::max<qreal>(above, b);
            below = std::max<qreal>(below, h - b);
            middle = std::max(middle, text->middleAboveBaseline());
            anyText = true;
        }
    }
    // The second pass needs the final `middle` of the texts, because other items are centred on
    // it. With 22 above, 8 below and a middle of 5, a 40 pixel item reaches 25 above and 15 below,
    // making the row 40 tall.
    for (const Slot& s : m_slots) {
        if (s.item->isEmpty() || s.text || s.follower)
            continue;
        const qreal h = s.item->sizeHint().height();
        if (!anyText) {
            above = std::max(above, h / 2);
            below = std::max(below, h / 2);
            continue;
        }
        above = std::max(above, middle + h / 2);
        below = std::max(below, h / 2 - middle);
    }
    // Each side is rounded up by itself so that nothing is cut; with no text, a single item 25
    // tall gives 13 + 13 = 26.
    const int base = static_cast<int>(std::ceil(above));
    // A middle of 0 tells setGeometry to centre the other items in the row instead of on a text.
    const Rows rows{base, base + static_cast<int>(std::ceil(below)), anyText ? middle : 0};
    if (!widths)
        m_rows = rows;
    return rows;
}

QSize BaselineLayout::totalSize(bool minimum) const {
    int width = 0;
    int visible = 0;
    for (const Slot& s : m_slots) {
        if (!shown(s.item))
            continue;
        width += minimum ? s.item->minimumSize().width() : s.item->sizeHint().width();
        // Spacers count here and earn spacing on both sides: with the default spacing of 6,
        // addSpacing(10) between two widgets sets them 22 apart.
        ++visible;
    }
    width += std::max(0, visible - 1) * spacing();
    const QMargins m = contentsMargins();
    // The height is the preferred one even for the minimum size; only the width shrinks.
    return QSize(width + m.left() + m.right(), measure().height + m.top() + m.bottom());
}

int BaselineLayout::baselineForHeight(int height) const {
    const Rows rows = measure();
    const QMargins m = contentsMargins();
    // Centres the row as setGeometry does, so the answer matches where the line is drawn: a row 30
    // tall with baseline 22, in a height of 40 without margins, gives 5 + 22 = 27.
    return m.top() + std::max(0, (height - m.top() - m.bottom() - rows.height) / 2) + rows.baseline;
}

qreal BaselineLayout::middleAboveBaseline() const {
    return measure().middle;
}

bool BaselineLayout::measuresKept() const {
    // Widgets never shown change without telling their layout (Qt tells it when they are
    // shown): a row out of sight is measured afresh each time.
    const QWidget* row = parentWidget();
    return row && row->isVisible();
}

QSize BaselineLayout::sizeHint() const {
    if (!m_sizeHint.isValid() || !measuresKept())
        m_sizeHint = totalSize(false);
    return m_sizeHint;
}

QSize BaselineLayout::minimumSize() const {
    if (!m_minimumSize.isValid() || !measuresKept())
        m_minimumSize = totalSize(true);
    return m_minimumSize;
}

bool BaselineLayout::hasHeightForWidth() const {
    return std::any_of(m_slots.cbegin(), m_slots.cend(),
                       [](const Slot& s) { return !s.item->isEmpty() && s.item->hasHeightForWidth(); });
}

int BaselineLayout::heightForWidth(int width) const {
    return m_heights.at(width, [this](int w) {
        const QMargins m = contentsMargins();
        // The widths come from the same routine setGeometry uses, so texts are measured with the
        // line breaks they will have once placed.
        const QList<int> widths = widthsFor(w - m.left() - m.right());
        return measure(&widths).height + m.top() + m.bottom();
    });
}

void BaselineLayout::invalidate() {
    m_heights.clear();
    m_rows.reset();
    m_sizeHint = QSize();
    m_minimumSize = QSize();
    // Without this, setGeometry would return early for an unchanged rectangle and leave changed
    // items in their old places.
    m_placed = false;
    QLayout::invalidate();
}

// Returns one width for each slot, 0 for a hidden one, so that the indexes match m_slots.
QList<int> BaselineLayout::widthsFor(int width) const {
    QList<int> widths;
    QList<int> visible;
    int total = 0;
    int stretchSum = 0;
    for (int i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        if (!shown(s.item)) {
            widths.append(0);
            continue;
        }
        visible.append(i);
        widths.append(s.item->sizeHint().width());
        total += widths.back();
        stretchSum += s.stretch;
    }
    const int room = width - std::max<int>(0, static_cast<int>(visible.size()) - 1) * spacing();
    if (total < room && stretchSum > 0) {
        int spare = room - total;
        for (int i : visible) {
            if (m_slots[i].stretch == 0)
                continue;
            // Each share is taken from what is left of both the spare room and the stretch, so
            // rounding loses no pixel: 10 spare over three equal stretches gives 3, then 7 / 2 =
            // 3, then 4.
            const int share = spare * m_slots[i].stretch / stretchSum;
            widths[i] += share;
            spare -= share;
            stretchSum -= m_slots[i].stretch;
        }
    } else if (total > room) {
        int deficit = total - room;
        // Stretching items give up their room first, then whatever can shrink, from the
        // right: a name keeps its room longer than the side notes after it.
        for (const bool stretchingFirst : {true, false}) {
            for (auto it = visible.crbegin(); it != visible.crend() && deficit > 0; ++it) {
                const int i = *it;
                if ((m_slots[i].stretch > 0) != stretchingFirst)
                    continue;
                // No item is cut below its minimum width. A deficit that remains after both passes
                // is left standing, and the row then runs past the width it was given.
                const int give = std::min(deficit, widths[i] - m_slots[i].item->minimumSize().width());
                if (give > 0) {
                    widths[i] -= give;
                    deficit -= give;
                }
            }
        }
    }

    return widths;
}

void BaselineLayout::setGeometry(const QRect& rect) {
    // The page is laid out again whenever one of its rows changes; the rows that did not
    // change keep their places.
    if (m_placed && rect == geometry() && measuresKept())
        return;
    m_placed = true;
    // The base class records the rectangle that geometry() returns for the comparison on the next
    // call.
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QList<int> widths = widthsFor(area.width());
    QList<int> visible;
    for (int i = 0; i < m_slots.size(); ++i)
        if (shown(m_slots[i].item))
            visible.append(i);
    const Rows rows = measure(&widths);
    // In an area lower than the row, the row starts at the top rather than above it.
    const int top = area.top() + std::max(0, (area.height() - rows.height) / 2);
    const int baselineY = top + rows.baseline;
    int x = area.left();
    for (int i : visible) {
        QLayoutItem* item = m_slots[i].item;
        const int w = widths[i];
        if (FollowsBaseline* follower = m_slots[i].follower) {
            item->setGeometry(QRect(x, top, w, rows.height));
            // The follower spans the whole row and is told the baseline measured from its own top
            // edge.
            follower->followBaseline(baselineY - top);
        } else if (const HasBaseline* text = m_slots[i].text) {
            const int h = textHeight(item, w);
            // Puts the text's own baseline on the common one: with the line at 22, a text whose
            // baseline is 15 starts at 7.
            item->setGeometry(QRect(x, baselineY - text->baselineForHeight(h), w, h));
        } else if (!item->isEmpty()) {
            const int h = item->sizeHint().height();
            // Centres the item on the texts' middle: baseline 22, middle 5 and height 24 give 22 -
            // 5 - 12 = 5.
            const int y = static_cast<int>(std::round(baselineY - rows.middle - h / 2.0));
            item->setGeometry(QRect(x, rows.middle > 0 ? y : top + (rows.height - h) / 2, w, h));
        }
        x += w + spacing();
    }
}

FlowLayout::FlowLayout(QWidget* parent, Qt::Alignment alignment)
    : QLayout(parent)
    , m_alignment(alignment) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addWidget(QWidget* widget, bool trailing) {
    addChildWidget(widget);
    m_slots.append({new QWidgetItem(widget), trailing});
    invalidate();
}

void FlowLayout::insertWidget(int index, QWidget* widget, bool trailing) {
    addChildWidget(widget);
    // An index out of range puts the widget at the nearer end.
    m_slots.insert(std::clamp<qsizetype>(index, 0, m_slots.size()), {new QWidgetItem(widget), trailing});
    invalidate();
}

void FlowLayout::setTrailing(QWidget* widget, bool trailing) {
    for (Slot& s : m_slots)
        if (s.item->widget() == widget)
            s.trailing = trailing;
    invalidate();
}

void FlowLayout::setLineAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    invalidate();
}

void FlowLayout::setSpacings(int horizontal, int vertical) {
    m_hSpacing = horizontal;
    m_vSpacing = vertical;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_slots.append({item, false});
}

int FlowLayout::count() const {
    return static_cast<int>(m_slots.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_slots.size() ? m_slots[index].item : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_slots.size())
        return nullptr;
    QLayoutItem* item = m_slots.takeAt(index).item;
    invalidate();
    return item;
}

// The preferred width is that of all items side by side on one unbroken line.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const Slot& s : m_slots) {
        if (s.item->isEmpty())
            continue;
        const QSize hint = s.item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++visible;
    }
    const QMargins m = contentsMargins();
    width += std::max(0, visible - 1) * m_hSpacing;
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

// An item can have a line to itself, so the widest single minimum sets the width.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const Slot& s : m_slots)
        if (!s.item->isEmpty())
            size = size.expandedTo(s.item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const {
    // A height of 0 will do, because arrange works from the width and the top edge alone.
    return arrange(QRect(0, 0, width, 0), false);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Groups items into units, units into lines, then walks the lines, setting geometry only when
// `apply` is true. Measuring and placing therefore break lines alike. The height returned includes
// the margins.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Units wrap as one: each item alone, except that a trailing item and everything after
    // it stay together at the right end of their line.
    struct Unit {
        QList<int> items;
        int width = 0;
        int height = 0;
        bool trailing = false;
    };
    QList<Unit> units;
    bool trailingPending = false; // a hidden trailing item passes the mark on
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].item->isEmpty()) {
            trailingPending = trailingPending || m_slots[i].trailing;
            continue;
        }
        const QSize hint = m_slots[i].item->sizeHint();
        // Once a unit is trailing, every later item joins it, so it is the last one: A, B
        // (trailing), C become {A} and {B, C}.
        const bool joinTrailing = !units.isEmpty() && units.back().trailing;
        if (!joinTrailing)
            units.append(Unit{{}, 0, 0, m_slots[i].trailing || trailingPending});
        trailingPending = false;
        Unit& unit = units.back();
        // An item wider than the area counts at the area's width, the same cap applied when it is
        // placed.
        unit.width += (unit.items.isEmpty() ? 0 : m_hSpacing) + std::min(hint.width(), area.width());
        unit.height = std::max(unit.height, hint.height());
        unit.items.append(i);
    }
    struct Line {
        QList<const Unit*> units;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines;
    for (const Unit& unit : units) {
        // The spacing before the unit counts too: with 200 available and a spacing of 8, a line at
        // 120 takes a unit of 72 but not one of 80. A fresh line accepts its first unit whatever
        // its width.
        if (lines.isEmpty() ||
            (!lines.back().units.isEmpty() && lines.back().width + m_hSpacing + unit.width > area.width()))
            lines.append(Line{});
        Line& line = lines.back();
        line.width += (line.units.isEmpty() ? 0 : m_hSpacing) + unit.width;
        line.height = std::max(line.height, unit.height);
        // Lines point into `units`, which must not be changed from here on.
        line.units.append(&unit);
    }
    int y = area.top();
    for (const Line& line : lines) {
        if (apply) {
            // QRect::right() is one less than left plus width, hence the + 1: an area 200 wide
            // from 0 with a line of 150 starts at 50.
            int x = (m_alignment & Qt::AlignRight) ? area.right() + 1 - line.width : area.left();
            for (const Unit* unit : line.units) {
                // A trailing unit moves to the right edge, but never back over what is already
                // placed.
                if (unit->trailing)
                    x = std::max(x, area.right() + 1 - unit->width);
                for (int i : unit->items) {
                    QLayoutItem* item = m_slots[i].item;
                    const QSize hint = item->sizeHint();
                    const int w = std::min(hint.width(), area.width());
                    item->setGeometry(QRect(x, y + (line.height - hint.height()) / 2, w, hint.height()));
                    x += w + m_hSpacing;
                }
            }
        }
        y += line.height + m_vSpacing;
    }
    const QMargins m = contentsMargins();
    if (lines.isEmpty())
        return m.top() + m.bottom();
    // The loop adds a vertical spacing after the last line too, and it is taken off here: two
    // lines of 20 with a spacing of 6 give 52 - 6 = 46.
    return y - m_vSpacing - area.top() + m.top() + m.bottom();
}

void addShown(QBoxLayout* box, QWidget* widget, int index) {
    // Inserting comes first because it gives the widget its parent when the box belongs to one; a
    // widget shown without a parent opens as a window. A negative index appends.
    box->insertWidget(index, widget);
    widget->show();
}

LayoutOnce::LayoutOnce(QWidget* widget, Holds holds)
    : m_widget(widget) {
    // Only a widget on screen lays its ancestors out when a child is shown.
    if (!widget->isVisible())
        return;
    for (QWidget* w = holds == Holds::Ancestors ? widget->parentWidget() : widget; w; w = w->parentWidget()) {
        // Only layouts found enabled are recorded, so a guard made inside another does not wake
        // what the outer one holds.
        if (QLayout* layout = w->layout(); layout && layout->isEnabled()) {
            layout->setEnabled(false);
            m_paused.append(layout);
        }
        if (w->isWindow())
            break;
    }
}

LayoutOnce::LayoutOnce(QWidget* widget, Holds holds, std::function<void()> then)
    : LayoutOnce(widget, holds) {
    m_then = std::move(then);
}

LayoutOnce::~LayoutOnce() {
    // With nothing paused, as for a widget not on screen, the destructor ends here and `then` is
    // not called.
    if (m_paused.isEmpty())
        return;
    // A layout may have been deleted while it was paused; its pointer is then null and it is
    // skipped.
    for (const QPointer<QLayout>& layout : m_paused)
        if (layout) {
            layout->setEnabled(true);
            // Enabling alone would leave sizes measured before the changes in use.
            layout->invalidate();
        }
    // What changed inside may change what each ancestor asks for. Qt would learn it only as
    // each layout is laid out in turn, from the inside out, each in the space it had before.
    for (QWidget* w = m_widget; w && !w->isWindow(); w = w->parentWidget())
        w->updateGeometry();
    // Runs last, when the layouts are enabled again and the ancestors have been told of new sizes.
    if (m_then)
        m_then();
}

} // namespace hourglen::ui
