/*
 * Draws a QLineEdit in the token style by painting in layers: first the frame or glass, then the
 * line edit's own text or a cached placeholder, and last a blinking caret. restyle() turns the
 * tokens into font, palette, margins and ring properties, and runs again on a tokens change or a
 * new size or frame mode. The caret's state is shared by the timer, the focus and key handlers and
 * paintEvent(), with restartCaret() as the one place that starts the blink.
 */
#include "TextField.h"

#include "FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

namespace hourglen::ui {

namespace {

// The line edit draws no caret of its own; the field draws an amber one.
class CaretlessStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style serves all fields, because setStyle() takes no ownership; the application owns it, and
// the QPointer goes null with it, so a later call builds a new one. It is made from the style's
// name since a QProxyStyle given the application's own style object would take that over.
QStyle* caretlessStyle() {
    static QPointer<CaretlessStyle> style;
    if (!style) {
        style = new CaretlessStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

} // namespace

TextField::TextField(QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    setStyle(caretlessStyle());
    setAttribute(Qt::WA_Hover);
    setProperty(RING_PROPERTY, RING_FIELD);
    // The timer is a member and a child at once. Its destructor runs before the QObject base's and
    // takes it off the child list, so it isn't deleted twice.
    m_caretBlink.setParent(this);
    connect(&m_caretBlink, &QTimer::timeout, this, [this] {
        m_caretShown = !m_caretShown;
        update();
    });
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
    // Being frameless also switches frosted(), and with it whether the field casts a shadow.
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

void TextField::restyle() {
    const Tokens& t = tokens();
    setFont(t.font(TextStyle::body(m_size)));
    QPalette p = palette();
    // The line edit paints after paintFrame(), so an opaque base colour would cover the fill and
    // border.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, t.color(ColorRole::Ink));
    p.setColor(QPalette::PlaceholderText, t.color(ColorRole::InkFaint));
    p.setColor(QPalette::Highlight, t.color(ColorRole::Indigo, 0.22));
    p.setColor(QPalette::HighlightedText, t.color(ColorRole::Ink));
    setPalette(p);
    // Glass widens the left margin alone, from 0.7 to 0.9 rem; the right one stays at 0.7.
    // Frameless fields have neither, since the box around them sets the inset.
    const qreal side = m_frameless ? 0 : (t.glass ? t.px(0.9) : t.px(0.7));
    setTextMargins(qRound(side), 0, qRound(m_frameless ? 0 : t.px(0.7)), 0);
    setProperty(RADIUS_PROPERTY, m_frameless ? 0.0 : radius());
    setProperty(RING_PROPERTY, m_frameless ? "" : RING_FIELD);
    updateGeometry();
    update();
}

QSize TextField::sizeHint() const {
    const Tokens& t = tokens();
    const QFontMetricsF fm(font());
    const qreal padY = m_frameless ? t.px(0.25) : t.px(0.45);
    // Rounded up so that the line is not cut: a 16 px line with 7.2 px of padding gives 16 + 14.4
    // + 2 = 32.4, so 33.
    return QSize(qRound(t.px(12)), qCeil(fm.height() + 2 * padY + 2));
}

QSize TextField::minimumSizeHint() const {
    return QSize(qRound(tokens().px(4)), sizeHint().height());
}

int TextField::baselineForHeight(int height) const {
    const QFontMetricsF fm(font());
    // Centres the line and goes down by its ascent: at height 34, with a line of 18 and an ascent
    // of 14, the baseline is at 8 + 14 = 22.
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
    // The shadow depends on the field's place, size and visibility, so it is refreshed after the
    // line edit has handled any change to these.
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
    // Delete removes the next character without moving the cursor, so cursorPositionChanged alone
    // would not bring the caret back.
    restartCaret();
}

// Shows the caret at once and starts a full interval, so it stays solid during typing. The flash
// time covers on and off together: 1000 ms toggles every 500. With no flash time or with reduced
// motion, a focused field keeps a steady caret.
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
        // A translucent fill turns solid under the pointer or in focus, so 0.6 becomes 1.0; a
        // solid one shows no change here.
        painter.setBrush(t.color(m_fill, hot && m_fillStrength < 1 ? 1.0 : m_fillStrength));
        painter.drawPath(roundedPath(box, r));
        const ColorRole border = hasFocus()
                                     ? m_focusBorder
                                     : (underMouse() && m_fillStrength < 1 ? ColorRole::InkFaint : m_border);
        painter.setPen(QPen(t.color(border), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inward puts the 1 px stroke on whole pixels inside the field; the radius
        // shrinks by the same half to keep the corners parallel to the fill.
        painter.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, r - 0.5)));
    }
}

// Decides whether the cheaper paintPlaceholder() can stand in for the line edit's painting.
// Actions and the clear button rule it out, as that method leaves no room for their icons.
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
    // A new text or font discards the measurements. The width of -1 then forces the eliding below
    // to run again, as the text must be cut with the new font.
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
        // The added 1 puts an odd spare pixel above the text: a 17 px line in 20 px starts 2 px
        // down, not 1.
        top = r.y() + (r.height() - kept.height + 1) / 2;
        break;
    }
    const QRect line(r.x() + HORIZONTAL_MARGIN, top, r.width() - 2 * HORIZONTAL_MARGIN, kept.height);
    if (kept.width != line.width()) {
        kept.shown = fm.elidedText(kept.text, Qt::ElideRight, line.width());
        kept.width = line.width();
    }
    // The text's own direction decides, not the layout's, so a right-to-left placeholder is
    // aligned correctly in a left-to-right window.
    const Qt::LayoutDirection direction = kept.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    p.setPen(palette().placeholderText().color());
    p.setLayoutDirection(direction);
    p.drawText(line, int(QStyle::visualAlignment(direction, alignment())), kept.shown);
}

void TextField::paintEvent(QPaintEvent* event) {
    const Tokens& t = tokens();
    paintFrame();
    if (showsOnlyPlaceholder())
        paintPlaceholder();
    else
        QLineEdit::paintEvent(event);
    // A selection hides the caret, and so does the off half of the blink.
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

} // namespace hourglen::ui
