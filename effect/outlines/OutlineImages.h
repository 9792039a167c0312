#pragma once
// Small helpers the outline kernels share for moving between images and
// planes without copying pixels twice.
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "effect/core/EffectImage.h"

namespace Effect {

inline bool IsRGBImage(const ByteImage& image) { return image.mode == "RGB"; }

// The planes a per-channel kernel works on: R, G, B of an "RGB" image, the
// first plane of any other.
inline int WorkingChannels(const ByteImage& image) { return IsRGBImage(image) ? 3 : 1; }

// An "L" image (one plane) or an "RGB" image (three planes) of width x height
// that takes the planes over instead of copying them; for float planes the
// three-plane form is an "HSV" image.
template <class T>
EffectImage<T> AdoptPlanes(int width, int height, Plane<T>&& p0)
{
    EffectImage<T> out;
    out.Init("L", width, height, 1, PixelLimits<T>::bits);
    out.channel[0] = std::move(p0);
    return out;
}

template <class T>
EffectImage<T> AdoptPlanes(int width, int height, Plane<T>&& r, Plane<T>&& g, Plane<T>&& b)
{
    EffectImage<T> out;
    out.Init(std::is_same_v<T, float> ? "HSV" : "RGB", width, height, 3, PixelLimits<T>::bits);
    out.channel[0] = std::move(r);
    out.channel[1] = std::move(g);
    out.channel[2] = std::move(b);
    return out;
}

// The BT.601 luma of an image as Luma601Plane gives it (a copy of an "L"
// plane), computed in row bands on the current host's threads.
BytePlane BandedLuma601Plane(const ByteImage& image);
ByteImage BandedLuma601Image(const ByteImage& image);

// ChannelMaxPlane of an "RGB" image, computed in row chunks on the current
// host's threads.
BytePlane BandedChannelMaxPlane(const ByteImage& rgb);

}  // namespace Effect
