/*
 * Turns marked text into runs of emphasis and shows such runs as one wrapped paragraph. Measuring,
 * listing the lines and painting all go through layOut with a fresh QTextLayout, so the height
 * reported for a width agrees with what is painted at that width. No layout is cached: a setter
 * stores its value, then asks for new geometry and a repaint.
 */
#include "RichLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace hourglen::ui {

// Each mark switches its emphasis on or off, so "a **b** c" gives "a ", bold "b" and " c". A mark
// left open holds to the end, and a literal star cannot be written.
QList<TextSpan> spansFromMarks(const QString& marked) {
    QList<TextSpan> spans;
    bool bold = false;
    bool italic = false;
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty())
            spans.append(TextSpan{run, bold, italic});
        run.clear();
    };
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked[i] != u'*') {
            run += marked[i];
            continue;
        }
        // The run so far is closed before the switch, so it keeps the emphasis it was collected
        // under.
        flush();
        if (i + 1 < marked.size() && marked[i + 1] == u'*') {
            bold = !bold;
            ++i;
        } else {
            italic = !italic;
        }
    }
    flush();
    return spans;
}

RichLabel::RichLabel(const TextStyle& style, QWidget* parent)
    : TokenWidget(parent)
    , m_style(style) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RichLabel::setSpans(const QList<TextSpan>& spans) {
    if (spans == m_spans)
        return;
    m_spans = spans;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString RichLabel::text() const {
    QString all;
    for (const TextSpan& span : m_spans)
        all += span.text;
    return all;
}

void RichLabel::setTextStyle(const TextStyle& style) {
    m_style = style;
    updateGeometry();
    update();
}

qreal RichLabel::layOut(QTextLayout& layout, qreal width) const {
    const Tokens& t = tokens();
    const QFont font = t.font(m_style);
    layout.setFont(font);
    layout.setText(text());
    QList<QTextLayout::FormatRange> formats;
    // Ranges count in the joined text: after "Hi " a bold "Bob" starts at 3 with length 3. Plain
    // spans need no range but still move the position on.
    int at = 0;
    for (const TextSpan& span : m_spans) {
        if (span.bold || span.italic || span.style) {
            QTextLayout::FormatRange range;
            range.start = at;
            range.length = static_cast<int>(span.text.size());
            QFont emphasis = span.style ? t.font(*span.style) : font;
            if (span.style)
                range.format.setForeground(t.color(span.style->ink, span.style->strength));
            // 200 above the span's own weight, but at least 600: 300 gives 600, 500 gives 700.
            if (span.bold)
                emphasis.setWeight(QFont::Weight(std::max(600, span.style.value_or(m_style).weight + 200)));
            if (span.italic)
                emphasis.setItalic(true);
            range.format.setFont(emphasis);
            formats.append(range);
        }
        at += static_cast<int>(span.text.size());
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The base font sets the smallest step between lines: 17.3 pixels becomes 18. A line with a
    // taller run takes its own height instead.
    const qreal lineHeight = std::ceil(QFontMetricsF(font).height());
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A width of zero or less is still laid out, as one pixel.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += std::max(lineHeight, line.height());
    }
    layout.endLayout();
    return y;
}

int RichLabel::heightForWidth(int width) const {
    QTextLayout layout;
    return std::max(qCeil(QFontMetricsF(tokens().font(m_style)).height()), qCeil(layOut(layout, width)));
}

int RichLabel::idealWidth() const {
    QTextLayout layout;
    // So wide that ordinary text does not wrap. The pixel added to the result keeps rounding from
    // wrapping the text at its own ideal width.
    layOut(layout, 1e6);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return qCeil(widest) + 1;
}

QStringList RichLabel::linesAt(int width) const {
    QTextLayout layout;
    layOut(layout, width);
    QStringList lines;
    const QString all = text();
    for (int i = 0; i < layout.lineCount(); ++i)
        lines << all.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength());
    return lines;
}

QSize RichLabel::sizeHint() const {
    const int preferred = std::min(idealWidth(), qRound(tokens().px(30)));
    return {preferred, heightForWidth(preferred)};
}

QSize RichLabel::minimumSizeHint() const {
    return {qRound(tokens().px(4)), qCeil(QFontMetricsF(tokens().font(m_style)).height())};
}

int RichLabel::baselineForHeight(int) const {
    return qRound(QFontMetricsF(tokens().font(m_style)).ascent());
}

qreal RichLabel::middleAboveBaseline() const {
    return QFontMetricsF(tokens().font(m_style)).xHeight() / 2;
}

void RichLabel::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // This pen colours the runs for which layOut set no foreground.
    painter.setPen(t.color(m_style.ink, m_style.strength * (isEnabled() ? 1.0 : 0.4)));
    QTextLayout layout;
    layOut(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace hourglen::ui
