// A TIFF's print resolution becomes the bitmap's dots a metre, as
// FreeImage's reader set it; a resolution the bitmap cannot hold (more than
// 2^32 dots a metre), or none at all, leaves the bitmap's own rather than
// a number wrapped round.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <limits>

#include "host/files/FreeImageFiles.h"
#include "host/files/TiffReading.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

struct Case {
    const char* name;
    float x, y;
    std::uint16_t unit;  // 0: no unit tag
    unsigned dotsX, dotsY;
};

// FreeImage's own for a new bitmap: 72 dots an inch.
constexpr unsigned kOwn = 2835;

TEST(TiffResolution, ComesAsDotsPerMetreAndOneTheBitmapCannotHoldLeavesItsOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"300 x 150 dots an inch", 300.0f, 150.0f, RESUNIT_INCH, 11811, 5906},
        {"118 dots a centimetre", 118.0f, 118.0f, RESUNIT_CENTIMETER, 11800, 11800},
        {"no unit: inches", 300.0f, 300.0f, 0, 11811, 11811},
        {"the most the bitmap holds", 42949672.0f, 1.0f, RESUNIT_CENTIMETER, 4294967200u, 100},
        {"5e8 dots an inch: 2 x 10^10 a metre", 5e8f, 300.0f, RESUNIT_INCH, kOwn, kOwn},
        {"1e9 dots a centimetre", 300.0f, 1e9f, RESUNIT_CENTIMETER, kOwn, kOwn},
        {"infinite", infinity, 300.0f, RESUNIT_INCH, kOwn, kOwn},
        {"not a number", nan, 300.0f, RESUNIT_INCH, kOwn, kOwn},
        {"zero", 0.0f, 300.0f, RESUNIT_INCH, kOwn, kOwn},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / "resolution.tif";
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, c.x);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, c.y);
        if (c.unit)
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, c.unit);
        unsigned char strip[8 * 4 * 3] = {};
        ASSERT_GE(TIFFWriteEncodedStrip(t, 0, strip, sizeof strip), 0);
        ASSERT_TRUE(TIFFWriteDirectory(t));
        TIFFClose(t);
        for (const int flags : {FIF_LOAD_NOPIXELS, 0}) {
            const QV::Host::Files::Bitmap b(QV::Host::Files::LoadBitmap(FIF_TIFF, path.string(), flags));
            ASSERT_TRUE(b);
            EXPECT_EQ(FreeImage_GetDotsPerMeterX(b.get()), c.dotsX);
            EXPECT_EQ(FreeImage_GetDotsPerMeterY(b.get()), c.dotsY);
        }
    }
}

}  // namespace
