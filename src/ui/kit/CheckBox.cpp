/*
 * Draws a checkable button as a small square followed by its words. QAbstractButton keeps the
 * checked state and handles the clicks; the code here supplies size, baseline and painting. The
 * size and the painting both work from textFont(), boxSide() and the same gap, and have to stay in
 * step.
 */
#include "CheckBox.h"

#include "ui/look/Icons.h"
#include "ui/look/Paint.h"
#include "ui/look/Text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace hourglen::ui {

CheckBox::CheckBox(const QString& text, QWidget* parent)
    : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("hourglenFocusRing", "outline");
}

QFont CheckBox::textFont() const {
    return tokens().font(TextStyle::body(TextSize::Small, ColorRole::InkSoft));
}

qreal CheckBox::boxSide() const {
    // Whole pixels keep the square's edges sharp.
    return std::round(tokens().px(0.95));
}

QSize CheckBox::sizeHint() const {
    const Tokens& t = tokens();
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    const qreal gap = t.px(0.5);
    // A box of 15, a gap of 8 and words 60 wide give 15 + 8 + 60 + 2 = 85. The gap has to match
    // the offset of the words in paintEvent().
    return QSize(qCeil(boxSide() + gap + lineWidth(font, text()) + 2),
                 qCeil(std::max(fm.height(), boxSide()) + t.px(0.3)));
}

QSize CheckBox::minimumSizeHint() const {
    return sizeHint();
}

// Centres the words in the given height; paintEvent() places both words and square from this
// result.
int CheckBox::baselineForHeight(int height) const {
    const QFontMetricsF fm(textFont());
    return qRound((height - fm.height()) / 2 + fm.ascent());
}

qreal CheckBox::middleAboveBaseline() const {
    return QFontMetricsF(textFont()).xHeight() / 2;
}

bool CheckBox::event(QEvent* e) {
    // Fonts and gaps come from the tokens and are not cached, so asking for a new layout and a
    // repaint is enough.
    if (isTokensChange(e)) {
        setProperty("hourglenRadius", 2.0);
        updateGeometry();
        update();
    }
    return QAbstractButton::event(e);
}

void CheckBox::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const qreal side = boxSide();
    const QFontMetricsF fm(textFont());
    const qreal base = baselineForHeight(height());
    // The box sits on the middle of the words' lower-case letters.
    const qreal top = std::round(base - fm.xHeight() / 2 - side / 2);
    // The half-pixel inset leaves room for the border: with a side of 15 the path runs from 0.5 to
    // 14.5, and a pen one pixel wide covers 0 to 15.
    const QRectF box(0.5, top + 0.5, side - 1, side - 1);
    const qreal r = std::min<qreal>(3, t.radiusControl);
    const bool hot = underMouse() && isEnabled();
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.color(ColorRole::Ink));
        // Without a pen the fill must grow by that half pixel, or a checked square would look
        // smaller than an unchecked one.
        painter.drawPath(roundedPath(box.adjusted(-0.5, -0.5, 0.5, 0.5), r));
        paintIcon(painter, Icon::Check, box.adjusted(1, 1, -1, -1), t.color(ColorRole::Paper));
    } else {
        painter.setBrush(t.color(ColorRole::Card));
        painter.setPen(QPen(t.color(hot ? ColorRole::InkFaint : ColorRole::Rule), 1));
        painter.drawPath(roundedPath(box, r));
    }
    painter.setFont(textFont());
    painter.setPen(t.color(hot ? ColorRole::Ink : ColorRole::InkSoft));
    drawLine(painter, QPointF(side + t.px(0.5), base), text());
}

} // namespace hourglen::ui
