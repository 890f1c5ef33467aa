/*
 * Measures, colours and paints one button class whose look is chosen by its kind. Small helpers
 * turn the kind into font, padding, icon side and corner radius; measure() combines them into a
 * cached size, which sizeHint() and baselineForHeight() read. paintEvent() works from the same
 * helpers, so a change to one of them moves layout and drawing together. Setters that can alter
 * the size drop the cache and tell the layout, while those that alter only colour or strength just
 * repaint. The glass shadow is painted outside the button through the cast-shadow methods.
 */
#include "Button.h"

#include "FocusRing.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace hourglen::ui {

namespace {

bool narrowWindow(const QWidget* w) {
    return w->window()->width() < Tokens::NARROW_BELOW;
}

// Raises each side on its own: in a narrow window 50 by 24 becomes 50 by 36. Wider windows leave
// the size as it is.
QSize withTap(const QWidget* w, QSize size) {
    if (narrowWindow(w))
        return size.expandedTo(QSize(Tokens::TAP_MIN, Tokens::TAP_MIN));
    return size;
}

} // namespace

bool pressesOnEnter(QAbstractButton* button, QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The Enter key of the number pad carries KeypadModifier, which must not count as a held
    // modifier. Shift, Ctrl and the like leave the key to the caller.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    event->accept();
    // A held key repeats, but only its first event clicks. Repeats and presses on a disabled
    // button are still taken, so true does not mean that a click happened.
    if (!event->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}

Button::Button(ButtonKind kind, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind) {
    setText(text);
    setAccessibleName(text);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty(RING_PROPERTY, RING_OUTLINE);
    if (kind == ButtonKind::SmallCaps)
        setCheckable(true);
    // This is only the starting value; setTapTarget() can change it for any kind.
    m_tap = kind != ButtonKind::Link && kind != ButtonKind::SmallCaps;
}

void Button::setText(const QString& text) {
    // Has to be read before the text changes, as it compares the spoken name with the old text. A
    // name that differs from that text was set separately and is kept.
    const bool nameFollows = accessibleName() == QAbstractButton::text();
    QAbstractButton::setText(text);
    if (nameFollows)
        setAccessibleName(text);
}

void Button::setTapTarget(bool on) {
    m_tap = on;
    updateGeometry();
}

void Button::setGlyph(std::optional<Icon> icon) {
    m_icon = icon;
    remeasure();
    updateGeometry();
    update();
}

// Ink does not affect the size, so the measure stays valid and a repaint is enough.
void Button::setInk(ColorRole ink) {
    m_ink = ink;
    update();
}

void Button::setFill(std::optional<ColorRole> fill) {
    m_fill = fill;
    update();
}

void Button::setLinkStyle(const TextStyle& style) {
    m_linkStyle = style;
    remeasure();
    updateGeometry();
    update();
}

void Button::setRowActive(bool active) {
    if (active == m_rowActive)
        return;
    m_rowActive = active;
    update();
}

void Button::setRestingStrength(qreal strength) {
    m_restingStrength = strength;
    update();
}

void Button::setDisabledStrength(qreal strength) {
    m_disabledStrength = strength;
    update();
}

void Button::setSubText(const QString& sub) {
    m_sub = sub;
    remeasure();
    updateGeometry();
    update();
}

QFont Button::textFont() const {
    const Tokens& t = tokens();
    switch (m_kind) {
    case ButtonKind::Primary:
    case ButtonKind::Danger:
        return t.font(TextStyle::body(TextSize::Small).withWeight(500));
    case ButtonKind::Quiet:
    case ButtonKind::NavIcon:
    case ButtonKind::Fade:
        return t.font(TextStyle::body(TextSize::Small));
    case ButtonKind::Link:
        // A style given to setLinkStyle() replaces the default whole, its font included, which is
        // why that setter measures again.
        return t.font(m_linkStyle.value_or(TextStyle::link()));
    case ButtonKind::SmallCaps:
        return t.font(TextStyle::smallCaps());
    }
    return t.font(TextStyle::body(TextSize::Small));
}

// Width is the space at the left and again at the right, height the space above and again below;
// measure() adds each twice.
QSizeF Button::padding() const {
    const Tokens& t = tokens();
    switch (m_kind) {
    case ButtonKind::Primary:
    case ButtonKind::Danger:
    case ButtonKind::Quiet:
        return {t.px(0.9), t.px(0.5)};
    case ButtonKind::NavIcon:
        return {t.px(0.4), t.px(0.4)};
    case ButtonKind::Fade:
        return {t.px(0.3), t.px(0.3)};
    case ButtonKind::Link:
        return {t.px(0.1), t.px(0.15)};
    case ButtonKind::SmallCaps:
        return {t.px(0.15), t.px(0.2)};
    }
    return {};
}

qreal Button::iconSide() const {
    const Tokens& t = tokens();
    switch (m_kind) {
    case ButtonKind::NavIcon:
        return t.px(1.15);
    case ButtonKind::Fade:
        return t.px(0.95);
    default:
        return t.px(1.0);
    }
}

// Links and small caps have no background of their own, so this small radius shapes none of the
// fills in paintEvent(); event() publishes it as a property.
qreal Button::radius() const {
    return m_kind == ButtonKind::Link || m_kind == ButtonKind::SmallCaps ? 2 : tokens().radiusControl;
}

bool Button::framed() const {
    return m_kind == ButtonKind::Primary || m_kind == ButtonKind::Danger || m_kind == ButtonKind::Quiet;
}

// Danger is left out: it keeps its plain red fill in the glass style and casts no glass shadow.
bool Button::glassFill() const {
    return tokens().glass && (m_kind == ButtonKind::Primary || m_kind == ButtonKind::Quiet);
}

// Fills the cache when it is stale and returns it. For a text of 40 by 16, an icon of 14, a gap of
// 5 and padding of 13 by 7, the width is 40 + 14 + 5 + 26 = 85 and the height 16 + 14 = 30. The
// reference points into the button, so a later refill changes what it shows.
const Button::Measure& Button::measure() const {
    // Comparing the text catches every change of words, since setText() does not call remeasure().
    // Other inputs such as icon, second line, link style and tokens are not compared, so whoever
    // changes them has to call it.
    if (m_measure.valid && m_measure.text == text())
        return m_measure;
    Measure& m = m_measure;
    m.text = text();
    m.font = textFont();
    const QFontMetricsF fm(m.font);
    m.height = fm.height();
    m.ascent = fm.ascent();
    m.xHeight = fm.xHeight();
    const QSizeF pad = padding();
    const bool hasText = !m.text.isEmpty();
    qreal w = hasText ? lineWidth(m.font, m.text) : 0;
    qreal h = hasText ? m.height : 0;
    // The struct is reused between fills, so the height of a second line that has since been
    // removed must be cleared.
    m.subHeight = 0;
    if (!m_sub.isEmpty()) {
        const QFont subFont = tokens().font(TextStyle::body(TextSize::XSmall));
        const QFontMetricsF sub(subFont);
        // The two lines are stacked: the wider one sets the width and their heights add up.
        w = std::max(w, lineWidth(subFont, m_sub));
        m.subHeight = sub.height();
        h += m.subHeight;
    }
    if (m_icon) {
        const qreal side = iconSide();
        w += side + (hasText ? tokens().px(0.4) : 0);
        h = std::max(h, side);
    }
    m.size = QSize(qCeil(w + 2 * pad.width()), qCeil(h + 2 * pad.height()));
    m.valid = true;
    return m;
}

void Button::remeasure() {
    m_measure.valid = false;
}

QSize Button::sizeHint() const {
    const QSize size = measure().size;
    // The tap minimum is applied outside the cache because it depends on the window's width, which
    // can change without a call to remeasure().
    return m_tap ? withTap(this, size) : size;
}

QSize Button::minimumSizeHint() const {
    return sizeHint();
}

int Button::baselineForHeight(int height) const {
    const Measure& m = measure();
    qreal content = m.text.isEmpty() ? 0 : m.height;
    content += m.subHeight;
    if (m_icon)
        content = std::max(content, iconSide());
    const qreal top = (height - content) / 2;
    // An icon alone sits on the middle of the row's lower-case letters, not on their baseline.
    return qRound(top + (m.text.isEmpty() ? content / 2 + middleAboveBaseline()
                                          : (m_sub.isEmpty() ? (content - m.height) / 2 : 0) + m.ascent));
}

qreal Button::middleAboveBaseline() const {
    return measure().xHeight / 2;
}

// Hover and a set ink rank differently by kind: on Quiet hover wins over setInk(), on Link a set
// ink stays through hover, and NavIcon and Fade do not change ink at all. Only SmallCaps also
// darkens on focus.
QColor Button::inkColor() const {
    const Tokens& t = tokens();
    const bool hot = underMouse() || hasFocus();
    switch (m_kind) {
    case ButtonKind::Primary:
        return t.glass ? t.glassTokens.onTint : t.color(ColorRole::Paper);
    case ButtonKind::Danger:
        return t.onDanger;
    case ButtonKind::Quiet:
        return t.color(underMouse() ? ColorRole::Ink : m_ink.value_or(ColorRole::InkSoft));
    case ButtonKind::Link:
        return t.color(underMouse() && !m_ink ? ColorRole::Ink : m_ink.value_or(ColorRole::InkSoft));
    case ButtonKind::NavIcon:
    case ButtonKind::Fade:
        return t.color(m_ink.value_or(ColorRole::InkSoft));
    case ButtonKind::SmallCaps:
        return t.color(isChecked() || hot ? ColorRole::Ink : m_ink.value_or(ColorRole::InkMute));
    }
    return t.color(ColorRole::Ink);
}

void Button::paintCastShadow(QPainter& painter, const QRectF& box) const {
    if (!glassFill())
        return;
    const GlassFill fill = m_kind == ButtonKind::Primary ? GlassFill::Tinted : GlassFill::Frosted;
    paintOuterShadows(painter, box, radius(), glassShadows(fill, tokens()));
}

int Button::castShadowReach() const {
    // Zero tells that nothing is painted outside the button, matching the early return in
    // paintCastShadow().
    return glassFill() ? static_cast<int>(shadowReach(tokens().glassTokens.rim)) : 0;
}

bool Button::event(QEvent* e) {
    // New tokens can change fonts and paddings, so the cache has to go before updateGeometry()
    // makes the layout ask for the size again.
    if (isTokensChange(e)) {
        remeasure();
        setProperty(RADIUS_PROPERTY, radius());
        updateGeometry();
        update();
    }
    const bool handled = QAbstractButton::event(e);
    // The shadow lies outside the button, so it has to be refreshed when the button moves,
    // resizes, appears or goes. This follows the base class's handling of the event.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
        e->type() == QEvent::Hide)
        updateCastShadow(this);
    return handled;
}

void Button::keyPressEvent(QKeyEvent* event) {
    if (pressesOnEnter(this, event))
        return;
    // Space and the other keys keep the behaviour of QAbstractButton.
    QAbstractButton::keyPressEvent(event);
}

void Button::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool hovered = underMouse() && isEnabled();
    const bool focused = hasFocus();
    const bool pressed = isDown();
    qreal strength = isEnabled() ? 1.0 : m_disabledStrength;
    // The factors multiply: a disabled Fade button at rest is drawn at 0.4 * 0.45 = 0.18 with the
    // default strengths.
    if (m_kind == ButtonKind::NavIcon && !(hovered || focused))
        strength *= 0.78;
    if (m_kind == ButtonKind::Fade && !(hovered || focused || m_rowActive))
        strength *= m_restingStrength;
    painter.setOpacity(strength);

    QRectF box = rect();
    if (pressed && framed()) {
        if (glassFill()) {
            // Glass buttons sink a pixel and shrink to 98.5 %.
            painter.translate(box.center() + QPointF(0, 1));
            // Moving the origin to the centre before scaling and back afterwards shrinks the
            // button evenly: one 100 wide loses 0.75 at each side.
            painter.scale(0.985, 0.985);
            painter.translate(-box.center());
        } else if (m_kind != ButtonKind::Quiet) {
            painter.translate(0, 0.5);
        }
    }
    const qreal r = radius();
    switch (m_kind) {
    case ButtonKind::Primary:
        if (t.glass) {
            paintGlass(painter, this, box, r, hovered ? GlassFill::TintedHover : GlassFill::Tinted, t);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(hovered ? Tokens::mix(t.color(ColorRole::Ink), t.color(ColorRole::Paper), 0.86)
                                     : t.color(ColorRole::Ink));
            painter.drawPath(roundedPath(box, r));
        }
        break;
    case ButtonKind::Danger:
        painter.setPen(Qt::NoPen);
        painter.setBrush(hovered ? Tokens::mix(t.color(ColorRole::Red), t.color(ColorRole::Ink), 0.86)
                                 : t.color(ColorRole::Red));
        painter.drawPath(roundedPath(box, r));
        break;
    case ButtonKind::Quiet:
        if (t.glass) {
            paintGlass(painter, this, box, r, GlassFill::Frosted, t);
            if (hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(t.color(ColorRole::Ink, 0.04));
                painter.drawPath(roundedPath(box, r));
            }
        } else {
            // Insetting by half a pixel puts a border one pixel wide on whole pixels and inside
            // the widget. The radius shrinks by the same half, and the max keeps it from going
            // below zero.
            const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
            if (m_fill) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(t.color(*m_fill));
                painter.drawPath(roundedPath(inner, std::max<qreal>(0, r - 0.5)));
            }
            painter.setBrush(hovered ? t.color(ColorRole::Ink, 0.04) : QColor(Qt::transparent));
            painter.setPen(QPen(t.color(hovered ? ColorRole::InkFaint : ColorRole::Rule), 1));
            painter.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, r - 0.5)));
        }
        break;
    case ButtonKind::NavIcon:
    case ButtonKind::Fade:
        if (hovered || focused) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.color(ColorRole::Ink, 0.07));
            painter.drawPath(roundedPath(box, r));
        }
        break;
    case ButtonKind::Link:
    case ButtonKind::SmallCaps:
        break;
    }

    // The content: icon, then the text (and its second line), centred as a block.
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    const QColor ink = inkColor();
    const bool hasText = !text().isEmpty();
    const qreal gap = hasText && m_icon ? t.px(0.4) : 0;
    const qreal side = m_icon ? iconSide() : 0;
    const QFont subFont = t.font(TextStyle::body(TextSize::XSmall));
    const QFontMetricsF subFm(subFont);
    // A button held narrower than its text (a long pick's label) cuts the text short.
    const qreal room = std::max<qreal>(0, box.width() - 2 * padding().width() - side - gap);
    // Room is what padding, icon and gap leave: 80 wide with padding 13, icon 14 and gap 5 leaves
    // 35. The half pixel of slack keeps a small rounding difference from shortening a text that
    // fits.
    const QString shown = hasText && lineWidth(font, text()) > room + 0.5
                              ? fm.elidedText(text(), Qt::ElideRight, room)
                              : text();
    const QString shownSub = !m_sub.isEmpty() && lineWidth(subFont, m_sub) > room + 0.5
                                 ? subFm.elidedText(m_sub, Qt::ElideRight, room)
                                 : m_sub;
    const qreal shownW = hasText ? lineWidth(font, shown) : 0.0;
    const qreal textW = std::max(shownW, shownSub.isEmpty() ? 0.0 : lineWidth(subFont, shownSub));
    const qreal contentW = side + gap + textW;
    // Having a second line moves the whole content to the left padding; without one it is centred.
    const bool leftAligned = !m_sub.isEmpty();
    qreal x = leftAligned ? padding().width() : (box.width() - contentW) / 2;
    if (m_icon) {
        paintIcon(painter, *m_icon, QRectF(x, (box.height() - side) / 2, side, side), ink);
        x += side + gap;
    }
    if (hasText) {
        painter.setFont(font);
        painter.setPen(ink);
        // Uses the baseline the layout is given, so the drawn text stands where the row was
        // aligned.
        const qreal base = baselineForHeight(height());
        drawLine(painter, QPointF(x, base), shown);
        // A link gets a line here only if its font does not underline already and its style names
        // an ink for it; otherwise there would be two lines. The m_linkStyle test also guards the
        // dereferences here and below.
        const bool underline = (m_kind == ButtonKind::Link && !font.underline() && m_linkStyle &&
                                m_linkStyle->underlineInkSet) ||
                               (m_kind == ButtonKind::SmallCaps && isChecked());
        if (underline) {
            const ColorRole role =
                m_kind == ButtonKind::SmallCaps ? ColorRole::Ink : m_linkStyle->underlineInk;
            // Rounding down and adding a half puts the line on one row of pixels: a baseline of 22
            // with an underline position of 1.4 gives 23.5. The max keeps it at least a pixel
            // below the baseline.
            const qreal y = std::floor(base + std::max<qreal>(1, fm.underlinePos())) + 0.5;
            painter.setPen(QPen(t.color(role), 1));
            painter.drawLine(QPointF(x, y), QPointF(x + shownW, y));
        }
        if (!m_sub.isEmpty()) {
            painter.setFont(subFont);
            painter.setPen(t.color(ColorRole::InkMute));
            // The second line follows directly under the first: from a baseline of 16, a descent
            // of 4 and a small-font ascent of 9 put its baseline at 29.
            drawLine(painter, QPointF(x, base + fm.descent() + subFm.ascent()), shownSub);
        }
    }
}

} // namespace hourglen::ui
