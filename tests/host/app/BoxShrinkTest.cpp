// The toolkit's box shrink in bands of output rows: the bands put together,
// in any split on whole source rows, are the bytes of the toolkit's own
// high-quality rescale, with and without alpha; and a resample of a picture
// big enough to run on several threads gives those bytes too.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestAppHost.h"
#include "host/app/BoxShrink.h"
#include "host/app/Image.h"

using QV::Host::App::BoxShrinkRows;
using QV::Host::App::BoxShrinkRowStep;
using QV::Host::App::Image;
using QV::Host::App::Rect;
using ZintraTest::AppTestHost;

namespace {

wxImage Noise(int width, int height, bool alpha, unsigned seed)
{
    std::mt19937 rng(seed);
    wxImage image(width, height, false);
    for (int i = 0; i < width * height * 3; ++i)
        image.GetData()[i] = static_cast<unsigned char>(rng());
    if (alpha) {
        image.InitAlpha();
        for (int i = 0; i < width * height; ++i)
            image.GetAlpha()[i] = static_cast<unsigned char>(rng());
    }
    return image;
}

// Empty when the rows [first, first + part height) of `whole` are `part`.
std::string RowsDiffer(const wxImage& whole, const wxImage& part, int first)
{
    const int w = whole.GetWidth();
    if (!part.IsOk() || part.GetWidth() != w || part.HasAlpha() != whole.HasAlpha())
        return "the band's size or alpha is wrong";
    for (int y = 0; y < part.GetHeight(); ++y) {
        if (std::memcmp(part.GetData() + std::size_t(y) * w * 3, whole.GetData() + std::size_t(first + y) * w * 3,
                        std::size_t(w) * 3) != 0)
            return "colour of row " + std::to_string(first + y);
        if (whole.HasAlpha() &&
            std::memcmp(part.GetAlpha() + std::size_t(y) * w, whole.GetAlpha() + std::size_t(first + y) * w,
                        std::size_t(w)) != 0)
            return "alpha of row " + std::to_string(first + y);
    }
    return "";
}

TEST(BoxShrink, BandsOnWholeSourceRowsAreTheToolkitsRescale)
{
    struct Case {
        int width, height, toWidth, toHeight;
    } cases[] = {
        {150, 100, 120, 80},  // the preview's 1.25 (a JPEG decoded at a quarter, fitted at a fifth)
        {100, 100, 22, 22},   // boxes of four and five rows
        {126, 189, 100, 100}, // steps of 100 rows: one band
        {64, 96, 30, 36},     // a ratio above two
        {97, 61, 50, 30},     // rows with no common divisor: one band
        {40, 200, 7, 16},
        {33, 35, 32, 34},     // barely smaller
        {300, 48, 1, 1},
    };
    for (const Case& c : cases)
        for (bool alpha : {false, true}) {
            const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                                     std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight) +
                                     (alpha ? " with alpha" : "");
            const wxImage source = Noise(c.width, c.height, alpha, unsigned(c.width * 31 + c.height));
            const wxImage whole = source.Scale(c.toWidth, c.toHeight, wxIMAGE_QUALITY_HIGH);
            const int step = BoxShrinkRowStep(c.height, c.toHeight);
            ASSERT_EQ(c.toHeight % step, 0) << name;
            // Every band one step high, then bands of one, two, three ... steps.
            for (int split = 0; split < 2; ++split) {
                int first = 0, size = step;
                while (first < c.toHeight) {
                    const int end = std::min(first + size, c.toHeight);
                    EXPECT_EQ(RowsDiffer(whole, BoxShrinkRows(source, c.toWidth, c.toHeight, first, end), first), "")
                        << name << ", rows " << first << " to " << end;
                    first = end;
                    if (split)
                        size += step;
                }
            }
            // The source is read, never written.
            EXPECT_EQ(RowsDiffer(Noise(c.width, c.height, alpha, unsigned(c.width * 31 + c.height)), source, 0), "")
                << name;
        }
}

// A picture above the size that runs on several threads, shrunk by 1.25 as
// a preview's reduced JPEG is: the bytes of the toolkit's whole rescale.
TEST(BoxShrink, AResampleOnSeveralThreadsGivesTheToolkitsBytes)
{
    AppTestHost host;
    host.SetThreadCount(4);
    for (bool alpha : {false, true}) {
        Image source(&host);
        source.Allocate(1000, 760, 8);
        std::mt19937 rng(3);
        for (std::int64_t i = 0; i < 1000 * 760 * 4; ++i)
            source.Origin()[i] = static_cast<unsigned char>(rng());
        source.SetAlpha(alpha);

        Image resampled(&host);
        resampled.ResampleFrom(source, Rect{0, 0, 800, 608}, Rect{0, 0, 800, 608});

        wxImage expected;
        source.ToWxImage(expected);
        expected.Rescale(800, 608, wxIMAGE_QUALITY_HIGH);
        Image reference;
        reference.Allocate(800, 608, 8);
        reference.SetAlpha(alpha);
        reference.FromWxImage(expected);
        ASSERT_EQ(resampled.GetRect(), reference.GetRect());
        EXPECT_EQ(std::memcmp(resampled.Origin(), reference.Origin(), 800 * 608 * 4), 0) << "alpha " << alpha;
    }
}

}  // namespace

TEST(BoxShrink, ExtremePanoramasShrinkInsideThePictureByTheBoxRule)
{
    // The toolkit's own shrink reads past the source at these sizes; the
    // bands follow its rule inside the picture: each output pixel the
    // truncated mean of its box (alpha-weighted colours with alpha).
    struct Size {
        int from, fromHeight, to, toHeight;
    };
    for (const Size s : {Size{400000, 3, 300000, 2}, Size{3, 400000, 2, 300000}, Size{65535, 17, 1021, 3}}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(s.from) + " x " + std::to_string(s.fromHeight) + (alpha ? " alpha" : ""));
            const wxImage source = Noise(s.from, s.fromHeight, alpha, 5);
            const wxImage shrunk = BoxShrinkRows(source, s.to, s.toHeight, 0, s.toHeight);
            ASSERT_TRUE(shrunk.IsOk());
            ASSERT_EQ(shrunk.GetWidth(), s.to);
            ASSERT_EQ(shrunk.GetHeight(), s.toHeight);
            std::mt19937 pick(11);
            for (int k = 0; k < 64; ++k) {
                const std::int64_t x = k == 0 ? s.to - 1 : std::int64_t(pick() % unsigned(s.to));
                const std::int64_t y = k == 0 ? s.toHeight - 1 : std::int64_t(pick() % unsigned(s.toHeight));
                const std::int64_t x0 = x * s.from / s.to, x1 = ((x + 1) * s.from + s.to - 1) / s.to;
                const std::int64_t y0 = y * s.fromHeight / s.toHeight,
                                   y1 = ((y + 1) * s.fromHeight + s.toHeight - 1) / s.toHeight;
                ASSERT_LE(x1, s.from);
                ASSERT_LE(y1, s.fromHeight);
                double weight = 0, count = 0, colour[3] = {0, 0, 0};
                for (std::int64_t j = y0; j < y1; ++j)
                    for (std::int64_t i = x0; i < x1; ++i) {
                        const double a = alpha ? source.GetAlpha()[j * s.from + i] : 1.0;
                        weight += a;
                        count += 1;
                        for (int c = 0; c < 3; ++c)
                            colour[c] += source.GetData()[(j * s.from + i) * 3 + c] * a;
                    }
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(shrunk.GetData()[(y * s.to + x) * 3 + c],
                              weight > 0 ? static_cast<int>(colour[c] / weight) : 0)
                        << x << ", " << y;
                }
                if (alpha) {
                    EXPECT_EQ(shrunk.GetAlpha()[y * s.to + x], static_cast<int>(weight / count)) << x << ", " << y;
                }
            }
        }
    }
}
