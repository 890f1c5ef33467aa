#include "WidgetShapeWindow.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace hourglen {

namespace {
int toLogical(double physical, double scale) {
    return static_cast<int>(std::lround(physical / scale));
}
} // namespace

WidgetShapeWindow::WidgetShapeWindow(QWidget& widget)
    : m_widget(widget) {
}

Reply<bool> WidgetShapeWindow::hasFrame() {
    return Reply<bool>::ok(!m_widget.windowFlags().testFlag(Qt::FramelessWindowHint));
}

Reply<> WidgetShapeWindow::setFrame(bool frame) {
    return setFlag(Qt::FramelessWindowHint, !frame);
}

Reply<bool> WidgetShapeWindow::isPinned() {
    return Reply<bool>::ok(m_widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

Reply<> WidgetShapeWindow::setPinned(bool pinned) {
    return setFlag(Qt::WindowStaysOnTopHint, pinned);
}

Reply<> WidgetShapeWindow::setFlag(int flag, bool on) {
    // Changing a window's flags recreates it hidden; a visible window is shown again.
    bool visible = m_widget.isVisible();
    QPoint place = m_widget.pos();
    m_widget.setWindowFlag(static_cast<Qt::WindowType>(flag), on);
    if (visible) {
        m_widget.move(place);
        m_widget.show();
    }
    return Reply<>::ok();
}

Reply<> WidgetShapeWindow::setMinimumSize(int width, int height) {
    m_widget.setMinimumSize(width, height);
    return Reply<>::ok();
}

Reply<> WidgetShapeWindow::setOuterSize(std::uint32_t width, std::uint32_t height) {
    double s = usableScale(scaleFactor());
    // The frame's own width and height come off the size asked for the whole window.
    QSize frame = m_widget.frameGeometry().size() - m_widget.geometry().size();
    m_widget.resize(std::max(0, toLogical(width, s) - frame.width()),
                    std::max(0, toLogical(height, s) - frame.height()));
    return Reply<>::ok();
}

Reply<> WidgetShapeWindow::moveTo(std::int32_t x, std::int32_t y) {
    double s = usableScale(scaleFactor());
    m_widget.move(toLogical(x, s), toLogical(y, s));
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
    return DisplayRect{g.x() * s, g.y() * s, g.width() * s, g.height() * s};
}

WindowBox WidgetShapeWindow::box() {
    double s = usableScale(scaleFactor());
    QRect f = m_widget.frameGeometry();
    return WindowBox{std::round(f.x() * s), std::round(f.y() * s), std::round(f.width() * s),
                     std::round(f.height() * s)};
}

} // namespace hourglen
