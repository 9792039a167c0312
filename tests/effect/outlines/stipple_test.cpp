// Stipple: the noise hash and index, the threshold, offset and seeds, the
// disc stamps, and the mask's independence of thread count and tiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "OverlayTestSupport.h"
#include "effect/core/Geometry.h"
#include "effect/filters/BandJobs.h"
#include "effect/outlines/Stipple.h"
#include "effect/outlines/StippleTables.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using OverlayTest::Crop;
using ZintraTest::PlanesEqual;
using ZintraTest::ScopedTestHost;

TEST(StippleHash, TablesAreDistinctWordsWithTheirFixedEnds)
{
    // The byte table and the mix table hold 256 + 128 = 384 words, so a set of that size shows no
    // word repeats within or across the tables.
    std::set<std::uint32_t> words(kStippleByteTable, kStippleByteTable + 256);
    words.insert(kStippleMixTable, kStippleMixTable + 128);
    EXPECT_EQ(words.size(), 384u);
    // Entries near both ends of each table are pinned, so a reordered or truncated table fails
    // here and not only in the hash values.
    EXPECT_EQ(kStippleByteTable[0], 0xf6fd8f0eu);
    EXPECT_EQ(kStippleByteTable[5], 0x3289f1abu);
    EXPECT_EQ(kStippleByteTable[253], 0xcb36c06eu);
    EXPECT_EQ(kStippleByteTable[255], 0x462d3079u);
    EXPECT_EQ(kStippleMixTable[0], 0x3143c17fu);
    EXPECT_EQ(kStippleMixTable[5], 0xbcca7845u);
    EXPECT_EQ(kStippleMixTable[125], 0xb1a71347u);
    EXPECT_EQ(kStippleMixTable[127], 0xc9bb44e2u);
}

TEST(StippleHash, KnownValues)
{
    // Worked out apart from this code, from the committed tables.
    struct Case {
        std::uint32_t index, hash;
    };
    // The inputs include 0, 1 and the all-ones word, so the hash is checked at both ends of the
    // unsigned range as well as on mixed words.
    for (const Case c : {Case{0u, 0xca584cu}, Case{1u, 0xb2e071u}, Case{0x77777777u, 0x589ea8u},
                         Case{0xffffffffu, 0xabd59du}, Case{0x01020304u, 0x2babafu}, Case{123456789u, 0xff9511u}})
        EXPECT_EQ(StippleHash(c.index), c.hash) << std::hex << c.index;
}

TEST(StippleIndex, RowStrideIsTheFullWidthAndNothingOverflows)
{
    const int fullWidth = 500;
    // One step of fullWidth columns must give the same index as one step down a row, which shows
    // that the row stride is fullWidth (500) and not some narrower width.
    for (int row : {0, 3, 77})
        for (int col : {0, 9})
            EXPECT_EQ(StippleIndex(row, col + fullWidth, 0x77777777u, 12, 40, fullWidth),
                      StippleIndex(row + 1, col, 0x77777777u, 12, 40, fullWidth));
    // A picture big enough that a signed product would overflow: the index
    // wraps modulo 2^32.
    const std::uint64_t wide = (std::uint64_t(2 * 40000 + 5) * 60000 + 0x77777777u + 2 * 30000 + 7) & 0xffffffffu;
    // Here 80005 × 60000 = 4,800,300,000, which is past both INT_MAX and 2^32, so the expected
    // index is built in 64 bits and masked to its low 32 bits.
    EXPECT_EQ(StippleIndex(5, 7, 0x77777777u, 40000, 30000, 60000), std::uint32_t(wide));
}

TEST(Stipple, ThresholdAndOffsetExamples)
{
    struct Case {
        float level, spread, factor, threshold;
    };
    // The threshold values are exact in float, so EXPECT_EQ compares them directly with no
    // tolerance.
    for (const Case c : {Case{100, 0, -0.5f, 92.5f}, Case{240, 10, 4.5f, 253.5f}, Case{10, 10, -5.5f, 1.5f},
                         Case{120, 20, -0.5f, 110.5f}})
        EXPECT_EQ(StippleThreshold(c.level, c.spread, c.factor), c.threshold) << c.level << " " << c.spread;
    EXPECT_EQ(StippleOffset(20, 3.75f), 75.0f);
    EXPECT_EQ(StippleOffset(0, 1.0f), 15.0f);
}

TEST(Stipple, OffsetClampsAndRounds)
{
    ScopedTestHost h;
    struct Case {
        unsigned char in;
        float offset;
        unsigned char out;
    };
    // Worked cases: 100 + 75 = 175; 250 + 75 = 325 clamps to 255; 10 + 2.5 = 12.5 rounds half up
    // to 13; 10 − 20 clamps to 0; 255 − 0.4 = 254.6 rounds back to 255.
    for (const Case c : {Case{100, 75, 175}, Case{250, 75, 255}, Case{10, 2.5f, 13}, Case{10, -20, 0},
                         Case{0, 0, 0}, Case{255, -0.4f, 255}}) {
        const BytePlane out = OffsetStipplePlane(BytePlane(2, 3, c.in), c.offset);
        // The plane has two rows and three columns, so (1, 2) is its last pixel.
        EXPECT_EQ(out(1, 2), c.out) << int(c.in) << " + " << c.offset;
    }
}

TEST(Stipple, GreenAndBlueSeeds)
{
    const StippleSeeds s = DeriveStippleSeeds(0x77777777u);
    // The red seed is the given seed unchanged, while green and blue are pinned to their derived
    // values.
    EXPECT_EQ(s.red, 0x77777777u);
    EXPECT_EQ(s.green, 1336212096u);
    EXPECT_EQ(s.blue, 890808064u);
}

TEST(Stipple, PaperStaysAndZerosStayInk)
{
    ScopedTestHost h;
    // Pure paper (255) and pure ink (0) come back unchanged for any seed and position.
    EXPECT_TRUE(PlanesEqual(PlaceStippleDots(BytePlane(9, 13, 255), 7, 3, 5, 100), BytePlane(9, 13, 255)));
    EXPECT_TRUE(PlanesEqual(PlaceStippleDots(BytePlane(9, 13, 0), 7, 3, 5, 100), BytePlane(9, 13, 0)));
    // Mid grey is dithered: some ink, some paper.
    const BytePlane grey = PlaceStippleDots(BytePlane(40, 40, 128), 7, 0, 0, 40);
    const auto ink = std::count(grey.Data(), grey.Data() + grey.Size(), 0);
    EXPECT_GT(ink, 0);
    EXPECT_LT(ink, std::ptrdiff_t(grey.Size()));
}

// The dots as stated: the bicubic resampler up, the noise, the resampler down.
BytePlane LiteralDots(const BytePlane& plane, std::uint32_t seed, int top, int left, int fullWidth)
{
    // The plane is wrapped as a one-channel "L" image so that Resize can take it.
    const ByteImage e("L", plane.Cols(), plane.Rows(), plane);
    // Both dimensions are doubled with the bicubic sampler, so each source pixel becomes four
    // noise cells.
    auto e2 = Resize(e, 2 * plane.Cols(), 2 * plane.Rows(), kSampleBicubic);
    for (int r = 0; r < 2 * plane.Rows(); ++r)
        for (int c = 0; c < 2 * plane.Cols(); ++c) {
            // Row and column are offset by twice the crop's top and left, and rows step by
            // fullWidth. Any crop of the same picture therefore reads the same noise. All terms
            // are unsigned, so the sum wraps modulo 2^32.
            const std::uint32_t index = (std::uint32_t(r) + 2u * std::uint32_t(top)) * std::uint32_t(fullWidth) +
                                        seed + 2u * std::uint32_t(left) + std::uint32_t(c);
            // A cell turns to ink when the low byte of its hash exceeds the upsampled value. A
            // cell of 255 can never turn, since the byte is at most 255, and darker cells turn
            // more often.
            if ((StippleHash(index) & 0xFFu) > e2->channel[0](r, c))
                e2->channel[0](r, c) = 0;
        }
    // Downsampling the dotted plane with the same sampler gives the expected bytes.
    return Resize(*e2, plane.Cols(), plane.Rows(), kSampleBicubic)->channel[0];
}

TEST(Stipple, DotsAreTheResamplersBytes)
{
    ScopedTestHost h;
    struct Case {
        int rows, cols, top, left, fullWidth;
    };
    // The sizes include 1 × 1, a single row, a single column and a tall narrow plane far down a
    // 60000-wide picture.
    for (const Case c : {Case{1, 1, 0, 0, 1}, Case{1, 7, 3, 2, 50}, Case{6, 1, 0, 9, 20}, Case{2, 3, 0, 0, 3},
                         Case{17, 29, 5, 11, 400}, Case{70, 45, 0, 0, 45}, Case{100, 9, 1000, 7, 60000}}) {
        for (std::uint32_t seed : {0u, 0x77777777u}) {
            // Sharp steps make the cubic overshoot, which the clamps must meet.
            const BytePlane p = seed == 0 ? ZintraTest::RandomBytePlane(c.rows, c.cols, 5)
                                          : OverlayTest::PictureLike(c.rows, c.cols, 4);
            EXPECT_TRUE(PlanesEqual(PlaceStippleDots(p, seed, c.top, c.left, c.fullWidth),
                                    LiteralDots(p, seed, c.top, c.left, c.fullWidth)))
                << c.rows << "x" << c.cols << " seed " << seed;
        }
    }
}

TEST(Stipple, DiscStampsOfRadiusOneAndTwo)
{
    ScopedTestHost h;
    struct Case {
        int a;
        std::vector<int> stamp;
    };
    const Case cases[] = {
        {1, {170, 57, 170, 57, 0, 57, 170, 57, 170}},
        {2, {255, 113, 57,  113, 255, 113, 0, 0, 0, 113, 57,  0, 0,
             0,   57,  113, 0,   0,   0,   113, 255, 113, 57, 113, 255}},
    };
    for (const Case& c : cases) {
        // With side s = 2a + 1 and a plane of side 4a + 3, a stamp centred at size / 2 leaves a +
        // 1 paper pixels on each side. For a = 1 the plane is 7 wide and the stamp covers columns
        // 2 to 4.
        const int s = 2 * c.a + 1, size = 4 * c.a + 3;
        BytePlane p(size, size, 255);
        p(size / 2, size / 2) = 0;
        const BytePlane out = RoundStippleDots(c.a, p);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Here j and k map plane coordinates into stamp coordinates. Anything outside the
                // stamp must stay 255.
                const int j = y - size / 2 + c.a, k = x - size / 2 + c.a;
                const int want = (j >= 0 && j < s && k >= 0 && k < s) ? c.stamp[std::size_t(j) * s + k] : 255;
                ASSERT_EQ(out(y, x), want) << "a " << c.a << " at " << y << "," << x;
            }
    }
}

TEST(Stipple, StampsMeetByTheirMinimumAndAreCutAtTheBorder)
{
    ScopedTestHost h;
    BytePlane p(5, 6, 200);
    // (0,0) = 0 is the corner dot. Only the quarter of its stamp that falls inside the plane
    // appears, so (0,1) and (1,0) become 57 and (1,1) becomes 170.
    p(0, 0) = 0;  // corner dot: only its in-plane quarter is stamped
    p(2, 3) = 0;
    p(2, 4) = 0;  // neighbours: their stamps overlap
    p(4, 1) = 90;  // a grey pixel keeps its value unless a stamp lowers it
    // Where stamps overlap, the smaller value wins. At (1,3), the dot at (2,3) gives 57 and the
    // dot at (2,4) gives 170, and the result is 57.
    const BytePlane out = RoundStippleDots(1, p);
    const int want[5][6] = {{0, 57, 200, 200, 200, 200},
                            {57, 170, 170, 57, 57, 170},
                            {200, 200, 57, 0, 0, 57},
                            {200, 200, 170, 57, 57, 170},
                            {200, 90, 200, 200, 200, 200}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(out(y, x), want[y][x]) << y << "," << x;
    // A radius of 0 is rejected with std::invalid_argument.
    EXPECT_THROW(RoundStippleDots(0, p), std::invalid_argument);
}

TEST(Stipple, DotBandWorkerGivesTheWholePlaneStamps)
{
    ScopedTestHost h(3);
    BytePlane p = ZintraTest::RandomBytePlane(41, 23, 8);
    for (std::size_t i = 0; i < p.Size(); ++i)
        p.Data()[i] = p.Data()[i] < 20 ? 0 : 255;
    for (int a : {1, 2}) {
        // The output starts at 7, a value no stamp or paper gives, so any pixel that no band
        // writes shows up as a mismatch.
        BytePlane out(41, 23, 7);
        PlainBandJob job{a, 41, 23, p.Data(), out.Data(), 41 / 3};
        // Three workers each stamp their own bands, and the joined result must equal the one-call
        // RoundStippleDots.
        h.host.RunParallel(&RoundDotsBandWorker, &job, 3);
        EXPECT_TRUE(PlanesEqual(out, RoundStippleDots(a, p))) << "a " << a;
    }
}

ByteImage Grey(const BytePlane& p) { return ByteImage("L", p.Cols(), p.Rows(), p); }

TEST(Stipple, InkOnlyWhereAllThreePlanesPutADot)
{
    ScopedTestHost h;
    const BytePlane picture = OverlayTest::PictureLike(60, 70, 1);
    const ByteImage img = Grey(picture), paper = Grey(BytePlane(60, 70, 255));
    const ByteImage mask = RenderStipple(120, 30, 0, -0.5f, 1, 0x77777777u, 0, 0, 70, img, img, img);
    ASSERT_EQ(mask.Mode(), "L");
    std::set<int> values(mask.channel[0].Data(), mask.channel[0].Data() + mask.channel[0].Size());
    // The mask is two-level: every pixel is ink (0) or paper (255).
    EXPECT_EQ(values, (std::set<int>{0, 255}));
    // Paper in one plane is paper in the mask.
    for (int which = 0; which < 3; ++which) {
        const ByteImage& r = which == 0 ? paper : img;
        const ByteImage& g = which == 1 ? paper : img;
        const ByteImage& b = which == 2 ? paper : img;
        const ByteImage m = RenderStipple(120, 30, 0, -0.5f, 1, 0x77777777u, 0, 0, 70, r, g, b);
        EXPECT_TRUE(PlanesEqual(m.channel[0], BytePlane(60, 70, 255))) << which;
    }
}

TEST(Stipple, DotSizeTwoStampsEveryInkPixel)
{
    ScopedTestHost h;
    const ByteImage img = Grey(OverlayTest::PictureLike(50, 60, 2));
    const BytePlane hard = RenderStipple(120, 30, 1.0f, -0.5f, 1, 9u, 4, 8, 300, img, img, img).channel[0];
    const BytePlane round = RenderStipple(120, 30, 1.0f, -0.5f, 2, 9u, 4, 8, 300, img, img, img).channel[0];
    // Dot size 2 must equal the dot size 1 mask with radius-1 discs stamped on each ink pixel.
    EXPECT_TRUE(PlanesEqual(round, RoundStippleDots(1, hard)));
    // A dot size of 0 is rejected with std::invalid_argument.
    EXPECT_THROW(RenderStipple(120, 30, 1, 0, 0, 9u, 0, 0, 60, img, img, img), std::invalid_argument);
}

TEST(Stipple, EveryThreadCountGivesTheOneBandMask)
{
    ScopedTestHost h;
    const BytePlane r = OverlayTest::PictureLike(97, 83, 3), g = OverlayTest::PictureLike(97, 83, 4),
                    b = OverlayTest::PictureLike(97, 83, 6);
    const ByteImage R = Grey(r), G = Grey(g), B = Grey(b);
    for (int dotSize : {1, 3}) {
        // The one-thread mask is the reference for every other thread count.
        h.host.SetThreadCount(1);
        const BytePlane one =
            RenderStipple(110, 25, 1.5f, -0.5f, dotSize, 0x77777777u, 21, 9, 400, R, G, B).channel[0];
        // A count of 200 gives more threads than the picture's 97 rows, so the banding must cope
        // with bands that have little or no work.
        for (int threads : {2, 3, 8, 200}) {
            h.host.SetThreadCount(threads);
            const ByteImage m = RenderStipple(110, 25, 1.5f, -0.5f, dotSize, 0x77777777u, 21, 9, 400, R, G, B);
            EXPECT_TRUE(PlanesEqual(m.channel[0], one)) << "threads " << threads << " dot size " << dotSize;
        }
    }
}

TEST(Stipple, TilesWithTheirMarginEqualTheWholePicture)
{
    // Smaller sizes are used in sanitized builds. Each still spans several tiles, such as a 300 ×
    // 400 picture in tiles of 128.
    const int rows = OverlayTest::kSanitized ? 300 : 1500, cols = OverlayTest::kSanitized ? 400 : 2000;
    const int tile = OverlayTest::kSanitized ? 128 : 1024;
    ScopedTestHost h(3);
    const BytePlane r = OverlayTest::PictureLike(rows, cols, 7), g = OverlayTest::PictureLike(rows, cols, 8);
    const ByteImage R = Grey(r), G = Grey(g);
    for (int dotSize : {1, 3}) {
        auto render = [&](int top, int left, int height, int width) {
            const ByteImage tr = Grey(Crop(r, top, left, height, width)), tg = Grey(Crop(g, top, left, height, width));
            // Each tile passes its own top and left and the whole picture's width as fullWidth, so
            // its noise lines up with the whole-picture render. The red crop is reused as the blue
            // plane.
            return RenderStipple(115, 28, 1.0f, -0.5f, dotSize, 0x77777777u, top, left, cols, tr, tg, tr).channel[0];
        };
        const BytePlane whole = render(0, 0, rows, cols);
        // Tiles rendered with StippleTileMargin(dotSize) extra context and then cropped back must
        // join to the whole picture byte for byte.
        EXPECT_TRUE(PlanesEqual(OverlayTest::RenderInTiles(rows, cols, tile, StippleTileMargin(dotSize), render), whole))
            << "dot size " << dotSize;
        if (dotSize == 1) {  // the margin is needed: without it the tiles show their seams
            EXPECT_FALSE(PlanesEqual(OverlayTest::RenderInTiles(rows, cols, tile, 0, render), whole));
        }
    }
}

}  // namespace
