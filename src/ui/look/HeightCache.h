#pragma once

#include <array>
#include <cstddef>

namespace hourglen::ui {

/// Heights measured at the last few widths, the oldest given up first. A layout asks a
/// wrapping widget at its preferred width and at the width it lays it out at, in turn, and
/// each asking measures the text again without this.
template <std::size_t Slots = 3> class HeightCache {
public:
    /// The height kept for `width`, or else `measure(width)`, kept in place of the oldest.
    template <class Measure> int at(int width, Measure&& measure) {
        for (const Kept& k : m_kept)
            if (k.width == width)
                return k.height;
        Kept& k = m_kept[m_next];
        m_next = (m_next + 1) % Slots;
        k.width = width;
        k.height = measure(width);
        return k.height;
    }
    /// Forgets every height, for when what is measured has changed.
    void clear() { m_kept.fill(Kept{}); }

private:
    struct Kept {
        int width = -1;
        int height = 0;
    };
    std::array<Kept, Slots> m_kept{};
    std::size_t m_next = 0;
};

} // namespace hourglen::ui
