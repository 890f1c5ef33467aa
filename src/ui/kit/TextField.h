#pragma once

#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include <QLineEdit>
#include <QTimer>

namespace hourglen::ui {

/// A single-line text field drawn with tokens: the card colour, a rule border turning ink
/// with a soft ring on focus, small type and an amber caret. In the glass style it is
/// frosted and borderless. Use `setMaxLength(NAME_MAX)` and friends as usual.
class TextField : public QLineEdit, public HasBaseline, public ShadowCaster {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    /// The field's own fill and border (the running note: the card at 60 %, a warm rule).
    void setSurface(ColorRole fill, qreal fillStrength, ColorRole border,
                    ColorRole focusBorder = ColorRole::Ink);
    /// Draw no frame at all, for fields inside a box that draws one (the add rows).
    void setFrameless(bool on);
    void setTextSize(TextSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;
    void paintCastShadow(QPainter& painter, const QRectF& box) const override;
    int castShadowReach() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// The field's own fill and border, under the text.
    void paintFrame();
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    int currentHeight() const override { return height(); }

private:
    const Tokens& tokens() const { return tokensOf(this); }
    void restyle();
    void restartCaret();
    qreal radius() const;
    bool frosted() const;

    ColorRole m_fill = ColorRole::Card;
    qreal m_fillStrength = 1.0;
    ColorRole m_border = ColorRole::Rule;
    ColorRole m_focusBorder = ColorRole::Ink;
    bool m_frameless = false;
    TextSize m_size = TextSize::Small;
    QTimer m_caretBlink;
    // The placeholder as last measured and cut to width: the line edit measures and elides
    // it again on every paint, and a click repaints every empty field it moves.
    struct Placeholder {
        QString text;
        QFont font;
        int height = 0;
        int width = -1;
        QString shown;
    };
    bool showsOnlyPlaceholder() const;
    void paintPlaceholder();
    Placeholder m_placeholder;
    bool m_caretShown = true;
};

} // namespace hourglen::ui
