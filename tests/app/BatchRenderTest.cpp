// The batch with the real effect: each file written back holds what one
// render of the whole picture gives, though it was rendered in tiles and
// after another file had filled the prepare-pass cache.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "host/app/BatchCheck.h"

namespace {

using namespace ZintraAppTest;

// The whole picture of `file` rendered as one tile by a fresh host.
std::vector<unsigned char> OneTileRender(const std::filesystem::path& file)
{
    TestHost host;
    host.AddFile(wxString::FromUTF8(file.string()));
    host.SetPreviewMode(false);
    host.OnFileSelected();
    Image source(&host);
    source.LoadFile(0, 1.0f, true);
    const Rect r = source.GetRect();
    host.PrepareRender(host.Set(), r);
    host.SetupRender(host.Set(), r);
    Image whole(&host);
    RenderTiled(host, source, whole, int(std::max(r.Width(), r.Height())));
    return Samples(whole);
}

TEST(BatchRender, EachSavedFileEqualsAOneTileRenderOfItsPicture)
{
    ZINTRA_NEED_PHOTOS("astronaut.png", "chelsea.png");
    struct Picture {
        const char* photo;
        const char* name;
        int width, height;
    };
    // Wider and taller than one tile, so the last tiles of a row and of a
    // column are narrow.
    const std::int64_t tile = kSanitized ? 128 : Zintra::kRenderTileSize;
    const Picture pictures[] = {
        {"astronaut.png", "first.png", kSanitized ? 260 : 1500, kSanitized ? 140 : 1100},
        {"chelsea.png", "second.png", kSanitized ? 150 : 1030, kSanitized ? 270 : 1200},
    };
    TempFolder folder, originals;
    TestHost host(tile);
    std::vector<std::vector<unsigned char>> expected;
    for (const Picture& p : pictures) {
        const auto bitmap = MakePicture(p.photo, p.width, p.height, false);
        SaveBitmap(bitmap.get(), folder / p.name);
        SaveBitmap(bitmap.get(), originals / p.name);
        expected.push_back(OneTileRender(originals / p.name));
        host.AddFile(wxString::FromUTF8((folder / p.name).string()));
    }
    ASSERT_EQ(host.RunBatch(), QV::Host::App::BatchResult::Done) << host.TakeMessages();
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(pictures[k].name);
        TestHost reader;
        Image saved(&reader);
        LoadInto(saved, reader, folder / pictures[k].name);
        Image original(&reader);
        LoadInto(original, reader, originals / pictures[k].name);
        EXPECT_NE(Samples(saved), Samples(original)) << "the effect changed nothing";
        EXPECT_EQ(Samples(saved), expected[k]);
    }
}

}  // namespace

namespace {

TEST(BatchRender, APictureBelowTheStylesMinimumIsNamedBeforeTheBatchAndOneAtItRenders)
{
    ZINTRA_NEED_PHOTOS("chelsea.png");
    TempFolder folder;
    TestHost host;
    for (int side : {14, 15}) {
        const auto path = folder / (std::to_string(side) + ".png");
        SaveBitmap(MakePicture("chelsea.png", side, side, false).get(), path);
        host.AddFile(wxString::FromUTF8(path.string()));
    }
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_NE(checks[0].problem.find("too small for this style: 14 x 14 pixels, at least 15 x 15 are needed."),
              std::string::npos)
        << checks[0].problem;
    EXPECT_EQ(checks[1].problem, "");
    // The minimum is what the style needs: the picture at it renders.
    host.SkipFile(0);
    EXPECT_EQ(host.RunBatch(), QV::Host::App::BatchResult::Done) << host.TakeMessages();
}

}  // namespace
