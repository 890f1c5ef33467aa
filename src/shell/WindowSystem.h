#pragma once

#include <cstdint>
#include <optional>

namespace hourglen {

/// The border a window manager drew around a window, in physical pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

/// What the window manager has said about a window's frame.
struct FrameReport {
    enum class Kind {
        NotReported, ///< it says nothing about frames: the toolkit's own measure is all there is
        Awaited,     ///< it reports frames, but has not yet reported this window's
        Known,       ///< `extents` is what it drew
    };
    Kind kind = Kind::NotReported;
    FrameExtents extents;
};

/// What the window system knows of a top-level window beyond what the toolkit tracks. A
/// window manager frames a window, and tells where the keyboard focus is, in its own time.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    /// The frame around the native window `window`.
    virtual FrameReport frame(std::uintptr_t window) = 0;
    /// Whether the keyboard focus is in `window`; nothing when the system cannot tell.
    virtual std::optional<bool> hasInputFocus(std::uintptr_t window) = 0;
};

/// For window systems that say nothing beyond the toolkit.
class NoWindowSystem final : public WindowSystem {
public:
    FrameReport frame(std::uintptr_t) override { return {}; }
    std::optional<bool> hasInputFocus(std::uintptr_t) override { return std::nullopt; }
};

} // namespace hourglen
