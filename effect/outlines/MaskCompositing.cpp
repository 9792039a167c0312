/*
 * Composites outline masks onto an image, one chunk of rows at a time on the current host's
 * threads. Each public function checks that its mask has the image's size. It then hands
 * InRowChunks a kernel that takes rows [begin, end) of every operand and builds that chunk's
 * result channel by channel. The chunks form an "RGB" image when three channels come out, an "L"
 * image otherwise. A chunk reads only the same rows of its operands.
 */
#include "effect/outlines/MaskCompositing.h"

#include <stdexcept>
#include <utility>

#include "effect/core/Blend.h"
#include "effect/core/Evaluators.h"
#include "effect/core/RowChunks.h"
#include "effect/outlines/OutlineImages.h"

namespace Effect {
namespace {

// a where the amount is 1 or more, else the rounded mix
// base x (1 - amount) + a x amount.
BytePlane MixByAmount(const BytePlane& base, BytePlane&& a, float amount)
{
    // At full amount the mix is skipped and a is returned as it stands. Otherwise base 200, a 100
    // and amount 0.25 weigh to 200 x 0.75 + 100 x 0.25 = 175.
    if (amount >= 1.0f)
        return std::move(a);
    return EvalWeightedSum2Round(base, a, 1.0f - amount, amount, 0.5f);
}

// Any channel count other than 3 keeps planes[0] only. The planes are moved out, so the array is
// left emptied.
ByteImage FromChannels(const ByteImage& like, BytePlane planes[3], int channels)
{
    if (channels == 3)
        return AdoptPlanes(like.width, like.height, std::move(planes[0]), std::move(planes[1]),
                           std::move(planes[2]));
    return AdoptPlanes(like.width, like.height, std::move(planes[0]));
}

void RequireSameSize(const ByteImage& image, const ByteImage& other)
{
    if (image.width != other.width || image.height != other.height)
        throw std::invalid_argument("a mask of another size than the image");
}

// The kernel run on chunks of rows of its operands (every one of the image's
// size) on the current host's threads, into an "RGB" or "L" image.
template <class Kernel>
ByteImage InRowChunks(const ByteImage& image, int channels, Kernel&& kernel)
{
    return ImageInRowChunks<unsigned char>(channels == 3 ? "RGB" : "L", image.width, image.height, kernel);
}

ByteImage DarkenRows(const ByteImage& image, const ByteImage& mask, float amount)
{
    const int channels = WorkingChannels(image);
    // A grey mask, or any mask on a grey image, applies its first plane to every channel. Only an
    // RGB mask on a three-channel image pairs channel with channel.
    const bool maskPerChannel = channels == 3 && IsRGBImage(mask);
    BytePlane out[3];
    for (int c = 0; c < channels; ++c) {
        const BytePlane& v = image.channel[c];
        const BytePlane& m = mask.channel[maskPerChannel ? c : 0];
        out[c] = MixByAmount(v, EvalSelectLess(v, m, v, m), amount);
    }
    return FromChannels(image, out, channels);
}

ByteImage AntialiasedRows(const ByteImage& image, const BytePlane& smoothed, const ByteImage& hard, float amount)
{
    const int channels = WorkingChannels(image);
    BytePlane out[3];
    for (int c = 0; c < channels; ++c)
        out[c] = MixByAmount(hard.channel[c], BlendMultiply(image.channel[c], smoothed), amount);
    return FromChannels(image, out, channels);
}

ByteImage OutlineColorRows(const ByteImage& image, const ByteImage& mask, int colorClass, const float (&k)[3])
{
    const BytePlane& w = mask.channel[0];
    BytePlane out[3];
    if (IsRGBImage(image)) {
        for (int c = 0; c < 3; ++c)
            out[c] = BlendScaledMix(image.channel[c], k[c], w);
        return FromChannels(image, out, 3);
    }
    // A class other than coloured comes from equal red, green and blue, so k[0] alone colours the
    // single grey plane.
    if (colorClass != kOutlineColoured) {
        out[0] = BlendScaledMix(image.channel[0], k[0], w);
        return FromChannels(image, out, 1);
    }
    // A chromatic line on a grey picture makes it a colour picture.
    for (int c = 0; c < 3; ++c)
        out[c] = BlendScaledMix(image.channel[0], k[c], w);
    return FromChannels(image, out, 3);
}

ByteImage ColorByMaskRows(const ByteImage& image, const ByteImage& weights, const float (&k)[3])
{
    const int channels = WorkingChannels(image);
    BytePlane out[3];
    for (int c = 0; c < channels; ++c)
        out[c] = BlendScaledMix(image.channel[c], k[c], weights.channel[0]);
    return FromChannels(image, out, channels);
}

}  // namespace

int OutlineColorClass(float red, float green, float blue)
{
    const float r = red * 255.0f, g = green * 255.0f, b = blue * 255.0f;
    // Channels are compared after scaling to 255, and any inequality makes a coloured line.
    // Otherwise (0.5, 0.5, 0.5) gives grey and (0, 0, 0) gives black.
    if (r != g || g != b || r != b)
        return kOutlineColoured;
    return r != 0.0f ? kOutlineGrey : kOutlineBlack;
}

ByteImage ApplyMaskDarken(const ByteImage& image, const ByteImage& mask, float amount)
{
    RequireSameSize(image, mask);
    return InRowChunks(image, WorkingChannels(image), [&](int begin, int end) {
        return DarkenRows(ImageRows(image, begin, end), ImageRows(mask, begin, end), amount);
    });
}

ByteImage ApplyMaskAntialiased(const ByteImage& image, const BytePlane& smoothed, const ByteImage& hard,
                               float amount)
{
    RequireSameSize(image, hard);
    // The smoothed mask is a bare plane, not an image, so its size is checked apart from
    // RequireSameSize.
    if (smoothed.Rows() != image.height || smoothed.Cols() != image.width)
        throw std::invalid_argument("a smoothed mask of another size than the image");
    return InRowChunks(image, WorkingChannels(image), [&](int begin, int end) {
        return AntialiasedRows(ImageRows(image, begin, end), BorrowRows(smoothed, begin, end),
                               ImageRows(hard, begin, end), amount);
    });
}

ByteImage CompositeOutlineColor(const ByteImage& image, const ByteImage& mask, int colorClass, float red,
                                float green, float blue)
{
    RequireSameSize(image, mask);
    const float k[3] = {red, green, blue};
    // This count must match what OutlineColorRows builds in each case: three for an RGB image or a
    // coloured line, one for a grey line on a grey image.
    const int channels = IsRGBImage(image) || colorClass == kOutlineColoured ? 3 : 1;
    return InRowChunks(image, channels, [&](int begin, int end) {
        return OutlineColorRows(ImageRows(image, begin, end), ImageRows(mask, begin, end), colorClass, k);
    });
}

ByteImage CompositeColorByMask(const ByteImage& image, const ByteImage& weights, float red, float green,
                               float blue)
{
    RequireSameSize(image, weights);
    const float k[3] = {red, green, blue};
    return InRowChunks(image, WorkingChannels(image), [&](int begin, int end) {
        return ColorByMaskRows(ImageRows(image, begin, end), ImageRows(weights, begin, end), k);
    });
}

}  // namespace Effect
