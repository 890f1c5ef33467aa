#include "Text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace hourglen::ui {

namespace {

qreal digitCell(const QFontMetricsF& fm) {
    qreal widest = 0;
    for (QChar d = u'0'; d <= u'9'; d = QChar(d.unicode() + 1))
        widest = std::max(widest, fm.horizontalAdvance(d));
    return widest;
}

constexpr qreal CLOCK_DIGIT_EM = 0.64;
constexpr qreal CLOCK_COLON_EM = 0.32;

qreal clockCell(const QFont& font, QChar c) {
    const qreal em = font.pixelSize() > 0 ? font.pixelSize() : QFontMetricsF(font).height();
    return (c == u':' ? CLOCK_COLON_EM : CLOCK_DIGIT_EM) * em;
}

// What shaped text is remembered under: the same words in the same face, at the same
// resolution and direction, drawn the same way.
struct ShapeKey {
    enum class Kind { Line, Tabular, Width };
    QString text;
    QFont font;
    qreal dpi = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Kind kind = Kind::Line;
    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

size_t qHash(const ShapeKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.dpi, int(key.direction), int(key.kind));
}

// One part of a line drawn at its own place: the whole line, or a run of letters or one
// digit of a tabular figure. `shift` and `advance` repeat the sums the unshaped drawing does,
// so every part lands on the same fraction of a pixel.
struct Piece {
    qreal shift = 0;
    qreal advance = 0;
    QList<QGlyphRun> runs;
};

struct Shaped {
    bool drawable = true; // false: a text the painter must lay out itself (breaks, tabs)
    std::vector<Piece> pieces;
    qreal width = 0;
};

// The last two generations of what was shaped: the page's words stay while a ticking clock's
// figures pass through and are forgotten.
class ShapeCache {
public:
    template <class Make> const Shaped& get(const ShapeKey& key, Make make) {
        if (const auto found = m_now.constFind(key); found != m_now.cend())
            return *found;
        if (m_now.size() >= GENERATION) {
            m_before = std::move(m_now);
            m_now = {};
        }
        const auto old = m_before.find(key);
        return *m_now.insert(key, old != m_before.end() ? std::move(*old) : make());
    }

private:
    static constexpr qsizetype GENERATION = 1024;
    QHash<ShapeKey, Shaped> m_now;
    QHash<ShapeKey, Shaped> m_before;
};

ShapeCache& shapeCache() {
    static ShapeCache cache;
    return cache;
}

bool needsPainterLayout(const QString& text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// The glyphs of one line with their positions from the baseline at x = 0, as QPainter::drawText
// lays them out: one line, in the painter's direction, unaligned.
std::optional<QList<QGlyphRun>> shapeLine(const QString& text, const QFont& font,
                                          Qt::LayoutDirection direction) {
    if (needsPainterLayout(text))
        return std::nullopt;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return QList<QGlyphRun>{};
    line.setPosition(QPointF(0, 0));
    const bool oneLine = !layout.createLine().isValid(); // asking for a second lays out the first
    layout.endLayout();
    if (!oneLine || line.textLength() != text.size())
        return std::nullopt;
    QList<QGlyphRun> runs = line.glyphRuns();
    // The positions are exact multiples of 1/64 px, so moving them onto the baseline loses nothing.
    const qreal baseline = line.y() + line.ascent();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p.ry() -= baseline;
        run.setPositions(positions);
    }
    return runs;
}

// Walks a tabular text as it is drawn: runs of other characters as they come, each digit
// centred in the widest digit's cell; `part(text, shift, advance)` takes each piece in turn.
template <class Part> void walkTabular(const QFontMetricsF& fm, const QString& text, Part part) {
    const qreal cell = digitCell(fm);
    QString run;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        part(run, 0, fm.horizontalAdvance(run));
        run.clear();
    };
    for (const QChar c : text) {
        if (!c.isDigit()) {
            run += c;
            continue;
        }
        flush();
        part(QString(c), (cell - fm.horizontalAdvance(c)) / 2, cell);
    }
    flush();
}

Shaped shapePlain(const QString& text, const QFont& font, Qt::LayoutDirection direction) {
    Shaped shaped;
    if (auto runs = shapeLine(text, font, direction))
        shaped.pieces.push_back(Piece{0, 0, std::move(*runs)});
    else
        shaped.drawable = false;
    return shaped;
}

Shaped shapeTabular(const QString& text, const QFont& font, Qt::LayoutDirection direction) {
    Shaped shaped;
    walkTabular(QFontMetricsF(font), text, [&](const QString& part, qreal shift, qreal advance) {
        auto runs = shapeLine(part, font, direction);
        if (!runs)
            shaped.drawable = false;
        else
            shaped.pieces.push_back(Piece{shift, advance, std::move(*runs)});
    });
    return shaped;
}

// QPainter::drawText starts its line at the origin cut down to a whole 1/64 px.
qreal toFixed(qreal x) {
    return qreal(int(x * 64)) / 64;
}

bool paintsPlainly(const QPainter& painter) {
    const QFont& font = painter.font();
    return !font.underline() && !font.overline() && !font.strikeOut() && painter.pen().style() != Qt::NoPen;
}

ShapeKey keyFor(const QPainter& painter, const QString& text, ShapeKey::Kind kind) {
    return ShapeKey{text, painter.font(), QFontMetricsF(painter.font()).fontDpi(), painter.layoutDirection(),
                    kind};
}

// Draws the text from its kept glyphs, shaped by `shape` the first time; `unshaped` draws it
// as the painter would when the painter must lay it out itself.
template <class Unshaped>
void drawKept(QPainter& painter, const QPointF& origin, const QString& text, ShapeKey::Kind kind,
              Shaped (*shape)(const QString&, const QFont&, Qt::LayoutDirection), Unshaped unshaped) {
    if (!paintsPlainly(painter))
        return unshaped();
    const Shaped& shaped = shapeCache().get(
        keyFor(painter, text, kind), [&] { return shape(text, painter.font(), painter.layoutDirection()); });
    if (!shaped.drawable)
        return unshaped();
    qreal x = origin.x();
    for (const Piece& piece : shaped.pieces) {
        const QPointF at(toFixed(x + piece.shift), origin.y());
        for (const QGlyphRun& run : piece.runs)
            painter.drawGlyphRun(at, run);
        x += piece.advance;
    }
}

void drawTabularUnshaped(QPainter& painter, const QPointF& origin, const QString& text) {
    qreal x = origin.x();
    walkTabular(QFontMetricsF(painter.font()), text, [&](const QString& part, qreal shift, qreal advance) {
        painter.drawText(QPointF(x + shift, origin.y()), part);
        x += advance;
    });
}

} // namespace

qreal textWidth(const QFont& font, const QString& text, bool tabular) {
    if (!tabular)
        return lineWidth(font, text);
    const QFontMetricsF fm(font);
    const qreal cell = digitCell(fm);
    qreal width = 0;
    for (const QChar c : text)
        width += c.isDigit() ? cell : fm.horizontalAdvance(c);
    return width;
}

qreal lineWidth(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    const ShapeKey key{text, font, fm.fontDpi(), Qt::LeftToRight, ShapeKey::Kind::Width};
    return shapeCache().get(key, [&] { return Shaped{false, {}, fm.horizontalAdvance(text)}; }).width;
}

void drawLine(QPainter& painter, const QPointF& origin, const QString& text) {
    if (text.isEmpty())
        return;
    drawKept(painter, origin, text, ShapeKey::Kind::Line, shapePlain,
             [&] { painter.drawText(origin, text); });
}

void drawText(QPainter& painter, const QPointF& origin, const QString& text, bool tabular) {
    if (!tabular)
        return drawLine(painter, origin, text);
    drawKept(painter, origin, text, ShapeKey::Kind::Tabular, shapeTabular,
             [&] { drawTabularUnshaped(painter, origin, text); });
}

qreal clockFigureWidth(const QFont& font, const QString& text) {
    qreal width = 0;
    for (const QChar c : text)
        width += clockCell(font, c);
    return width;
}

void drawClockFigure(QPainter& painter, const QPointF& origin, const QString& text) {
    const QFontMetricsF fm(painter.font());
    qreal x = origin.x();
    for (const QChar c : text) {
        const qreal cell = clockCell(painter.font(), c);
        painter.drawText(QPointF(x + (cell - fm.horizontalAdvance(c)) / 2, origin.y()), QString(c));
        x += cell;
    }
}

Label::Label(const QString& text, const TextStyle& style, QWidget* parent)
    : TokenWidget(parent)
    , m_text(text)
    , m_style(style) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Label::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_spokenAs.value_or(text));
    remeasure();
    updateGeometry();
    update();
}

void Label::setTextStyle(const TextStyle& style) {
    if (style == m_style)
        return;
    m_style = style;
    remeasure();
    updateGeometry();
    update();
}

void Label::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    m_heights.clear();
    update();
}

void Label::setWordWrap(bool on) {
    m_wrap = on;
    QSizePolicy policy = sizePolicy();
    // Wrapped text may need more height than its preferred measure gives it.
    policy.setVerticalPolicy(on ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    remeasure();
    updateGeometry();
}

void Label::setSpokenAs(std::optional<QString> spoken) {
    m_spokenAs = std::move(spoken);
    setAccessibleName(m_spokenAs.value_or(m_text));
}

void Label::setWrapWhenShort() {
    m_wrapOnlyWhenShort = true;
    setWordWrap(true);
}

void Label::setClickable(bool on) {
    m_clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Label::tokensChanged() {
    remeasure();
    TokenWidget::tokensChanged();
}

void Label::remeasure() {
    m_measure.valid = false;
    m_heights.clear();
}

const Label::Measure& Label::measure() const {
    if (!m_measure.valid) {
        Measure& m = m_measure;
        m.font = tokens().font(m_style);
        const QFontMetricsF fm(m.font);
        m.ascent = fm.ascent();
        m.height = fm.height();
        m.xHeight = fm.xHeight();
        m.lineHeight = qCeil(fm.height());
        m.exactWidth = textWidth(m.font, m_text, m_style.tabular);
        m.textWidth = qCeil(m.exactWidth);
        m.ellipsisWidth = qCeil(fm.horizontalAdvance(u'…') * 3);
        m.valid = true;
    }
    return m_measure;
}

QFont Label::currentFont() const {
    return measure().font;
}

int Label::lineHeight() const {
    return measure().lineHeight;
}

int Label::baselineForHeight(int height) const {
    // One line sits in the middle of a taller label; wrapped text starts at the top.
    const int top = m_wrap ? 0 : std::max(0, (height - lineHeight()) / 2);
    return top + qRound(measure().ascent);
}

qreal Label::middleAboveBaseline() const {
    return measure().xHeight / 2;
}

QSize Label::sizeHint() const {
    const int width = measure().textWidth;
    if (m_wrap) {
        // Prefer a comfortable measure; the layout asks heightForWidth for the real one.
        const int preferred = m_wrapOnlyWhenShort ? width : std::min(width, qRound(tokens().px(30)));
        return {preferred, heightForWidth(preferred)};
    }
    return {width, lineHeight()};
}

QSize Label::minimumSizeHint() const {
    if (m_wrap)
        return {std::min(measure().textWidth, qRound(tokens().px(4))), lineHeight()};
    // One line may be elided down to an ellipsis; figures are never cut.
    if (m_style.tabular)
        return sizeHint();
    return {std::min(measure().textWidth, measure().ellipsisWidth), lineHeight()};
}

bool Label::hasHeightForWidth() const {
    return m_wrap;
}

int Label::heightForWidth(int width) const {
    if (!m_wrap)
        return lineHeight();
    return m_heights.at(width, [this](int w) {
        const QFontMetricsF fm(measure().font);
        const QRectF bounds =
            fm.boundingRect(QRectF(0, 0, std::max(1, w), 1e6), Qt::TextWordWrap | m_alignment, m_text);
        return std::max(lineHeight(), qCeil(bounds.height()));
    });
}

void Label::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = currentFont();
    painter.setFont(font);
    painter.setPen(t.color(m_style.ink, m_style.strength * (isEnabled() ? 1.0 : 0.4)));
    const QFontMetricsF fm(font);
    if (m_wrap) {
        painter.drawText(rect(), Qt::TextWordWrap | m_alignment | Qt::AlignTop, m_text);
        return;
    }
    const qreal full = measure().exactWidth; // shaping the text again on every paint is costly
    QString shown = m_text;
    qreal w = full;
    if (full > width() && !m_style.tabular) {
        shown = fm.elidedText(m_text, Qt::ElideRight, width());
        w = fm.horizontalAdvance(shown);
    }
    qreal x = 0;
    if (m_alignment & Qt::AlignRight)
        x = width() - w;
    else if (m_alignment & Qt::AlignHCenter)
        x = (width() - w) / 2;
    const qreal base = baseline();
    drawText(painter, QPointF(x, base), shown, m_style.tabular);
    if (m_style.underline && m_style.underlineInkSet) {
        // An underline in its own colour, as links underlined in a rule colour.
        const qreal y = std::floor(base + std::max<qreal>(1, fm.underlinePos())) + 0.5;
        painter.setPen(QPen(t.color(m_style.underlineInk, m_style.strength), 1));
        painter.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        event->accept();
        return;
    }
    TokenWidget::mouseReleaseEvent(event);
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    TokenWidget::mouseDoubleClickEvent(event);
}

ClockFigure::ClockFigure(QWidget* parent)
    : TokenWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

void ClockFigure::setText(const QString& hhmmss) {
    if (hhmmss == m_text)
        return;
    const bool resize = hhmmss.size() != m_text.size();
    m_text = hhmmss;
    // The spoken name follows quietly: a ticking clock is not announced.
    setAccessibleName(m_text);
    if (resize)
        updateGeometry();
    update();
}

void ClockFigure::setSizeRange(qreal minRem, qreal maxRem) {
    m_minRem = minRem;
    m_maxRem = maxRem;
    updateGeometry();
}

void ClockFigure::setInk(ColorRole ink) {
    m_ink = ink;
    update();
}

QFont ClockFigure::figureFont() const {
    const Tokens& t = tokens();
    return t.displayFont(t.fluid(m_minRem, m_maxRem, window()->width()), 400, false);
}

int ClockFigure::baselineForHeight(int height) const {
    const QFontMetricsF fm(figureFont());
    return std::max(0, qRound((height - fm.height()) / 2 + fm.ascent()));
}

qreal ClockFigure::middleAboveBaseline() const {
    return QFontMetricsF(figureFont()).xHeight() / 2;
}

QSize ClockFigure::sizeHint() const {
    const QFont font = figureFont();
    return {qCeil(clockFigureWidth(font, m_text)), qCeil(QFontMetricsF(font).height())};
}

void ClockFigure::showEvent(QShowEvent* event) {
    // The figure's size follows the window's width.
    window()->installEventFilter(this);
    TokenWidget::showEvent(event);
}

bool ClockFigure::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Resize)
        updateGeometry();
    return TokenWidget::eventFilter(watched, event);
}

void ClockFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(figureFont());
    painter.setPen(tokens().color(m_ink));
    drawClockFigure(painter, QPointF(0, baseline()), m_text);
}

} // namespace hourglen::ui
