#pragma once

#include "Tokens.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

namespace hourglen::ui {

// Painting with tokens: shadows, rules, leaders, rails, the page's textures and the glass
// style's frosted surfaces. Primitives and views draw through these so that every style
// comes out of the same code.

/// A rounded rectangle whose radius never exceeds half its shorter side (999 makes capsules).
QPainterPath roundedPath(const QRectF& rect, qreal radius);

/// Blurs an image in place with a Gaussian of the given deviation (three box passes).
void blurImage(QImage& image, qreal sigma);
/// Scales the saturation of an image in place (1.85 is 185 %), as a style sheet's saturate().
void saturateImage(QImage& image, qreal amount);

/// How far outer shadows reach beyond their box on each side.
qreal shadowReach(const Shadows& shadows);
/// Paints the outer layers of a shadow around a rounded box, never under the box itself.
void paintOuterShadows(QPainter& painter, const QRectF& box, qreal radius, const Shadows& shadows);
/// Paints the inset layers of a shadow inside a rounded box (after its fill).
void paintInsetShadows(QPainter& painter, const QRectF& box, qreal radius, const Shadows& shadows);

/// A leader from x1 to x2 at height y in the style's leader (nothing for "none").
void paintLeaderLine(QPainter& painter, qreal x1, qreal x2, qreal y, const Tokens& tokens);

/// A coloured bar down the left edge of a rounded box, inside its corners; drawn only
/// when the style shows rails.
void paintRail(QPainter& painter, const QRectF& box, qreal radius, ColorRole color, qreal width,
               const Tokens& tokens);

/// The keyboard focus outline: two pixels of ink two pixels outside the box.
void paintFocusOutline(QPainter& painter, const QRectF& box, qreal radius, const Tokens& tokens);
/// The focused field's ring: three pixels of ink at 8 % just outside the box.
void paintFieldRing(QPainter& painter, const QRectF& box, qreal radius, const Tokens& tokens);

/// The page: paper and the style's texture. `page` is the whole page's rectangle; the ruled
/// lines are shifted up by `ruleOffset` so they can move with scrolled content.
void paintPageBackground(QPainter& painter, const QRectF& page, const Tokens& tokens, qreal ruleOffset = 0);

/// The page background blurred and saturated as the glass surfaces see it, rendered at
/// a quarter of the size (the blur hides the difference) with a margin for the blur.
struct FrostedBackdrop {
    QImage image;  ///< covers `covers` at `scale` image pixels per page pixel
    QRectF covers; ///< in page coordinates
    qreal scale = 0.25;

    bool isNull() const { return image.isNull(); }
};
FrostedBackdrop makeFrostedBackdrop(const QSizeF& pageSize, const Tokens& tokens);

/// How a glass surface is filled: frosted (cards, fields, quiet buttons) or tinted
/// (primary buttons).
enum class GlassFill { Frosted, Tinted, TintedHover };

/// Paints a glass surface: the blurred page behind it, its fill and its inset rim. The
/// outer layers of its shadow are the parent's to paint (`glassOuterShadows`). `surface`
/// is the widget being painted, used to find where it lies on the page.
void paintGlass(QPainter& painter, const QWidget* surface, const QRectF& box, qreal radius, GlassFill fill,
                const Tokens& tokens);
/// The shadow of a glass surface of the given fill.
const Shadows& glassShadows(GlassFill fill, const Tokens& tokens);

} // namespace hourglen::ui
