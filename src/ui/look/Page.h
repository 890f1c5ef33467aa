#pragma once

#include "Paint.h"
#include "TokenWidget.h"

#include <QPointer>

namespace hourglen::ui {

/// A widget whose shadow reaches outside its own rectangle. A widget cannot paint outside
/// its bounds, so the nearest ShadowHost above it paints the shadow, before the widgets
/// between them are drawn.
class ShadowCaster {
public:
    /// Takes its follower of the ancestors along: the widget part outlives this part.
    virtual ~ShadowCaster();
    /// Paints the outer shadow around `box`, the widget's rectangle in the painter's coordinates.
    virtual void paintCastShadow(QPainter& painter, const QRectF& box) const = 0;
    /// How far the shadow reaches beyond the widget on any side.
    virtual int castShadowReach() const = 0;

private:
    friend struct CastShadows;
    /// Where the host last painted the shadow, and the host with the widget's parent it was
    /// found from: one layout pass moves a caster hundreds of times, and looking the host up
    /// through every ancestor each time cost more than the layout itself.
    QRect m_shadowRect;
    QPointer<QWidget> m_shadowHost;
    const QWidget* m_shadowHostFoundFrom = nullptr;
    QObject* m_shadowFollower = nullptr;
};

/// A widget with an opaque background that paints the shadows of the casters under it,
/// down to the next host: the page, surfaces, sheets.
class ShadowHost {
public:
    virtual ~ShadowHost() = default;
};

/// Paints the shadows of every caster under `host` (through transparent containers, not
/// into other hosts) that reaches the painter's clip. Hosts call it after their background.
void paintDescendantShadows(QPainter& painter, const QWidget* host);
/// Asks the host to repaint a caster's shadow where it was and where it is now; casters
/// call it when they move, resize, show, hide or change their shadow.
void updateCastShadow(QWidget* caster);
/// As updateCastShadow, and the shadow painted again where it stays: its look changed.
void repaintCastShadow(QWidget* caster);

/// A plain transparent container, for the rows and columns that hold cards and buttons.
class Box : public TokenWidget {
public:
    explicit Box(QWidget* parent = nullptr);
};

/// The page of a window: paper and the style's texture behind everything, and the source of
/// the frosted backdrop the glass surfaces show. Sheets, toasts and the focus ring lie on it.
class Page : public TokenWidget, public ShadowHost {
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
/// Its children are laid out inside its `contentsMargins`; its shadow is painted by the
/// page (or the surface) it lies on.
class Surface : public TokenWidget, public ShadowCaster, public ShadowHost {
public:
    explicit Surface(const SurfaceLook& look = SurfaceLook::card(), QWidget* parent = nullptr);

    void setLook(const SurfaceLook& look);
    const SurfaceLook& look() const { return m_look; }
    qreal radius() const;

    void paintCastShadow(QPainter& painter, const QRectF& box) const override;
    int castShadowReach() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    const Shadows& shadows() const;

    SurfaceLook m_look;
};

} // namespace hourglen::ui
