/*
 * Turns the choice between widget and full page, or a size in logical points, into calls on a
 * ShapeWindow. Logical sizes are multiplied by the factor from usableScale and then rounded to
 * integers by pixelLength or pixelCoordinate. A box from the caller takes precedence over the
 * built-in widget placement.
 */
#include "WindowShape.h"

#include <cmath>
#include <limits>

namespace hourglen {

namespace {

// Rust's saturating float-to-integer conversion: NaN gives 0, out-of-range values the bound.
template <class Int> Int saturate(double value) {
    if (std::isnan(value))
        return 0;
    double r = std::round(value);
    // The bounds are tested before the cast because casting a double outside the integer's range
    // is undefined. For example, pixelLength(-3.2) rounds to -3 and returns 0.
    if (r <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (r >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(r);
}

} // namespace

std::uint32_t pixelLength(double value) {
    return saturate<std::uint32_t>(value);
}

std::int32_t pixelCoordinate(double value) {
    return saturate<std::int32_t>(value);
}

double usableScale(const std::optional<double>& scale) {
    if (!scale || !std::isfinite(*scale) || *scale <= 0)
        return 1;
    return *scale;
}

Reply<> applyWindowShape(ShapeWindow& window, bool compact, const std::optional<WindowBox>& box) {
    if (auto framed = window.hasFrame(); framed.isOk() && framed.value() == compact) {
        if (auto r = window.setFrame(!compact); !r.isOk())
            return r;
    }
    // Unlike the frame above, which is left alone when its state cannot be read, pinning is set
    // even when the query fails.
    if (auto pinned = window.isPinned(); !pinned.isOk() || pinned.value() != compact) {
        if (auto r = window.setPinned(compact); !r.isOk())
            return r;
    }
    auto minimum = compact ? window.setMinimumSize(WIDGET_MIN_WIDTH, WIDGET_MIN_HEIGHT)
                           : window.setMinimumSize(FULL_MIN_WIDTH, FULL_MIN_HEIGHT);
    if (!minimum.isOk())
        return minimum;

    // The box is passed on without the scale factor, so it must already be in physical pixels.
    if (box) {
        if (auto r = window.setOuterSize(pixelLength(box->width), pixelLength(box->height)); !r.isOk())
            return r;
        return window.moveTo(pixelCoordinate(box->x), pixelCoordinate(box->y));
    }
    if (!compact)
        return Reply<>::ok();

    double s = usableScale(window.scaleFactor());
    if (auto r = window.setOuterSize(pixelLength(WIDGET_WIDTH * s), pixelLength(WIDGET_HEIGHT * s));
        !r.isOk())
        return r;
    auto display = window.display();
    if (!display)
        return Reply<>::ok();
    // Example: on a display at x 0, 3840 wide, with scale 2, x is 3840 - 560 - 48 = 3232 and y is
    // 96 below the display's top.
    double x = display->x + display->width - WIDGET_WIDTH * s - WIDGET_RIGHT_MARGIN * s;
    double y = display->y + WIDGET_TOP_MARGIN * s;
    return window.moveTo(pixelCoordinate(x), pixelCoordinate(y));
}

Reply<> applyWindowSize(ShapeWindow& window, double width, double height) {
    double s = usableScale(window.scaleFactor());
    return window.setOuterSize(pixelLength(width * s), pixelLength(height * s));
}

} // namespace hourglen
