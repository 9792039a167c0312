/*
 * Builds and works on mode-tagged images: SetModeFields checks the mode and size and fills the
 * descriptive fields, then each constructor creates or takes planes into the channel slots. Pixel
 * operations first check that sizes match and act only on the RGB and L pairs they know. Blend and
 * the planar-record factories work on byte images only and throw std::logic_error for float ones.
 * Both element types are instantiated here.
 */
#include "effect/core/EffectImage.h"

#include <stdexcept>

#include "effect/core/Evaluators.h"
#include "effect/core/ImageModes.h"

namespace Effect {

template <class T>
void EffectImage<T>::SetModeFields(const std::string& m, int w, int h)
{
    // ModeChannelCount gives 0 for a mode it does not know, and that 0 is the rejection test.
    const int channels = ModeChannelCount(m);
    if (channels == 0)
        throw std::invalid_argument("unknown image mode \"" + m + "\"");
    if (w < 0 || h < 0)
        throw std::invalid_argument("negative image size");
    mode = m;
    width = w;
    height = h;
    // Widened before the multiply, so 50000 x 50000 = 2.5e9 does not overflow int.
    pixelCount = std::int64_t(w) * h;
    channelCount = channels;
    bits = PixelLimits<T>::bits;
    min = PixelLimits<T>::min;
    max = PixelLimits<T>::max;
    mid = PixelLimits<T>::mid;
}

template <class T>
EffectImage<T>::EffectImage(const std::string& m, int w, int h)
{
    SetModeFields(m, w, h);
    // Plane takes rows first, so height precedes width here.
    for (int i = 0; i < channelCount; ++i)
        channel[i] = Plane<T>(h, w);
}

template <class T>
EffectImage<T>::EffectImage(const std::string& m, int w, int h, std::initializer_list<const Plane<T>*> planes)
{
    SetModeFields(m, w, h);
    // The list must match the mode's channel count; for example, three planes for "L" throw.
    if (int(planes.size()) != channelCount)
        throw std::invalid_argument("mode \"" + m + "\" needs " + std::to_string(channelCount) + " planes");
    int i = 0;
    for (const Plane<T>* p : planes) {
        // A null plane or one of another extent is rejected; the list order gives the channel
        // slot.
        if (!p || p->Rows() != h || p->Cols() != w)
            throw std::invalid_argument("plane extent does not match the image size");
        channel[i++] = *p;
    }
}

template <class T>
EffectImage<T> EffectImage<T>::Filled(const std::string& m, int w, int h, std::initializer_list<T> fill)
{
    EffectImage img;
    img.SetModeFields(m, w, h);
    if (int(fill.size()) != img.channelCount)
        throw std::invalid_argument("one fill value per channel is needed");
    int i = 0;
    for (T v : fill)
        img.channel[i++] = Plane<T>(h, w, v);
    return img;
}

// Unlike SetModeFields, nothing is checked: the mode, channel count and size are taken as given,
// no planes are created, and min, max and mid still come from T whatever bits says.
template <class T>
void EffectImage<T>::Init(const std::string& m, int w, int h, int channels, int b)
{
    mode = m;
    width = w;
    height = h;
    pixelCount = std::int64_t(w) * h;
    channelCount = channels;
    bits = b == 0 ? 8 : b;
    min = PixelLimits<T>::min;
    max = PixelLimits<T>::max;
    mid = PixelLimits<T>::mid;
}

template <class T>
std::vector<EffectImage<T>> EffectImage<T>::SplitChannels() const
{
    std::vector<EffectImage> out;
    out.reserve(channelCount);
    // "1" stays "1"; every other mode, RGB and HSV included, splits into "L" images.
    const std::string m = mode == "1" ? "1" : "L";
    for (int i = 0; i < channelCount; ++i)
        out.emplace_back(m, width, height, channel[i]);
    return out;
}

template <class T>
std::optional<EffectImage<T>> EffectImage<T>::MakeBlankLike(const EffectImage& like, int rows, int cols)
{
    // Rows and cols swap into the constructor's width, height order.
    if (like.mode == "RGB" || like.mode == "L")
        return EffectImage(like.mode, cols, rows);
    return std::nullopt;
}

template <class T>
void EffectImage<T>::RequireSameSize(const EffectImage& other) const
{
    if (width != other.width || height != other.height)
        throw std::invalid_argument("images of different sizes");
}

template <class T>
void EffectImage<T>::CopyPixels(EffectImage& dst) const
{
    RequireSameSize(dst);
    // Any other pair, such as RGB into L, falls through and leaves dst untouched.
    if (mode == "RGB" && dst.mode == "RGB") {
        for (int i = 0; i < 3; ++i)
            dst.channel[i].CopyFrom(channel[i]);
    } else if (mode == "L" && dst.mode == "L") {
        dst.channel[0].CopyFrom(channel[0]);
    } else if (mode == "L" && dst.mode == "RGB") {
        for (int i = 0; i < 3; ++i)
            dst.channel[i].CopyFrom(channel[0]);
    }
}

template <class T>
void EffectImage<T>::Blend(EffectImage& dst, float a) const
{
    RequireSameSize(dst);
    int planes = 0;
    // For mixed modes planes stays 0, so the loop does nothing.
    if (mode == "RGB" && dst.mode == "RGB")
        planes = 3;
    else if (mode == "L" && dst.mode == "L")
        planes = 1;
    if constexpr (std::is_same_v<T, unsigned char>) {
        for (int i = 0; i < planes; ++i)
            dst.channel[i] = EvalWeightedSum2Round(channel[i], dst.channel[i], 1.0f - a, a, 0.5f);
    } else {
        (void)planes;
        // For float images even a pair that would copy nothing throws, after the size check.
        throw std::logic_error("Blend is defined for byte images only");
    }
}

template <class T>
EffectImage<T> EffectImage<T>::BorrowPlanes(const PlanarImage& p)
{
    if constexpr (std::is_same_v<T, unsigned char>) {
        EffectImage img;
        auto borrow = [&](const void* plane) { return Plane<T>::Borrow(static_cast<const T*>(plane), p.rows, p.cols); };
        // A grey plane takes precedence, and the colour planes are then ignored even when set.
        if (p.grey) {
            img.SetModeFields("L", p.cols, p.rows);
            img.channel[0] = borrow(p.grey);
            return img;
        }
        if (!p.red || !p.green || !p.blue)
            throw std::invalid_argument("planes record without planes");
        img.SetModeFields("RGB", p.cols, p.rows);
        img.channel[0] = borrow(p.red);
        img.channel[1] = borrow(p.green);
        img.channel[2] = borrow(p.blue);
        return img;
    } else {
        throw std::logic_error("BorrowPlanes makes byte images only");
    }
}

template <class T>
EffectImage<T> EffectImage<T>::CopyFromPlanes(const PlanarImage& p)
{
    if constexpr (std::is_same_v<T, unsigned char>) {
        // The borrowed view holds the mode choice and the null checks; its channels are then
        // assigned into an image set up by SetModeFields.
        const EffectImage borrowed = BorrowPlanes(p);
        EffectImage img;
        img.SetModeFields(borrowed.mode, borrowed.width, borrowed.height);
        for (int c = 0; c < img.channelCount; ++c)
            img.channel[c] = borrowed.channel[c];
        return img;
    } else {
        throw std::logic_error("CopyFromPlanes makes byte images only");
    }
}

// These instantiations match the extern declarations, so other files link against these two.
template class EffectImage<unsigned char>;
template class EffectImage<float>;

}  // namespace Effect
