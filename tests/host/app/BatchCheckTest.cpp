// The checks before a batch: files that cannot be read or written back in
// their format are found while every file is untouched, pictures deeper than
// the render are pointed out, and the batch leaves out what the user agreed
// to leave out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iterator>

#include "BatchTestHost.h"
#include "tests/host/files/DamagedFiles.h"
#include "host/app/BatchCheck.h"

using namespace ZintraTest;
using QV::Host::App::BatchCheckText;
using QV::Host::App::BatchResult;
using QV::Host::App::CheckBatchFiles;
using QV::Host::App::ConfirmBatch;

namespace {

// Takes away every write permission, which the check reports as read-only.
void MakeReadOnly(const std::filesystem::path& p) { ::chmod(p.c_str(), 0444); }

}  // namespace

// Each case spoils only the middle of three fixture files, so the check must name that file alone
// and leave the other two as they were.
TEST(BatchCheck, FindsEveryFileThatCannotBeDoneBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, "could not be loaded"},
        {"not a picture", [](const std::filesystem::path& p) { WriteBytes(p, std::string(300, 'x')); },
         "could not be loaded"},
        {"read-only", MakeReadOnly, "the file is read-only"},
        {"a folder",
         [](const std::filesystem::path& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         "not a regular file"},
        {"two pages",
         [](const std::filesystem::path& p) {
             // A multi-page TIFF under the PNG's name: only its first page
             // would be written back.
             const QV::Host::Files::Bitmap page = MakeFixture(FIT_BITMAP, 24);
             // The TIFF is written over the PNG's path, so the name still says PNG.
             FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_TIFF, p.c_str(), TRUE, FALSE);
             FreeImage_AppendPage(pages, page.get());
             FreeImage_AppendPage(pages, page.get());
             FreeImage_CloseMultiBitmap(pages);
         },
         "2 pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFiles files;
        InvertHost host;
        files.AddTo(host);
        // Spoiling happens after the files are added, so the host still lists the path.
        c.spoil(files.paths[1]);
        const auto checks = CheckBatchFiles(host);
        // A spoiled file still gets its own entry at its index, with the problem filled in.
        ASSERT_EQ(checks.size(), 3u);
        EXPECT_EQ(checks[0].problem, "");
        EXPECT_EQ(checks[2].problem, "");
        EXPECT_EQ(checks[1].index, 1u);
        // The problem names both the file's path and what is wrong with it.
        EXPECT_NE(checks[1].problem.find(files.paths[1].string()), std::string::npos) << checks[1].problem;
        EXPECT_NE(checks[1].problem.find(c.says), std::string::npos) << checks[1].problem;
        const std::string text = BatchCheckText(checks);
        // Any problem gives the text its cannot-be-rendered heading.
        EXPECT_NE(text.find("cannot be rendered"), std::string::npos) << text;
        // The check left both good files untouched.
        EXPECT_TRUE(files.Unchanged(0));
        EXPECT_TRUE(files.Unchanged(2));
    }
}

TEST(BatchCheck, AFormatThisProgramCannotWriteIsFound)
{
    // FreeImage reads PCX files but cannot write them: a hand-made one
    // (version 5, run-length coded, 8 bits, one plane, 2 x 2, a palette).
    BatchFiles files;
    // The 128-byte header starts as zeros, so every field not set below stays zero.
    std::string pcx(128, '\0');
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
    pcx[8] = 1, pcx[10] = 1;             // last column and row
    pcx[65] = 1, pcx[66] = 2, pcx[68] = 1;  // one plane, two bytes a line, colour palette
    pcx += std::string("\xC2\x10\xC2\x10", 4);
    pcx += '\x0C';
    pcx.append(768, '\x7F');
    WriteBytes(files.folder / "d.pcx", pcx);
    InvertHost host;
    // Only this file is in the list, so one check comes back.
    host.AddFile((files.folder / "d.pcx").string());
    const auto checks = CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), 1u);
    // The file loads, so the problem found is that its format cannot be written.
    EXPECT_NE(checks[0].problem.find("cannot write PCX files"), std::string::npos) << checks[0].problem;
}

TEST(BatchCheck, DeepPicturesAreNamedWhenTheRenderReducesThem)
{
    BatchFiles files;
    // A 16-bit-per-channel PNG over the middle fixture and a float TIFF as a fourth file are the
    // deep pictures.
    SaveBitmap(MakeFixture(FIT_RGB16, 48).get(), FIF_PNG, files.paths[1]);
    SaveBitmap(MakeFixture(FIT_RGBF, 96).get(), FIF_TIFF, files.folder / "f.tif");
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept deep" : "reduced");
        InvertHost host;
        // With deep pictures kept nothing is reduced; without, both deep files are flagged.
        host.keepHighBitDepth = keep;
        files.AddTo(host);
        host.AddFile((files.folder / "f.tif").string());
        const auto checks = CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 4u);
        for (const auto& check : checks)
            EXPECT_EQ(check.problem, "") << check.path;
        // The 8-bit fixture is never flagged.
        EXPECT_FALSE(checks[0].reducedDepth);
        EXPECT_EQ(checks[1].reducedDepth, !keep);
        EXPECT_EQ(checks[3].reducedDepth, !keep);
        const std::string text = BatchCheckText(checks);
        if (keep) {
            // With nothing to report the text is empty, not a heading with no files.
            EXPECT_EQ(text, "");
        } else {
            // Reduced files are listed one per line, in list order, after the heading.
            EXPECT_NE(text.find("written back with 8 bits per channel:\n" + files.paths[1].string() + "\n" +
                                (files.folder / "f.tif").string()),
                      std::string::npos)
                << text;
        }
    }
}

// Photoshop documents whose colour mode cannot be written back (indexed
// colour, bitmap) are named with the mode they would come back in; greyscale
// and RGB ones keep theirs and are not named.
TEST(BatchCheck, PhotoshopFilesThatWouldChangeColourModeAreNamed)
{
    BatchFiles files;
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* change;
    };
    const Case cases[] = {
        {"indexed.psd", [](const auto& p) { WritePsd(p, PsdMode::Indexed, {}); },
         "an indexed-colour Photoshop document would come back in RGB"},
        {"bitmap.psd", [](const auto& p) { WritePsd(p, PsdMode::Bitmap, {}); },
         "a bitmap (black and white) Photoshop document would come back in grey levels"},
        {"grey.psd", [](const auto& p) { WritePsd(p, PsdMode::Greyscale, {}); }, ""},
        {"rgb.psd", [](const auto& p) { SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PSD, p); }, ""},
    };
    InvertHost host;
    for (const Case& c : cases) {
        // Made and added in table order, so checks[k] belongs to cases[k].
        c.make(files.folder / c.name);
        host.AddFile((files.folder / c.name).string());
    }
    const auto checks = CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), std::size(cases));
    for (std::size_t k = 0; k < checks.size(); ++k) {
        // A change of colour mode is not a problem: the file is still rendered, only named.
        EXPECT_EQ(checks[k].problem, "") << cases[k].name;
        EXPECT_EQ(checks[k].modeChange, cases[k].change) << cases[k].name;
    }
    const std::string text = BatchCheckText(checks);
    // Each changed file appears as its path, a colon and the change, one per line in list order.
    EXPECT_NE(text.find("These files would be written back in another colour mode:\n" + checks[0].path + ": " +
                        cases[0].change + "\n" + checks[1].path + ": " + cases[1].change),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("grey.psd"), std::string::npos) << text;
}

// An owner or group the write-back cannot keep is said before anything is
// written, beside the other findings, and never for a file left out.
TEST(BatchCheck, TextNamesFilesWhoseOwnerOrGroupCannotBeKept)
{
    // The checks are filled in by hand, so BatchCheckText is tested from the fields alone, with no
    // files.
    std::vector<QV::Host::App::BatchFileCheck> checks(3);
    checks[0].path = "/shared/bob.jpg";
    checks[0].ownership = "its owner bob would become alice";
    checks[1].path = "/shared/deep.tif";
    // The second file also has reduced depth, so its ownership note must be listed beside another
    // finding.
    checks[1].reducedDepth = true;
    checks[1].ownership = "its group photos would become alice";
    checks[2].path = "/shared/gone.jpg";
    checks[2].problem = "The picture \"/shared/gone.jpg\" could not be loaded.";
    checks[2].ownership = "its owner carol would become alice";
    const std::string text = BatchCheckText(checks);
    EXPECT_NE(text.find("belong to another user or group"), std::string::npos) << text;
    EXPECT_NE(text.find("\n/shared/bob.jpg: its owner bob would become alice\n/shared/deep.tif: its group photos "
                        "would become alice"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("carol"), std::string::npos) << text;
}

TEST(BatchCheck, APictureTooSmallForTheEffectIsFoundBeforeAnythingIsWritten)
{
    BatchFiles files;
    const std::filesystem::path narrow = files.folder / "narrow.png";
    // 7 x 3 pixels with 24 bits each.
    const QV::Host::Files::Bitmap small(FreeImage_Allocate(7, 3, 24));
    SaveBitmap(small.get(), FIF_PNG, narrow);
    InvertHost host;
    // A minimum side of 4 fails on the 3-pixel height.
    host.minimumSide = 4;
    files.AddTo(host);
    host.AddFile(narrow.string());
    host.EnsureParameters(0);
    const auto checks = CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), 4u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(checks[k].problem, "") << checks[k].path;
    // The problem gives the size found and the square size needed.
    EXPECT_EQ(checks[3].problem, "The picture \"" + narrow.string() +
                                     "\" is too small for this style: 7 x 3 pixels, at least 4 x 4 are needed.");
    EXPECT_NE(BatchCheckText(checks).find("cannot be rendered"), std::string::npos);
    host.minimumSide = 3;
    // With a minimum of 3 both sides, 7 and 3, pass, so it is the smaller side that is compared.
    EXPECT_EQ(CheckBatchFiles(host)[3].problem, "");
}

TEST(BatchCheck, AFileListedTwiceIsCheckedOnce)
{
    BatchFiles files;
    InvertHost host;
    files.AddTo(host);
    // The first file added again, as a fourth entry.
    host.AddFile(files.paths[0].string());
    const auto checks = CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), 3u);
    // The later copy is the one dropped: the third check still carries index 2.
    EXPECT_EQ(checks[2].index, 2u);
}

TEST(ConfirmBatch, GoesOnSilentlyWhenEveryFileCanBeDone)
{
    BatchFiles files;
    InvertHost host;
    files.AddTo(host);
    // No problem means true and no box at all.
    EXPECT_TRUE(ConfirmBatch(host));
    EXPECT_TRUE(host.Boxes().empty());
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(host.IsSkipped(k));
}

TEST(ConfirmBatch, TheUsersAnswerDecidesAndAYesLeavesTheBadFileOut)
{
    // 1 and 3 are what MessageBoxAnswer gives for Yes and No.
    for (int answer : {1, 3}) {
        SCOPED_TRACE(answer == 1 ? "yes" : "no");
        BatchFiles files;
        InvertHost host;
        host.boxAnswer = answer;
        files.AddTo(host);
        // Read-only is found before anything is written, so a question is asked.
        MakeReadOnly(files.paths[1]);
        EXPECT_EQ(ConfirmBatch(host), answer == 1);
        const auto boxes = host.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Zintra");
        EXPECT_NE(boxes[0].text.find(files.paths[1].string()), std::string::npos);
        // The question offers to render the remaining files.
        EXPECT_NE(boxes[0].text.find("Render the other files"), std::string::npos);
        EXPECT_EQ(boxes[0].flags, 0x1022u);  // Yes and No, No the default, warning
        // Only a yes marks the file as skipped; a no leaves the list as it was and nothing is
        // rendered.
        EXPECT_EQ(host.IsSkipped(1), answer == 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(files.Unchanged(k));
        if (answer == 1) {
            // The skipped file stays as it was while the two others are inverted, with no message
            // left.
            EXPECT_EQ(host.RunBatch(), BatchResult::Done);
            EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
            EXPECT_TRUE(files.Unchanged(1));
            EXPECT_TRUE(HoldsInvertedFixture(files.paths[2]));
            EXPECT_EQ(host.TakeMessages(), "");
        }
    }
}

TEST(ConfirmBatch, NothingToDoIsAnErrorAndNoQuestion)
{
    BatchFiles files;
    InvertHost host;
    host.AddFile(files.paths[0].string());
    // The only file is removed, so nothing is left to render.
    std::filesystem::remove(files.paths[0]);
    // With nothing left, ConfirmBatch returns false after an error box instead of asking.
    EXPECT_FALSE(ConfirmBatch(host));
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].flags, 0x2001u);
    EXPECT_NE(boxes[0].text.find("Nothing was written."), std::string::npos);
}

namespace {

// A whole file of the fixture (enlarged, so that its coded data are more
// than a few bytes) in `format`.
std::string Whole(const std::filesystem::path& scratch, FREE_IMAGE_FORMAT format, int flags = 0)
{
    const QV::Host::Files::Bitmap fixture = MakeFixture(FIT_BITMAP, 24);
    // Enlarged to 96 x 64 before saving.
    const QV::Host::Files::Bitmap large(FreeImage_Rescale(fixture.get(), 96, 64, FILTER_BILINEAR));
    SaveBitmap(large.get(), format, scratch, flags);
    return ReadBytes(scratch);
}

// `bytes` with `count` bytes from the middle of the data that follow the
// first `marker` (a chunk type or marker) overwritten by `with`.
std::string Overwritten(std::string bytes, const std::string& marker, const std::string& with)
{
    // With the marker at 100, 4 bytes long, in a 900-byte file, start is 100 + 4 + 8 = 112 and
    // middle is 112 + 788 / 3 = 374, so the bytes from 374 on are overwritten.
    const std::size_t start = bytes.find(marker) + marker.size() + 8;
    // A third of the way into the rest keeps clear of the fields after the marker and of the
    // file's end.
    const std::size_t middle = start + (bytes.size() - start) / 3;
    bytes.replace(middle, with.size(), with);
    return bytes;
}

}  // namespace

TEST(ConfirmBatch, DamageAfterTheHeaderIsNamedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"cut short.png",
         [](const auto& p) {
             const std::string png = Whole(p, FIF_PNG);
             // Only the first three fifths of the file are kept.
             return png.substr(0, png.size() * 3 / 5);
         },
         "cut short"},
        {"corrupt data.png",
         [](const auto& p) {
             // Deflate data gone wrong under a checksum that matches them.
             std::string png = Whole(p, FIF_PNG);
             // A PNG chunk is a 4-byte big-endian length, the 4-byte type, the data and a 4-byte
             // CRC, so the length starts 4 bytes before the type name.
             const std::size_t idat = png.find("IDAT") - 4;
             // Only the low two bytes of the length are read; the 96 x 64 fixture has 18432 raw
             // bytes plus a filter byte per row, which keeps the chunk below 65536.
             const std::size_t length = (std::size_t(static_cast<unsigned char>(png[idat + 2])) << 8) |
                                        static_cast<unsigned char>(png[idat + 3]);
             // The type and the data, without the length and CRC.
             std::string chunk = png.substr(idat + 4, 4 + length);
             // 16 bytes of 0xFF from the middle of the data, past the 4-byte type.
             chunk.replace(4 + length / 2, 16, std::string(16, '\xFF'));
             // PngChunk wraps the spoiled type and data again, and the file resumes after the old
             // CRC at idat + 12 + length.
             return png.substr(0, idat) + PngChunk(chunk) + png.substr(idat + 12 + length);
         },
         "damaged"},
        {"bad huffman code.jpg",
         [](const auto& p) {
             // 64 one-bits in the scan (each 0xFF byte stuffed with a zero):
             // no Huffman code is that long.
             std::string bits;
             // Eight pairs, 16 bytes in all.
             for (int i = 0; i < 8; ++i)
                 bits += std::string("\xFF", 1) + std::string(1, '\0');
             // Written into the scan data after the start-of-scan marker.
             return Overwritten(Whole(p, FIF_JPEG), "\xFF\xDA", bits);
         },
         "bad Huffman code"},
        {"flipped header bit.ppm",
         [](const auto& p) {
             // "P6" (binary colour) read as "P2" (grey in decimal digits).
             std::string ppm = Whole(p, FIF_PPMRAW);
             // Index 1 is the digit after the P.
             ppm[1] = '2';
             return ppm;
         },
         "could not be loaded"},
        {"runs cut short.bmp",
         [](const auto&) {
             const RunLengthBmp bmp = MakeRunLengthBmp(8);
             // Cut at lastRow, so the runs end before the picture is complete.
             return bmp.bytes.substr(0, bmp.lastRow);
         },
         "cut short"},
        {"corrupt lossless.webp",
         [](const auto& p) { return Overwritten(Whole(p, FIF_WEBP, WEBP_LOSSLESS), "VP8L", std::string(24, '\xFF')); },
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFiles files;
        const auto damaged = files.folder.Path() / c.name;
        // The fixture is made in a scratch file with the same extension, and the damaged bytes are
        // written to their own file apart from it.
        const std::string bytes = c.make(files.folder.Path() / (std::string("scratch") + damaged.extension().string()));
        WriteBytes(damaged, bytes);
        InvertHost host;
        // Yes, so the damaged file is left out and the batch goes on.
        host.boxAnswer = 1;
        host.AddFile(files.paths[0].string());
        host.AddFile(damaged.string());
        host.AddFile(files.paths[2].string());
        EXPECT_TRUE(ConfirmBatch(host));
        const auto boxes = host.Boxes();
        // continue keeps the checks below from indexing a list of the wrong size.
        if (boxes.size() != 1u) {
            ADD_FAILURE() << boxes.size() << " boxes";
            continue;
        }
        EXPECT_NE(boxes[0].text.find("cannot be rendered"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(damaged.string()), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
        EXPECT_TRUE(files.Unchanged(0));
        EXPECT_TRUE(files.Unchanged(2));
        // The damaged file is skipped, and the batch renders the other two.
        EXPECT_TRUE(host.IsSkipped(1));
        EXPECT_EQ(host.RunBatch(), BatchResult::Done);
        EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
        EXPECT_TRUE(HoldsInvertedFixture(files.paths[2]));
        // The damaged file keeps exactly the bytes written.
        EXPECT_EQ(ReadBytes(damaged), bytes);
        EXPECT_EQ(host.TakeMessages(), "");
    }
}

// What the check passes is written back: files of other writers that
// FreeImage alone reads or writes in no way (run-length bitmaps, JPEGs with
// one scan per component whose luma is sampled 4 x 4 or 3 x 3) pass it, and
// the batch then writes every file, the last one included.
TEST(ConfirmBatch, TheCheckAndTheWriteAgreeOnFilesOfOtherWriters)
{
    BatchFiles files;
    // The luma sampling factor is `factor` both ways, each chroma component is sampled 1 x 1, and
    // each component gets a scan of its own.
    const auto jpeg = [&](const char* name, int factor, bool progressive) {
        JpegFixture fixture;
        fixture.horizontal[0] = fixture.vertical[0] = factor;
        fixture.horizontal[1] = fixture.vertical[1] = fixture.horizontal[2] = fixture.vertical[2] = 1;
        fixture.scanPerComponent = true;
        fixture.progressive = progressive;
        const auto path = files.folder.Path() / name;
        WriteJpeg(path, fixture);
        return path;
    };
    // A run-length BMP at the given bits per pixel.
    const auto bmp = [&](const char* name, int bpp) {
        const auto path = files.folder.Path() / name;
        WriteBytes(path, MakeRunLengthBmp(bpp).bytes);
        return path;
    };
    const std::vector<std::filesystem::path> others = {
        jpeg("luma 4x4.jpg", 4, false), jpeg("luma 4x4 progressive.jpg", 4, true), jpeg("luma 3x3.jpg", 3, false),
        bmp("rle8.bmp", 8), bmp("rle4.bmp", 4)};
    InvertHost host;
    host.tileSize = 1024;
    host.AddFile(files.paths[0].string());
    std::vector<std::string> before;
    for (const auto& path : others) {
        host.AddFile(path.string());
        before.push_back(ReadBytes(path));
    }
    host.AddFile(files.paths[2].string());
    // Every file of the other writers passes the check.
    for (const auto& check : CheckBatchFiles(host))
        EXPECT_EQ(check.problem, "");
    EXPECT_TRUE(ConfirmBatch(host));
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_EQ(host.RunBatch(), BatchResult::Done);
    EXPECT_EQ(host.TakeMessages(), "");
    EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
    for (std::size_t k = 0; k < others.size(); ++k)
        EXPECT_NE(ReadBytes(others[k]), before[k]) << others[k] << " was not written";
    // The last file in the list is written too.
    EXPECT_TRUE(HoldsInvertedFixture(files.paths[2]));
}
