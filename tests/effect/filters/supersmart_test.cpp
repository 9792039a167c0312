// The Supersmart blur against a plain composition of its kernels: medians,
// deviation map, normalised weights and the blend, with measured and given
// normalisation pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/filters/Supersmart.h"
#include "effect/filters/SupersmartWeights.h"
#include "tests/effect/filters/StageTestImages.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ImagesEqual;
using ZintraTest::PatchyImage;
using ZintraTest::ScopedTestHost;

namespace {

// Quiet NaN fed to the normalisation, as a blurring strength and as a given offset or divisor, to
// check that each path turns it into a harmless value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using Pairs = std::array<float, 6>;

// One run's parameters: `blurring` is the exponent applied to the normalised weight, `testRadius`
// sizes the median and deviation map that decide the weights, and `blurRadius` sizes the median
// that is blended in.
struct Settings {
    float blurring;
    int testRadius, blurRadius;
};

// One plane filtered by hand. `given` is the plane's (offset, divisor) or
// null; `used` receives the pair actually applied.
BytePlane FilterPlane(const BytePlane& s, const Settings& st, const float* given, float* used)
{
    // The test median comes first because the deviation map measures each pixel's mean absolute
    // deviation from it.
    const BytePlane testMedian = MedianFilter(st.testRadius, s);
    const FloatPlane dev = MeanAbsDeviationMap(st.testRadius, s, testMedian);
    float m, M;
    // A given pair is taken only when its divisor is strictly above zero; a zero, negative or NaN
    // divisor fails the test and the plane is measured instead. The offset is taken as it stands,
    // even when it is NaN.
    if (given && given[1] > 0.0f) {
        m = given[0];
        M = given[1];
    } else {
        // The measured offset is the smallest deviation and the divisor is the largest, not their
        // range: deviations spanning 2 to 10 give (2, 10), so the top deviation normalises to (10
        // - 2) / 10 = 0.8 rather than 1.
        m = *std::min_element(dev.Data(), dev.Data() + dev.Size());
        M = *std::max_element(dev.Data(), dev.Data() + dev.Size());
        // The negated test also catches a NaN maximum. A flat plane has a maximum of 0, so the
        // pair becomes (0, 1e-6) and every pixel normalises to 0 / 1e-6 = 0 instead of dividing by
        // zero.
        if (!(M > 1e-6f))
            M = 1e-6f;
    }
    // The applied pair is reported whether it was given or measured, so the test can compare it
    // with what the measuring entry point writes.
    used[0] = m;
    used[1] = M;
    // This median is the blur target and has its own radius, which may be 0 or may equal the test
    // radius.
    const BytePlane median = MedianFilter(st.blurRadius, s);
    BytePlane out(s.Rows(), s.Cols());
    for (int y = 0; y < s.Rows(); ++y)
        for (int x = 0; x < s.Cols(); ++x) {
            // Example: deviation 14 with pair (10, 8) gives (14 - 10) / 8 = 0.5. A NaN offset or
            // deviation yields NaN, which becomes weight 0; other values are clamped to [0, 1].
            float n = (dev(y, x) - m) / M;
            n = std::isnan(n) ? 0.0f : std::clamp(n, 0.0f, 1.0f);
            // Weight 1 keeps the source pixel and weight 0 takes the median. With blurring 0.5 and
            // n = 0.25, w = 0.5.
            const float w = std::pow(n, st.blurring);
            // The blend of median and source is rounded by adding 0.5 before truncation. Median
            // 100, source 120 and w = 0.5 give 110 + 0.5, which truncates to 110, so the result
            // stays between the two inputs.
            out(y, x) = TruncToByte(((1.0f - w) * float(median(y, x)) + float(s(y, x)) * w) + 0.5f);
        }
    return out;
}

// The whole operation by hand; `given` null measures every plane.
ByteImage Reference(bool perChannel, const ByteImage& img, const Settings& st, const float* given, float* used)
{
    // Plane c reads its pair from slots 2c and 2c + 1 of `given` and writes the applied pair to
    // the same slots of `used`; a null `given` makes every plane measure its own pair.
    auto plane = [&](const BytePlane& s, int c) {
        return FilterPlane(s, st, given ? given + 2 * c : nullptr, used + 2 * c);
    };
    // Any image that is not "RGB" is filtered as a single plane with pair 0 and returned as "L".
    if (img.mode != "RGB")
        return ByteImage("L", img.width, img.height, plane(img.channel[0], 0));
    // The grey operation on a colour image filters only the luma plane, using pair 0, and puts the
    // filtered luma back into the colours.
    if (!perChannel) {
        const BytePlane luma = Luma709Plane(img);
        return LuminosityRecombine(img, luma, plane(luma, 0));
    }
    // Per-channel filtering uses three pairs, one for each of red, green and blue.
    return ByteImage("RGB", img.width, img.height, plane(img.channel[0], 0), plane(img.channel[1], 1),
                     plane(img.channel[2], 2));
}

// Pairs an operation's apply and measure entry points. `pairFloats` is the length of the pair
// buffer it reads or writes: 2 for grey and 6 for RGB.
struct Op {
    const char* name;
    bool perChannel;
    int pairFloats;
    // `apply` reads pairs and measures the planes whose divisor is not positive; `measure` writes
    // the pairs it used into the buffer.
    ByteImage (*apply)(const float*, float, int, int, const ByteImage&);
    ByteImage (*measure)(float*, float, int, int, const ByteImage&);
};

// Every table-driven test below runs both operations.
const Op kOps[] = {
    {"Grey", false, 2, SupersmartApplyGrey, SupersmartMeasureGrey},
    {"RGB", true, 6, SupersmartApplyRGB, SupersmartMeasureRGB},
};

// Copies the rows x cols window starting at (y0, x0) from every channel. There is no bounds check,
// so the window must lie inside the image.
ByteImage Crop(const ByteImage& img, int y0, int x0, int rows, int cols)
{
    ByteImage out(img.mode, cols, rows);
    for (int c = 0; c < img.channelCount; ++c)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                out.channel[c](y, x) = img.channel[c](y0 + y, x0 + x);
    return out;
}

// Sets all six slots to one value. The tests use -7 as a marker for slots that must stay
// untouched, and 0 to mean "no pairs given", because a zero divisor is measured.
Pairs Filled(float v)
{
    Pairs p;
    p.fill(v);
    return p;
}

}  // namespace

// Each case's expected value is exact in float: (14 - 10) / 8 = 0.5, (30 - 10) / 8 = 2.5 clamps to
// 1, and (4 - 10) / 8 is negative and clamps to 0.
TEST(Supersmart, WeightNormalisationIsClampedToTheUnitRange)
{
    struct Case {
        float d, offset, divisor, expected;
    };
    const Case cases[] = {
        {14, 10, 8, 0.5f},  // inside the pair: unchanged
        {10, 10, 8, 0},     // the offset itself
        {4, 10, 8, 0},      // below the offset: would be negative
        {30, 10, 8, 1},     // beyond offset + divisor: would be above 1
        {kNaN, 10, 8, 0},   // NaN
        {12, kNaN, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SupersmartNormalize(c.d, c.offset, c.divisor), c.expected) << c.d << " " << c.offset;
}

TEST(Supersmart, EqualsThePlainCompositionAndWritesTheMeasuredPairs)
{
    // A single-threaded host keeps the reference comparison free of banding effects.
    ScopedTestHost h(1);
    struct Case {
        Settings st;
        int rows, cols;
    };
    // Equal radii reuse the test median as the blur median; the last picture
    // is smaller than both windows, which clip to it.
    const Case cases[] = {{{0.25f, 2, 4}, 29, 34},
                          {{1.5f, 3, 3}, 29, 34},
                          {{0.6f, 1, 0}, 29, 34},
                          {{4.0f, 4, 2}, 29, 34},
                          {{0.5f, 5, 10}, 6, 9}};
    for (const Op& op : kOps)
        for (const char* mode : {"RGB", "L"})
            for (const auto& [st, rows, cols] : cases) {
                SCOPED_TRACE(std::string(op.name) + " " + mode + " test " + std::to_string(st.testRadius) +
                             " blur " + std::to_string(st.blurRadius));
                // The seed depends on the test radius, so each case filters a different picture.
                const ByteImage img = PatchyImage(mode, rows, cols, 5u + unsigned(st.testRadius));
                // This copy lets the test show that measuring leaves its input image unchanged.
                const ByteImage before = img;
                Pairs used = Filled(-7), measured = Filled(-7);
                // Reference writes only the slots of the planes it filters into `used`; the rest
                // keep the -7 marker.
                const ByteImage expected = Reference(op.perChannel, img, st, nullptr, used.data());
                const ByteImage out = op.measure(measured.data(), st.blurring, st.testRadius, st.blurRadius, img);
                EXPECT_TRUE(ImagesEqual(out, expected));
                EXPECT_TRUE(ImagesEqual(img, before));
                // Only the RGB operation on an "RGB" image fills all six slots. The RGB operation
                // on an "L" image fills the first pair and must zero the other four, and the grey
                // operation always fills two.
                const int written = (op.perChannel && img.mode == "RGB") ? 6 : 2;
                for (int i = 0; i < op.pairFloats; ++i)
                    EXPECT_EQ(measured[i], i < written ? used[i] : 0.0f) << "pair value " << i;
                // Slots past the operation's own buffer length must keep the marker, so the grey
                // operation writes no more than two floats.
                for (int i = op.pairFloats; i < 6; ++i)
                    EXPECT_EQ(measured[i], -7.0f) << "beyond the buffer: " << i;
                // Applying with no pairs measures the same ones; applying the
                // measured pairs gives the same image.
                const Pairs none = Filled(0);
                // All-zero pairs have zero divisors, so applying them measures every plane and
                // must reproduce the measured result.
                EXPECT_TRUE(ImagesEqual(op.apply(none.data(), st.blurring, st.testRadius, st.blurRadius, img), out));
                EXPECT_TRUE(
                    ImagesEqual(op.apply(measured.data(), st.blurring, st.testRadius, st.blurRadius, img), out));
            }
}

// Each run computes its single-threaded baseline under the outer one-thread host before the inner
// host switches to `threads`.
TEST(Supersmart, SameBytesForEveryThreadCount)
{
    ScopedTestHost outer(1);
    const ByteImage img = PatchyImage("RGB", 40, 31, 21);
    const Pairs none = Filled(0);
    // (test, blur, threads): 64 threads is more than the band rule allows;
    // 9 rows = 4r + 1 at radius 2 leave the medians a single band.
    const std::array<int, 3> runs[] = {{2, 5, 2}, {2, 5, 3}, {2, 5, 8}, {2, 5, 64}, {6, 6, 8}};
    for (const Op& op : kOps) {
        for (const auto& [test, blur, threads] : runs) {
            SCOPED_TRACE(std::string(op.name) + " threads " + std::to_string(threads));
            const ByteImage base = op.apply(none.data(), 0.4f, test, blur, img);
            ScopedTestHost h(threads);
            EXPECT_TRUE(ImagesEqual(op.apply(none.data(), 0.4f, test, blur, img), base));
            // A positive parallel-run count shows that the threaded path actually ran, and zero
            // outstanding work shows that every task had finished by the time apply returned.
            EXPECT_GT(h.host.ParallelRuns(), 0u);
            EXPECT_EQ(h.host.Outstanding(), 0u);
        }
        const ByteImage flat = PatchyImage("RGB", 9, 31, 4);
        const ByteImage base = op.apply(none.data(), 0.4f, 2, 2, flat);
        ScopedTestHost h(8);
        EXPECT_TRUE(ImagesEqual(op.apply(none.data(), 0.4f, 2, 2, flat), base));
    }
}

// Measuring reaches exactly four cancellation checks, so cancelling at tick 5 never fires.
TEST(Supersmart, CancelledAtAnyCheckReturnsNothingAndLeaksNothing)
{
    ScopedTestHost outer(1);
    const ByteImage img = PatchyImage("RGB", 30, 26, 8);
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        {
            ScopedTestHost h(3);
            h.host.App().CancelAtTick(5);  // nothing is checked after the weights
            Pairs pairs = Filled(0);
            EXPECT_NO_THROW(op.measure(pairs.data(), 0.5f, 2, 3, img));
            EXPECT_EQ(h.host.App().Ticks(), 4u);
        }
        // Cancelling at check k must throw at exactly that tick, leave no work outstanding and
        // free nothing through the host's foreign path.
        for (int k = 1; k <= 4; ++k) {
            ScopedTestHost h(3);
            h.host.App().CancelAtTick(std::uint64_t(k));
            Pairs pairs = Filled(0);
            EXPECT_THROW(op.measure(pairs.data(), 0.5f, 2, 3, img), Plugin::Interrupted) << "check " << k;
            EXPECT_EQ(h.host.App().Ticks(), std::uint64_t(k));
            EXPECT_EQ(h.host.Outstanding(), 0u) << "check " << k;
            EXPECT_FALSE(h.host.ForeignFree());
            // The pairs are written before the last check.
            EXPECT_EQ(pairs[1] > 0.0f, k == 4) << "check " << k;
        }
        ScopedTestHost h(3);
        h.host.App().CancelAtTick(1);
        // With blurring 0 apply would return a copy, but its single check still comes first, so
        // cancelling at tick 1 throws.
        EXPECT_THROW(op.apply(Filled(0).data(), 0.0f, 2, 3, img), Plugin::Interrupted);
        EXPECT_EQ(h.host.Outstanding(), 0u);
    }
}

// Blurring of 0, below 0 or NaN makes both entry points return the input unchanged, leave the
// pairs as they were and pass exactly one cancellation check each, which is the +2 asserted below.
TEST(Supersmart, NoBlurringReturnsACopyAndKeepsThePairs)
{
    ScopedTestHost h(2);
    for (const Op& op : kOps)
        for (const char* mode : {"RGB", "L"})
            for (float blurring : {0.0f, -1.0f, kNaN}) {
                SCOPED_TRACE(std::string(op.name) + " " + mode + " " + std::to_string(blurring));
                const ByteImage img = PatchyImage(mode, 12, 15, 2);
                const std::uint64_t ticks = h.host.App().Ticks();
                Pairs pairs = Filled(3.5f);
                EXPECT_TRUE(ImagesEqual(op.measure(pairs.data(), blurring, 2, 3, img), img));
                EXPECT_EQ(pairs, Filled(3.5f));
                EXPECT_TRUE(ImagesEqual(op.apply(pairs.data(), blurring, 2, 3, img), img));
                EXPECT_EQ(h.host.App().Ticks(), ticks + 2);
            }
}

TEST(Supersmart, GivenPairsAreUsedAndMissingOnesMeasured)
{
    ScopedTestHost h(1);
    const Settings st{0.5f, 2, 3};
    const ByteImage img = PatchyImage("L", 26, 30, 13);
    // A divisor not above 0 (NaN included) is measured; any positive one is
    // used as given, however small.
    const std::array<float, 2> given[] = {{0, 0}, {5, -1}, {5, kNaN}, {0, 5e-7f}, {3, 9}, {kNaN, 9}};
    for (const auto& g : given) {
        SCOPED_TRACE(std::to_string(g[0]) + ", " + std::to_string(g[1]));
        Pairs used{};
        // Reference with perChannel false on an "L" image filters its one plane with the given
        // pair, or measures it when the divisor fails the test.
        const ByteImage expected = Reference(false, img, st, g.data(), used.data());
        EXPECT_TRUE(ImagesEqual(SupersmartApplyGrey(g.data(), st.blurring, st.testRadius, st.blurRadius, img),
                                expected));
    }

    // Pairs measured on an "L" image hold zeros for green and blue, which an
    // "RGB" image then measures for itself.
    Pairs fromGrey = Filled(-1);
    // Measuring an "L" image with the RGB operation writes the first pair and zeros into the other
    // four slots, even though they held -1.
    SupersmartMeasureRGB(fromGrey.data(), st.blurring, st.testRadius, st.blurRadius, img);
    EXPECT_GT(fromGrey[1], 0.0f);
    EXPECT_EQ((std::array<float, 4>{fromGrey[2], fromGrey[3], fromGrey[4], fromGrey[5]}),
              (std::array<float, 4>{0, 0, 0, 0}));
    const ByteImage rgb = PatchyImage("RGB", 26, 30, 14);
    Pairs used{};
    // Red reuses the pair measured on the grey image, while green and blue have zero divisors and
    // are measured from the colour image.
    const ByteImage expected = Reference(true, rgb, st, fromGrey.data(), used.data());
    EXPECT_TRUE(
        ImagesEqual(SupersmartApplyRGB(fromGrey.data(), st.blurring, st.testRadius, st.blurRadius, rgb), expected));
    EXPECT_EQ(used[0], fromGrey[0]);

    // A flat picture has no deviation: the pair is (0, 1e-6), every weight 0,
    // and the median of a flat plane is the plane.
    const ByteImage flat = ByteImage::Filled("L", 14, 11, {77});
    Pairs pairs = Filled(-1);
    EXPECT_TRUE(ImagesEqual(SupersmartMeasureGrey(pairs.data(), 0.5f, 2, 4, flat), flat));
    EXPECT_EQ(pairs[0], 0.0f);
    EXPECT_EQ(pairs[1], 1e-6f);
}

// The tile is filtered on its own with the whole picture's pairs. Only the inner part, `margin`
// pixels away from each tile edge, has the same windows as the whole picture: here 27 - 8 = 19
// rows by 30 - 8 = 22 columns.
TEST(Supersmart, ATileWithTheWholePicturesPairsMatchesTheWholePicture)
{
    ScopedTestHost h(3);
    const ByteImage whole = PatchyImage("RGB", 44, 52, 31);
    const Settings st{0.35f, 2, 4};
    const int y0 = 9, x0 = 11, rows = 27, cols = 30;
    const int margin = std::max(st.testRadius, st.blurRadius);
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        Pairs pairs = Filled(0);
        const ByteImage full = op.measure(pairs.data(), st.blurring, st.testRadius, st.blurRadius, whole);
        const ByteImage tile =
            op.apply(pairs.data(), st.blurring, st.testRadius, st.blurRadius, Crop(whole, y0, x0, rows, cols));
        const int inner = rows - 2 * margin, innerCols = cols - 2 * margin;
        EXPECT_TRUE(ImagesEqual(Crop(tile, margin, margin, inner, innerCols),
                                Crop(full, y0 + margin, x0 + margin, inner, innerCols)));
    }
}

TEST(Supersmart, ANarrowPairKeepsEveryPixelBetweenItsMedianAndItsValue)
{
    ScopedTestHost h(2);
    // Deviations run well below and above this pair.
    const Settings st{0.5f, 2, 3};
    // Offset 6 and divisor 3 mean a deviation below 6 gets weight 0 (pure median), one above 9
    // gets weight 1 (pure source), and only the band in between is blended.
    const std::array<float, 6> narrow = {6, 3, 6, 3, 6, 3};
    for (const char* mode : {"L", "RGB"}) {
        SCOPED_TRACE(mode);
        const ByteImage img = PatchyImage(mode, 24, 27, 17);
        // The RGB entry point is used on the "L" image too; there it uses only the first pair.
        const ByteImage out = SupersmartApplyRGB(narrow.data(), st.blurring, st.testRadius, st.blurRadius, img);
        Pairs used{};
        EXPECT_TRUE(ImagesEqual(out, Reference(true, img, st, narrow.data(), used.data())));
        int below = 0, above = 0;
        for (int c = 0; c < out.channelCount; ++c) {
            const BytePlane testMedian = MedianFilter(st.testRadius, img.channel[c]);
            const FloatPlane dev = MeanAbsDeviationMap(st.testRadius, img.channel[c], testMedian);
            const BytePlane median = MedianFilter(st.blurRadius, img.channel[c]);
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    // However the weight is clamped, every output byte must lie between the blur
                    // median and the source value.
                    const int v = out.channel[c](y, x), m = median(y, x), s = img.channel[c](y, x);
                    ASSERT_GE(v, std::min(m, s)) << c << " (" << y << ", " << x << ")";
                    ASSERT_LE(v, std::max(m, s)) << c << " (" << y << ", " << x << ")";
                    below += dev(y, x) < 6.0f;
                    above += dev(y, x) > 9.0f;
                }
        }
        // Both clamped regions must be hit, or the bounds above would not exercise the clamping.
        EXPECT_GT(below, 0);
        EXPECT_GT(above, 0);
    }
}
