#pragma once
// An integer rectangle in image coordinates; x1 and y1 are exclusive.
#include <cstdint>

namespace QV::Host::App {

struct Rect {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    // Sizes in 64 bits: the difference of two 32-bit ends may not fit in 32.
    std::int64_t Width() const { return std::int64_t(x1) - x0; }
    std::int64_t Height() const { return std::int64_t(y1) - y0; }
    bool Empty() const { return x0 >= x1 || y0 >= y1; }

    // (max x0, max y0, min x1, min y1): may be empty, not normalised.
    static Rect Intersect(const Rect& a, const Rect& b);
    // True when the intersection of both equals inner in all four values.
    static bool Contains(const Rect& outer, const Rect& inner);
    // Each value times factor, truncated towards zero (saturated to 32 bits).
    Rect Scale(float factor) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace QV::Host::App
