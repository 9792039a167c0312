// Rule pixels and level statistics of the prepare passes.
#include "plugin/LevelStatistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "effect/core/ByteConvert.h"
#include "effect/core/GammaCurve.h"
#include "effect/core/RowChunks.h"

namespace Plugin {

using Effect::BytePlane;

bool IsRulePixel(int a, int b, int c) noexcept
{
    // Orders the three samples as s0 ≤ s1 ≤ s2 with three compare-swaps. a, b and c themselves
    // stay as given for the position tests below.
    int s0 = a, s1 = b, s2 = c;
    if (s0 > s1)
        std::swap(s0, s1);
    if (s1 > s2)
        std::swap(s1, s2);
    if (s0 > s1)
        std::swap(s0, s1);
    // Rejects the pixel unless a is the largest sample (ties allowed), c exceeds b by at most 50,
    // and the largest sample is at least 100.
    if (a != s2 || c - b > 50 || s2 < 100)
        return false;
    // The largest sample must lie strictly above the middle one and below 2.25 times it. For
    // example, a middle of 100 allows a largest of 101 to 224.
    if (!(static_cast<float>(s1) * 2.25f > static_cast<float>(s2)) || !(s2 > s1))
        return false;
    // Near-grey pixels, where both gaps are at most 10, are rejected.
    if (s1 - s0 <= 10 && s2 - s1 <= 10)
        return false;
    // An upper gap over 100 is rejected.
    if (s2 - s1 > 100)
        return false;
    // The hue test: how the middle sample sits between the others.
    const float up = static_cast<float>(s2 - s1);
    const float down = static_cast<float>(s1 - s0);
    // s1 == b compares values, so when b equals c both branches can apply. Trace for (200, 150,
    // 100): sorted 100, 150, 200, so up 50 and down 50; 50 × 5 ≥ 50, so it passes.
    if (s1 == b) {
        if (up * 5.0f >= down)
            return true;
        // A looser ratio of 10 applies, except when the largest sample is above 190 and the upper
        // gap is over 5.
        if (!(s2 > 190 && s2 - s1 > 5) && up * 10.0f >= down)
            return true;
    }
    // Otherwise the middle value must equal c, and twice the upper gap must reach the lower gap.
    return s1 == c && up * 2.0f >= down;
}

// Ranges of rows are scanned in parallel. Each range returns its own indices in scan order, and
// the parts come back in row order.
PixelSelection CollectRulePixels(const BytePlane& a, const BytePlane& b, const BytePlane& c)
{
    Effect::RequireSameExtent(a, b, c);
    const std::int64_t cols = a.Cols();
    const unsigned char* pa = a.Data();
    const unsigned char* pb = b.Data();
    const unsigned char* pc = c.Data();
    // begin * cols is computed in 64 bits because cols is std::int64_t.
    std::vector<PixelSelection> parts = Effect::ResultsByRowRange<PixelSelection>(a.Rows(), [&](int begin, int end) {
        PixelSelection part;
        for (std::int64_t i = begin * cols, n = end * cols; i < n; ++i)
            if (IsRulePixel(pa[i], pb[i], pc[i]))
                part.push_back(i);
        return part;
    });
    // A single part is already the whole answer and is moved out without copying.
    if (parts.size() == 1)
        return std::move(parts[0]);
    // The parts in row order, each copied into place on its own thread.
    std::vector<std::size_t> offset(parts.size() + 1, 0);
    // Prefix sums of the part sizes give each part's start. For example, sizes 3, 0 and 2 give
    // offsets 0, 3, 3 and 5.
    for (std::size_t k = 0; k < parts.size(); ++k)
        offset[k + 1] = offset[k] + parts[k].size();
    PixelSelection selection(offset.back());
    Effect::RunIndexed(static_cast<int>(parts.size()), [&](int k) {
        PixelSelection& part = parts[std::size_t(k)];
        std::copy(part.begin(), part.end(), selection.begin() + std::ptrdiff_t(offset[std::size_t(k)]));
        // Swapping with an empty vector frees each part's memory as soon as it has been copied.
        PixelSelection().swap(part);
    });
    return selection;
}

namespace {

// Counts per byte value plus the number of samples counted. Thread parts are merged with +=.
struct Histogram {
    std::uint64_t count[256] = {};
    std::uint64_t total = 0;

    Histogram& operator+=(const Histogram& other)
    {
        for (int v = 0; v < 256; ++v)
            count[v] += other.count[v];
        total += other.total;
        return *this;
    }
    // The exact 64-bit total of all counted values.
    std::uint64_t Sum() const
    {
        std::uint64_t sum = 0;
        for (int v = 0; v < 256; ++v)
            sum += count[v] * static_cast<std::uint64_t>(v);
        return sum;
    }
};

Histogram Added(const std::vector<Histogram>& parts)
{
    Histogram h;
    for (const Histogram& part : parts)
        h += part;
    return h;
}

// The histogram of every sample, counted in row ranges on the current host's
// threads.
Histogram PlaneHistogram(const BytePlane& plane)
{
    const std::size_t cols = static_cast<std::size_t>(plane.Cols());
    return Added(Effect::ResultsByRowRange<Histogram>(plane.Rows(), [&](int begin, int end) {
        Histogram h;
        const unsigned char* p = plane.Row(begin);
        const std::size_t n = std::size_t(end - begin) * cols;
        for (std::size_t i = 0; i < n; ++i)
            ++h.count[p[i]];
        h.total = n;
        return h;
    }));
}

// The histogram of the selected samples, counted in slices of the selection
// on the current host's threads. A selected index outside the plane throws
// std::out_of_range (after the count, on the calling thread).
Histogram SelectionHistogram(const PixelSelection& selection, const BytePlane& plane)
{
    // The selection is cut into slices of 65536 indices. ResultsByRowRange treats each slice as
    // one row.
    constexpr std::int64_t kSlice = 1 << 16;
    const std::int64_t size = static_cast<std::int64_t>(plane.Size());
    const std::int64_t n = static_cast<std::int64_t>(selection.size());
    const unsigned char* p = plane.Data();
    std::atomic<bool> outside{false};
    const Histogram h = Added(
        Effect::ResultsByRowRange<Histogram>(static_cast<int>((n + kSlice - 1) / kSlice), [&](int begin, int end) {
            Histogram part;
            for (std::int64_t k = begin * kSlice, last = std::min(n, end * kSlice); k < last; ++k) {
                const std::int64_t i = selection[static_cast<std::size_t>(k)];
                // An index outside the plane sets the shared flag and ends only this slice. The
                // throw comes after every slice has finished, on the calling thread.
                if (i < 0 || i >= size) {
                    outside = true;
                    break;
                }
                ++part.count[p[i]];
            }
            // total is the slice range's length, clamped at zero, whether or not the loop stopped
            // early.
            part.total = static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::min(n, end * kSlice) - begin * kSlice));
            return part;
        }));
    if (outside)
        throw std::out_of_range("a selected pixel lies outside the plane");
    return h;
}

// The mean distance of the counted samples from an integer level: an exact
// sum divided in single precision.
float MeanDistance(const Histogram& h, int level)
{
    std::uint64_t sum = 0;
    for (int v = 0; v < 256; ++v)
        sum += h.count[v] * static_cast<std::uint64_t>(v > level ? v - level : level - v);
    return static_cast<float>(sum) / static_cast<float>(h.total);
}

}  // namespace

float PlaneMean(const BytePlane& plane)
{
    // An empty plane returns 0 before the division.
    if (plane.Size() == 0)
        return 0.0f;
    return static_cast<float>(PlaneHistogram(plane).Sum()) / static_cast<float>(plane.Size());
}

LevelPair MeasurePlaneLevels(const PixelSelection& selection, const BytePlane& plane)
{
    if (!selection.empty()) {
        // The lower median through a histogram: the same element a sort finds.
        const Histogram h = SelectionHistogram(selection, plane);
        // Zero-based rank of the lower median. For example, 4 samples give rank 1, the second
        // smallest.
        const std::uint64_t rank = (h.total - 1) / 2;
        std::uint64_t seen = 0;
        int level = 0;
        // Walks the counts until the running total passes the rank, so level stops at the value
        // that holds that rank.
        while (seen + h.count[level] <= rank)
            seen += h.count[level++];
        return {static_cast<float>(level), MeanDistance(h, level)};
    }
    if (plane.Size() == 0)
        return {100.0f, 0.0f};
    const Histogram h = PlaneHistogram(plane);
    // Rounds half up, floor(mean + 0.5). For example, a mean of 127.5 gives 128.
    const float m = std::floor(static_cast<float>(h.Sum()) / static_cast<float>(h.total) + 0.5f);
    // A whole-plane level below 100 is replaced by (100, 0), and no spread is measured.
    if (m < 100.0f)
        return {100.0f, 0.0f};
    return {m, MeanDistance(h, static_cast<int>(m))};
}

LevelPair MeasureImageLevels(const PixelSelection& selection, const Effect::ByteImage& image)
{
    if (image.channelCount < 1)
        throw std::invalid_argument("an image without channels has no levels");
    return MeasurePlaneLevels(selection, image.channel[0]);
}

namespace {
// The curve's divisor 255^p, in single precision.
double LighterDivisor(float p) { return static_cast<double>(std::pow(255.0f, p)); }
}  // namespace

BytePlane LighterGamma(const BytePlane& plane, float p)
{
    return Effect::GammaCurve(plane, static_cast<double>(p), LighterDivisor(p));
}

BytePlane LighterGammaHere(const BytePlane& plane, float p)
{
    return Effect::EvaluateGamma(plane, static_cast<double>(p), LighterDivisor(p));
}

LevelPair MeasureLighterStats(float p, const Effect::ByteImage& image)
{
    // With three channels, each channel is bent first, rule pixels are chosen on the bent
    // channels, and the levels are measured on their per-pixel maximum.
    if (image.channelCount == 3) {
        const BytePlane r = LighterGamma(image.channel[0], p);
        const BytePlane g = LighterGamma(image.channel[1], p);
        const BytePlane b = LighterGamma(image.channel[2], p);
        const PixelSelection selection = CollectRulePixels(r, g, b);
        BytePlane maximum(r.Rows(), r.Cols());
        const std::size_t cols = static_cast<std::size_t>(r.Cols());
        // Each row range writes only its own slice of `maximum`.
        Effect::RunRowRanges(r.Rows(), [&](int begin, int end) {
            const std::size_t first = std::size_t(begin) * cols, last = std::size_t(end) * cols;
            for (std::size_t i = first; i < last; ++i)
                maximum.Data()[i] = std::max({r.Data()[i], g.Data()[i], b.Data()[i]});
        });
        return MeasurePlaneLevels(selection, maximum);
    }
    if (image.channelCount < 1)
        throw std::invalid_argument("an image without channels has no levels");
    // Any channel count other than 3 (at least 1) uses the bent first channel with an empty
    // selection, so the rounded-mean rule applies.
    return MeasurePlaneLevels({}, LighterGamma(image.channel[0], p));
}

BytePlane EvalAbsDifferenceOffset(const BytePlane& a, float k, float d)
{
    // A function of the sample alone.
    return Effect::MapBytesInRows(a, Effect::TableOfLevels([&](const BytePlane& levels) {
        BytePlane out(levels.Rows(), levels.Cols());
        for (std::size_t i = 0; i < levels.Size(); ++i)
            out.Data()[i] = Effect::TruncToByte(std::fabs(static_cast<float>(levels.Data()[i]) - k) + d);
        return out;
    }));
}

}  // namespace Plugin
