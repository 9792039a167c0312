// The Marker lines the product host keeps for its tiles: found once for a
// picture, settings and prepare pass, found again when any of them may have
// changed, and always what a fresh host finds.
#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

using namespace ZintraAppTest;

void MarkerLook(TestHost& host, int thickness)
{
    host.Int(P::Roto, P::RotoNoRoto);
    host.Bool(P::Marker, true);
    host.Int(P::MarkerThickness, thickness);
}

void Prepare(TestHost& host)
{
    const Rect r = host.GetImageRect();
    host.PrepareRender(host.Set(), r);
    host.SetupRender(host.Set(), r);
}

// What a fresh host renders of the file in one tile.
std::vector<unsigned char> FreshWhole(const std::filesystem::path& file, int thickness)
{
    TestHost host;
    host.AddFile(wxString::FromUTF8(file.string()));
    MarkerLook(host, thickness);
    Prepare(host);
    Image source(&host);
    source.LoadFile(0, 1.0f, true);
    Image whole(&host);
    RenderTiled(host, source, whole, int(std::max(source.Width(), source.Height())));
    return Samples(whole);
}

std::vector<unsigned char> Tiled(TestHost& host, const Image& source, int tile)
{
    Image result(&host);
    RenderTiled(host, source, result, tile);
    return Samples(result);
}

TEST(MarkerLinesCache, KeptLinesFollowTheirPictureSettingsAndRender)
{
    ZINTRA_NEED_PHOTOS("coffee.png", "chelsea.png");
    TempFolder folder;
    const int w = 240, h = 180;
    SaveBitmap(MakePicture("coffee.png", w, h, false).get(), folder / "a.png");
    SaveBitmap(MakePicture("chelsea.png", w, h, false).get(), folder / "b.png");
    const std::vector<unsigned char> a3 = FreshWhole(folder / "a.png", 3);
    const std::vector<unsigned char> a5 = FreshWhole(folder / "a.png", 5);
    const std::vector<unsigned char> b5 = FreshWhole(folder / "b.png", 5);
    ASSERT_NE(a3, a5) << "the thickness changed nothing";

    TestHost host;
    host.SetPreviewMode(true);
    host.AddFile(wxString::FromUTF8((folder / "a.png").string()));
    host.AddFile(wxString::FromUTF8((folder / "b.png").string()));
    MarkerLook(host, 3);
    Prepare(host);
    Image a(&host);
    a.LoadFile(0, 1.0f, true);

    // Every tile of every render of the same picture reads the same lines.
    EXPECT_EQ(Tiled(host, a, 97), a3);
    EXPECT_EQ(host.MarkerLineFinds(), 1u);
    EXPECT_EQ(Tiled(host, a, 64), a3);
    Prepare(host);  // the preview prepares every request
    EXPECT_EQ(Tiled(host, a, 130), a3);
    EXPECT_EQ(host.MarkerLineFinds(), 1u);

    // Another setting: the lines are found again.
    MarkerLook(host, 5);
    Prepare(host);
    EXPECT_EQ(Tiled(host, a, 97), a5);
    EXPECT_EQ(host.MarkerLineFinds(), 2u);

    // Another file of the same size and scale.
    host.SelectFile(1);
    Prepare(host);
    Image b(&host);
    b.LoadFile(0, 1.0f, true);
    EXPECT_EQ(Tiled(host, b, 97), b5);
    EXPECT_EQ(host.MarkerLineFinds(), 3u);

    // A final render loads its picture afresh, which may differ under the
    // same file, size and scale: its preparation lets the kept lines go.
    host.SetPreviewMode(false);
    Prepare(host);
    EXPECT_EQ(Tiled(host, b, 97), b5);
    EXPECT_EQ(host.MarkerLineFinds(), 4u);
}

TEST(MarkerLinesCache, ARegionRenderLeavesTheKeptLinesAlone)
{
    ZINTRA_NEED_PHOTOS("coffee.png");
    TempFolder folder;
    SaveBitmap(MakePicture("coffee.png", 200, 150, false).get(), folder / "a.png");
    TestHost host;
    host.AddFile(wxString::FromUTF8((folder / "a.png").string()));
    MarkerLook(host, 3);
    Prepare(host);
    Image a(&host);
    a.LoadFile(0, 1.0f, true);
    const std::vector<unsigned char> whole = Tiled(host, a, 200);
    Image region(&host);
    region.CopyFormat(a);
    region.CopyPixels(a);
    Image scratch(&host);
    host.RenderRegion(host.Set(), a, region, scratch, nullptr);
    EXPECT_EQ(Samples(region), whole);
    EXPECT_EQ(host.MarkerLineFinds(), 1u);
}

}  // namespace
