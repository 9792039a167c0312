/*
 * Checks a value read from outside in full before writing it to the entry, so a refused value
 * leaves the entry unchanged. Integers are held to the hard range and, for a choice with labels,
 * to its label indices. Doubles are held to the hard range, colour components to 0..1, and point
 * coordinates to the float range.
 */
#include "host/param/OutsideValues.h"

#include <cmath>
#include <limits>

namespace QV::Host::Param {

void StoreOutsideInteger(ParameterEntry& entry, std::int64_t v)
{
    const std::int64_t low = entry.hardMin.x.AsInt();
    const std::int64_t high = entry.hardMax.x.AsInt();
    if (v < low)
        v = low;
    else if (v > high)
        v = high;
    // Applied after the hard range: with 3 labels and a hard max of 3, the value 7 becomes 3 and
    // then 2.
    if (entry.kind == ParamKind::Choice && !entry.choiceLabels.empty()) {
        const auto last = static_cast<std::int64_t>(entry.choiceLabels.size()) - 1;
        if (v > last)
            v = last;
        if (v < 0)
            v = 0;
    }
    // Within the int range now: both hard limits are 32-bit values.
    entry.value.x.SetInt(static_cast<std::int32_t>(v));
}

bool StoreOutsideDouble(ParameterEntry& entry, double v)
{
    if (!std::isfinite(v))
        return false;
    if (v < entry.hardMin.x.AsDouble())
        v = entry.hardMin.x.AsDouble();
    else if (v > entry.hardMax.x.AsDouble())
        v = entry.hardMax.x.AsDouble();
    entry.value.x.SetDouble(v);
    return true;
}

bool StoreOutsideColor(ParameterEntry& entry, const double* components, int count)
{
    // Every component is checked before any is stored, so a NaN in the third leaves the first two
    // untouched.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(components[i]))
            return false;
    const auto unit = [](double c) { return c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c); };
    // The first component goes through x's setter; the others are plain y and z.
    if (count > 0)
        entry.value.x.SetDouble(unit(components[0]));
    if (count > 1)
        entry.value.y = unit(components[1]);
    if (count > 2)
        entry.value.z = unit(components[2]);
    return true;
}

bool StoreOutsidePoint(ParameterEntry& entry, const double* coordinates, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(coordinates[i]))
            return false;
    // The settings store keeps points as single-precision numbers: a point
    // beyond their range could be saved but never read back.
    constexpr double most = std::numeric_limits<float>::max();
    // Worked example: 1e40 becomes float's maximum, about 3.4e38.
    const auto held = [](double c) { return c < -most ? -most : (c > most ? most : c); };
    if (count > 0)
        entry.value.x.SetDouble(held(coordinates[0]));
    if (count > 1)
        entry.value.y = held(coordinates[1]);
    return true;
}

bool IsStorablePointCoordinate(double c)
{
    // The same bound that held applies, so any coordinate StoreOutsidePoint stored passes this
    // check.
    return std::isfinite(c) && std::fabs(c) <= std::numeric_limits<float>::max();
}

}  // namespace QV::Host::Param
