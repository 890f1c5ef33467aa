/*
 * Draws the line icons and the program's mark with QPainter and shows either of them in a widget.
 * Small path helpers build each icon on a 24 by 24 grid, and the finished paths are kept in one
 * table indexed by the icon's enum value, without colour or size. Painting scales the painter to
 * the box, strokes the lines and then fills the filled part if there is one. The mark skips the
 * table and is drawn straight onto its own 32 by 32 grid. The widget stores a colour role, not a
 * colour, and looks it up in the tokens at each paint.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <array>
#include <cmath>

namespace hourglen::ui {

namespace {

constexpr qreal STROKE = 1.5;

// An open path is stroked with a round cap at both ends; `closed` joins the last point back to the
// first instead, as the triangle of Play needs. An empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath circle(QPointF centre, qreal r) {
    QPainterPath path;
    path.addEllipse(centre, r, r);
    return path;
}

QPainterPath rounded(const QRectF& rect, qreal r) {
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

// Zero degrees points up and angles grow clockwise, as on a dial; the cosine is negated because y
// grows downwards. The clock icon's shorter hand, 4.2 long at 120 degrees, ends near (15.64,
// 14.1).
QPointF polar(QPointF centre, qreal r, qreal degreesFromTwelve) {
    const qreal a = qDegreesToRadians(degreesFromTwelve);
    return centre + QPointF(r * std::sin(a), -r * std::cos(a));
}

QPainterPath gear() {
    const QPointF c(12, 12);
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        const qreal t = i * 360.0 / teeth;
        // A tooth is four corners around its angle t: foot, two at the tip, foot. Tooth 0 ends at
        // 13 degrees and tooth 1 starts at 45 - 13 = 32, so the line between them is the valley;
        // closing the path draws the last one, from 328 to 347.
        const QPointF points[] = {polar(c, 7.2, t - 13), polar(c, 9.4, t - 7), polar(c, 9.4, t + 7),
                                  polar(c, 7.2, t + 13)};
        for (int k = 0; k < 4; ++k) {
            if (i == 0 && k == 0)
                path.moveTo(points[k]);
            else
                path.lineTo(points[k]);
        }
    }
    path.closeSubpath();
    path.addEllipse(c, 3, 3);
    return path;
}

// The drawing of an icon on its 24 grid; `filled` carries the parts that are filled.
QPainterPath drawing(Icon icon, QPainterPath& filled) {
    // With no default case, a compiler can warn about an icon added without a drawing; the empty
    // path at the end is for values outside the enum.
    switch (icon) {
    case Icon::Play:
        return polyline({{8, 5.5}, {18.5, 12}, {8, 18.5}}, true);
    case Icon::Pause: {
        QPainterPath p = rounded(QRectF(7, 5.5, 3, 13), 0.8);
        p.addRoundedRect(QRectF(14, 5.5, 3, 13), 0.8, 0.8);
        return p;
    }
    case Icon::Stop:
        return rounded(QRectF(6, 6, 12, 12), 2);
    case Icon::Plus: {
        QPainterPath p = polyline({{12, 5}, {12, 19}});
        p.addPath(polyline({{5, 12}, {19, 12}}));
        return p;
    }
    case Icon::Trash: {
        QPainterPath p = polyline({{4.5, 7}, {19.5, 7}});
        p.addPath(polyline({{9.5, 7}, {9.5, 4.75}, {14.5, 4.75}, {14.5, 7}}));
        p.addPath(polyline({{6.5, 7}, {7.5, 19.25}, {16.5, 19.25}, {17.5, 7}}));
        p.addPath(polyline({{10.25, 10.5}, {10.25, 16}}));
        p.addPath(polyline({{13.75, 10.5}, {13.75, 16}}));
        return p;
    }
    case Icon::Pencil: {
        QPainterPath p = polyline({{15.5, 5}, {19, 8.5}, {8.5, 19}, {4.5, 19.5}, {5, 15.5}}, true);
        p.addPath(polyline({{13.25, 7.25}, {16.75, 10.75}}));
        return p;
    }
    case Icon::ChevronDown:
        return polyline({{6.5, 9.5}, {12, 15}, {17.5, 9.5}});
    case Icon::ChevronRight:
        return polyline({{9.5, 6.5}, {15, 12}, {9.5, 17.5}});
    case Icon::Upload: {
        QPainterPath p = polyline({{4.5, 14.5}, {4.5, 19.5}, {19.5, 19.5}, {19.5, 14.5}});
        p.addPath(polyline({{12, 15.5}, {12, 4.5}}));
        p.addPath(polyline({{7.5, 9}, {12, 4.5}, {16.5, 9}}));
        return p;
    }
    case Icon::Download: {
        QPainterPath p = polyline({{4.5, 14.5}, {4.5, 19.5}, {19.5, 19.5}, {19.5, 14.5}});
        p.addPath(polyline({{12, 4.5}, {12, 15.5}}));
        p.addPath(polyline({{7.5, 11}, {12, 15.5}, {16.5, 11}}));
        return p;
    }
    case Icon::Clock: {
        QPainterPath p = circle({12, 12}, 8.5);
        p.addPath(polyline({{12, 7}, {12, 12}, polar({12, 12}, 4.2, 120)}));
        return p;
    }
    case Icon::Settings:
        return gear();
    case Icon::Check:
        return polyline({{5, 12.5}, {10, 17.5}, {19, 6.5}});
    case Icon::X: {
        QPainterPath p = polyline({{6.5, 6.5}, {17.5, 17.5}});
        p.addPath(polyline({{17.5, 6.5}, {6.5, 17.5}}));
        return p;
    }
    case Icon::Sun: {
        QPainterPath p = circle({12, 12}, 4);
        for (int i = 0; i < 8; ++i)
            p.addPath(polyline({polar({12, 12}, 6.75, i * 45.0), polar({12, 12}, 9.25, i * 45.0)}));
        return p;
    }
    case Icon::Moon:
        // Subtracting gives the crescent as one closed outline; stroking the two circles as they
        // are would show both in full.
        return circle({12, 12.5}, 8).subtracted(circle({17, 8}, 7));
    case Icon::CompactToggle:
        // Only this icon writes to `filled`; the others leave it empty, which is what paintIcon()
        // tests.
        filled = rounded(QRectF(11.75, 12.25, 7, 6), 1);
        return rounded(QRectF(3, 4, 18, 16), 2.5);
    case Icon::ReturnToFull: {
        QPainterPath p = polyline({{4.5, 13}, {4.5, 19.5}, {11, 19.5}});
        p.addPath(polyline({{13, 4.5}, {19.5, 4.5}, {19.5, 11}}));
        return p;
    }
    }
    return {};
}

// An icon's lines and filled parts, drawn once: rows repaint the same few icons all day.
struct Drawing {
    QPainterPath lines;
    QPainterPath filled;
};

// The table below is filled and read by enum value, so each entry's value must equal its position.
// An icon inserted in the middle of the enum has to go in at the same place in the list, or the
// build stops.
constexpr bool listedInOrder() {
    for (std::size_t i = 0; i < std::size(ALL_ICONS); ++i)
        if (std::size_t(ALL_ICONS[i]) != i)
            return false;
    return true;
}
static_assert(listedInOrder(), "every icon is listed, in the order of its kind");

const Drawing& drawingOf(Icon icon) {
    static const std::array<Drawing, std::size(ALL_ICONS)> drawings = [] {
        std::array<Drawing, std::size(ALL_ICONS)> made;
        for (const Icon each : ALL_ICONS)
            made[std::size_t(each)].lines = drawing(each, made[std::size_t(each)].filled);
        return made;
    }();
    return drawings[std::size_t(icon)];
}

} // namespace

void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color) {
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling keeps the shift in the box's units: a 40 by 24 box gives a side
    // of 24 and starts the drawing 8 in from the left. The pen scales with the grid, so at side 16
    // the 1.5 stroke comes out 1 wide.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24, side / 24);
    const Drawing& drawn = drawingOf(icon);
    QPen pen(color, STROKE, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawn.lines);
    if (!drawn.filled.isEmpty()) {
        // Without a pen the filled part keeps its exact outline; a stroke would make it 0.75
        // larger on every side.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(drawn.filled);
    }
    painter.restore();
}

void paintMark(QPainter& painter, const QRectF& box, const QColor& ink, const QColor& accent) {
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 32, side / 32);
    const QPointF c(16, 16);
    QColor face = ink;
    // Multiplies rather than replaces the ink's own alpha, so a half transparent ink gives a face
    // at 0.14.
    face.setAlphaF(ink.alphaF() * 0.28f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(face, 1.9));
    painter.drawEllipse(c, 13, 13);
    // The arc runs clockwise from twelve to three; Qt counts angles anticlockwise from three.
    painter.setPen(QPen(accent, 3.1, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree. The rectangle from 3 to 29 encloses the circle of
    // radius 13 around (16, 16), so the arc lies exactly on the face's ring.
    painter.drawArc(QRectF(3, 3, 26, 26), 90 * 16, -90 * 16);
    painter.setPen(QPen(ink, 3.7, Qt::SolidLine, Qt::RoundCap));
    // The hands show a quarter past ten: this one, about 7.1 long, stands 52.5 degrees before
    // twelve, which is 10.25 hours at 30 degrees each, and the longer one points at three.
    painter.drawLine(c, QPointF(10.37, 11.68));
    painter.setPen(QPen(ink, 2.7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(c, QPointF(27.1, 16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(c, 1.5, 1.5);
    painter.restore();
}

IconView::IconView(QWidget* parent)
    : TokenWidget(parent) {
    // Mouse events pass through to what lies beneath, so an icon placed on a control does not take
    // its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

IconView::IconView(Icon icon, ColorRole color, QWidget* parent)
    : IconView(parent) {
    m_icon = icon;
    m_color = color;
}

// The only way to get a view of the mark, as nothing else sets `m_mark`. Without a parent, the
// caller owns the view.
IconView* IconView::mark(qreal side, QWidget* parent) {
    auto* view = new IconView(parent);
    view->m_mark = true;
    view->m_color = ColorRole::Ink;
    view->setSidePx(side);
    return view;
}

void IconView::setIcon(Icon icon) {
    m_icon = icon;
    update();
}

void IconView::setColor(ColorRole color) {
    m_color = color;
    update();
}

void IconView::setSizeRem(qreal rems) {
    m_rems = rems;
    // A pixel side above zero wins in sizeHint(), so it has to be cleared for the rem size to
    // count.
    m_sidePx = 0;
    updateGeometry();
}

void IconView::setSidePx(qreal side) {
    m_sidePx = side;
    updateGeometry();
}

QSize IconView::sizeHint() const {
    // Rounds up so that the drawing is not squeezed: a side of 19.2 asks for 20 pixels.
    const int side = qCeil(m_sidePx > 0 ? m_sidePx : tokens().px(m_rems));
    return {side, side};
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Tokens& t = tokens();
    if (m_mark)
        paintMark(painter, rect(), t.color(m_color), t.color(ColorRole::Amber));
    else
        paintIcon(painter, m_icon, rect(), t.color(m_color));
}

} // namespace hourglen::ui
