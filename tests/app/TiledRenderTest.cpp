// Rendering in tiles through the product host gives the bytes of one tile
// covering the picture, for every style this build has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "AppTestSupport.h"
#include "plugin/StyleTable.h"

namespace {

using namespace ZintraAppTest;

struct StyleCase {
    const char* name;
    std::function<void(TestHost&)> adjust;
    bool built;
};

std::vector<StyleCase> Styles()
{
    const Plugin::StyleTable& s = Plugin::BuiltStyles();
    return {
        {"Roto defaults", [](TestHost&) {}, s.renderRoto != nullptr},
        {"Roto with Halftone and Stipple",
         [](TestHost& h) {
             h.Bool(P::Halftone, true);
             h.Bool(P::Stipple, true);
             h.Bool(P::Shadow, true);
         },
         s.renderRoto != nullptr},
        {"Roto Flat Detailed with Halftone", [](TestHost& h) {
             h.Int(P::Roto, 1);
             h.Bool(P::Halftone, true);
         },
         s.renderRoto != nullptr},
        {"Outlines Only with Stipple",
         [](TestHost& h) {
             h.Bool(P::OutlinesOnly, true);
             h.Bool(P::Stipple, true);
         },
         s.outlinesOnly.render != nullptr},
        {"Blacklight Edges", [](TestHost& h) { h.Int(P::Roto, 3); }, s.blacklightEdges.render != nullptr},
        {"Goth", [](TestHost& h) { h.Int(P::Roto, 7); }, s.goth.render != nullptr},
        {"Heat Vision", [](TestHost& h) { h.Int(P::Roto, 9); }, s.heatVision.render != nullptr},
    };
}

// One picture, rendered as a single tile and in tiles of each size; the
// prepare pass is run once, as for a final render.
void ExpectTilesEqualWhole(const char* photo, int width, int height, std::initializer_list<int> tiles)
{
    TempFolder folder;
    const auto bitmap = MakePicture(photo, width, height, true);
    SaveBitmap(bitmap.get(), folder / "picture.png");
    for (const StyleCase& style : Styles()) {
        SCOPED_TRACE(style.name);
        if (!style.built)
            continue;
        TestHost host;
        host.AddFile(wxString::FromUTF8((folder / "picture.png").string()));
        style.adjust(host);
        const Rect r = host.GetImageRect();
        host.PrepareRender(host.Set(), r);
        host.SetupRender(host.Set(), r);
        Image source(&host);
        source.LoadFile(0, 1.0f, true);
        Image whole(&host);
        RenderTiled(host, source, whole, std::max(width, height));
        const std::vector<unsigned char> expected = Samples(whole);
        EXPECT_NE(expected, Samples(source)) << "the style changed nothing";
        for (int tile : tiles) {
            SCOPED_TRACE(tile);
            Image tiled(&host);
            RenderTiled(host, source, tiled, tile);
            const std::vector<unsigned char> got = Samples(tiled);
            std::size_t diffs = 0, first = got.size();
            for (std::size_t i = 0; i < got.size(); ++i)
                if (got[i] != expected[i]) {
                    ++diffs;
                    first = std::min(first, i);
                }
            EXPECT_EQ(diffs, 0u) << diffs << " samples differ, first at pixel " << first / 4 % width
                                 << ", " << first / 4 / width << " channel " << first % 4;
        }
    }
}

TEST(TiledRender, TilesOf97GiveTheWholePicture)
{
    ZINTRA_NEED_PHOTOS("coffee.png");
    ExpectTilesEqualWhole("coffee.png", kSanitized ? 150 : 300, kSanitized ? 110 : 210, {97});
}

#if !ZINTRA_TEST_SANITIZED
// Not in the sanitizer builds, where a picture above 1024 pixels is too slow;
// the 97-pixel tiles cover the seams there.
TEST(TiledRender, TilesOf1024GiveTheWholePicture)
{
    ZINTRA_NEED_PHOTOS("astronaut.png");
    ExpectTilesEqualWhole("astronaut.png", 1100, 400, {1024});
}
#endif

// Marker's lines are thinned and pruned over the whole picture, so no tile
// margin covers them: the looks that draw Marker, each rendered file to file
// as the batch does (load, prepare pass, tiles written back into the
// picture, save) in tiles of each size and in one tile over the picture.
// Under the sanitizers each look takes a smaller square of the photograph
// whose 300-pixel tiles still cut one of its lines.
struct MarkerLook {
    const char* name;
    std::function<void(TestHost&)> adjust;
    int sanitizedSide;
};

std::vector<MarkerLook> MarkerLooks()
{
    return {
        {"Marker with Flat Shaded",
         [](TestHost& h) {
             h.Int(P::Roto, P::RotoFlatShaded);
             h.Bool(P::Marker, true);
         },
         560},
        {"Marker with No Roto",
         [](TestHost& h) {
             h.Int(P::Roto, P::RotoNoRoto);
             h.Bool(P::Marker, true);
         },
         560},
        {"Marker with Outlines Only",
         [](TestHost& h) {
             h.Bool(P::OutlinesOnly, true);
             h.Bool(P::Comic, false);
             h.Bool(P::Marker, true);
         },
         560},
        {"Crackle reused by Marker",
         [](TestHost& h) {
             h.Int(P::Roto, P::RotoCrackle);
             h.Bool(P::Marker, true);
             h.Bool(P::ReuseCrackle, true);
         },
         800},
    };
}

// The file's samples after the batch's render in tiles of `tile` pixels.
std::vector<unsigned char> RenderFileInTiles(const MarkerLook& look, const std::filesystem::path& original,
                                             const std::filesystem::path& copy, int tile)
{
    std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing);
    {
        TestHost host(tile);
        host.SetThreadCount(4);
        host.AddFile(wxString::FromUTF8(copy.string()));
        look.adjust(host);
        host.SetPreviewMode(false);
        host.OnFileSelected();
        host.RenderImage(host.Set());
    }
    TestHost reader;
    Image rendered(&reader);
    LoadInto(rendered, reader, copy);
    return Samples(rendered);
}

TEST(TiledRender, MarkerTilesGiveTheWholeFile)
{
    ZINTRA_NEED_PHOTOS("retina.jpg");
    for (const MarkerLook& look : MarkerLooks()) {
        SCOPED_TRACE(look.name);
        const int side = kSanitized ? look.sanitizedSide : 1411;
        TempFolder folder;
        const auto bitmap = MakePicture("retina.jpg", side, side, false);
        SaveBitmap(bitmap.get(), folder / "picture.png");
        const std::vector<unsigned char> whole =
            RenderFileInTiles(look, folder / "picture.png", folder / "whole.png", side);
        {
            TestHost reader;
            Image source(&reader);
            LoadInto(source, reader, folder / "picture.png");
            ASSERT_EQ(whole.size(), Samples(source).size());
            EXPECT_NE(whole, Samples(source)) << "the look changed nothing";
        }
        for (int tile : kSanitized ? std::vector<int>{300} : std::vector<int>{300, 1024}) {
            SCOPED_TRACE(tile);
            const std::vector<unsigned char> got =
                RenderFileInTiles(look, folder / "picture.png", folder / "tiled.png", tile);
            ASSERT_EQ(got.size(), whole.size());
            std::size_t pixels = 0, first = got.size();
            for (std::size_t i = 0; i < got.size(); i += 4)
                if (!std::equal(got.begin() + std::ptrdiff_t(i), got.begin() + std::ptrdiff_t(i + 4),
                                whole.begin() + std::ptrdiff_t(i))) {
                    ++pixels;
                    first = std::min(first, i);
                }
            EXPECT_EQ(pixels, 0u) << pixels << " pixels differ, first at " << first / 4 % std::size_t(side) << ", "
                                  << first / 4 / std::size_t(side);
        }
    }
}

}  // namespace
