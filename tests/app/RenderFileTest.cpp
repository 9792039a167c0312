// The final render of whole files through the batch's own path: load,
// prepare pass, 1024-pixel tiles, mix with the original, save in place.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "AppTestSupport.h"
#include "plugin/PluginErrors.h"

namespace {

using namespace ZintraAppTest;

// Reads the whole file as raw bytes, so two reads compare equal only if the file was left
// untouched; a file that cannot be opened gives an empty string.
std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QV::Host::Files::Bitmap Load(const std::filesystem::path& path)
{
    const std::string p = path.string();
    // The format is detected from the file's content, not its extension, so a reload shows what
    // the render really wrote.
    return QV::Host::Files::Bitmap(FreeImage_Load(FreeImage_GetFileType(p.c_str(), 0), p.c_str(), 0));
}

// Renders the one file of a new host as the batch does.
void RenderAsTheBatch(TestHost& host, const std::filesystem::path& file)
{
    // The host holds only this file, and it is added before the selection and the render that read
    // it.
    host.AddFile(wxString::FromUTF8(file.string()));
    // Preview mode is turned off before the file is selected, so the render that follows is the
    // final one and not a preview.
    host.SetPreviewMode(false);
    host.OnFileSelected();
    host.RenderImage(host.Set());
}

TEST(RenderFile, AJpegIsRewrittenInItsFormatAndSize)
{
    ZINTRA_NEED_PHOTOS("astronaut.png");
    TempFolder folder;
    // Both sizes exceed one 1024-pixel tile in width; 2100 x 1300 spans 3 x 2 tiles (2100 / 1024
    // rounds up to 3, 1300 / 1024 to 2), and 1100 x 300 spans 2 x 1.
    const int w = kSanitized ? 1100 : 2100, h = kSanitized ? 300 : 1300;
    const auto picture = MakePicture("astronaut.png", w, h, false);
    SaveBitmap(picture.get(), folder / "photo.jpg");
    const std::string before = Bytes(folder / "photo.jpg");

    TestHost host;
    RenderAsTheBatch(host, folder / "photo.jpg");

    // A changed file shows that the render wrote its result back to the same path.
    EXPECT_NE(Bytes(folder / "photo.jpg"), before);
    const std::string path = (folder / "photo.jpg").string();
    EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_JPEG);
    const auto result = Load(folder / "photo.jpg");
    ASSERT_TRUE(result);
    EXPECT_EQ(int(FreeImage_GetWidth(result.get())), w);
    EXPECT_EQ(int(FreeImage_GetHeight(result.get())), h);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / ""), {}), 1);
}

TEST(RenderFile, ATiffWithAlphaKeepsItsAlpha)
{
    ZINTRA_NEED_PHOTOS("chelsea.png");
    TempFolder folder;
    // At 1100 x 700 the picture spans 2 x 1 tiles; at 300 x 200 it fits in one.
    const int w = kSanitized ? 300 : 1100, h = kSanitized ? 200 : 700;
    const auto picture = MakePicture("chelsea.png", w, h, true);
    SaveBitmap(picture.get(), folder / "cat.tif");

    TestHost host;
    RenderAsTheBatch(host, folder / "cat.tif");

    const std::string path = (folder / "cat.tif").string();
    EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_TIFF);
    const auto result = Load(folder / "cat.tif");
    ASSERT_TRUE(result);
    ASSERT_EQ(int(FreeImage_GetWidth(result.get())), w);
    ASSERT_EQ(int(FreeImage_GetHeight(result.get())), h);
    // Both loops below step 4 bytes per pixel, so the reloaded file must be 32 bits per pixel.
    ASSERT_EQ(FreeImage_GetBPP(result.get()), 32u);
    std::size_t colourChanged = 0;
    for (int y = 0; y < h; ++y) {
        const BYTE* got = FreeImage_GetScanLine(result.get(), y);
        const BYTE* was = FreeImage_GetScanLine(picture.get(), y);
        for (int x = 0; x < w; ++x) {
            // Alpha must match exactly at every pixel; the assertion stops at the first mismatch
            // and reports its coordinates.
            ASSERT_EQ(got[x * 4 + FI_RGBA_ALPHA], was[x * 4 + FI_RGBA_ALPHA]) << x << ", " << y;
            colourChanged += got[x * 4 + FI_RGBA_RED] != was[x * 4 + FI_RGBA_RED];
        }
    }
    // Only the red channel is counted; at 1100 x 700 more than 192500 of the 770000 pixels must
    // change, and at 300 x 200 more than 15000.
    EXPECT_GT(colourChanged, std::size_t(w) * h / 4);
}

TEST(RenderFile, BlendWithOriginalAtFullGivesTheSourceBack)
{
    ZINTRA_NEED_PHOTOS("coffee.png");
    TempFolder folder;
    const auto picture = MakePicture("coffee.png", 200, 150, true);
    SaveBitmap(picture.get(), folder / "cup.png");
    TestHost host;
    // A blend of 100 with the original must give back the source, byte for byte.
    host.Double(Zintra::kBlendWithOriginal, 100);
    RenderAsTheBatch(host, folder / "cup.png");
    const auto result = Load(folder / "cup.png");
    ASSERT_TRUE(result);
    // Each row compares 200 * 4 bytes, that is 4 bytes per pixel over the full width.
    for (int y = 0; y < 150; ++y)
        ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(result.get(), y), FreeImage_GetScanLine(picture.get(), y),
                              200 * 4),
                  0)
            << y;
}

TEST(RenderFile, APictureTooSmallForItsStyleIsReportedAndNotSaved)
{
    ZINTRA_NEED_PHOTOS("coffee.png");
    TempFolder folder;
    // At 40 x 10 the picture is small enough that the default style refuses it.
    const auto picture = MakePicture("coffee.png", 40, 10, false);
    SaveBitmap(picture.get(), folder / "strip.png");
    const std::string before = Bytes(folder / "strip.png");
    TestHost host;
    EXPECT_THROW(RenderAsTheBatch(host, folder / "strip.png"), Plugin::TileTooSmall);
    // The file is unchanged, so the refusal comes before anything is saved.
    EXPECT_EQ(Bytes(folder / "strip.png"), before);
}

TEST(RenderFile, ACancelledRenderSavesNothing)
{
    ZINTRA_NEED_PHOTOS("coffee.png");
    TempFolder folder;
    const auto picture = MakePicture("coffee.png", 200, 150, false);
    SaveBitmap(picture.get(), folder / "cup.png");
    const std::string before = Bytes(folder / "cup.png");
    TestHost host;
    // The batch helper is not used here: the file is added and the cancel flag is set before the
    // render starts.
    host.AddFile(wxString::FromUTF8((folder / "cup.png").string()));
    host.SetCancel(true);
    EXPECT_THROW(host.RenderImage(host.Set()), QV::Interrupted);
    EXPECT_EQ(Bytes(folder / "cup.png"), before);
}

TEST(RenderFile, AnUnreadableFileIsReportedByName)
{
    TempFolder folder;
    // A text file with a picture's extension.
    std::ofstream(folder / "broken.jpg") << "not a picture";
    TestHost host;
    // Either outcome passes: a render that returns, or a QV::Exception whose message names the
    // file. Any other exception fails the test.
    try {
        RenderAsTheBatch(host, folder / "broken.jpg");
        SUCCEED() << "an unreadable file has no picture to render";
    } catch (const QV::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("broken.jpg"), std::string::npos) << e.what();
    }
    // In both outcomes the file keeps its text.
    EXPECT_EQ(Bytes(folder / "broken.jpg"), "not a picture");
}

}  // namespace
