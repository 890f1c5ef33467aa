/*
 * Paints and drives the buttons and the one-line text field, the ring drawn around the focused
 * control, and a row that brings its faint buttons forward. Colours, fonts and lengths come from
 * shared tokens; when these change, a control drops what it measured, asks for a new layout and
 * repaints. Controls publish their ring kind and corner radius as dynamic properties, and the
 * ring, listening to the events of the whole application, reads them to place and shape itself.
 * The row gathers hover and focus changes into one queued pass over its buttons. Size hints,
 * baselines and painting use the same fonts and paddings, so a change to one must be carried to
 * the others.
 */
#include "Controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

#include <cmath>

namespace hourglen::ui {

namespace {

// These names and values tie the controls to FocusRing, which knows a control only by its
// properties. DropDown.cpp writes the same strings as literals, so a change here must be made
// there too, or its ring disappears.
constexpr const char* RING_PROPERTY = "hourglenFocusRing";
constexpr const char* RING_OUTLINE = "outline";
constexpr const char* RING_FIELD = "field";
constexpr const char* RADIUS_PROPERTY = "hourglenRadius";

// The width of the top-level window decides, not that of the widget, so a small button in a wide
// window keeps its natural size.
bool narrowWindow(const QWidget* w) {
    return w->window()->width() < Tokens::NARROW_BELOW;
}

// Each dimension grows on its own and neither shrinks: were TAP_MIN 40, a size of 60 by 24 would
// become 60 by 40 in a narrow window.
QSize withTap(const QWidget* w, QSize size) {
    if (narrowWindow(w))
        return size.expandedTo(QSize(Tokens::TAP_MIN, Tokens::TAP_MIN));
    return size;
}

// The line edit draws no caret of its own; the field draws an amber one.
class CaretlessStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // A width of zero keeps QLineEdit from drawing its caret beside the one TextField::paintEvent
    // draws. Other metrics pass through unchanged.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style serves the text fields together, since setStyle() does not take ownership. The
// application owns it, and the QPointer turns null when the application object goes, so a later
// call builds a new one instead of returning a dangling pointer.
QStyle* caretlessStyle() {
    static QPointer<CaretlessStyle> style;
    if (!style) {
        // Built from the style's name, the proxy gets a base style of its own. Handing it the
        // application's style object would make the proxy that object's owner.
        style = new CaretlessStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

} // namespace

// Returns true when the key has been dealt with, and the caller must then not pass it on. Enter
// with Shift, Ctrl or another modifier is refused and left to the caller.
bool pressesOnEnter(QAbstractButton* button, QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The Enter key of the number pad carries KeypadModifier by itself, so that flag is masked out
    // before asking whether a modifier is held.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    event->accept();
    // A held key repeats, but only its first press clicks. The repeats, and presses on a disabled
    // button, still count as handled.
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
    // Links and small caps sit within lines of text, so they keep their natural size in a narrow
    // window unless setTapTarget() says otherwise.
    m_tap = kind != ButtonKind::Link && kind != ButtonKind::SmallCaps;
}

void Button::setText(const QString& text) {
    // Must be asked before the text changes. A name equal to the old text follows the new one:
    // "Save" turned into "Saved" renames both, while a name set by hand, such as "Save the entry",
    // stays.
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
    // measure() notices a changed text by itself but not a changed icon, second line or font, so
    // the setters for those must drop the measure before asking for a new layout.
    remeasure();
    updateGeometry();
    update();
}

void Button::setInk(ColorRole ink) {
    m_ink = ink;
    update();
}

// The fill is painted only on a Quiet button, and only when the tokens are not glass.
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

// Called by HoverRow::refresh(), often with an unchanged value, so the early return spares a
// repaint. Only the Fade kind looks at the flag when painting.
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
        return t.font(m_linkStyle.value_or(TextStyle::link()));
    case ButtonKind::SmallCaps:
        return t.font(TextStyle::smallCaps());
    }
    return t.font(TextStyle::body(TextSize::Small));
}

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

// measure(), baselineForHeight() and paintEvent() all take the icon's side from here, which keeps
// the reserved room and the drawn icon in step.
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

qreal Button::radius() const {
    return m_kind == ButtonKind::Link || m_kind == ButtonKind::SmallCaps ? 2 : tokens().radiusControl;
}

bool Button::framed() const {
    return m_kind == ButtonKind::Primary || m_kind == ButtonKind::Danger || m_kind == ButtonKind::Quiet;
}

// Danger is left out: it keeps its solid red under glass tokens, and so has no cast shadow and
// takes the flat kind of press.
bool Button::glassFill() const {
    return tokens().glass && (m_kind == ButtonKind::Primary || m_kind == ButtonKind::Quiet);
}

// The result is kept until remeasure() or a different text. Comparing the text here also catches a
// change made through QAbstractButton::setText(), which the base class does not make virtual. The
// returned reference points at the kept measure, so a later call may overwrite what it shows.
const Button::Measure& Button::measure() const {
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
    m.subHeight = 0;
    if (!m_sub.isEmpty()) {
        const QFont subFont = tokens().font(TextStyle::body(TextSize::XSmall));
        const QFontMetricsF sub(subFont);
        // The second line is stacked under the first, so the wider of the two sets the width while
        // their heights add up. An icon stands beside them: it adds to the width but only raises
        // the height if it is taller.
        w = std::max(w, lineWidth(subFont, m_sub));
        m.subHeight = sub.height();
        h += m.subHeight;
    }
    if (m_icon) {
        const qreal side = iconSide();
        w += side + (hasText ? tokens().px(0.4) : 0);
        h = std::max(h, side);
    }
    // Rounded up so the text is not cut by a fraction of a pixel: text 60.3 wide and 17 high with
    // a padding of 9 by 5 gives 79 by 27.
    m.size = QSize(qCeil(w + 2 * pad.width()), qCeil(h + 2 * pad.height()));
    m.valid = true;
    return m;
}

void Button::remeasure() {
    m_measure.valid = false;
}

QSize Button::sizeHint() const {
    const QSize size = measure().size;
    return m_tap ? withTap(this, size) : size;
}

QSize Button::minimumSizeHint() const {
    return sizeHint();
}

// Centres the content as paintEvent() does and returns the first line's baseline from the top.
// With a height of 30, a text height of 18 and an ascent of 14, top is 6 and the baseline 20. An
// icon of 24 gives top 3, plus 3 to centre the text beside it, plus 14: again 20. With a second
// line the text starts at the top of the block, so no centring is added.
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

// The kinds rank hover and a set ink differently. On a Quiet button hover wins over the ink from
// setInk(); on a Link the set ink wins and hover shows only without one; NavIcon and Fade do not
// change ink on hover, but gain a background and strength in paintEvent().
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
    return glassFill() ? static_cast<int>(shadowReach(tokens().glassTokens.rim)) : 0;
}

bool Button::event(QEvent* e) {
    // The old measure must go before updateGeometry(), or the layout would be answered with sizes
    // from the old font. The radius is published again for FocusRing, which reads it only from the
    // property.
    if (isTokensChange(e)) {
        remeasure();
        setProperty(RADIUS_PROPERTY, radius());
        updateGeometry();
        update();
    }
    const bool handled = QAbstractButton::event(e);
    // The cast shadow lies outside the button's own rectangle, where its paintEvent() cannot draw,
    // so it has to be refreshed when the button moves, changes size, or comes and goes. This runs
    // after the base class has handled the event.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
        e->type() == QEvent::Hide)
        updateCastShadow(this);
    return handled;
}

void Button::keyPressEvent(QKeyEvent* event) {
    if (pressesOnEnter(this, event))
        return;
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
    // Strengths multiply: a disabled NavIcon with a disabled strength of 0.5 is painted at 0.5 ×
    // 0.78 = 0.39. Fade rests at its own strength until it is hovered, focused or its row is
    // active.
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
            painter.scale(0.985, 0.985);
            // Scaling works from the origin, so the centre is moved there first and back
            // afterwards. A box 200 wide loses 3 pixels, 1.5 on each side, rather than all of them
            // at the right.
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
            const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
            if (m_fill) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(t.color(*m_fill));
                painter.drawPath(roundedPath(inner, std::max<qreal>(0, r - 0.5)));
            }
            painter.setBrush(hovered ? t.color(ColorRole::Ink, 0.04) : QColor(Qt::transparent));
            painter.setPen(QPen(t.color(hovered ? ColorRole::InkFaint : ColorRole::Rule), 1));
            // A pen one pixel wide is centred on its path, so the half-pixel inset makes the
            // border fill whole pixels inside the widget instead of being half cut off at the
            // edge. The radius shrinks by the same half to stay parallel to the outer corner.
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
    const QString shown = hasText && lineWidth(font, text()) > room + 0.5
                              ? fm.elidedText(text(), Qt::ElideRight, room)
                              : text();
    const QString shownSub = !m_sub.isEmpty() && lineWidth(subFont, m_sub) > room + 0.5
                                 ? subFm.elidedText(m_sub, Qt::ElideRight, room)
                                 : m_sub;
    const qreal shownW = hasText ? lineWidth(font, shown) : 0.0;
    const qreal textW = std::max(shownW, shownSub.isEmpty() ? 0.0 : lineWidth(subFont, shownSub));
    const qreal contentW = side + gap + textW;
    // A button with a second line starts at its left padding, so both lines share a left edge; the
    // others centre icon and text together.
    const bool leftAligned = !m_sub.isEmpty();
    qreal x = leftAligned ? padding().width() : (box.width() - contentW) / 2;
    if (m_icon) {
        paintIcon(painter, *m_icon, QRectF(x, (box.height() - side) / 2, side, side), ink);
        x += side + gap;
    }
    if (hasText) {
        painter.setFont(font);
        painter.setPen(ink);
        const qreal base = baselineForHeight(height());
        drawLine(painter, QPointF(x, base), shown);
        // A link is underlined here only if its style sets an ink for the line and the font does
        // not underline already, which would give two lines. A small-caps button shows its checked
        // state this way.
        const bool underline = (m_kind == ButtonKind::Link && !font.underline() && m_linkStyle &&
                                m_linkStyle->underlineInkSet) ||
                               (m_kind == ButtonKind::SmallCaps && isChecked());
        if (underline) {
            const ColorRole role =
                m_kind == ButtonKind::SmallCaps ? ColorRole::Ink : m_linkStyle->underlineInk;
            // Snapped to the middle of a pixel row so the line stays sharp, and kept at least one
            // pixel under the baseline: a base of 20 and an underline position of 1.6 give
            // floor(21.6) + 0.5 = 21.5.
            const qreal y = std::floor(base + std::max<qreal>(1, fm.underlinePos())) + 0.5;
            painter.setPen(QPen(t.color(role), 1));
            painter.drawLine(QPointF(x, y), QPointF(x + shownW, y));
        }
        if (!m_sub.isEmpty()) {
            painter.setFont(subFont);
            painter.setPen(t.color(ColorRole::InkMute));
            // The second baseline lies one descent and one small ascent below the first, which
            // matches the plain sum of the two font heights in measure().
            drawLine(painter, QPointF(x, base + fm.descent() + subFm.ascent()), shownSub);
        }
    }
}

TextField::TextField(QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    setStyle(caretlessStyle());
    setAttribute(Qt::WA_Hover);
    setProperty(RING_PROPERTY, RING_FIELD);
    m_caretBlink.setParent(this);
    connect(&m_caretBlink, &QTimer::timeout, this, [this] {
        m_caretShown = !m_caretShown;
        update();
    });
    // Moving the caret starts the blink anew, so it stays visible while it travels instead of
    // vanishing halfway through a step.
    connect(this, &QLineEdit::cursorPositionChanged, this, &TextField::restartCaret);
    restyle();
}

void TextField::setSurface(ColorRole fill, qreal fillStrength, ColorRole border, ColorRole focusBorder) {
    m_fill = fill;
    m_fillStrength = fillStrength;
    m_border = border;
    m_focusBorder = focusBorder;
    update();
}

void TextField::setFrameless(bool on) {
    m_frameless = on;
    restyle();
    // Going frameless or back also switches the frosted surface on or off under glass tokens, and
    // the shadow outside the field must follow.
    updateCastShadow(this);
}

void TextField::setTextSize(TextSize size) {
    m_size = size;
    restyle();
}

bool TextField::frosted() const {
    return tokens().glass && !m_frameless;
}

qreal TextField::radius() const {
    return tokens().radiusControl;
}

// Brings the font, palette, margins and ring properties in line with the tokens and the field's
// own settings. It runs at construction, after setFrameless() and setTextSize(), and on a token
// change.
void TextField::restyle() {
    const Tokens& t = tokens();
    setFont(t.font(TextStyle::body(m_size)));
    QPalette p = palette();
    // paintFrame() has already drawn the surface when QLineEdit paints its panel, and an opaque
    // base colour would cover it.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, t.color(ColorRole::Ink));
    p.setColor(QPalette::PlaceholderText, t.color(ColorRole::InkFaint));
    p.setColor(QPalette::Highlight, t.color(ColorRole::Indigo, 0.22));
    p.setColor(QPalette::HighlightedText, t.color(ColorRole::Ink));
    setPalette(p);
    const qreal side = m_frameless ? 0 : (t.glass ? t.px(0.9) : t.px(0.7));
    setTextMargins(qRound(side), 0, qRound(m_frameless ? 0 : t.px(0.7)), 0);
    setProperty(RADIUS_PROPERTY, m_frameless ? 0.0 : radius());
    // An empty kind matches neither ring in FocusRing::place(), so a frameless field gets none.
    setProperty(RING_PROPERTY, m_frameless ? "" : RING_FIELD);
    updateGeometry();
    update();
}

QSize TextField::sizeHint() const {
    const Tokens& t = tokens();
    const QFontMetricsF fm(font());
    const qreal padY = m_frameless ? t.px(0.25) : t.px(0.45);
    // The hint leaves the text's width out, so the field does not grow while typing. A font height
    // of 18 with a padding of 7 gives 18 + 14 + 2 = 34.
    return QSize(qRound(t.px(12)), qCeil(fm.height() + 2 * padY + 2));
}

QSize TextField::minimumSizeHint() const {
    return QSize(qRound(tokens().px(4)), sizeHint().height());
}

int TextField::baselineForHeight(int height) const {
    const QFontMetricsF fm(font());
    return qRound((height - fm.height()) / 2 + fm.ascent());
}

qreal TextField::middleAboveBaseline() const {
    return QFontMetricsF(font()).xHeight() / 2;
}

void TextField::paintCastShadow(QPainter& painter, const QRectF& box) const {
    if (frosted())
        paintOuterShadows(painter, box, radius(), tokens().glassTokens.rim);
}

int TextField::castShadowReach() const {
    return frosted() ? static_cast<int>(shadowReach(tokens().glassTokens.rim)) : 0;
}

bool TextField::event(QEvent* e) {
    if (isTokensChange(e))
        restyle();
    const bool handled = QLineEdit::event(e);
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
        e->type() == QEvent::Hide)
        updateCastShadow(this);
    return handled;
}

void TextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    restartCaret();
}

void TextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    m_caretBlink.stop();
    update();
}

void TextField::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    restartCaret();
}

// Shows the caret at once and starts a full interval from now. The system's flash time covers one
// shown and one hidden phase, so 1000 ms toggles every 500 ms. With a flash time of zero or
// reduced motion the timer stops while the caret is shown, leaving it steady.
void TextField::restartCaret() {
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0 && !tokens().reducedMotion)
        m_caretBlink.start(flash / 2);
    else
        m_caretBlink.stop();
    update();
}

void TextField::paintFrame() {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal r = radius();
    const bool hot = hasFocus() || underMouse();
    if (frosted()) {
        paintGlass(painter, this, box, r, GlassFill::Frosted, t);
    } else if (!m_frameless) {
        painter.setPen(Qt::NoPen);
        // A fill weaker than full becomes solid under the pointer or in focus: a strength of 0.6
        // is painted at 1.0. Such a field also takes the fainter ink for its border on hover,
        // while a field already solid keeps its border until it is focused.
        painter.setBrush(t.color(m_fill, hot && m_fillStrength < 1 ? 1.0 : m_fillStrength));
        painter.drawPath(roundedPath(box, r));
        const ColorRole border = hasFocus()
                                     ? m_focusBorder
                                     : (underMouse() && m_fillStrength < 1 ? ColorRole::InkFaint : m_border);
        painter.setPen(QPen(t.color(border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, r - 0.5)));
    }
}

// Decides whether paintPlaceholder() may stand in for QLineEdit's painting. Actions and the clear
// button rule it out because they take room beside the text, and paintPlaceholder() reckons with
// textMargins() alone.
bool TextField::showsOnlyPlaceholder() const {
    // Out of focus there is no caret, no selection and nothing being composed: the line edit
    // would paint its panel and the placeholder, and nothing else.
    return !hasFocus() && text().isEmpty() && !placeholderText().isEmpty() && actions().isEmpty() &&
           !isClearButtonEnabled();
}

void TextField::paintPlaceholder() {
    // The line edit's own steps, with its fixed margins of 1 px above and 2 px beside the line.
    constexpr int VERTICAL_MARGIN = 1;
    constexpr int HORIZONTAL_MARGIN = 2;
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    const QRect r =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    p.setClipRect(r);
    const QFontMetrics fm = fontMetrics();
    Placeholder& kept = m_placeholder;
    // A new text or font drops what was kept. The height is measured again here, and the reset
    // width makes the shortening below run again; otherwise a repaint of an unchanged field reuses
    // both.
    if (kept.text != placeholderText() || kept.font != font()) {
        kept = Placeholder{placeholderText(), font(), 0, -1, {}};
        kept.height = std::max(fm.boundingRect(kept.text).height(), fm.height());
    }
    int top = 0;
    switch (QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = r.y() + r.height() - kept.height - VERTICAL_MARGIN;
        break;
    case Qt::AlignTop:
        top = r.y() + VERTICAL_MARGIN;
        break;
    default:
        // The added 1 rounds an odd remainder up: a line of 17 in a height of 30 leaves 13 and
        // starts at 7, and a line of 18 leaves 12 and starts at 6.
        top = r.y() + (r.height() - kept.height + 1) / 2;
        break;
    }
    const QRect line(r.x() + HORIZONTAL_MARGIN, top, r.width() - 2 * HORIZONTAL_MARGIN, kept.height);
    if (kept.width != line.width()) {
        kept.shown = fm.elidedText(kept.text, Qt::ElideRight, line.width());
        kept.width = line.width();
    }
    // The side the placeholder starts from follows its own script, not the direction of the
    // layout.
    const Qt::LayoutDirection direction = kept.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    p.setPen(palette().placeholderText().color());
    p.setLayoutDirection(direction);
    p.drawText(line, int(QStyle::visualAlignment(direction, alignment())), kept.shown);
}

void TextField::paintEvent(QPaintEvent* event) {
    const Tokens& t = tokens();
    // The order builds the layers: surface, then text, then caret. Each step has its own painter
    // that ends before the next begins, as a widget takes only one active painter at a time.
    paintFrame();
    if (showsOnlyPlaceholder())
        paintPlaceholder();
    else
        QLineEdit::paintEvent(event);
    // The caret gives way to a selection. The focus is asked here as well, because focusOutEvent()
    // stops the timer without clearing m_caretShown.
    if (hasFocus() && m_caretShown && !hasSelectedText()) {
        QPainter painter(this);
        // The line control's cursor rectangle reaches five pixels left of the caret.
        const QRect cursor = cursorRect();
        const QFontMetricsF fm(font());
        const qreal x = cursor.left() + 5;
        const qreal top = (height() - fm.height()) / 2;
        painter.fillRect(QRectF(x, top, 1.5, fm.height()), t.color(ColorRole::Amber));
    }
}

FocusRing::FocusRing(Page* page)
    : TokenWidget(page) {
    // The ring lies on top of the control it surrounds, so clicks must pass through it and it must
    // not take the focus itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Focus can land on any descendant of the page, including ones made later, so the ring watches
    // the application rather than single controls. The filter must return false throughout, or it
    // would swallow events meant for others.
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
    // A press ends the keyboard mode for the next change of focus. An outline already shown stays,
    // because place() goes by m_keyboard, which only follow() changes.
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
        // An ancestor counts too: scrolling moves the target without an event of its own. The
        // filter runs before the widget has handled the event, so placing is queued until children
        // have been laid out. Moving the ring does not set this off again, as the ring is neither
        // the target nor its ancestor.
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

// A field gets its ring however the focus arrived, while an outline needs the keyboard. A control
// without the property, or one that is hidden, gets none. The method may run several times for one
// change, since it works everything out afresh.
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
    for (QWidget* w = m_target->parentWidget(); w && w != page; w = w->parentWidget())
        visible &= QRect(w->mapTo(page, QPoint(0, 0)), w->size());
    // The room the ring needs outside the target. paintEvent() takes the same 5 off again to find
    // the target's box, so the two must change together.
    const int margin = 5;
    setGeometry(target.adjusted(-margin, -margin, margin, margin));
    // Turned into the ring's own coordinates, so it has to come after setGeometry(). A target at
    // (10, 90) of 100 by 30, in a scroll area ending at 100, shows 10 of its height; the ring sits
    // at (5, 85) and the clip becomes (0, 0) of 110 by 20, which cuts its lower part off.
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
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    const qreal r = m_target->property(RADIUS_PROPERTY).toReal();
    if (m_target->property(RING_PROPERTY).toString() == RING_FIELD)
        paintFieldRing(painter, box, r, tokens());
    else
        paintFocusOutline(painter, box, r, tokens());
}

HoverRow::HoverRow(QWidget* parent)
    : Box(parent) {
    setAttribute(Qt::WA_Hover);
    // The handle is kept so that the destructor can cut the connection itself, before QWidget
    // deletes the children.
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
    // Several changes in one turn of the loop share one refresh, which reads the flags when it
    // runs: a pointer that enters and leaves at once ends as not hovered.
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &HoverRow::refresh, Qt::QueuedConnection);
}

void HoverRow::refresh() {
    m_refreshPending = false;
    // The search goes through all levels below the row and is made afresh each time, so a button
    // added later joins at the next refresh, not before.
    for (Button* button : findChildren<Button*>())
        if (button->kind() == ButtonKind::Fade)
            button->setRowActive(m_hovered || m_focusInside);
}

} // namespace hourglen::ui
