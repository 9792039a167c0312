#pragma once
// The only two ways a computed pixel value becomes a byte. Both saturate to
// 0..255 and send NaN to 0, so no out-of-range value is ever undefined.
#include <cmath>

namespace Effect {

// Truncation toward zero, saturated: the final mix with the source and the
// resampling samplers use it; a caller that wants rounding adds 0.5 first.
inline unsigned char TruncToByte(float v) noexcept
{
    if (!(v > 0.0f))  // negative, zero or NaN
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(v));
}

// The byte result of a pixel: v + 0.5 in single precision, truncated.
inline unsigned char RoundToByte(float v) noexcept { return TruncToByte(v + 0.5f); }

inline unsigned char TruncToByte(double v) noexcept
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(v));
}

inline unsigned char RoundToByte(double v) noexcept { return TruncToByte(v + 0.5); }

// An int from a float, truncated toward zero and saturated to [lo, hi]; NaN
// gives lo. For indices and counts computed in float.
inline int TruncToInt(float v, int lo, int hi) noexcept
{
    if (!(v > static_cast<float>(lo)))
        return lo;
    if (v >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(v);
}

}  // namespace Effect
