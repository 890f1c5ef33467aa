#pragma once

#include "HeightCache.h"
#include "TokenWidget.h"

#include <QFont>
#include <QString>

#include <array>
#include <optional>

class QPainter;

namespace hourglen::ui {

/// Widgets that can say where their text's first baseline lies, so rows can line up text
/// of different sizes (see BaselineLayout).
class HasBaseline {
public:
    virtual ~HasBaseline() = default;
    /// The first baseline, in pixels from the widget's top, were it `height` tall.
    virtual int baselineForHeight(int height) const = 0;
    /// The first baseline at the widget's current height.
    int baseline() const { return baselineForHeight(currentHeight()); }
    /// How far above the baseline things drawn beside the text are centred (half the x-height).
    virtual qreal middleAboveBaseline() const = 0;

protected:
    virtual int currentHeight() const = 0;
};

/// Widgets that draw something on a neighbour's baseline (the leader); a BaselineLayout
/// tells them where it lies.
class FollowsBaseline {
public:
    virtual ~FollowsBaseline() = default;
    /// The row's baseline in the widget's own coordinates.
    virtual void followBaseline(int y) = 0;
};

/// The width of a text; with `tabular`, every digit takes the width of the widest digit.
qreal textWidth(const QFont& font, const QString& text, bool tabular);
/// The advance of one line of text in `font`, as QFontMetricsF gives it, remembered: shaping
/// the same words again on every paint is most of what painting a row costs.
qreal lineWidth(const QFont& font, const QString& text);
/// Draws one line of text from a baseline origin in the painter's font, glyph for glyph as
/// QPainter::drawText would, from glyphs shaped once and remembered.
void drawLine(QPainter& painter, const QPointF& baselineOrigin, const QString& text);
/// Draws a text from a baseline origin; with `tabular`, each digit is centred in its cell.
void drawText(QPainter& painter, const QPointF& baselineOrigin, const QString& text, bool tabular);

/// The running clock's figure: each digit in a cell 0.64 em wide and each colon in one
/// 0.32 em wide, centred, so the figure never shifts as it ticks.
qreal clockFigureWidth(const QFont& font, const QString& text);
void drawClockFigure(QPainter& painter, const QPointF& baselineOrigin, const QString& text);

/// A text drawn with a TextStyle: one line (elided when short of room) or wrapped. The only
/// way views put words on screen, so every text takes its face, size and ink from the tokens.
class Label : public TokenWidget, public HasBaseline {
    Q_OBJECT
public:
    explicit Label(const QString& text = {}, const TextStyle& style = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setTextStyle(const TextStyle& style);
    const TextStyle& textStyle() const { return m_style; }
    /// Horizontal alignment (left by default).
    void setAlignment(Qt::Alignment alignment);
    /// Wrapped text grows downwards; one line is elided instead.
    void setWordWrap(bool on);
    /// Wrapped text that keeps to one line while there is room for it, and wraps only when
    /// short of room (a name beside figures in a row).
    void setWrapWhenShort();
    /// What a screen reader hears instead of the text, kept through later texts: empty for a
    /// label that is not spoken (a row's number), none to speak the text again.
    void setSpokenAs(std::optional<QString> spoken);
    /// Clicks raise `clicked` and `doubleClicked`, with a pointing hand.
    void setClickable(bool on);

    QFont currentFont() const;
    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tokensChanged() override;

    int currentHeight() const override { return height(); }

private:
    /// What layouts ask for again and again, kept until the text, style or tokens change.
    struct Measure {
        bool valid = false;
        QFont font;
        qreal ascent = 0;
        qreal height = 0;
        qreal xHeight = 0;
        int lineHeight = 0;
        qreal exactWidth = 0; ///< as painted, before rounding up for layouts
        int textWidth = 0;
        int ellipsisWidth = 0;
    };
    const Measure& measure() const;
    void remeasure();
    int lineHeight() const;

    mutable Measure m_measure;
    mutable HeightCache<> m_heights; ///< wrapped
    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_wrap = false;
    bool m_wrapOnlyWhenShort = false;
    std::optional<QString> m_spokenAs;
    bool m_clickable = false;
};

/// The clock figure as a widget, in the display face at a size that grows with the window
/// (between `minRem` and `maxRem`); spoken as the whole time and never announced as it changes.
class ClockFigure : public TokenWidget, public HasBaseline {
public:
    explicit ClockFigure(QWidget* parent = nullptr);

    void setText(const QString& hhmmss);
    const QString& text() const { return m_text; }
    void setSizeRange(qreal minRem, qreal maxRem);
    void setInk(ColorRole ink);

    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    int currentHeight() const override { return height(); }

private:
    QFont figureFont() const;

    QString m_text = QStringLiteral("00:00:00");
    qreal m_minRem = 2.25;
    qreal m_maxRem = 3.25;
    ColorRole m_ink = ColorRole::Ink;
};

} // namespace hourglen::ui
