#pragma once

#include "WindowShape.h"
#include "WindowSystem.h"

class QWidget;

namespace hourglen {

class WindowFrame;

/// A top-level widget as the shape commands see it: physical pixels are the widget's
/// logical ones times its device pixel ratio. Sizes and places are of the outer box, kept
/// by the window's `WindowFrame`.
class WidgetShapeWindow final : public ShapeWindow {
public:
    WidgetShapeWindow(QWidget& widget, WindowSystem& system);

    Reply<bool> hasFrame() override;
    Reply<> setFrame(bool frame) override;
    Reply<bool> isPinned() override;
    Reply<> setPinned(bool pinned) override;
    Reply<> setMinimumSize(int width, int height) override;
    Reply<> setOuterSize(std::uint32_t width, std::uint32_t height) override;
    Reply<> moveTo(std::int32_t x, std::int32_t y) override;
    std::optional<double> scaleFactor() override;
    std::optional<DisplayRect> display() override;

    /// The outer box in physical pixels. Nothing while its frame is not yet known, and
    /// nothing when it does not fit the screen it is on: such a box must not be remembered.
    std::optional<WindowBox> box();

private:
    QWidget& m_widget;
    WindowFrame& m_frame;
};

} // namespace hourglen
