#pragma once

#include "ui/look/HeightCache.h"

#include <QBoxLayout>
#include <QLayout>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

namespace hourglen::ui {

class HasBaseline;
class FollowsBaseline;

/// A horizontal row whose texts share one baseline, whatever their faces and sizes (a
/// name, its leader and its figure; a title and its note). Widgets that are not text
/// (icons, buttons without a baseline) are centred on the middle of the largest text's
/// lower-case letters. Widgets with stretch take the spare room; when room is short,
/// those that can shrink (elided names) give it up first.
class BaselineLayout : public QLayout {
public:
    explicit BaselineLayout(QWidget* parent = nullptr);
    ~BaselineLayout() override;

    void addWidget(QWidget* widget, int stretch = 0);
    void addSpacing(int size);
    void addStretch(int stretch = 1);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void invalidate() override;

    /// Where the shared baseline lies when the row is `height` tall, from its top.
    int baselineForHeight(int height) const;
    /// Half the x-height of the row's largest text.
    qreal middleAboveBaseline() const;

private:
    struct Slot {
        QLayoutItem* item;
        int stretch;
        // What the item is, found once: the row is measured many times a click.
        const HasBaseline* text = nullptr;
        FollowsBaseline* follower = nullptr;
    };
    Slot slotFor(QLayoutItem* item, int stretch) const;
    struct Rows {
        int baseline; // from the top of the content
        int height;   // of the content
        qreal middle; // distance above the baseline where non-text items centre
    };
    /// With `widths`, each wrapping text is measured at the width it is laid out at.
    Rows measure(const QList<int>* widths = nullptr) const;
    QSize totalSize(bool minimum) const;
    bool measuresKept() const;
    /// How wide each item is laid out when the row's content is `width` wide.
    QList<int> widthsFor(int width) const;

    QList<Slot> m_slots;
    // Measured once until something in the row changes (Qt invalidates the layout then):
    // each text's baseline asks for the row's measure again.
    mutable HeightCache<> m_heights;
    mutable std::optional<Rows> m_rows;
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSize;
    bool m_placed = false; ///< the items sit where the current geometry puts them
};

/// A row that wraps onto further lines when it runs out of room, its items centred on
/// each line; aligned left or right (the footer's buttons, the masthead's controls, the
/// time-check answers). A trailing item, with every item after it, is pushed to the right
/// end of its line and wraps as one block.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignLeft);
    ~FlowLayout() override;

    void addWidget(QWidget* widget, bool trailing = false);
    /// Puts a widget at `index` among the items (the footer's left-hand buttons).
    void insertWidget(int index, QWidget* widget, bool trailing = false);
    /// Marks the widget's item as trailing or not. A hidden trailing item hands its place
    /// at the right end to the next item shown.
    void setTrailing(QWidget* widget, bool trailing);
    /// Where each line's items sit when no item on it is trailing.
    void setLineAlignment(Qt::Alignment alignment);
    /// Space between items on a line and between lines, px.
    void setSpacings(int horizontal, int vertical);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int arrange(const QRect& rect, bool apply) const;

    struct Slot {
        QLayoutItem* item;
        bool trailing;
    };
    QList<Slot> m_slots;
    Qt::Alignment m_alignment;
    int m_hSpacing = 8;
    int m_vSpacing = 8;
};

/// Puts `widget` in `box` at `index` (at the end when -1) and shows it at once. Left to Qt, a
/// widget added to a visible page is shown on the next turn, one at a time, each laying out
/// every ancestor, and only after the page was laid out for the change that added it.
void addShown(QBoxLayout* box, QWidget* widget, int index = -1);

/// While it lives, children of `widget` are shown and hidden without Qt laying out every
/// ancestor at once for each child shown; when it goes, the window is laid out once, on the
/// next turn of the event loop, as after any other change. A page with a long list moves
/// every row each time it is laid out.
class LayoutOnce {
public:
    enum class Holds { Ancestors, WidgetAndAncestors };
    explicit LayoutOnce(QWidget* widget, Holds holds = Holds::Ancestors);
    /// `then` runs when the layouts are let go, to lay them out there and then.
    LayoutOnce(QWidget* widget, Holds holds, std::function<void()> then);
    ~LayoutOnce();
    LayoutOnce(const LayoutOnce&) = delete;
    LayoutOnce& operator=(const LayoutOnce&) = delete;

private:
    QPointer<QWidget> m_widget;
    QList<QPointer<QLayout>> m_paused;
    std::function<void()> m_then;
};

} // namespace hourglen::ui
