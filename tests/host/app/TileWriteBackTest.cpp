// A full render written into the picture it reads from: every tile must
// still read only unrendered samples, so the result equals a render into a
// separate copy, whatever the margin the tiles read around themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/host/files/FileFixtures.h"
#include "TestAppHost.h"
#include "host/app/TileGrid.h"
#include "host/app/TileWriteBack.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::App::Image;
using QV::Host::App::Rect;
using QV::Host::App::TileGrid;
using QV::Host::App::TileWriteBack;

Rect Grow(const Rect& r, int m, const Rect& limit)
{
    return Rect::Intersect(Rect{r.x0 - m, r.y0 - m, r.x1 + m, r.y1 + m}, limit);
}

// Each target pixel: per colour channel the byte sum of the source over the
// (2m + 1) square around it, clipped to the picture; alpha kept. It reads
// all of the target grown by m and nothing else.
void WindowSum(const Image& source, Image& target, int m)
{
    const Rect picture = source.GetRect();
    const Rect t = target.GetRect();
    for (std::int32_t y = t.y0; y < t.y1; ++y)
        for (std::int32_t x = t.x0; x < t.x1; ++x) {
            const Rect w = Grow(Rect{x, y, x + 1, y + 1}, m, picture);
            unsigned sum[3] = {0, 0, 0};
            for (std::int32_t v = w.y0; v < w.y1; ++v)
                for (std::int32_t u = w.x0; u < w.x1; ++u)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += source.Pixel(u, v)[c];
            for (int c = 0; c < 3; ++c)
                target.Pixel(x, y)[c] = static_cast<unsigned char>(sum[c] * 7u);
            target.Pixel(x, y)[3] = source.Pixel(x, y)[3];
        }
}

void Randomise(Image& image, unsigned seed)
{
    std::mt19937 random(seed);
    for (std::int32_t y = image.GetRect().y0; y < image.GetRect().y1; ++y)
        for (std::int64_t i = 0; i < image.Width() * 4; ++i)
            image.Row(y)[i] = static_cast<unsigned char>(random());
}

bool SameSamples(const Image& a, const Image& b)
{
    if (a.GetRect() != b.GetRect())
        return false;
    for (std::int32_t y = a.GetRect().y0; y < a.GetRect().y1; ++y)
        if (!std::equal(a.Row(y), a.Row(y) + a.Width() * 4, b.Row(y)))
            return false;
    return true;
}

TEST(TileWriteBack, InPlaceTilesEqualARenderIntoACopy)
{
    struct Case {
        int width, height, tile, margin;
    };
    // No margin; a margin under the tile; one wider than a tile (a tile
    // then reads tiles two rows and columns away); uneven edge tiles; one
    // tile over the whole picture.
    const Case cases[] = {{37, 29, 8, 0}, {37, 29, 8, 3}, {37, 29, 8, 11}, {23, 31, 5, 2}, {19, 13, 40, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " tile " << c.tile << " margin "
                                        << c.margin);
        Image source, expected, picture;
        source.Allocate(c.width, c.height, 8);
        Randomise(source, unsigned(c.width * 131 + c.margin));
        expected.CopyFormat(source);
        WindowSum(source, expected, c.margin);

        picture.CopyFormat(source);
        picture.CopyPixels(source);
        const Rect whole = picture.GetRect();
        const auto tiles = TileGrid(whole, c.tile, c.tile);
        std::vector<Rect> inputs;
        for (const Rect& t : tiles)
            inputs.push_back(Grow(t, c.margin, whole));
        TileWriteBack writeBack(picture, inputs);
        std::size_t mostPending = 0;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            Image rendered;
            rendered.CopyFormat(picture, tiles[i]);
            rendered.CopyPixels(picture);
            WindowSum(picture, rendered, c.margin);
            writeBack.Finished(i, rendered);
            mostPending = std::max(mostPending, writeBack.PendingBytes());
        }
        EXPECT_EQ(writeBack.PendingBytes(), 0u);
        EXPECT_TRUE(SameSamples(picture, expected));
        if (c.margin == 0) {
            EXPECT_EQ(mostPending, 0u) << "nothing reads another tile: every tile is written at once";
        } else if (c.margin < c.tile && tiles.size() > 1) {
            // What waits is the strips later tiles read, not whole tiles.
            EXPECT_LT(mostPending, std::size_t(c.width) * c.tile * 4);
        }
    }
}

// The batch path writes into the picture it loaded: a render that reads a
// margin around its tile still sees only the file's own samples.
class WindowSumHost : public ZintraTest::AppTestHost {
public:
    void RenderTile(QV::Host::Param::Parameters&, Image& source, Image& target, Image&, Image**) override
    {
        WindowSum(source, target, margin);
    }
    Rect GetInputRect(QV::Host::Param::Parameters&, const Rect& output, const Rect& picture,
                      std::vector<QV::Host::App::ExtraInput>*) override
    {
        return Grow(output, margin, picture);
    }
    bool UseTiles(const Rect&, std::int64_t& width, std::int64_t& height) override
    {
        width = height = 10;
        return true;
    }
    int margin = 4;
};

TEST(TileWriteBack, TheFullRenderOfAFileEqualsTheRenderOfItsLoadedPicture)
{
    ZintraTest::TempFolder folder;
    const auto path = folder.Path() / "picture.png";
    const int w = 47, h = 33;
    QV::Host::Files::Bitmap bitmap(FreeImage_Allocate(w, h, 32));
    std::mt19937 random(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            FreeImage_GetScanLine(bitmap.get(), y)[x] = static_cast<BYTE>(random());
    ZintraTest::SaveBitmap(bitmap.get(), FIF_PNG, path);

    WindowSumHost host;
    host.keepHighBitDepth = false;
    host.AddFile(wxString::FromUTF8(path.string()));
    host.EnsureParameters(0);
    Image source(&host), expected(&host);
    source.LoadFile(0, 1.0f, true);
    expected.CopyFormat(source);
    WindowSum(source, expected, host.margin);

    host.RenderImage(*host.GetCurrentParameters());
    Image saved(&host);
    saved.LoadFile(0, 1.0f, true);
    EXPECT_TRUE(SameSamples(saved, expected));
}

}  // namespace
