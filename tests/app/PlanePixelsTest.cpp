// The pixel functions between interleaved images and planes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/PlanePixels.h"
#include "host/system/Exception.h"

namespace {

using Zintra::PlanarImage;
using Zintra::Rect;

// An interleaved picture of w x h pixels and n channels whose sample
// (x, y, c) is x + 10 y + 100 c, in a row stride with 3 bytes of padding.
struct Interleaved {
    // The stride is w * n plus 3 padding bytes, so code that ignored the stride would land on
    // padding or on the wrong pixel.
    int w, h, n;
    std::int64_t stride;
    std::vector<unsigned char> bytes;
    Interleaved(int w_, int h_, int n_) : w(w_), h(h_), n(n_), stride(std::int64_t(w_) * n_ + 3)
    {
        // Padding keeps the value 0xEE. Samples above 255 wrap, so channel 3 at (0, 0) holds 300
        // mod 256 = 44.
        bytes.assign(std::size_t(stride * h), 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < n; ++c)
                    At(x, y, c) = static_cast<unsigned char>(x + 10 * y + 100 * c);
    }
    // Sample (x, y, c) is at y * stride + x * n + c.
    unsigned char& At(int x, int y, int c) { return bytes[std::size_t(y * stride + x * n + c)]; }
    unsigned char* Data() { return bytes.data(); }
};

// Planes of w x h, indexed y * w + x. The colour planes and the grey plane are allocated and
// pointed to only when asked for, and rows and cols carry the size that the functions check.
struct Planes {
    std::vector<unsigned char> r, g, b, grey;
    PlanarImage p;
    Planes(int w, int h, bool colour, bool withGrey)
    {
        const std::size_t size = std::size_t(w) * h;
        p.rows = h;
        p.cols = w;
        if (colour) {
            r.assign(size, 0);
            g.assign(size, 0);
            b.assign(size, 0);
            p.red = r.data();
            p.green = g.data();
            p.blue = b.data();
        }
        if (withGrey) {
            grey.assign(size, 0);
            p.grey = grey.data();
        }
    }
};

TEST(DeinterleaveToPlanes, SplitsColourAndGreyByChannelCount)
{
    for (int n : {1, 2, 3, 4}) {
        SCOPED_TRACE(n);
        Interleaved img(5, 4, n);
        const bool colour = n >= 3;
        Planes planes(5, 4, colour, !colour);
        // Pictures of 1 or 2 channels get only a grey plane, and pictures of 3 or 4 only colour
        // planes; the function picks its path from the channel count n.
        Zintra::DeinterleaveToPlanes(img.Data(), 1, n, img.stride, n, Rect{0, 0, 5, 4}, planes.p);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const std::size_t e = std::size_t(y * 5 + x);
                if (colour) {
                    EXPECT_EQ(planes.r[e], img.At(x, y, 0));
                    EXPECT_EQ(planes.g[e], img.At(x, y, 1));
                    EXPECT_EQ(planes.b[e], img.At(x, y, 2));
                } else {
                    EXPECT_EQ(planes.grey[e], img.At(x, y, 0));  // a second channel is not copied
                }
            }
    }
}

TEST(DeinterleaveToPlanes, RefusesPlanesOfAnotherSize)
{
    Interleaved img(5, 4, 4);
    // The planes are 5 x 3 against a rectangle 4 rows high, so the call must throw QV::Exception.
    Planes planes(5, 3, true, false);
    EXPECT_THROW(Zintra::DeinterleaveToPlanes(img.Data(), 1, 4, img.stride, 4, Rect{0, 0, 5, 4}, planes.p),
                 QV::Exception);
}

TEST(WritePlanesToImage, ColourIntoOneChannelIsTheWeightedGrey)
{
    Planes planes(1, 1, true, false);
    planes.r[0] = 255;
    unsigned char target[2] = {0, 9};
    Zintra::WritePlanesToImage(planes.p, target, 1, 2, 2, 2, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1});
    EXPECT_EQ(target[0], 76);  // (3 * 255) / 10, truncated
    EXPECT_EQ(target[1], 9);   // the other channel is left as it is

    planes.r[0] = 10;
    planes.g[0] = 200;
    planes.b[0] = 99;
    Zintra::WritePlanesToImage(planes.p, target, 1, 2, 2, 2, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1});
    // The weights are 3, 6 and 1 tenths: (3 * 10 + 6 * 200 + 1 * 99) / 10 = 1329 / 10, which
    // truncates to 132.
    EXPECT_EQ(target[0], (30 + 1200 + 99) / 10);
}

TEST(WritePlanesToImage, WritesOnlyTheTargetRectangleOfTheMargin)
{
    // Planes over (10, 20)-(16, 25); the target view is (12, 21)-(15, 23) of a
    // four-channel picture whose other pixels must stay untouched.
    const Rect planesRect{10, 20, 16, 25}, targetRect{12, 21, 15, 23};
    Planes planes(6, 5, true, false);
    for (int e = 0; e < 30; ++e) {
        planes.r[std::size_t(e)] = static_cast<unsigned char>(e);
        planes.g[std::size_t(e)] = static_cast<unsigned char>(100 + e);
        planes.b[std::size_t(e)] = static_cast<unsigned char>(200 + e);
    }
    Interleaved picture(6, 5, 4);  // the whole planes rectangle, as a picture
    const std::vector<unsigned char> before = picture.bytes;
    // The target pointer starts at the target rectangle's first pixel: (12, 21) minus the planes'
    // origin (10, 20) is column 2, row 1.
    unsigned char* t = picture.Data() + 1 * picture.stride + 2 * 4;  // pixel (12, 21)
    Zintra::WritePlanesToImage(planes.p, t, 1, 4, picture.stride, 4, planesRect, targetRect);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            for (int c = 0; c < 4; ++c) {
                const unsigned char was = before[std::size_t(y * picture.stride + x * 4 + c)];
                const int e = y * 6 + x;
                // Inside the target, channel c takes the plane value at the same position and
                // alpha becomes 255; for (13, 22), e = 2 * 6 + 3 = 15, so green is 115. Outside
                // it, each byte must keep its original value.
                const int expected = !inside ? was : c == 3 ? 255 : c * 100 + e;
                EXPECT_EQ(picture.At(x, y, c), expected) << x << "," << y << "," << c;
            }
        }
}

TEST(WritePlanesToImage, GreyResultFillsEveryChannel)
{
    Planes planes(2, 1, false, true);
    planes.grey = {7, 8};
    unsigned char target[8] = {};
    // One grey plane fills all four channels, alpha included.
    Zintra::WritePlanesToImage(planes.p, target, 1, 4, 8, 4, Rect{0, 0, 2, 1}, Rect{0, 0, 2, 1});
    const unsigned char expected[8] = {7, 7, 7, 7, 8, 8, 8, 8};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(target[i], expected[i]);
}

TEST(WritePlanesToImage, ARegionThatDoesNotFitIsAnErrorAndWritesNothing)
{
    struct Case {
        const char* what;
        int cols, rows;
        Rect planesRect, targetRect;
    };
    // Each case has planes smaller than their rectangle, no pixels at all, or a target rectangle
    // that reaches past the planes' rectangle (x1 = 5 against 4).
    const Case cases[] = {
        {"planes narrower than their rectangle", 3, 4, {0, 0, 4, 4}, {0, 0, 2, 2}},
        {"planes shorter than their rectangle", 4, 3, {0, 0, 4, 4}, {0, 0, 2, 2}},
        {"an empty result", 0, 0, {0, 0, 4, 4}, {0, 0, 2, 2}},
        {"a target reaching out of the planes", 4, 4, {0, 0, 4, 4}, {2, 2, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planes planes(4, 4, true, false);
        planes.p.cols = c.cols;
        planes.p.rows = c.rows;
        std::vector<unsigned char> target(64, 33);
        EXPECT_THROW(Zintra::WritePlanesToImage(planes.p, target.data(), 1, 4, 16, 4, c.planesRect, c.targetRect),
                     QV::Exception);
        // The target must stay untouched, so every size check has to come before any pixel is
        // written.
        EXPECT_EQ(target, std::vector<unsigned char>(64, 33));
    }
}

TEST(CopyExtraChannels, CarriesAlphaFromTheSamePosition)
{
    for (int n : {1, 2, 3, 4}) {
        SCOPED_TRACE(n);
        Interleaved source(6, 5, n);  // covers (10, 20)-(16, 25)
        Interleaved target(3, 2, n);  // the view (12, 21)-(15, 23)
        std::fill(target.bytes.begin(), target.bytes.end(), 1);
        const unsigned char* s = source.Data();
        // Only the channels after the colour ones are copied: the second of two, and the fourth of
        // four. With 1 or 3 channels the target keeps its 1s.
        Zintra::CopyExtraChannels(s, 1, n, source.stride, target.Data(), 1, n, target.stride, n,
                                  Rect{10, 20, 16, 25}, Rect{12, 21, 15, 23});
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < n; ++c) {
                    // Target (x, y) reads source (x + 2, y + 1), the offset of the view (12, 21)
                    // from the source's origin (10, 20).
                    const bool extra = (n == 2 && c == 1) || (n >= 4 && c >= 3);
                    EXPECT_EQ(target.At(x, y, c), extra ? source.At(x + 2, y + 1, c) : 1);
                }
    }
}

TEST(BlendWithOriginal, MixesTowardsTheSourceTruncating)
{
    struct Case {
        float f;
        unsigned char src, out, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case fits f * src + (1 - f) * out, truncated, when f is above 0; f at or below 0, or
    // NaN, leaves the render as it is. For 0.5, 255 and 254 that gives 254.5, which becomes 254.
    const Case cases[] = {
        {0.0f, 200, 10, 10},   // 0 leaves the render
        {-0.5f, 200, 10, 10},  // not above 0
        {nan, 200, 10, 10},    // NaN changes nothing
        {1.0f, 200, 10, 200},  // 1 gives the source back
        {0.5f, 3, 0, 1},       // 1.5 truncated, not rounded
        {0.5f, 255, 0, 127},
        {0.5f, 255, 254, 254},
        {0.25f, 101, 1, 26},   // 25.25 + 0.75 = 26
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        // All four channels start equal, so a single expected value checks each of them.
        unsigned char source[4] = {c.src, c.src, c.src, c.src};
        unsigned char target[4] = {c.out, c.out, c.out, c.out};
        Zintra::BlendWithOriginal(source, 1, 4, 4, target, 1, 4, 4, 4, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1}, c.f);
        for (unsigned char t : target)
            EXPECT_EQ(t, c.expected);  // alpha is mixed like the colours
    }
}

}  // namespace
