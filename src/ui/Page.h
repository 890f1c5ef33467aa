#pragma once

#include "Paint.h"
#include "TokenWidget.h"

namespace hourglen::ui {

/// A widget whose shadow reaches outside its own rectangle. Its parent paints that shadow
/// (`paintChildShadows`) before the widget itself is drawn, since a widget cannot paint
/// outside its bounds.
class ShadowCaster {
public:
    virtual ~ShadowCaster() = default;
    /// Paints the outer shadow in the parent's coordinates.
    virtual void paintCastShadow(QPainter& parentPainter) const = 0;
    /// The parent's area the shadow covers, for repainting when the widget moves.
    virtual QRect castShadowBounds() const = 0;
};

/// Paints the shadows of the direct children that cast one. Containers call it in their
/// paintEvent after their own background.
void paintChildShadows(QPainter& painter, const QWidget* parent);
/// Asks the parent to repaint a caster's shadow area (after it moved, resized or changed look).
void updateCastShadow(const QWidget* caster, const QRect& oldBounds = {});

/// A plain transparent container that paints its children's shadows: use it for the rows
/// and columns that hold cards and buttons.
class Box : public TokenWidget {
public:
    using TokenWidget::TokenWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The page of a window: paper and the style's texture behind everything, and the source of
/// the frosted backdrop the glass surfaces show. Sheets, toasts and the focus ring lie on it.
class Page : public TokenWidget {
public:
    explicit Page(QWidget* parent = nullptr);

    /// The page a widget lies on, or null.
    static const Page* of(const QWidget* widget);

    /// The blurred page behind glass surfaces, rebuilt when the size or tokens change.
    const FrostedBackdrop& frostedBackdrop() const;
    /// Moves the ruled lines with scrolled content.
    void setRuleOffset(qreal offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void tokensChanged() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal m_ruleOffset = 0;
    mutable FrostedBackdrop m_backdrop;
    mutable QSize m_backdropSize;
    mutable Tokens m_backdropTokens;
};

/// What a Surface is: its fill, border, corner, shadow and rail.
struct SurfaceLook {
    enum class Corner { Control, Card, Hero, Sheet }; ///< Sheet: the sheets' small fixed radius
    enum class Lift { None, Card, Raised, Float };
    enum class Rail { None, Indigo, Amber };

    ColorRole fill = ColorRole::Card;
    ColorRole border = ColorRole::Rule;
    bool borderShown = true;
    bool dashedBorder = false;
    Corner corner = Corner::Card;
    Lift lift = Lift::Card;
    Rail rail = Rail::None;
    qreal railWidth = 3;
    bool railAlways = false;  ///< drawn even where the style hides rails (the error banner's bar)
    qreal fillStrength = 1.0; ///< the fill's opacity (the note field's card at 60 %)
    /// In the glass style: frosted, borderless, with the glass rim instead of the shadow.
    bool frostedInGlass = false;

    bool operator==(const SurfaceLook&) const = default;

    /// A card (`--card`, `--rule` border, card shadow).
    static SurfaceLook card();
    /// An attention surface (`--paper-3`, `--rule-amber` border, raised, amber rail).
    static SurfaceLook attention();
};

/// A box drawn with tokens: the card, the running timer, the time-check card, the banner.
/// Its children are laid out inside its `contentsMargins`; its shadow is painted by its
/// parent (see ShadowCaster), so put it in a Box, a Page or another Surface.
class Surface : public TokenWidget, public ShadowCaster {
public:
    explicit Surface(const SurfaceLook& look = SurfaceLook::card(), QWidget* parent = nullptr);

    void setLook(const SurfaceLook& look);
    const SurfaceLook& look() const { return m_look; }
    qreal radius() const;

    void paintCastShadow(QPainter& parentPainter) const override;
    QRect castShadowBounds() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const Shadows& shadows() const;
    void shadowMoved();

    SurfaceLook m_look;
    QRect m_shadowBounds; // where the shadow was last painted
};

} // namespace hourglen::ui
