#pragma once

#include "ui/look/Icons.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include <QAbstractButton>

#include <optional>

class QKeyEvent;

namespace hourglen::ui {

/// The kinds of control every view draws with.
enum class ButtonKind {
    Primary,  ///< ink background, paper text; tinted glass in the glass style
    Danger,   ///< a primary button in red with white text ("Delete")
    Quiet,    ///< transparent with a rule border; frosted glass in the glass style
    Link,     ///< an italic underlined word in the display face ("Undo", "Add")
    NavIcon,  ///< the masthead's icon-only toggles, at 78 % until hovered or focused
    Fade,     ///< secondary row controls (rename, delete, expand, close marks), at 45 %
    SmallCaps ///< a small-caps word; a checked one is in full ink and underlined ("Today")
};

/// Enter or Return on a focused button presses it, as Space does; true when the key was
/// taken. For the keyPressEvent of every clickable control.
bool pressesOnEnter(QAbstractButton* button, QKeyEvent* event);

/// A button of one of the control kinds, with an optional icon before its text. Icon-only
/// buttons need `setAccessibleName`. In a window narrower than 640 pixels a tap target is
/// at least 36 by 36 (every kind but links and small caps, unless changed).
class Button : public QAbstractButton, public HasBaseline, public ShadowCaster {
    Q_OBJECT
public:
    explicit Button(ButtonKind kind, const QString& text = {}, QWidget* parent = nullptr);

    ButtonKind kind() const { return m_kind; }
    /// The text; the spoken name follows it unless it was given a name of its own, so a
    /// button that changes its words ("Next" to "Done") is never announced by the old ones.
    void setText(const QString& text);
    void setGlyph(std::optional<Icon> icon);
    /// The ink of Link, Fade, NavIcon and SmallCaps buttons (and Quiet text).
    void setInk(ColorRole ink);
    /// A Quiet button's background where it sits on another colour (quick picks on the card
    /// colour); transparent by default. Glass buttons stay frosted.
    void setFill(std::optional<ColorRole> fill);
    /// The text style of a Link (italic underlined display face by default).
    void setLinkStyle(const TextStyle& style);
    /// Fade controls come to full strength while the row they sit in is hovered or focused.
    void setRowActive(bool active);
    /// The strength a Fade control rests at until hovered (0.45 by default).
    void setRestingStrength(qreal strength);
    /// The strength a disabled button is drawn at (0.4 by default).
    void setDisabledStrength(qreal strength);
    /// A second, smaller line under the text in extra-small muted ink (quick picks).
    void setSubText(const QString& sub);
    const QString& subText() const { return m_sub; }
    /// Whether the button grows to 36 by 36 in narrow windows.
    void setTapTarget(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;
    void paintCastShadow(QPainter& painter, const QRectF& box) const override;
    int castShadowReach() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    int currentHeight() const override { return height(); }

private:
    /// What layouts ask for again and again, kept until the text, look or tokens change.
    struct Measure {
        bool valid = false;
        QString text;
        QFont font;
        qreal height = 0;
        qreal ascent = 0;
        qreal xHeight = 0;
        qreal subHeight = 0;
        QSize size; ///< before the tap target's minimum
    };
    const Measure& measure() const;
    void remeasure();
    const Tokens& tokens() const { return tokensOf(this); }
    QFont textFont() const;
    QColor inkColor() const;
    QSizeF padding() const;
    qreal iconSide() const;
    qreal radius() const;
    bool framed() const;
    bool glassFill() const;

    mutable Measure m_measure;
    ButtonKind m_kind;
    std::optional<Icon> m_icon;
    std::optional<ColorRole> m_ink;
    std::optional<ColorRole> m_fill;
    std::optional<TextStyle> m_linkStyle;
    QString m_sub;
    bool m_rowActive = false;
    bool m_tap = true;
    qreal m_restingStrength = 0.45;
    qreal m_disabledStrength = 0.4;
};

} // namespace hourglen::ui
