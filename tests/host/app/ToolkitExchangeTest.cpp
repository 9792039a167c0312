// Exchange with wxImage: sample conversion to 8 bits, alpha, size checks and
// resampling.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstring>

#include "host/app/Image.h"
#include "host/system/Exception.h"

using QV::Host::App::Image;
using QV::Host::App::Rect;

// Sixteen-bit samples come out as bytes, and so does alpha. The expected values match the sample
// divided by 257 and rounded down: 257 gives 1, 32768 gives 127 (127.5 dropped), and 65534 gives
// 254.
TEST(ToolkitExchange, SamplesBecomeBytes)
{
    struct Case16 {
        std::uint16_t in;
        unsigned char out;
    } cases16[] = {{0, 0}, {256, 0}, {257, 1}, {32768, 127}, {65534, 254}, {65535, 255}};
    for (const Case16& c : cases16) {
        Image image;
        image.Allocate(1, 1, 16);
        // Red and alpha both carry the case's sample, so one expected byte checks both. Green is
        // full and blue is zero, which pins the channel order.
        const std::uint16_t px[4] = {c.in, 65535, 0, c.in};
        // Eight bytes are the four 16-bit samples of the single pixel.
        std::memcpy(image.Origin(), px, 8);
        image.SetAlpha(true);
        wxImage out;
        image.ToWxImage(out);
        ASSERT_TRUE(out.IsOk());
        EXPECT_EQ(out.GetRed(0, 0), c.out) << c.in;
        EXPECT_EQ(out.GetGreen(0, 0), 255);
        EXPECT_EQ(out.GetBlue(0, 0), 0);
        EXPECT_EQ(out.GetAlpha(0, 0), c.out);
    }
    // Float samples expect the sample times 255, rounded down, with out-of-range values held at 0
    // or 255. For example, 0.5 gives 127 (127.5) and 0.999 gives 254 (254.7). NaN gives 0 and
    // infinity gives 255.
    struct CaseF {
        float in;
        unsigned char out;
    } casesF[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {1.5f, 255},
                  {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255}};
    for (const CaseF& c : casesF) {
        Image image;
        image.Allocate(1, 1, 32);
        const float px[4] = {c.in, c.in, c.in, 1.0f};
        // Sixteen bytes are the four floats of the one pixel.
        std::memcpy(image.Origin(), px, 16);
        wxImage out;
        image.ToWxImage(out);
        EXPECT_EQ(out.GetBlue(0, 0), c.out) << c.in;
        EXPECT_FALSE(out.HasAlpha());  // no alpha flag: the fourth channel is skipped
    }
}

TEST(ToolkitExchange, EightBitRoundTripKeepsOrderAndAlpha)
{
    Image image;
    // The image starts at (5, 7) and is 3 x 2 pixels. The wxImage starts at zero, so picture pixel
    // (7, 8) becomes wx pixel (2, 1).
    image.Allocate(Rect{5, 7, 8, 9}, 8);
    for (int i = 0; i < 3 * 2 * 4; ++i)
        image.Origin()[i] = static_cast<unsigned char>(i * 9 + 1);
    image.SetAlpha(true);
    wxImage out;
    image.ToWxImage(out);
    ASSERT_EQ(out.GetWidth(), 3);
    ASSERT_EQ(out.GetHeight(), 2);
    EXPECT_EQ(out.GetRed(2, 1), image.Pixel(7, 8)[0]);
    EXPECT_EQ(out.GetBlue(2, 1), image.Pixel(7, 8)[2]);
    EXPECT_EQ(out.GetAlpha(1, 0), image.Pixel(6, 7)[3]);

    Image back;
    back.Allocate(Rect{0, 0, 3, 2}, 8);
    back.SetAlpha(true);
    back.FromWxImage(out);
    // The copy back starts at (0, 0), not at (5, 7). The same 24 bytes show that channel order and
    // alpha survive the round trip.
    EXPECT_EQ(std::memcmp(back.Origin(), image.Origin(), 24), 0);

    back.SetAlpha(false);  // without the flag alpha becomes opaque
    back.FromWxImage(out);
    EXPECT_EQ(back.Pixel(1, 0)[3], 255);
    EXPECT_EQ(back.Pixel(1, 0)[1], image.Pixel(6, 7)[1]);
}

TEST(ToolkitExchange, SizesAreChecked)
{
    Image image;
    image.Allocate(4, 3, 8);
    // 48 bytes are the 4 x 3 pixels at four bytes each.
    std::memset(image.Origin(), 9, 48);

    // A valid wxImage of another size is made over at the buffer's size
    // rather than written past its end.
    wxImage small(2, 2);
    image.ToWxImage(small);
    EXPECT_EQ(small.GetWidth(), 4);
    EXPECT_EQ(small.GetHeight(), 3);

    wxImage wrong(5, 3);
    EXPECT_THROW(image.FromWxImage(wrong), QV::Exception);
    Image deep;
    deep.Allocate(5, 3, 16);
    // A 16-bit image is refused even when its 5 x 3 size matches the wxImage.
    EXPECT_THROW(deep.FromWxImage(wrong), QV::Exception);
    EXPECT_THROW(image.FromWxImage(wxImage()), QV::Exception);
}

TEST(ToolkitExchange, ResampleKeepsAlphaAndHalvesTheBounds)
{
    Image source;
    source.Allocate(8, 8, 16);
    auto* s = reinterpret_cast<std::uint16_t*>(source.Origin());
    for (int i = 0; i < 64; ++i) {
        s[i * 4] = 65535;
        s[i * 4 + 1] = 0;
        s[i * 4 + 2] = 0;
        // The picture is 8 wide, so i % 8 is the column: columns 0 to 3 are transparent red and
        // columns 4 to 7 are opaque red.
        s[i * 4 + 3] = (i % 8) < 4 ? 0 : 65535;  // left half transparent
    }
    source.SetAlpha(true);

    Image half;
    // Halving the 8 x 8 bounds gives 4 x 4. The 16-bit source comes out as bytes.
    half.Resample(source, Rect{0, 0, 4, 4}, 0.5f);
    EXPECT_EQ(half.GetBits(), 8);
    EXPECT_TRUE(half.HasAlpha());
    EXPECT_EQ(half.GetBounds(), (Rect{0, 0, 4, 4}));
    EXPECT_EQ(half.Pixel(0, 0)[3], 0);
    EXPECT_EQ(half.Pixel(3, 3)[3], 255);
    EXPECT_EQ(half.Pixel(3, 3)[0], 255);
    EXPECT_EQ(half.Pixel(3, 3)[1], 0);

    // A part of the stretched picture: columns 2..3 of the half size come
    // from source columns 4..7, all opaque.
    Image part;
    part.Resample(source, Rect{2, 0, 4, 2}, 0.5f);
    // The result covers the part that was asked for, not a frame starting at zero.
    EXPECT_EQ(part.GetRect(), (Rect{2, 0, 4, 2}));
    EXPECT_EQ(part.Pixel(2, 1)[3], 255);

    // Without the flag, the output is opaque even where the source's fourth samples were zero.
    source.SetAlpha(false);
    half.Resample(source, Rect{0, 0, 4, 4}, 0.5f);
    EXPECT_FALSE(half.HasAlpha());
    EXPECT_EQ(half.Pixel(0, 0)[3], 255);
}
