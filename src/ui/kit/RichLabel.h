#pragma once

#include "ui/look/Text.h"

#include <QList>
#include <QStringList>

#include <optional>

class QTextLayout;

namespace hourglen::ui {

/// A run of text with its own emphasis, or a style of its own (a muted note after a name).
struct TextSpan {
    QString text;
    bool bold = false;
    bool italic = false;
    std::optional<TextStyle> style = {};

    bool operator==(const TextSpan&) const = default;
};

/// Spans from a fixed text with **bold** and *italic* marks. Only for the program's own
/// words: a value typed by the person goes in a span of its own, never through the marks.
QList<TextSpan> spansFromMarks(const QString& marked);

/// A wrapped paragraph in one text style whose runs may be bold or italic ("The timer for
/// **Design review** kept running…"). Grows downwards like a wrapped Label.
class RichLabel : public TokenWidget, public HasBaseline {
public:
    explicit RichLabel(const TextStyle& style = {}, QWidget* parent = nullptr);

    void setSpans(const QList<TextSpan>& spans);
    const QList<TextSpan>& spans() const { return m_spans; }
    /// The words without their emphasis.
    QString text() const;
    void setTextStyle(const TextStyle& style);

    /// The width of the text on one line.
    int idealWidth() const;
    /// The words of each line when laid out `width` wide, for tests.
    QStringList linesAt(int width) const;

    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    int currentHeight() const override { return height(); }

private:
    qreal layOut(QTextLayout& layout, qreal width) const;

    QList<TextSpan> m_spans;
    TextStyle m_style;
};

} // namespace hourglen::ui
