#pragma once

#include "ui/look/Page.h"

#include <QPointer>

namespace hourglen::ui {

/// What a control tells the focus ring: which ring it gets (`RING_OUTLINE` for the keyboard's
/// outline, `RING_FIELD` for a field's soft ring, empty for none) and the radius of its corners.
inline constexpr const char* RING_PROPERTY = "hourglenFocusRing";
inline constexpr const char* RING_OUTLINE = "outline";
inline constexpr const char* RING_FIELD = "field";
inline constexpr const char* RADIUS_PROPERTY = "hourglenRadius";

/// Draws the focus outline around whichever widget under the page holds the focus: the two
/// pixel ink outline for buttons and links reached by the keyboard, the soft ring for
/// fields however they were reached. One per page.
class FocusRing : public TokenWidget {
public:
    explicit FocusRing(Page* page);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* target, bool keyboard);
    void place();

    QPointer<QWidget> m_target;
    bool m_keyboard = false;
    bool m_keyboardMode = false; // the focus last moved by the keyboard, not the mouse
    QRect m_clip;                // the target's visible part, in this widget's coordinates
};

} // namespace hourglen::ui
