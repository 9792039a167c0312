// Rule pixels and level statistics of the prepare passes.
#include "plugin/LevelStatistics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "effect/core/ByteConvert.h"
#include "effect/core/GammaCurve.h"

namespace Plugin {

using Effect::BytePlane;

bool IsRulePixel(int a, int b, int c) noexcept
{
    int s0 = a, s1 = b, s2 = c;
    if (s0 > s1)
        std::swap(s0, s1);
    if (s1 > s2)
        std::swap(s1, s2);
    if (s0 > s1)
        std::swap(s0, s1);
    if (a != s2 || c - b > 50 || s2 < 100)
        return false;
    if (!(static_cast<float>(s1) * 2.25f > static_cast<float>(s2)) || !(s2 > s1))
        return false;
    if (s1 - s0 <= 10 && s2 - s1 <= 10)
        return false;
    if (s2 - s1 > 100)
        return false;
    // The hue test: how the middle sample sits between the others.
    const float up = static_cast<float>(s2 - s1);
    const float down = static_cast<float>(s1 - s0);
    if (s1 == b) {
        if (up * 5.0f >= down)
            return true;
        if (!(s2 > 190 && s2 - s1 > 5) && up * 10.0f >= down)
            return true;
    }
    return s1 == c && up * 2.0f >= down;
}

PixelSelection CollectRulePixels(const BytePlane& a, const BytePlane& b, const BytePlane& c)
{
    Effect::RequireSameExtent(a, b, c);
    PixelSelection selection;
    const std::int64_t n = static_cast<std::int64_t>(a.Size());
    const unsigned char* pa = a.Data();
    const unsigned char* pb = b.Data();
    const unsigned char* pc = c.Data();
    for (std::int64_t i = 0; i < n; ++i)
        if (IsRulePixel(pa[i], pb[i], pc[i]))
            selection.push_back(i);
    return selection;
}

namespace {

// The mean distance of the counted samples from an integer level: an exact
// sum divided in single precision.
float MeanDistance(const std::uint64_t (&histogram)[256], std::uint64_t count, int level)
{
    std::uint64_t sum = 0;
    for (int v = 0; v < 256; ++v)
        sum += histogram[v] * static_cast<std::uint64_t>(v > level ? v - level : level - v);
    return static_cast<float>(sum) / static_cast<float>(count);
}

}  // namespace

float PlaneMean(const BytePlane& plane)
{
    const std::size_t n = plane.Size();
    if (n == 0)
        return 0.0f;
    std::uint64_t sum = 0;
    const unsigned char* p = plane.Data();
    for (std::size_t i = 0; i < n; ++i)
        sum += p[i];
    return static_cast<float>(sum) / static_cast<float>(n);
}

LevelPair MeasurePlaneLevels(const PixelSelection& selection, const BytePlane& plane)
{
    const std::int64_t size = static_cast<std::int64_t>(plane.Size());
    const unsigned char* p = plane.Data();
    if (!selection.empty()) {
        // The lower median through a histogram: the same element a sort finds.
        std::uint64_t histogram[256] = {};
        for (const std::int64_t i : selection) {
            if (i < 0 || i >= size)
                throw std::out_of_range("a selected pixel lies outside the plane");
            ++histogram[p[i]];
        }
        const std::uint64_t n = selection.size();
        const std::uint64_t rank = (n - 1) / 2;
        std::uint64_t seen = 0;
        int level = 0;
        while (seen + histogram[level] <= rank)
            seen += histogram[level++];
        return {static_cast<float>(level), MeanDistance(histogram, n, level)};
    }
    if (size == 0)
        return {100.0f, 0.0f};
    const float m = std::floor(PlaneMean(plane) + 0.5f);
    if (m < 100.0f)
        return {100.0f, 0.0f};
    const int level = static_cast<int>(m);
    std::uint64_t histogram[256] = {};
    for (std::int64_t i = 0; i < size; ++i)
        ++histogram[p[i]];
    return {m, MeanDistance(histogram, static_cast<std::uint64_t>(size), level)};
}

LevelPair MeasureImageLevels(const PixelSelection& selection, const Effect::ByteImage& image)
{
    if (image.channelCount < 1)
        throw std::invalid_argument("an image without channels has no levels");
    return MeasurePlaneLevels(selection, image.channel[0]);
}

BytePlane LighterGamma(const BytePlane& plane, float p)
{
    return Effect::GammaCurve(plane, static_cast<double>(p), static_cast<double>(std::pow(255.0f, p)));
}

LevelPair MeasureLighterStats(float p, const Effect::ByteImage& image)
{
    if (image.channelCount == 3) {
        const BytePlane r = LighterGamma(image.channel[0], p);
        const BytePlane g = LighterGamma(image.channel[1], p);
        const BytePlane b = LighterGamma(image.channel[2], p);
        const PixelSelection selection = CollectRulePixels(r, g, b);
        BytePlane maximum(r.Rows(), r.Cols());
        for (std::size_t i = 0; i < maximum.Size(); ++i)
            maximum.Data()[i] = std::max({r.Data()[i], g.Data()[i], b.Data()[i]});
        return MeasurePlaneLevels(selection, maximum);
    }
    if (image.channelCount < 1)
        throw std::invalid_argument("an image without channels has no levels");
    return MeasurePlaneLevels({}, LighterGamma(image.channel[0], p));
}

BytePlane EvalAbsDifferenceOffset(const BytePlane& a, float k, float d)
{
    BytePlane out(a.Rows(), a.Cols());
    for (std::size_t i = 0; i < a.Size(); ++i)
        out.Data()[i] = Effect::TruncToByte(std::fabs(static_cast<float>(a.Data()[i]) - k) + d);
    return out;
}

}  // namespace Plugin
