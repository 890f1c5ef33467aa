/*
 * Draws what the widgets share: rounded outlines, shadows, rails, rings, the page background and
 * glass. Blurring is done in memory, by running box averages over premultiplied pixels. Outer
 * shadows are blurred once for a given size and look and then come from QPixmapCache. Frosted
 * glass takes two steps: makeFrostedBackdrop renders and blurs the whole page, Page keeps the
 * result, and paintGlass cuts out the part behind a surface. Functions that change the painter's
 * clip, pen, brush or transform restore it before they return.
 */
#include "Paint.h"

#include "Page.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace hourglen::ui {

namespace {

// Sizes of three box blurs whose sum approximates a Gaussian of deviation sigma.
std::array<int, 3> boxesForGauss(qreal sigma) {
    // The ideal width is rarely an odd whole number, so the odd sizes on either side are mixed,
    // `m` of them the lower. For sigma 2 the ideal is about 4.12, lower is 3 and upper 5; mIdeal
    // is -24 / -16 = 1.5, which rounds to 2, giving 3, 3, 5. Sizes must be odd so that each box
    // has a centre pixel.
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal mIdeal = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::round(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One box pass along rows (or columns) of premultiplied pixels, edges clamped.
void boxPass(const quint32* src, quint32* dst, int width, int height, int srcStride, int dstStride,
             int radius, bool horizontal) {
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int step = horizontal ? 1 : srcStride;
    const int dstStep = horizontal ? 1 : dstStride;
    const qreal scale = 1.0 / (2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const quint32* in = horizontal ? src + line * srcStride : src + line;
        quint32* out = horizontal ? dst + line * dstStride : dst + line;
        auto at = [&](int i) { return in[std::clamp(i, 0, length - 1) * step]; };
        qreal sum[4] = {0, 0, 0, 0};
        // Fills the sums for the window of the position before the first pixel, so that the loop
        // below can start with its usual step. With radius 1 they hold pixels -2, -1 and 0; the
        // step at 0 adds pixel 1 and drops -2, leaving -1 to 1. The cost per pixel is therefore
        // the same for any radius.
        for (int i = -radius - 1; i < radius; ++i) {
            const quint32 px = at(i);
            for (int c = 0; c < 4; ++c)
                sum[c] += (px >> (c * 8)) & 0xff;
        }
        for (int i = 0; i < length; ++i) {
            const quint32 add = at(i + radius);
            const quint32 drop = at(i - radius - 1);
            quint32 value = 0;
            for (int c = 0; c < 4; ++c) {
                sum[c] +=
                    static_cast<int>((add >> (c * 8)) & 0xff) - static_cast<int>((drop >> (c * 8)) & 0xff);
                // Colour and alpha are averaged and rounded alike, so no colour channel ends up
                // above its alpha and the pixel stays validly premultiplied.
                const int v = std::clamp(static_cast<int>(sum[c] * scale + 0.5), 0, 255);
                value |= static_cast<quint32>(v) << (c * 8);
            }
            out[i * dstStep] = value;
        }
    }
}

// Holds everything that shapes the pixmap. The offset is left out because it only moves the
// drawing, so layers that differ in dx and dy alone share an entry. Anything new that affects the
// pixels has to be added here, or a wrong pixmap would be found.
QString shadowKey(const QSizeF& size, qreal radius, const Shadow& s) {
    return QStringLiteral("hg-shadow-%1x%2-r%3-b%4-s%5-%6")
        .arg(size.width())
        .arg(size.height())
        .arg(radius)
        .arg(s.blur)
        .arg(s.spread)
        .arg(s.color.rgba(), 0, 16);
}

// The blurred silhouette of one outer layer, with `pad` pixels around the spread box.
QPixmap shadowPixmap(const QSizeF& size, qreal radius, const Shadow& s, int pad) {
    const QString key = shadowKey(size, radius, s);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QSizeF spreadSize(std::max<qreal>(0, size.width() + 2 * s.spread),
                            std::max<qreal>(0, size.height() + 2 * s.spread));
    // The pad leaves transparent room for the blur to spread into. A 100 by 40 box with blur 8 and
    // no spread gets pad 10 and an image of 120 by 60.
    QImage image(qCeil(spreadSize.width()) + 2 * pad, qCeil(spreadSize.height()) + 2 * pad,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must be finished before the image's pixels
        // are blurred and the image is moved away.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.color);
        p.drawPath(roundedPath(QRectF(QPointF(pad, pad), spreadSize), std::max<qreal>(0, radius + s.spread)));
    }
    if (s.blur > 0)
        blurImage(image, s.blur / 2);
    cached = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, cached);
    return cached;
}

QPointF gradientPoint(const QRectF& box, qreal angleDegrees, qreal sign) {
    // A style sheet's gradient angle: 0 points up, 90 right; the line spans the box's corners.
    const qreal a = qDegreesToRadians(angleDegrees);
    // The y part is negated because y grows downwards. At 90 degrees the direction is (1, 0) and
    // `half` is half the width, so sign -1 gives the middle of the left edge and +1 that of the
    // right.
    const QPointF dir(std::sin(a), -std::cos(a));
    const qreal half = (std::abs(box.width() * std::sin(a)) + std::abs(box.height() * std::cos(a))) / 2;
    return box.center() + sign * half * dir;
}

} // namespace

QPainterPath roundedPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // A radius above half the shorter side would make the corners overlap: 14 on a 40 by 20 box
    // becomes 10, a pill.
    const qreal r = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0)
        path.addRect(rect);
    else
        path.addRoundedRect(rect, r, r);
    return path;
}

void blurImage(QImage& image, qreal sigma) {
    if (sigma <= 0.3 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // Each box goes from the image into the scratch rows and back, so the result ends in the image
    // whatever the number of boxes. The scratch is packed at `w` pixels a row, while the image's
    // rows may be longer, hence the two strides.
    std::vector<quint32> scratch(static_cast<std::size_t>(w) * h);
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    for (const int size : boxesForGauss(sigma)) {
        const int radius = (size - 1) / 2;
        // A box of one pixel would only copy the image.
        if (radius <= 0)
            continue;
        boxPass(pixels, scratch.data(), w, h, stride, w, radius, true);
        boxPass(scratch.data(), pixels, w, h, w, stride, radius, false);
    }
}

void saturateImage(QImage& image, qreal s) {
    if (image.isNull() || s == 1.0)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The luminance-preserving matrix of a style sheet's saturate(); linear, so it applies to
    // premultiplied values directly.
    const qreal m[3][3] = {{0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s},
                           {0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s},
                           {0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s}};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            const qreal r = qRed(px), g = qGreen(px), b = qBlue(px);
            const auto channel = [&](int row) {
                // With s above 1 the other channels weigh negatively, so results can leave the
                // range. At s = 1.5 an opaque red of 200 gives 278.7 in red, cut to 255, and -21.3
                // in green, cut to 0. The upper limit is the alpha, which a premultiplied channel
                // may not exceed. Each matrix row sums to 1, so greys stay as they are.
                return std::clamp(static_cast<int>(m[row][0] * r + m[row][1] * g + m[row][2] * b + 0.5), 0,
                                  a);
            };
            line[x] = qRgba(channel(0), channel(1), channel(2), a);
        }
    }
}

// One distance for all four sides, taken from the layer that reaches furthest: blur 12, spread -2
// and dy 4 give 14. It never falls below 0, and inset layers do not count as they stay within the
// box.
qreal shadowReach(const Shadows& shadows) {
    qreal reach = 0;
    for (const Shadow& s : shadows)
        if (!s.inset)
            reach = std::max(reach, s.blur + s.spread + std::max(std::abs(s.dx), std::abs(s.dy)));
    return std::ceil(reach);
}

void paintOuterShadows(QPainter& painter, const QRectF& box, qreal radius, const Shadows& shadows) {
    bool any = false;
    for (const Shadow& s : shadows)
        any = any || (!s.inset && s.color.alpha() > 0);
    if (!any || box.isEmpty())
        return;
    painter.save();
    // A box shadow never shows under its box, which matters for translucent surfaces.
    QPainterPath outside;
    // Just a frame large enough to hold the shadows; cutting the box out of it leaves the area
    // where they may show. Intersecting keeps the clip the caller had set.
    outside.addRect(box.adjusted(-4000, -4000, 4000, 4000));
    painter.setClipPath(outside.subtracted(roundedPath(box, radius)), Qt::IntersectClip);
    for (const Shadow& s : shadows) {
        if (s.inset || s.color.alpha() == 0)
            continue;
        const int pad = qCeil(s.blur) + 2;
        const QPixmap pm = shadowPixmap(box.size(), radius, s, pad);
        // The silhouette starts `pad` pixels into the pixmap and the spread box starts `spread`
        // before the real one, so both are taken off. A box at 100 with spread 2, pad 10 and no
        // offset is drawn from 88.
        painter.drawPixmap(QPointF(box.left() - s.spread - pad + s.dx, box.top() - s.spread - pad + s.dy),
                           pm);
    }
    painter.restore();
}

void paintInsetShadows(QPainter& painter, const QRectF& box, qreal radius, const Shadows& shadows) {
    const QPainterPath outline = roundedPath(box, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Shadow& s : shadows) {
        if (!s.inset || s.color.alpha() == 0)
            continue;
        // What the box, shifted and shrunk, leaves uncovered along its edges.
        const QRectF inner = box.translated(s.dx, s.dy).adjusted(s.spread, s.spread, -s.spread, -s.spread);
        painter.setBrush(s.color);
        painter.drawPath(outline.subtracted(roundedPath(inner, std::max<qreal>(0, radius - s.spread))));
    }
    painter.restore();
}

void paintLeaderLine(QPainter& painter, qreal x1, qreal x2, qreal y, const Tokens& tokens) {
    if (tokens.leader == LeaderStyle::None || x2 - x1 < 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(tokens.color(ColorRole::LeaderDot), 1);
    // Qt's default square cap would lengthen each dash by half a pixel at both ends, turning the
    // one-pixel dots into two.
    pen.setCapStyle(Qt::FlatCap);
    switch (tokens.leader) {
    case LeaderStyle::Dotted:
        pen.setDashPattern({1, 2});
        break;
    case LeaderStyle::Dashed:
        pen.setDashPattern({3, 3});
        break;
    case LeaderStyle::Solid:
    case LeaderStyle::None:
        break;
    }
    painter.setPen(pen);
    // The middle of a pixel row, so that a one-pixel pen fills exactly that row: 20.7 becomes
    // 20.5.
    const qreal line = std::floor(y) + 0.5;
    // Dots start on a whole pixel so neighbouring rows line up.
    painter.drawLine(QPointF(std::round(x1), line), QPointF(std::round(x2), line));
    painter.restore();
}

void paintRail(QPainter& painter, const QRectF& box, qreal radius, ColorRole color, qreal width,
               const Tokens& tokens) {
    if (!tokens.railDisplay)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Lets the straight bar follow the rounded corners on its side.
    painter.setClipPath(roundedPath(box, radius), Qt::IntersectClip);
    painter.fillRect(QRectF(box.left(), box.top(), width, box.height()), tokens.color(color));
    painter.restore();
}

void paintFocusOutline(QPainter& painter, const QRectF& box, qreal radius, const Tokens& tokens) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Ink), 2));
    painter.setBrush(Qt::NoBrush);
    // The two-pixel pen is centred 3 pixels out, so the ring covers 2 to 4 pixels beyond the box
    // and leaves a gap of 2. The painter must be able to reach that far. Square boxes keep square
    // rings.
    const QRectF ring = box.adjusted(-3, -3, 3, 3);
    painter.drawPath(roundedPath(ring, radius > 0 ? radius + 3 : 0));
    painter.restore();
}

void paintFieldRing(QPainter& painter, const QRectF& box, qreal radius, const Tokens& tokens) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Ink, 0.08), 3));
    painter.setBrush(Qt::NoBrush);
    // Centred 1.5 pixels out with a three-pixel pen, so this ring touches the box and ends 3
    // pixels beyond it.
    const QRectF ring = box.adjusted(-1.5, -1.5, 1.5, 1.5);
    painter.drawPath(roundedPath(ring, radius > 0 ? radius + 1.5 : 0));
    painter.restore();
}

void paintPageBackground(QPainter& painter, const QRectF& page, const Tokens& tokens, qreal ruleOffset) {
    painter.fillRect(page, tokens.color(ColorRole::Paper));
    switch (tokens.texture) {
    case PaperTexture::None:
        break;
    case PaperTexture::RuledLines: {
        const qreal band = tokens.ruleBand;
        const QRectF visible =
            painter.clipBoundingRect().isEmpty() ? page : painter.clipBoundingRect() & page;
        // A line sits on the last pixel row of its band, and only the offset's remainder matters
        // as the pattern repeats. With band 28 and offset 30 the first line is at 27 - 2 = 25. The
        // band must be positive, since the loop advances by it.
        qreal y = page.top() + band - 1 - std::fmod(ruleOffset, band);
        if (visible.top() > y)
            y += std::floor((visible.top() - y) / band) * band;
        for (; y <= visible.bottom(); y += band)
            painter.fillRect(QRectF(page.left(), y, page.width(), 1), tokens.color(ColorRole::Rule));
        break;
    }
    case PaperTexture::TwoGlows:
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Glow& glow : tokens.glows) {
            const QPointF centre(page.left() + glow.centre.x() * page.width(),
                                 page.top() + glow.centre.y() * page.height());
            // A circle of the glow's width, squeezed into an ellipse by the painter's vertical
            // scale. Nothing shows beyond fadeAt, so only that part is filled: radii of 600 by 300
            // with fadeAt 0.6 paint an area 720 wide and 360 high. The inner save and restore keep
            // one glow's transform out of the next.
            QRadialGradient gradient(QPointF(0, 0), glow.radii.width());
            QColor clear = glow.color;
            clear.setAlpha(0);
            gradient.setColorAt(0, glow.color);
            gradient.setColorAt(glow.fadeAt, clear);
            gradient.setColorAt(1, clear);
            painter.save();
            painter.translate(centre);
            painter.scale(1, glow.radii.height() / glow.radii.width());
            const qreal r = glow.radii.width() * glow.fadeAt;
            painter.fillRect(QRectF(-r, -r, 2 * r, 2 * r), gradient);
            painter.restore();
        }
        painter.restore();
        break;
    }
}

FrostedBackdrop makeFrostedBackdrop(const QSizeF& pageSize, const Tokens& tokens) {
    FrostedBackdrop backdrop;
    const qreal scale = backdrop.scale;
    const qreal blur = tokens.glassTokens.blur;
    // Extra page around the edges, three deviations wide, so that the blur at the page's rim has
    // real pixels to average. Blur 20 on an 800 by 600 page gives covers from (-60, -60) with size
    // 920 by 720.
    const qreal margin = std::ceil(blur * 3);
    backdrop.covers = QRectF(QPointF(0, 0), pageSize).adjusted(-margin, -margin, margin, margin);
    QImage image(qCeil(backdrop.covers.width() * scale), qCeil(backdrop.covers.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return backdrop;
    {
        QPainter p(&image);
        p.scale(scale, scale);
        // Applied after the scale, so the margin counts in page units and page coordinates can be
        // used for the drawing below.
        p.translate(margin, margin);
        // The page runs on past its edges as paper, as the blur would see it.
        p.fillRect(backdrop.covers.translated(0, 0), tokens.color(ColorRole::Paper));
        paintPageBackground(p, QRectF(QPointF(0, 0), pageSize), tokens);
    }
    // The image is scaled, so the deviation is scaled with it to look the same once drawn at full
    // size.
    blurImage(image, blur * scale);
    saturateImage(image, tokens.glassTokens.saturation);
    backdrop.image = std::move(image);
    return backdrop;
}

const Shadows& glassShadows(GlassFill fill, const Tokens& tokens) {
    return fill == GlassFill::Frosted ? tokens.glassTokens.rim : tokens.glassTokens.tintShadow;
}

void paintGlass(QPainter& painter, const QWidget* surface, const QRectF& box, qreal radius, GlassFill fill,
                const Tokens& tokens) {
    const GlassTokens& glass = tokens.glassTokens;
    const QPainterPath outline = roundedPath(box, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outline, Qt::IntersectClip);
    // What lies behind: an opaque surface's own colour, else the page's background,
    // blurred and saturated.
    const Surface* under = nullptr;
    // The nearest surface above that is not itself frosted wins; frosted ones are passed over, as
    // they too show what lies behind them.
    for (const QWidget* w = surface->parentWidget(); w && !under; w = w->parentWidget())
        if (const auto* s = dynamic_cast<const Surface*>(w); s && !s->look().frostedInGlass)
            under = s;
    const Page* page = Page::of(surface);
    if (under) {
        // The surface's fill may be translucent, so paper goes under it.
        painter.fillRect(box, tokens.color(ColorRole::Paper));
        painter.fillRect(box, tokens.color(under->look().fill, under->look().fillStrength));
    } else if (page && !page->frostedBackdrop().isNull()) {
        const FrostedBackdrop& backdrop = page->frostedBackdrop();
        const QPointF origin = surface->mapTo(page, QPoint(0, 0));
        const QRectF onPage = box.translated(origin);
        // Maps the box to page coordinates, then to pixels of the backdrop, whose origin lies at
        // the outer corner of its margin. With covers starting at -60 and a scale of 0.25, a box
        // 100 pixels into the page reads from (100 + 60) * 0.25 = 40.
        const QRectF source((onPage.left() - backdrop.covers.left()) * backdrop.scale,
                            (onPage.top() - backdrop.covers.top()) * backdrop.scale,
                            onPage.width() * backdrop.scale, onPage.height() * backdrop.scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, backdrop.image, source);
    } else {
        painter.fillRect(box, tokens.color(ColorRole::Paper));
    }
    switch (fill) {
    case GlassFill::Frosted: {
        QLinearGradient gradient(gradientPoint(box, glass.fillAngle, -1),
                                 gradientPoint(box, glass.fillAngle, 1));
        gradient.setColorAt(0, glass.fillFrom);
        gradient.setColorAt(1, glass.fillTo);
        painter.fillRect(box, gradient);
        break;
    }
    case GlassFill::Tinted:
        painter.fillRect(box, glass.tint);
        break;
    case GlassFill::TintedHover:
        painter.fillRect(box, glass.tintHover);
        break;
    }
    painter.restore();
    // The same list holds inset and outer layers. Only the inset ones are drawn here, over the
    // fill; for a frosted Surface the outer ones are painted by its host through paintCastShadow.
    paintInsetShadows(painter, box, radius, glassShadows(fill, tokens));
}

} // namespace hourglen::ui
