/*
 * Draws runs of differently styled text as one wrapping paragraph. fill() joins the runs into one
 * string with a format range for each, layOut() breaks that into lines, and both measuring and
 * painting go through them. Heights are kept by width, and the last layout is kept with its own
 * width for paintEvent() to draw. A change that can move line breaks has to call forgetHeights().
 */
#include "Paragraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace hourglen::ui {

Paragraph::Paragraph(std::vector<TextRun> runs, QWidget* parent)
    : TokenWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setRuns(std::move(runs));
}

void Paragraph::setRuns(std::vector<TextRun> runs) {
    const auto same = [](const TextRun& a, const TextRun& b) {
        return a.text == b.text && a.style == b.style;
    };
    // The four-iterator form compares lengths too, so an added or dropped run counts as a change.
    if (std::equal(runs.begin(), runs.end(), m_runs.begin(), m_runs.end(), same))
        return;
    m_runs = std::move(runs);
    // Must come before updateGeometry(), which makes the parent layout ask for heights again.
    forgetHeights();
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString Paragraph::text() const {
    QString out;
    for (const TextRun& run : m_runs)
        out += run.text;
    return out;
}

void Paragraph::forgetHeights() {
    m_heights.clear();
    m_laidOut.reset();
    m_laidOutWidth = -1;
}

void Paragraph::tokensChanged() {
    forgetHeights();
    TokenWidget::tokensChanged();
}

void Paragraph::changeEvent(QEvent* event) {
    // A disabled paragraph fades its ink, which the kept lines carry.
    if (event->type() == QEvent::EnabledChange)
        m_laidOut.reset();
    TokenWidget::changeEvent(event);
}

void Paragraph::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    forgetHeights();
    update();
}

void Paragraph::fill(QTextLayout& layout) const {
    const Tokens& t = tokens();
    layout.setText(text());
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const TextRun& run : m_runs) {
        QTextLayout::FormatRange range;
        // Runs "3" and " entries" give the ranges 0 to 1 and 1 to 9. Lengths count UTF-16 units,
        // the same units QTextLayout uses.
        range.start = at;
        range.length = int(run.text.size());
        range.format.setFont(t.font(run.style));
        // A disabled paragraph multiplies the run's own strength, so 0.5 becomes 0.2.
        range.format.setForeground(t.color(run.style.ink, run.style.strength * (isEnabled() ? 1.0 : 0.4)));
        if (run.style.underline) {
            range.format.setFontUnderline(true);
            range.format.setUnderlineColor(t.color(
                run.style.underlineInkSet ? run.style.underlineInk : run.style.ink, run.style.strength));
        }
        formats.append(range);
        at += range.length;
    }
    if (!m_runs.empty())
        layout.setFont(t.font(m_runs.front().style));
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setAlignment(m_alignment);
    layout.setTextOption(option);
}

qreal Paragraph::layOut(QTextLayout& layout, qreal width) const {
    fill(layout);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line starts where the last one ended, until createLine() returns an invalid one.
        // The floor of 1 keeps a zero or negative width out of the line breaking.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QSize Paragraph::sizeHint() const {
    const int preferred = qRound(tokens().px(30));
    return {preferred, heightForWidth(preferred)};
}

QSize Paragraph::minimumSizeHint() const {
    // The height is the one for 30 rem, not for the 4 rem returned as width; measured at 4 rem, a
    // long text would demand a very tall minimum.
    return {qRound(tokens().px(4)), heightForWidth(qRound(tokens().px(30)))};
}

int Paragraph::heightForWidth(int width) const {
    return m_heights.at(width, [this](int w) {
        auto layout = std::make_unique<QTextLayout>();
        // Rounded up so the last line is not cut: three lines of 20.5 px make 61.5 and give 62.
        const int height = qCeil(layOut(*layout, w));
        m_laidOut = std::move(layout);
        m_laidOutWidth = w;
        return height;
    });
}

void Paragraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The last width measured need not be the width painted: after a measure at 480, a widget 300
    // px wide lays the text out again here and keeps that result for later paints.
    if (!m_laidOut || m_laidOutWidth != width()) {
        m_laidOut = std::make_unique<QTextLayout>();
        layOut(*m_laidOut, width());
        m_laidOutWidth = width();
    }
    m_laidOut->draw(&painter, QPointF(0, 0));
}

} // namespace hourglen::ui
