/*
 * Zoom steps move through whole factors above 1 and whole-number reciprocals below it. SameScale
 * compares two scales with a relative tolerance, and AnchoredPan rescales a pan about an anchor
 * point.
 */
#include "host/viewer/ViewerZoom.h"

#include <algorithm>
#include <cmath>

namespace QV::Host::Param {

bool SameScale(float a, float b)
{
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * 0x1p-23f;
}

static float Nearest(float v) { return std::floor(v + 0.5f); }

float ZoomInStep(float zoom)
{
    if (zoom >= 1.0f)
        return Nearest(zoom) + 1.0f;
    // Example: 0.7 gives 1 / 0.7 ≈ 1.43, which rounds to 1; minus 1 that is 0, so the 0.5 floor
    // applies and the step returns 2.
    return 1.0f / std::max(Nearest(1.0f / zoom) - 1.0f, 0.5f);
}

float ZoomOutStep(float zoom)
{
    if (zoom > 1.0f)
        return std::max(Nearest(zoom) - 1.0f, 0.5f);
    return 1.0f / (Nearest(1.0f / zoom) + 1.0f);
}

std::int32_t AnchoredPan(std::int32_t pan, std::int32_t anchor, float z0, float z)
{
    return anchor + static_cast<std::int32_t>(static_cast<float>(pan - anchor) / z0 * z);
}

}  // namespace QV::Host::Param
