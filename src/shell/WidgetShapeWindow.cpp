/*
 * Lets the shape commands, which count in physical pixels, work on a widget, which counts in
 * logical ones. Outer sizes and positions are divided by the scale on the way in and multiplied by
 * it on the way out. Frame, pinning and outer box are handed to the widget's WindowFrame; a setter
 * answers ok without waiting for the window manager, so box may still give nothing right
 * afterwards.
 */
#include "WidgetShapeWindow.h"

#include "WindowFrame.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace hourglen {

namespace {
// Rounds to the nearest pixel: 301 at scale 1.5 becomes 201.
int toLogical(double physical, double scale) {
    return static_cast<int>(std::lround(physical / scale));
}
} // namespace

// The widget must outlive this object, since both it and its frame keeper are held by reference.
WidgetShapeWindow::WidgetShapeWindow(QWidget& widget, WindowSystem& system)
    : m_widget(widget)
    , m_frame(WindowFrame::of(widget, system)) {
}

Reply<bool> WidgetShapeWindow::hasFrame() {
    return Reply<bool>::ok(m_frame.decorated());
}

Reply<> WidgetShapeWindow::setFrame(bool frame) {
    m_frame.setDecorated(frame);
    return Reply<>::ok();
}

Reply<bool> WidgetShapeWindow::isPinned() {
    return Reply<bool>::ok(m_frame.pinned());
}

Reply<> WidgetShapeWindow::setPinned(bool pinned) {
    m_frame.setPinned(pinned);
    return Reply<>::ok();
}

Reply<> WidgetShapeWindow::setMinimumSize(int width, int height) {
    // Passed on unscaled: this size is in logical pixels and limits the client area, not the outer
    // box.
    m_widget.setMinimumSize(width, height);
    return Reply<>::ok();
}

Reply<> WidgetShapeWindow::setOuterSize(std::uint32_t width, std::uint32_t height) {
    double s = usableScale(scaleFactor());
    m_frame.resizeOuter(QSize(std::max(0, toLogical(width, s)), std::max(0, toLogical(height, s))));
    return Reply<>::ok();
}

Reply<> WidgetShapeWindow::moveTo(std::int32_t x, std::int32_t y) {
    double s = usableScale(scaleFactor());
    m_frame.moveOuter(QPoint(toLogical(x, s), toLogical(y, s)));
    return Reply<>::ok();
}

std::optional<double> WidgetShapeWindow::scaleFactor() {
    double ratio = m_widget.devicePixelRatioF();
    if (!std::isfinite(ratio) || ratio <= 0)
        return std::nullopt;
    return ratio;
}

std::optional<DisplayRect> WidgetShapeWindow::display() {
    QScreen* screen = m_widget.screen();
    if (!screen)
        return std::nullopt;
    double s = usableScale(scaleFactor());
    QRect g = screen->geometry();
    // A 1280 by 720 logical screen at scale 1.5 is reported as 1920 by 1080.
    return DisplayRect{g.x() * s, g.y() * s, g.width() * s, g.height() * s};
}

std::optional<WindowBox> WidgetShapeWindow::box() {
    const auto outer = m_frame.outer();
    if (!outer)
        return std::nullopt;
    // A title bar above the screen, or a window larger than it, would come back that way.
    if (QScreen* screen = m_widget.screen(); screen && !screen->geometry().contains(*outer))
        return std::nullopt;
    double s = usableScale(scaleFactor());
    return WindowBox{std::round(outer->x() * s), std::round(outer->y() * s), std::round(outer->width() * s),
                     std::round(outer->height() * s)};
}

} // namespace hourglen
