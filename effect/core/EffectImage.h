#pragma once
// The raster the effect stages hand each other: a mode, a size and one plane
// per channel (R, G, B[, A]; H, S, V; or the single plane of "1", "L", "F").
// Every constructor that is given planes copies them: an image never shares
// storage with the planes it was built from.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "effect/core/PlanarImage.h"
#include "effect/core/Plane.h"

namespace Effect {

template <class T>
struct PixelLimits;
template <>
struct PixelLimits<unsigned char> {
    static constexpr unsigned char min = 0, max = 255, mid = 127;
    static constexpr int bits = 8;
};
template <>
struct PixelLimits<float> {
    static constexpr float min = 1.17549435e-38f, max = 3.40282347e+38f, mid = 1.70141173e+38f;
    static constexpr int bits = 32;
};

template <class T>
class EffectImage {
public:
    std::array<Plane<T>, 4> channel;  // slots 0 .. channelCount - 1 are used
    int width = 0;
    int height = 0;
    std::int64_t pixelCount = 0;  // width x height: above the int range from 2^31 pixels
    int channelCount = 0;
    int bits = PixelLimits<T>::bits;
    std::string mode;
    T min = PixelLimits<T>::min;
    T max = PixelLimits<T>::max;
    T mid = PixelLimits<T>::mid;

    // An image with no mode, size or planes.
    EffectImage() = default;

    // Blank: channelCount planes of height x width, contents uninitialised.
    // An unknown mode or a negative size throws std::invalid_argument.
    EffectImage(const std::string& mode, int width, int height);

    // From planes: one plane per channel of the mode (1 for "1", "L", "F";
    // 3 for "RGB", "HSV"; 4 for "RGBA"), each of extent height x width, copied.
    EffectImage(const std::string& mode, int width, int height, std::initializer_list<const Plane<T>*> planes);
    EffectImage(const std::string& mode, int width, int height, const Plane<T>& p0)
        : EffectImage(mode, width, height, {&p0}) {}
    EffectImage(const std::string& mode, int width, int height, const Plane<T>& p0, const Plane<T>& p1,
                const Plane<T>& p2)
        : EffectImage(mode, width, height, {&p0, &p1, &p2}) {}

    // Filled: plane i holds fill[i]; one value per channel.
    static EffectImage Filled(const std::string& mode, int width, int height, std::initializer_list<T> fill);

    std::string Mode() const { return mode; }

    // Sets the mode fields without creating planes (bits 0 means 8).
    void Init(const std::string& mode, int width, int height, int channels, int bits);

    // One single-channel image per channel: mode "1" for a "1" source, "L"
    // for every other.
    std::vector<EffectImage> SplitChannels() const;

    // A blank "RGB" or "L" image of rows x cols in the image's mode; none for
    // every other mode.
    static std::optional<EffectImage> MakeBlankLike(const EffectImage& like, int rows, int cols);

    // Copies pixels into dst's planes: RGB->RGB, L->L, L->RGB (the grey plane
    // into all three). Every other pair copies nothing. Sizes must match.
    void CopyPixels(EffectImage& dst) const;

    // dst = dst x a + this x (1 - a) + 0.5 per byte, for RGB/RGB and L/L;
    // every other pair leaves dst unchanged. Sizes must match.
    void Blend(EffectImage& dst, float a) const;

    // An "L" image from the record's grey plane when it is set, otherwise an
    // "RGB" image from its colour planes; the record's planes are copied.
    static EffectImage CopyFromPlanes(const PlanarImage& planes);
    // The same with the record's planes borrowed in place (the record must
    // outlive the image, and nothing writes through it).
    static EffectImage BorrowPlanes(const PlanarImage& planes);

private:
    void SetModeFields(const std::string& mode, int width, int height);
    void RequireSameSize(const EffectImage& other) const;
};

using ByteImage = EffectImage<unsigned char>;
using FloatImage = EffectImage<float>;

extern template class EffectImage<unsigned char>;
extern template class EffectImage<float>;

}  // namespace Effect
