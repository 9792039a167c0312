// The image buffer: allocation, views, crop, clear, copies and swaps.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>

#include "TestAppHost.h"
#include "host/app/Image.h"

using QV::Host::App::Image;
using QV::Host::App::Rect;

namespace {

// Every sample of an 8-bit image holds a code of its pixel and channel, so a
// misplaced row, column or channel shows.
void FillCoded(Image& image)
{
    const Rect r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 4; ++c)
                image.Pixel(x, y)[c] = static_cast<unsigned char>((x * 7 + y * 13 + c * 61) & 0xff);
}

unsigned char Coded(int x, int y, int c) { return static_cast<unsigned char>((x * 7 + y * 13 + c * 61) & 0xff); }

}  // namespace

// A default image has an empty rectangle, a scale of 1, no buffer and a depth of 0; Allocate is
// then called at each of the three depths on the same object, replacing the previous buffer each
// time.
TEST(ImageBuffer, NewImageIsEmptyAndAllocatePacksRows)
{
    Image image;
    EXPECT_EQ(image.GetRect(), Rect{});
    EXPECT_EQ(image.GetScale(), 1.0f);
    EXPECT_EQ(image.Origin(), nullptr);
    EXPECT_EQ(image.GetBits(), 0);

    for (int bits : {8, 16, 32}) {
        // The rectangle is 3 pixels wide and 2 high, so the stride is 3 pixels x 4 channels x
        // bytes per sample, for example 3 x 4 x 2 = 24 at 16 bits; this means rows are packed with
        // no padding.
        image.Allocate(Rect{10, 20, 13, 22}, bits);
        EXPECT_EQ(image.GetStride(), 3 * 4 * bits / 8);
        EXPECT_EQ(image.GetChannels(), 4);
        EXPECT_EQ(image.GetBounds(), (Rect{10, 20, 13, 22}));
        EXPECT_FALSE(image.HasAlpha());
        // Each depth's buffer must start on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.Origin()) % 16, 0u);
        // Pixel takes coordinates relative to the rectangle's own corner: (11, 21) is one row and
        // one pixel past (10, 20), so it lies one stride plus one pixel's 4 x bits/8 bytes beyond
        // Origin.
        EXPECT_EQ(image.Pixel(11, 21), image.Origin() + image.GetStride() + 4 * bits / 8);
    }
    // The loop ends at 32 bits, whose largest sample is 1.0; the 16-bit allocation below gives
    // 65535.
    EXPECT_EQ(image.MaxSampleValue(), 1.0);
    image.Allocate(1, 1, 16);
    EXPECT_EQ(image.MaxSampleValue(), 65535.0);
    int order[4];
    EXPECT_TRUE(image.GetChannelOrder(order));
    // The four indices are packed as decimal digits, so 123 means the order 0, 1, 2, 3 (0x1000 +
    // 1x100 + 2x10 + 3).
    EXPECT_EQ(order[0] * 1000 + order[1] * 100 + order[2] * 10 + order[3], 123);
}

TEST(ImageBuffer, SizesThatCannotBeAddressedAreRefusedBeforeAllocation)
{
    // Width x 16 bytes overflows the 32-bit stride; the product of both sides
    // would wrap in 32-bit arithmetic.
    Image image;
    // A 4 x 4 buffer is allocated first, so that after the throws the test can see the old buffer
    // was released rather than kept.
    image.Allocate(4, 4, 8);
    // A width of INT32_MAX at 32 bits needs 16 bytes per pixel, which overflows the 32-bit stride;
    // Allocate must throw std::bad_alloc before it allocates anything.
    EXPECT_THROW(image.Allocate(Rect{0, 0, std::numeric_limits<std::int32_t>::max(), 1}, 32), std::bad_alloc);
    EXPECT_EQ(image.GetRect(), Rect{});
    EXPECT_EQ(image.Origin(), nullptr);
    // The stride fits here, but the width of 4,000,000,000 does not fit in an int32.
    EXPECT_THROW(image.Allocate(Rect{-2000000000, 0, 2000000000, 2}, 8), std::bad_alloc);
}

TEST(ImageBuffer, ViewsClipToTheParent)
{
    Image parent;
    parent.Allocate(Rect{0, 0, 8, 6}, 8);
    FillCoded(parent);
    struct Case {
        Rect asked, expected;
    } cases[] = {
        {{2, 1, 5, 4}, {2, 1, 5, 4}},       // inside
        {{-3, 4, 3, 10}, {0, 4, 3, 6}},     // partly outside
        {{0, 0, 8, 6}, {0, 0, 8, 6}},       // the same rectangle
        {{9, 0, 12, 3}, {9, 0, 8, 3}},      // wholly outside: empty
    };
    for (const Case& c : cases) {
        Image view;
        // View clips the requested rectangle to the parent's rectangle and shares the parent's
        // rows.
        view.View(parent, c.asked);
        // The intersection keeps the larger low edges and the smaller high edges, so the wholly
        // outside case gives x0 = 9 and x1 = 8; that rectangle is empty, not normalised.
        EXPECT_EQ(view.GetRect(), c.expected);
        EXPECT_EQ(view.GetStride(), parent.GetStride());
        if (c.expected.Empty()) {
            EXPECT_TRUE(view.GetRect().Empty());
            continue;
        }
        // The view's origin is the parent's pixel at the clipped corner, and a write through the
        // view appears in the parent, so the two share memory.
        EXPECT_EQ(view.Origin(), parent.Pixel(c.expected.x0, c.expected.y0));
        view.Pixel(c.expected.x1 - 1, c.expected.y1 - 1)[2] = 0xEE;
        EXPECT_EQ(parent.Pixel(c.expected.x1 - 1, c.expected.y1 - 1)[2], 0xEE);
        // The parent is refilled so that the sample written by this case does not affect the next
        // one.
        FillCoded(parent);
    }
}

TEST(ImageBuffer, CropKeepsTheSharedSamples)
{
    struct Case {
        Rect to;
    } cases[] = {{{2, 1, 5, 4}}, {{-2, -1, 3, 2}}, {{6, 4, 12, 9}}, {{20, 20, 24, 22}}};
    for (int bits : {8, 16, 32}) {
        for (const Case& c : cases) {
            Image image;
            image.Allocate(Rect{0, 0, 8, 6}, bits);
            // The whole buffer is zeroed first, so every sample that the checks below do not
            // overwrite has a known value.
            std::memset(image.Origin(), 0, std::size_t(image.GetStride()) * 6);
            image.Pixel(0, 0)[0] = 1;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    image.Pixel(x, y)[1] = static_cast<unsigned char>(x * 10 + y);
            // Alpha and scale are set before the crop so the test can check that Crop keeps them.
            image.SetAlpha(true);
            image.SetScale(0.5f);
            image.Crop(c.to);
            EXPECT_EQ(image.GetRect(), c.to);
            // After the crop, rows are packed to the new width. For {2, 1, 5, 4} at 16 bits the
            // stride is 3 x 4 x 2 = 24.
            EXPECT_EQ(image.GetStride(), c.to.Width() * 4 * bits / 8);
            EXPECT_EQ(image.GetBounds(), (Rect{0, 0, 8, 6}));
            EXPECT_TRUE(image.HasAlpha());
            EXPECT_EQ(image.GetScale(), 0.5f);
            // Only the overlap of the old and new rectangles is checked; samples outside it are
            // not specified. For {20, 20, 24, 22} the overlap is empty and nothing is checked.
            const Rect shared = Rect::Intersect(c.to, Rect{0, 0, 8, 6});
            for (int y = shared.y0; y < shared.y1; ++y)
                for (int x = shared.x0; x < shared.x1; ++x)
                    ASSERT_EQ(image.Pixel(x, y)[1], x * 10 + y) << bits << " bits at " << x << "," << y;
        }
    }
}

TEST(ImageBuffer, CropToTheSameRectangleChangesNothing)
{
    Image image;
    image.Allocate(Rect{3, 3, 9, 7}, 16);
    unsigned char* before = image.Origin();
    image.Crop(Rect{3, 3, 9, 7});
    // Cropping to the same rectangle keeps the same buffer rather than reallocating it.
    EXPECT_EQ(image.Origin(), before);
}

TEST(ImageBuffer, CropOfAViewCopiesOutOfTheParent)
{
    Image parent;
    parent.Allocate(Rect{0, 0, 8, 6}, 8);
    FillCoded(parent);
    Image view;
    view.View(parent, Rect{1, 1, 7, 5});
    // Cropping a view makes it own a copy of its samples.
    view.Crop(Rect{2, 2, 4, 4});
    EXPECT_FALSE(view.IsView());
    // Inverting a sample of the cropped image leaves the parent's code unchanged, which shows the
    // copy is separate from the parent.
    view.Pixel(2, 2)[0] ^= 0xFF;
    EXPECT_EQ(parent.Pixel(2, 2)[0], Coded(2, 2, 0));
    // Coded(3, 3, 3) = 21 + 39 + 183 = 243: the sample was carried over when the view was cropped.
    EXPECT_EQ(view.Pixel(3, 3)[3], Coded(3, 3, 3));
}

TEST(ImageBuffer, ClearTouchesOnlyTheIntersection)
{
    struct Case {
        Rect clear;
    } cases[] = {{{2, 1, 5, 4}}, {{-5, -5, 2, 3}}, {{0, 0, 8, 6}}, {{8, 0, 12, 6}}, {{3, 3, 3, 5}}};
    for (const Case& c : cases) {
        Image image;
        image.Allocate(Rect{0, 0, 8, 6}, 8);
        FillCoded(image);
        image.ClearRect(c.clear);
        const Rect cleared = Rect::Intersect(c.clear, image.GetRect());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // The Empty check keeps the zero-width and outside cases from counting any pixel
                // as cleared.
                const bool inside = !cleared.Empty() && x >= cleared.x0 && x < cleared.x1 && y >= cleared.y0 &&
                                    y < cleared.y1;
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(image.Pixel(x, y)[ch], inside ? 0 : Coded(x, y, ch)) << x << "," << y;
            }
    }
}

TEST(ImageBuffer, CopyPixelsAcrossDifferentStrides)
{
    // A wide parent's view (stride of 12 pixels) into a packed image of
    // another rectangle, and back into a view of a third image.
    Image wide;
    wide.Allocate(Rect{0, 0, 12, 9}, 8);
    FillCoded(wide);
    Image view;
    // The view keeps the 12-pixel parent's stride of 48 bytes while covering only 6 x 5 pixels.
    view.View(wide, Rect{3, 2, 9, 7});

    Image packed;
    packed.Allocate(Rect{5, 4, 11, 10}, 8);
    std::memset(packed.Origin(), 0, std::size_t(packed.GetStride()) * 6);
    // CopyPixels copies by shared coordinates: the view {3, 2, 9, 7} meets packed {5, 4, 11, 10}
    // in {5, 4, 9, 7}, hence the x < 9 and y < 7 test below.
    packed.CopyPixels(view);
    for (int y = 4; y < 10; ++y)
        for (int x = 5; x < 11; ++x)
            for (int c = 0; c < 4; ++c) {
                const bool copied = x < 9 && y < 7;
                ASSERT_EQ(packed.Pixel(x, y)[c], copied ? Coded(x, y, c) : 0) << x << "," << y;
            }

    Image other;
    other.Allocate(Rect{0, 0, 20, 20}, 8);
    std::memset(other.Origin(), 0, std::size_t(other.GetStride()) * 20);
    Image target;
    target.View(other, Rect{6, 5, 10, 8});
    // Target {6, 5, 10, 8} lies wholly inside packed, but packed holds codes only within {5, 4, 9,
    // 7}, so (9, 7) reads back as zero.
    target.CopyPixels(packed);
    EXPECT_EQ(other.Pixel(6, 5)[1], Coded(6, 5, 1));
    EXPECT_EQ(other.Pixel(8, 6)[2], Coded(8, 6, 2));
    EXPECT_EQ(other.Pixel(9, 7)[3], 0);  // packed holds zeros beyond the view
    // (10, 5) and (5, 5) lie outside the target view, so other's zeros there stay untouched.
    EXPECT_EQ(other.Pixel(10, 5)[0], 0);
    EXPECT_EQ(other.Pixel(5, 5)[0], 0);

    // Different depths copy nothing.
    Image deep;
    deep.Allocate(Rect{0, 0, 12, 9}, 16);
    std::memset(deep.Origin(), 0, std::size_t(deep.GetStride()) * 9);
    // Copying from an 8-bit image into a 16-bit one must leave the destination untouched.
    deep.CopyPixels(wide);
    EXPECT_EQ(deep.Pixel(1, 1)[0], 0);
}

TEST(ImageBuffer, CopyFormatAndSwap)
{
    ZintraTest::AppTestHost host;
    Image source(&host);
    source.Allocate(Rect{0, 0, 40, 30}, 16);
    source.SetBounds(Rect{0, 0, 80, 60});
    source.SetScale(0.5f);

    Image copy(&host);
    // CopyFormat with a rectangle takes that rectangle but keeps the source's bounds, scale and
    // depth. For example, 10 pixels x 4 channels x 2 bytes gives a stride of 80.
    copy.CopyFormat(source, Rect{4, 4, 14, 9});
    EXPECT_EQ(copy.GetRect(), (Rect{4, 4, 14, 9}));
    EXPECT_EQ(copy.GetBounds(), (Rect{0, 0, 80, 60}));
    EXPECT_EQ(copy.GetScale(), 0.5f);
    EXPECT_EQ(copy.GetBits(), 16);
    EXPECT_EQ(copy.GetStride(), 10 * 8);
    EXPECT_FALSE(copy.HasAlpha());

    // With forceAlpha set on the test host, the next CopyFormat reports alpha even though the
    // source has none.
    host.forceAlpha = true;
    copy.CopyFormat(source);
    EXPECT_TRUE(copy.HasAlpha());
    EXPECT_EQ(copy.GetRect(), source.GetRect());

    Image other(nullptr);
    other.Allocate(Rect{1, 1, 2, 2}, 8);
    unsigned char* a = copy.Origin();
    unsigned char* b = other.Origin();
    // Swap exchanges the buffers, depths and alpha, but each image keeps its own host.
    copy.Swap(other);
    EXPECT_EQ(copy.Origin(), b);
    EXPECT_EQ(other.Origin(), a);
    EXPECT_EQ(copy.GetBits(), 8);
    EXPECT_EQ(other.GetBits(), 16);
    EXPECT_TRUE(other.HasAlpha());
    EXPECT_EQ(copy.GetHost(), &host);
    EXPECT_EQ(other.GetHost(), nullptr);
}

TEST(ImageBuffer, RectHelpers)
{
    EXPECT_EQ(Rect::Intersect({0, 0, 10, 10}, {5, -5, 20, 5}), (Rect{5, 0, 10, 5}));
    EXPECT_TRUE(Rect::Contains({0, 0, 10, 10}, {2, 2, 10, 10}));
    EXPECT_FALSE(Rect::Contains({0, 0, 10, 10}, {2, 2, 11, 10}));
    // Halving moves each edge to a value that lies between the halves: -3 becomes -1, 3 becomes 1,
    // 7 becomes 3, and 9 becomes 4.
    EXPECT_EQ((Rect{-3, 3, 7, 9}).Scale(0.5f), (Rect{-1, 1, 3, 4}));
    // A scaled edge beyond the int32 range is clamped to INT32_MAX instead of wrapping.
    EXPECT_EQ((Rect{0, 0, 2000000000, 1}).Scale(4.0f).x1, std::numeric_limits<std::int32_t>::max());
}
