/*
 * Computes rectangle intersection, containment and scaling. Containment reuses the intersection,
 * so one rectangle contains another exactly when clipping the second to the first leaves all four
 * values unchanged. Scaling maps each edge through one saturating helper.
 */
#include "host/app/Rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QV::Host::App {

namespace {

std::int32_t ScaleValue(std::int32_t v, float factor)
{
    const double scaled = std::trunc(double(float(v) * factor));
    // A NaN product, from a NaN factor or an infinite factor times zero, compares unequal to
    // itself and becomes 0.
    if (!(scaled == scaled))
        return 0;
    if (scaled >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (scaled <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(scaled);
}

}  // namespace

Rect Rect::Intersect(const Rect& a, const Rect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool Rect::Contains(const Rect& outer, const Rect& inner) { return Intersect(outer, inner) == inner; }

Rect Rect::Scale(float factor) const
{
    return {ScaleValue(x0, factor), ScaleValue(y0, factor), ScaleValue(x1, factor), ScaleValue(y1, factor)};
}

}  // namespace QV::Host::App
