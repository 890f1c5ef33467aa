#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace hourglen::ui {

/// The controls under `root` that Tab visits, in the order the page shows them: each
/// container's children in the order of its layout (rows top to bottom, controls left to
/// right), then any children outside the layout. Hidden and disabled controls, scroll areas
/// and sheets (which keep their own order) are left out.
QList<QWidget*> focusOrder(QWidget* root);

/// Moves the focus to the next (or previous) control in `root`'s page order, wrapping at
/// the ends. When the focus is in a control that was just hidden, it goes to the nearest
/// control after it instead (before it at the end), without wrapping. Returns the control.
QWidget* moveFocusInPageOrder(QWidget* root, bool next);

/// Where in the heir the focus lands.
enum class HeirPlace {
    SamePlace, ///< the control at the same place among the heir's (the next row's bin)
    First,     ///< the heir's first control, else the heir itself
    Itself     ///< the heir itself (the running timer's card)
};

/// Before `leaving` is hidden or deleted: when it holds the keyboard focus, the focus goes
/// to `heir`: at the same place among the heir's controls (the next row's bin for a
/// deleted row's bin), else the heir's first, else the heir itself; or to the heir itself.
/// With no heir, it goes to the nearest control after `leaving` in its window. Any sheet
/// that would give the focus back into `leaving` when it closes gives it to the same place
/// instead. Nothing scrolls.
void handFocusOn(QWidget* leaving, QWidget* heir, HeirPlace place = HeirPlace::SamePlace);

/// The control at the same place among `heir`'s as `control` holds among `from`'s.
QWidget* counterpartIn(QWidget* heir, QWidget* from, QWidget* control);

class Sheet;

/// Keeps the focus across a rebuild of `container`: created before the old controls go,
/// `restore` puts the focus (when it was inside) on the new control carrying the same
/// focus key (`setFocusKey`), else the one at the same place, else the container. A sheet
/// that would give the focus back to one of the old controls gives it to the new one.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget* container);
    void restore();
    /// Whether the focus was inside when the keeper was made.
    bool held() const { return m_held; }

private:
    struct Place {
        QPointer<Sheet> sheet; ///< none: the focus itself
        QString key;
        qsizetype index = -1;
    };
    Place placeOf(QWidget* control) const;
    QWidget* find(const Place& place) const;

    QPointer<QWidget> m_container;
    bool m_held = false;
    std::vector<Place> m_places;
};

/// Names a control for `FocusKeeper`: what it stands for, the same in every rebuild.
void setFocusKey(QWidget* control, const QString& key);

} // namespace hourglen::ui
