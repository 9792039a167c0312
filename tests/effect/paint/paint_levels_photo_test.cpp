// Prepare once over a photograph, then paint it: the whole picture at any
// thread count, and a tile of it, which must agree with the whole picture
// wherever the tile's margin covers the kernels' reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "effect/core/Colour.h"
#include "effect/paint/FlatDetailedApply.h"
#include "effect/paint/FlatDetailedPalette.h"
#include "effect/paint/PosterPaint.h"
#include "effect/paint/PosterPaintLevels.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::CropImage;
using ZintraTest::ScopedTestHost;

// Photos are cut down in the sanitizer builds' spirit: a few hundred pixels
// on a side are enough to reach every octant and level.
ByteImage Photo(const std::string& name)
{
    auto img = ZintraTest::LoadTestPhoto(name);
    if (!img)
        return ByteImage();
    const int h = std::min(img->height, 180), w = std::min(img->width, 240);
    return CropImage(*img, (img->height - h) / 2, (img->height - h) / 2 + h, (img->width - w) / 2,
                     (img->width - w) / 2 + w);
}

// Tile rows [y0, y1) x columns [x0, x1) painted on its own equals the whole
// picture's paint there, except within `margin` of the tile's edges.
template <class Paint>
void ExpectTileAgrees(const ByteImage& img, const ByteImage& whole, Paint&& paint, int margin, const std::string& what)
{
    const int y0 = 23, y1 = img.height - 31, x0 = 40, x1 = img.width - 17;
    const ByteImage tile = paint(CropImage(img, y0, y1, x0, x1));
    ASSERT_EQ(tile.mode, whole.mode) << what;
    for (int c = 0; c < whole.channelCount; ++c)
        for (int y = y0 + margin; y < y1 - margin; ++y)
            for (int x = x0 + margin; x < x1 - margin; ++x)
                ASSERT_EQ(tile.channel[std::size_t(c)](y - y0, x - x0), whole.channel[std::size_t(c)](y, x))
                    << what << " channel " << c << " at " << y << "," << x;
}

void ExpectSameImage(const ByteImage& a, const ByteImage& b, const std::string& what)
{
    ASSERT_EQ(a.mode, b.mode) << what;
    for (int c = 0; c < a.channelCount; ++c)
        EXPECT_TRUE(ZintraTest::PlanesEqual(a.channel[std::size_t(c)], b.channel[std::size_t(c)])) << what;
}

TEST(PaintPhotos, FlatDetailedPrepareThenPaint)
{
    ScopedTestHost keep;
    for (const char* name : {"coffee.png", "camera.png"}) {
        const ByteImage img = Photo(name);
        if (img.width == 0) {
            GTEST_SKIP() << "no test photographs";
        }
        const float level = 117.6f;
        for (bool temporal : {false, true}) {
            const std::string what = std::string(name) + (temporal ? " temporal" : "");
            FlatDetailedPalette palette;
            (temporal ? FlatDetailedPaletteTemporal : FlatDetailedPaletteBuild)(level, palette, img);
            for (std::uint64_t threads : {2u, 8u}) {
                ScopedTestHost h(threads);
                FlatDetailedPalette again;
                (temporal ? FlatDetailedPaletteTemporal : FlatDetailedPaletteBuild)(level, again, img);
                EXPECT_EQ(again.bytes, palette.bytes) << what << " threads " << threads;
            }
            // A photograph fills several octants, each painted at its entry.
            const int used = int(std::count_if(palette.bytes.begin(), palette.bytes.begin() + 8,
                                               [](std::uint8_t b) { return b != 0; }));
            EXPECT_GE(used, img.mode == "RGB" ? 4 : 2) << what;

            auto paint = [&](const ByteImage& part) {
                return temporal ? FlatDetailedApplyTemporal(level, palette, part)
                                : FlatDetailedApply(level, palette, part);
            };
            const ByteImage whole = paint(img);
            EXPECT_EQ(whole.mode, img.mode) << what;
            {
                ScopedTestHost h(5);
                ExpectSameImage(paint(img), whole, what + " at 5 threads");
            }
            ExpectTileAgrees(img, whole, paint, temporal ? 0 : 1, what);
            if (temporal)
                continue;
            // Without smoothing around it, a pixel inside a patch of one octant
            // has that octant's entry as its brightness.
            const float t = OctantLevel(level);
            const ByteImage rgb = EnsureRGBImage(img);
            const BytePlane value = ChannelMaxPlane(EnsureRGBImage(whole));
            int checked = 0;
            for (int y = 1; y + 1 < img.height; ++y)
                for (int x = 1; x + 1 < img.width; ++x) {
                    const auto octant = [&](int yy, int xx) {
                        return OctantOf(rgb.channel[0](yy, xx), rgb.channel[1](yy, xx), rgb.channel[2](yy, xx), t);
                    };
                    const int k = octant(y, x);
                    bool patch = true;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            patch = patch && octant(y + dy, x + dx) == k;
                    if (!patch || img.mode != "RGB")
                        continue;
                    ++checked;
                    ASSERT_EQ(value(y, x), palette.bytes[std::size_t(k)]) << what << " at " << y << "," << x;
                }
            if (img.mode == "RGB") {
                EXPECT_GT(checked, 1000) << what;
            }
        }
    }
}

TEST(PaintPhotos, PosterPaintPrepareThenPaint)
{
    ScopedTestHost keep;
    for (const char* name : {"chelsea.png", "camera.png"}) {
        const ByteImage img = Photo(name);
        if (img.width == 0) {
            GTEST_SKIP() << "no test photographs";
        }
        for (float blend : {0.0f, 0.5f, 1.0f})
            for (float contrast : {0.0f, 0.5f, 1.0f}) {
                const std::string what = std::string(name) + " blend " + std::to_string(blend) + " contrast " +
                                         std::to_string(contrast);
                const int paint1 = 7, paint2 = 5, radius = 4;
                std::vector<std::int32_t> t1(paint1 - 1), l1(paint1), t2(paint2 - 1), l2(paint2);
                PosterPaintLevelTables tables{t1.data(), l1.data(), t2.data(), l2.data()};
                PreparePosterPaintLevels(paint1, paint2, blend, contrast, tables, img);
                auto paint = [&](const ByteImage& part, float foreground) {
                    return PaintPosterPaint(paint1, paint2, blend, foreground, radius, contrast, tables, part);
                };
                const ByteImage whole = paint(img, 0.4f);
                {
                    ScopedTestHost h(3);
                    ExpectSameImage(paint(img, 0.4f), whole, what + " at 3 threads");
                }
                // The deviation window reaches two pixels, the smoothing radius.
                ExpectTileAgrees(
                    img, whole, [&](const ByteImage& part) { return paint(part, 0.4f); }, radius + 2, what);

                // With the full foreground every value is one of the prepared
                // values: the levels, mixed and stretched.
                const auto values = PosterValueLookup(paint1, paint2, blend, contrast, tables);
                const ByteImage sharp = paint(img, 1.0f);
                const BytePlane v = img.mode == "RGB" ? ChannelMaxPlane(sharp) : sharp.channel[0];
                const BytePlane original = img.mode == "RGB" ? ChannelMaxPlane(img) : img.channel[0];
                for (std::size_t i = 0; i < v.Size(); ++i)
                    ASSERT_EQ(v.Data()[i], values[original.Data()[i]]) << what << " pixel " << i;
                // The levels really reduce the picture.
                std::array<bool, 256> seen{};
                for (std::size_t i = 0; i < v.Size(); ++i)
                    seen[v.Data()[i]] = true;
                EXPECT_LE(std::count(seen.begin(), seen.end(), true), paint1 * paint2) << what;
            }
    }
}

}  // namespace
