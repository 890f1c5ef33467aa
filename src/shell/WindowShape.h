#pragma once

#include "core/Shell.h"

#include <cstdint>
#include <optional>

namespace hourglen {

/// A display's bounds in physical pixels.
struct DisplayRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// The main window as the shape commands see it. Sizes and places are in physical pixels,
/// minimum sizes in logical points.
class ShapeWindow {
public:
    virtual ~ShapeWindow() = default;
    virtual Reply<bool> hasFrame() = 0;
    virtual Reply<> setFrame(bool frame) = 0;
    virtual Reply<bool> isPinned() = 0;
    virtual Reply<> setPinned(bool pinned) = 0;
    virtual Reply<> setMinimumSize(int width, int height) = 0;
    /// The outer frame's size.
    virtual Reply<> setOuterSize(std::uint32_t width, std::uint32_t height) = 0;
    /// The outer frame's top-left corner.
    virtual Reply<> moveTo(std::int32_t x, std::int32_t y) = 0;
    /// Physical pixels per logical point; nothing when the platform cannot tell.
    virtual std::optional<double> scaleFactor() = 0;
    /// The display the window is on; nothing when it cannot be told.
    virtual std::optional<DisplayRect> display() = 0;
};

/// The two shapes' constants, in logical points.
inline constexpr int FULL_MIN_WIDTH = 380;
inline constexpr int FULL_MIN_HEIGHT = 480;
inline constexpr int WIDGET_MIN_WIDTH = 240;
inline constexpr int WIDGET_MIN_HEIGHT = 110;
inline constexpr int WIDGET_WIDTH = 280;
inline constexpr int WIDGET_HEIGHT = 132;
inline constexpr int WIDGET_RIGHT_MARGIN = 24;
inline constexpr int WIDGET_TOP_MARGIN = 48;

/// A length in whole pixels: rounded half away from zero, kept within 0..4,294,967,295.
std::uint32_t pixelLength(double value);
/// A coordinate in whole pixels: rounded half away from zero, kept within a signed 32-bit range.
std::int32_t pixelCoordinate(double value);
/// The scale factor to use: 1 when unknown or unusable.
double usableScale(const std::optional<double>& scale);

/// Switches the window to the widget (`compact`) or the full page, in a fixed order: frame,
/// pinning, minimum size, size, place. Frame and pinning are touched only when wrong; the
/// first failing step ends the change with its text.
Reply<> applyWindowShape(ShapeWindow& window, bool compact, const std::optional<WindowBox>& box);
/// Sizes the window to `width` × `height` logical points in place.
Reply<> applyWindowSize(ShapeWindow& window, double width, double height);

} // namespace hourglen
