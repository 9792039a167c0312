// A load made from a picture already in memory instead of the file: only
// where it gives exactly what decoding the file would, and only for the
// thread, file and preview mode it was offered for.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/host/files/FileFixtures.h"
#include "TestAppHost.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::App::Host;
using QV::Host::App::Image;
using QV::Host::App::Rect;

// Counts the loads that decode a file (each asks for the intent once).
class DecodeCountingHost : public ZintraTest::AppTestHost {
public:
    DecodeCountingHost() { keepHighBitDepth = false; }
    bool UsePerceptualIntent() override
    {
        ++decodes;
        return true;
    }
    std::atomic<int> decodes{0};
};

bool SameImage(const Image& a, const Image& b)
{
    if (a.GetRect() != b.GetRect() || a.GetBounds() != b.GetBounds() || a.GetScale() != b.GetScale() ||
        a.GetBits() != b.GetBits() || a.HasAlpha() != b.HasAlpha())
        return false;
    for (std::int32_t y = a.GetRect().y0; y < a.GetRect().y1; ++y)
        if (!std::equal(a.Row(y), a.Row(y) + a.Width() * a.PixelBytes(), b.Row(y)))
            return false;
    return true;
}

struct Files {
    Files()
    {
        // A JPEG large enough to be decoded smaller for a preview, a 16-bit
        // TIFF with alpha (brought to bytes on loading) and an 8-bit PNG
        // with alpha.
        const int w = 320, h = 240;
        QV::Host::Files::Bitmap photo(FreeImage_Allocate(w, h, 24));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* p = FreeImage_GetScanLine(photo.get(), y) + x * 3;
                p[FI_RGBA_RED] = BYTE(x * 255 / w);
                p[FI_RGBA_GREEN] = BYTE((x * y) % 251);
                p[FI_RGBA_BLUE] = BYTE(((x / 16 + y / 16) % 2) ? 220 : 30);
            }
        ZintraTest::SaveBitmap(photo.get(), FIF_JPEG, folder.Path() / "photo.jpg", JPEG_QUALITYSUPERB);
        ZintraTest::SaveBitmap(ZintraTest::MakeFixture(FIT_RGBA16, 64).get(), FIF_TIFF, folder.Path() / "deep.tif");
        ZintraTest::SaveBitmap(ZintraTest::MakeFixture(FIT_BITMAP, 32).get(), FIF_PNG, folder.Path() / "alpha.png");
    }
    ZintraTest::TempFolder folder;
    const char* names[3] = {"photo.jpg", "deep.tif", "alpha.png"};
};

// What the file gives at this scale and preview mode, decoded.
void Decoded(const std::filesystem::path& path, bool preview, float scale, Image& out)
{
    DecodeCountingHost host;
    host.AddFile(wxString::FromUTF8(path.string()));
    host.SetPreviewMode(preview);
    Image loaded(&host);
    loaded.LoadFile(0, scale, true);
    out.CopyFormat(loaded);
    out.CopyPixels(loaded);
}

TEST(PictureAtHand, ALoadItCanStandForIsMadeFromItWithTheSamePixels)
{
    struct Case {
        bool preview;
        float heldScale, scale;
        bool fromMemory;
    };
    const Case cases[] = {
        {false, 1.0f, 1.0f, true},    // the same load
        {false, 1.0f, 0.3f, true},    // a full decode reduced: reduced from the held copy
        {true, 0.25f, 0.25f, true},   // a preview's source at the preview's own scale
        {true, 1.0f, 0.3f, false},    // a preview below full size decodes a JPEG smaller
        {false, 0.5f, 0.25f, false},  // nothing is made from a reduced copy
    };
    Files files;
    for (const char* name : files.names)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << " preview " << c.preview << " held at " << c.heldScale
                                            << " loaded at " << c.scale);
            const auto path = files.folder.Path() / name;
            Image expected;
            Decoded(path, c.preview, c.scale, expected);

            DecodeCountingHost host;
            host.AddFile(wxString::FromUTF8(path.string()));
            host.SetPreviewMode(c.preview);
            Image held(&host);
            held.LoadFile(0, c.heldScale, true);
            const int decodes = host.decodes.load();
            Image loaded(&host);
            {
                const Host::PictureAtHand atHand(host, held);
                loaded.LoadFile(0, c.scale, true);
            }
            EXPECT_EQ(host.decodes.load() == decodes, c.fromMemory);
            EXPECT_TRUE(SameImage(loaded, expected));
        }
}

TEST(PictureAtHand, OnlyTheOfferingThreadTheFileAndThePreviewModeUseIt)
{
    Files files;
    DecodeCountingHost host;
    host.AddFile(wxString::FromUTF8((files.folder.Path() / "photo.jpg").string()));
    host.AddFile(wxString::FromUTF8((files.folder.Path() / "alpha.png").string()));
    Image held(&host);
    held.LoadFile(0, 1.0f, true);
    const auto decodesOf = [&](auto&& load) {
        const int before = host.decodes.load();
        load();
        return host.decodes.load() - before;
    };
    {
        const Host::PictureAtHand atHand(host, held);
        Image other(&host);
        EXPECT_EQ(decodesOf([&] { other.LoadFile(3, 1.0f, true); }), 1) << "another file of the list";
        EXPECT_EQ(decodesOf([&] { std::thread([&] { other.LoadFile(0, 1.0f, true); }).join(); }), 1)
            << "another thread";
        host.SetPreviewMode(true);
        EXPECT_EQ(decodesOf([&] { other.LoadFile(0, 1.0f, true); }), 1) << "another preview mode";
        host.SetPreviewMode(false);
        EXPECT_EQ(decodesOf([&] { other.LoadFile(0, 1.0f, true); }), 0);
    }
    Image after(&host);
    EXPECT_EQ(decodesOf([&] { after.LoadFile(0, 1.0f, true); }), 1) << "the offer ended";
}

}  // namespace
