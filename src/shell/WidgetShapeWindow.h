#pragma once

#include "WindowShape.h"

class QWidget;

namespace hourglen {

/// A top-level widget as the shape commands see it: physical pixels are the widget's
/// logical ones times its device pixel ratio.
class WidgetShapeWindow final : public ShapeWindow {
public:
    explicit WidgetShapeWindow(QWidget& widget);

    Reply<bool> hasFrame() override;
    Reply<> setFrame(bool frame) override;
    Reply<bool> isPinned() override;
    Reply<> setPinned(bool pinned) override;
    Reply<> setMinimumSize(int width, int height) override;
    Reply<> setOuterSize(std::uint32_t width, std::uint32_t height) override;
    Reply<> moveTo(std::int32_t x, std::int32_t y) override;
    std::optional<double> scaleFactor() override;
    std::optional<DisplayRect> display() override;

    /// The outer frame in physical pixels.
    WindowBox box();

private:
    Reply<> setFlag(int flag, bool on);

    QWidget& m_widget;
};

} // namespace hourglen
