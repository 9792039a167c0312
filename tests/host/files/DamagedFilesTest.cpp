// Damaged, cut and oversized files of every format the program reads, and
// files of formats it does not read: each is refused with a message naming
// the file, promptly, and the file is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "HeapFillings.h"
#include "ImageThroughHost.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/BatchCheck.h"
#include "host/files/FreeImageFiles.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// A file FreeImage writes from the standard fixture.
std::string Written(const std::filesystem::path& scratch, FREE_IMAGE_FORMAT format, unsigned bpp = 24, int flags = 0)
{
    SaveBitmap(MakeFixture(FIT_BITMAP, bpp).get(), format, scratch, flags);
    return ReadAll(scratch);
}

std::string Cut(std::string bytes, double keep) { return bytes.substr(0, std::size_t(double(bytes.size()) * keep)); }

// The first run-length row of a Photoshop file given one more packet than
// it needs: the reader decodes it past the row's end.
std::string PsdWithLeftoverPackets(std::string psd)
{
    std::size_t at = 26;
    for (int section = 0; section < 3; ++section) {
        std::uint64_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(psd[at + std::size_t(i)]);
        at += 4 + length;
    }
    at += 2;  // compression
    const std::uint64_t rows = 3u * kFixtureHeight;
    const std::uint64_t first = (std::uint64_t(static_cast<unsigned char>(psd[at])) << 8) |
                                static_cast<unsigned char>(psd[at + 1]);
    psd.replace(at, 2, Be(first + 4, 2));
    psd.insert(at + rows * 2 + first, std::string{0, 0x11, 0, 0x22});
    return psd;
}

// A JPEG whose scan stops half-way at an end-of-image marker.
std::string JpegEndingMidScan(const std::string& jpeg)
{
    const std::size_t scan = jpeg.find("\xFF\xDA");
    const std::size_t data = scan + 2 + ((std::size_t(static_cast<unsigned char>(jpeg[scan + 2])) << 8) |
                                         static_cast<unsigned char>(jpeg[scan + 3]));
    std::size_t middle = data + (jpeg.size() - data) / 2;
    while (static_cast<unsigned char>(jpeg[middle - 1]) == 0xFF)
        ++middle;
    return jpeg.substr(0, middle) + "\xFF\xD9";
}

std::string BmpHeader(std::uint32_t width, std::uint32_t height, std::size_t total)
{
    std::string bmp = "BM" + Le(total, 4) + Le(0, 4) + Le(54, 4) + Le(40, 4) + Le(width, 4) + Le(height, 4) +
                      Le(1, 2) + Le(24, 2) + Le(0, 4) + Le(0, 4) + Le(2835, 4) + Le(2835, 4) + Le(0, 4) + Le(0, 4);
    bmp.resize(total, '\0');
    return bmp;
}

std::string TiffHeader(std::uint32_t width, std::uint32_t height, std::size_t total)
{
    auto entry = [](int tag, int type, std::uint64_t value) {
        return Le(std::uint64_t(tag), 2) + Le(std::uint64_t(type), 2) + Le(1, 4) +
               (type == 3 ? Le(value, 2) + Le(0, 2) : Le(value, 4));
    };
    std::string tiff = "II" + Le(42, 2) + Le(8, 4) + Le(8, 2) + entry(256, 4, width) + entry(257, 4, height) +
                       entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 2) + entry(273, 4, 200) +
                       entry(277, 3, 3) + entry(279, 4, std::uint64_t(width) * height * 3) + Le(0, 4);
    tiff.resize(total, '\0');
    return tiff;
}

// A GIF whose logical screen is 1 x 1 and whose picture claims
// width x height pixels over a few bytes of data.
std::string GifFrameHeader(std::uint16_t width, std::uint16_t height)
{
    return "GIF89a" + Le(1, 2) + Le(1, 2) + std::string{0, 0, 0} + "\x2C" + Le(0, 2) + Le(0, 2) + Le(width, 2) +
           Le(height, 2) + std::string{0, 2, 2, 0x4C, 0x01, 0} + ";";
}

struct Refusal {
    std::string name;
    std::function<std::string(const std::filesystem::path& scratch)> make;
    const char* says;
};

std::vector<Refusal> DamagedInputs()
{
    std::vector<Refusal> cases;
    // Cut anywhere: every format, at a quarter, half, three quarters and
    // one byte short.
    struct Whole {
        const char* extension;
        std::function<std::string(const std::filesystem::path&)> make;
        bool endsWithData = true;  // false: a trailer follows that the picture does not need
    } wholes[] = {
        {"bmp", [](const auto& p) { return Written(p, FIF_BMP); }},
        {"gif",
         [](const auto& p) {
             Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
             Bitmap palette(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT));
             SaveBitmap(palette.get(), FIF_GIF, p);
             return ReadAll(p);
         }},
        {"iff", [](const auto&) { return MakeIff(24, 16, false); }},
        {"byterun.iff", [](const auto&) { return MakeIff(24, 16, true); }},
        {"jpg", [](const auto& p) { return Written(p, FIF_JPEG); }},
        {"progressive.jpg", [](const auto& p) { return Written(p, FIF_JPEG, 24, JPEG_PROGRESSIVE); }},
        {"pcx", [](const auto&) { return MakePcx(24, 16, false); }},
        {"rle.pcx", [](const auto&) { return MakePcx(24, 16, true); }},
        {"ppm", [](const auto& p) { return Written(p, FIF_PPMRAW); }},
        {"ascii.ppm", [](const auto& p) { return Written(p, FIF_PPM); }},
        {"png", [](const auto& p) { return Written(p, FIF_PNG); }},
        {"psd", [](const auto& p) { return MakePsd(p); }},
        {"tga", [](const auto& p) { return Written(p, FIF_TARGA, 32); }, false},
        {"rle.tga", [](const auto& p) { return Written(p, FIF_TARGA, 24, TARGA_SAVE_RLE); }, false},
        {"tif", [](const auto&) { return MakeTiffDirectoryFirst(24, 16); }},
        {"lzw.tif", [](const auto& p) { return Written(p, FIF_TIFF, 24, TIFF_LZW); }},
        {"webp", [](const auto& p) { return Written(p, FIF_WEBP); }},
    };
    for (const Whole& whole : wholes)
        for (double keep : {0.25, 0.5, 0.75, -1.0}) {
            if (keep < 0 && !whole.endsWithData)
                continue;
            cases.push_back({"cut " + std::to_string(int(keep * 100)) + "." + whole.extension,
                             [whole, keep](const auto& p) {
                                 const std::string bytes = whole.make(p);
                                 return keep < 0 ? bytes.substr(0, bytes.size() - 1) : Cut(bytes, keep);
                             },
                             ""});
        }
    // A BMP cut anywhere from 100 bytes on.
    for (std::size_t keep : {100u, 400u, 1000u})
        cases.push_back({"cut at " + std::to_string(keep) + ".bmp",
                         [keep](const auto& p) { return Written(p, FIF_BMP).substr(0, keep); }, "incomplete"});
    cases.push_back({"leftover row packets.psd", [](const auto& p) { return PsdWithLeftoverPackets(MakePsd(p)); },
                     "damaged"});
    cases.push_back({"rows narrower than the picture.pcx",
                     [](const auto&) {
                         std::string pcx = MakePcx(24, 16, true);
                         pcx.replace(8, 2, Le(65535, 2));  // 65536 pixels wide over 24-byte rows
                         return pcx;
                     },
                     "damaged"});
    cases.push_back({"ends mid-scan.jpg", [](const auto& p) { return JpegEndingMidScan(Written(p, FIF_JPEG)); },
                     "premature end"});
    // libjpeg's first warning, about stray bytes before a marker, used to
    // be the only one said: the data's early end went unsaid, and its grey
    // filling was taken for the picture.
    cases.push_back({"ends mid-scan after stray bytes.jpg",
                     [](const auto& p) {
                         const std::string jpeg = JpegEndingMidScan(Written(p, FIF_JPEG));
                         return jpeg.substr(0, 2) + std::string(2, '\0') + jpeg.substr(2);
                     },
                     "premature end"});
    // PNM sizes as FreeImage's reader takes them: past bytes that are no
    // digits, and into an int, which a run of nines wraps to -1.
    cases.push_back({"width past an int.pbm",
                     [](const auto&) { return "P4 " + std::string(39, '9') + " 7\n" + std::string(64, '\0'); },
                     "PNM header is damaged"});
    cases.push_back({"size after stray bytes.pgm",
                     [](const auto&) { return std::string("P5") + '\0' + "3000,3000;255\n" + std::string(64, '\0'); },
                     "3000 x 3000"});
    // Headers claiming far more than their data hold.
    cases.push_back({"huge header.bmp", [](const auto&) { return BmpHeader(30000, 30000, 154); }, "30000 x 30000"});
    cases.push_back({"huge header.tif", [](const auto&) { return TiffHeader(30000, 30000, 300); }, "cut short"});
    cases.push_back({"huge frame.gif", [](const auto&) { return GifFrameHeader(32768, 32768); }, "32768 x 32768"});
    return cases;
}


// A large document (PSB) of 16 x 16 RGB pixels and a saved selection (an
// extra channel, which a layer count could make its transparency) whose
// layer information is
// empty, so that the layer count is looked for among the tagged blocks
// after it: a 240-byte block, then one whose eight-byte length starts 15
// bytes before the section's end and reads 0xFFFFFFFFFFFFFF00 with the
// merged picture's first byte. Added to the block's start, that length
// points back to the block before it.
std::string PsbWithALengthRunningPastItsSection()
{
    std::string psb = "8BPS" + Be(2, 2) + std::string(6, '\0') + Be(4, 2) + Be(16, 4) + Be(16, 4) + Be(8, 2) +
                      Be(3, 2);
    psb += Be(0, 4) + Be(0, 4);  // no colour mode data, no resources
    const std::string filler = "8BIMPatt" + Be(228, 4) + std::string(228, '\0');
    const std::string last = "8BIMLMsk" + std::string(7, char(0xFF));
    const std::string layers = Be(0, 8) + Be(0, 4) + filler + last;  // no layers, no global mask
    psb += Be(layers.size(), 8) + layers;
    psb += Be(0, 2);  // raw planes
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            psb += char((i * (c + 3)) & 0xFF);
    return psb;
}

}  // namespace

TEST(DamagedFiles, EachIsRefusedNamingTheFileAndLeftUnchanged)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    for (const Refusal& c : DamagedInputs()) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / c.name;
        const std::string bytes = c.make(folder.Path() / ("scratch." + path.extension().string().substr(1)));
        WriteAll(path, bytes);
        std::string said;
        watchdog.Run(c.name, [&] { said = LoadFailure(path, true); });
        EXPECT_NE(said.find(path.string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(ReadAll(path), bytes);
    }
}

namespace {

// A whole file of each format the loader reads (several layouts of some).
std::vector<std::pair<const char*, std::function<std::string(const std::filesystem::path&)>>> WholeInputs()
{
    return {
        {"a.bmp", [](const auto& p) { return Written(p, FIF_BMP); }},
        {"a.iff", [](const auto&) { return MakeIff(24, 16, false); }},
        {"b.iff", [](const auto&) { return MakeIff(24, 16, true); }},
        {"a.jpg", [](const auto& p) { return Written(p, FIF_JPEG); }},
        {"a.pcx", [](const auto&) { return MakePcx(24, 16, false); }},
        {"b.pcx", [](const auto&) { return MakePcx(24, 16, true); }},
        {"a.ppm", [](const auto& p) { return Written(p, FIF_PPMRAW); }},
        {"b.ppm", [](const auto& p) { return Written(p, FIF_PPM); }},
        {"a.psd", [](const auto& p) { return MakePsd(p); }},
        {"a.tga", [](const auto& p) { return Written(p, FIF_TARGA, 32); }},
        {"b.tga", [](const auto& p) { return Written(p, FIF_TARGA, 24, TARGA_SAVE_RLE); }},
        {"a.tif", [](const auto&) { return MakeTiffDirectoryFirst(24, 16); }},
        {"a.webp", [](const auto& p) { return Written(p, FIF_WEBP); }},
    };
}

}  // namespace

TEST(DamagedFiles, WholeFilesOfEveryFormatStillLoad)
{
    TempFolder folder;
    for (const auto& [name, make] : WholeInputs()) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / name;
        WriteAll(path, make(folder.Path() / (std::string("scratch") + path.extension().string())));
        EXPECT_EQ(LoadFailure(path, true), "");
        EXPECT_EQ(LoadFailure(path, false), "");
        EXPECT_TRUE(SamePictureUnderTwoHeapFillings(path));
    }
}

// OK's check reads a whole batch in one process, one file after another: a
// reader that leaves the heap damaged, or state behind, by one file shows in
// the files after it. Every damaged file above, each between two whole ones,
// in one check: each named with what is wrong with it, the whole ones read
// (IFF and PCX, which the program cannot write, named for that alone).
TEST(DamagedFiles, OKsCheckOfABatchOfThemAllInOneProcessNamesEachDamagedFile)
{
    Watchdog watchdog(std::chrono::seconds(600));
    TempFolder folder;
    const auto wholes = WholeInputs();
    std::vector<std::string> wholePaths;
    for (const auto& [name, make] : wholes) {
        const auto path = folder.Path() / (std::string("whole ") + name);
        WriteAll(path, make(folder.Path() / (std::string("scratch") + path.extension().string())));
        wholePaths.push_back(path.string());
    }
    std::map<std::string, std::string> says;  // damaged file: what it must be named with
    AppTestHost host;
    std::size_t next = 0;
    for (const Refusal& c : DamagedInputs()) {
        const auto path = folder.Path() / c.name;
        WriteAll(path, c.make(folder.Path() / ("scratch." + path.extension().string().substr(1))));
        says[path.string()] = c.says;
        host.AddFile(wholePaths[next++ % wholePaths.size()]);
        host.AddFile(path.string());
    }
    std::vector<QV::Host::App::BatchFileCheck> checks;
    watchdog.Run("OK's check of the batch", [&] { checks = QV::Host::App::CheckBatchFiles(host); });
    // Each file once, a whole one listed again checked once.
    ASSERT_EQ(checks.size(), says.size() + std::min(says.size(), wholePaths.size()));
    for (const auto& check : checks) {
        SCOPED_TRACE(check.path);
        const auto damaged = says.find(check.path);
        if (damaged == says.end()) {
            EXPECT_TRUE(check.problem.empty() || check.problem.find("this program cannot write") != std::string::npos)
                << check.problem;
        } else {
            EXPECT_NE(check.problem.find(check.path), std::string::npos) << check.problem;
            EXPECT_NE(check.problem.find(damaged->second), std::string::npos) << check.problem;
        }
    }
}

TEST(DamagedFiles, FormatsOutsideTheListAreRefusedBeforeDecoding)
{
    // Each of these crashes or hangs FreeImage's reader of its format; the
    // test ends only because none of them is decoded.
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const std::pair<const char*, std::function<std::string(const std::filesystem::path&)>> others[] = {
        {"cut.exr",
         [](const auto& p) {
             SaveBitmap(MakeFixture(FIT_RGBF, 96).get(), FIF_EXR, p);
             return ReadAll(p).substr(0, 40);
         }},
        {"bad bits.ico",
         [](const auto& p) {
             Bitmap square(FreeImage_Rescale(MakeFixture(FIT_BITMAP, 32).get(), 32, 32, FILTER_BOX));
             SaveBitmap(square.get(), FIF_ICO, p);
             std::string ico = ReadAll(p);
             const std::size_t header = 6 + 16 + 14;  // the picture's bit count and compression
             ico[header] = ico[header + 2] = 0x7F;
             return ico;
         }},
        {"a.pict", [](const auto&) { return std::string(512, '\0') + Be(40, 2) + Be(0, 8) + std::string{0, 0x11}; }},
        {"a.xbm", [](const auto&) { return std::string("#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {"); }},
        {"a.wbmp", [](const auto&) { return std::string{0, 0, char(0x81), char(0x80), 0x10, 0x02, char(0xFF)}; }},
        {"exr named.jpg",
         [](const auto& p) {
             SaveBitmap(MakeFixture(FIT_RGBF, 96).get(), FIF_EXR, p);
             return ReadAll(p).substr(0, 40);
         }},
    };
    for (const auto& [name, make] : others) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / name;
        const std::string bytes = make(folder.Path() / (std::string("scratch") +
                                                        (std::string(name).find("exr") != std::string::npos
                                                             ? ".exr"
                                                             : path.extension().string())));
        WriteAll(path, bytes);
        for (bool withPixels : {false, true}) {
            std::string said;
            watchdog.Run(name, [&] { said = LoadFailure(path, withPixels); });
            EXPECT_NE(said.find(path.string()), std::string::npos) << said;
            EXPECT_NE(said.find("this program"), std::string::npos) << said;
        }
        EXPECT_EQ(ReadAll(path), bytes);
    }
}

TEST(DamagedFiles, APictureThatCannotFitInMemoryIsRefusedSayingWhatItNeeds)
{
    struct SmallMemoryHost : AppTestHost {
        std::uint64_t MemoryForPictures() override { return 1u << 20; }
    };
    TempFolder folder;
    const auto path = folder.Path() / "large.png";
    Bitmap large(FreeImage_Rescale(MakeFixture(FIT_BITMAP, 24).get(), 1200, 800, FILTER_BOX));
    SaveBitmap(large.get(), FIF_PNG, path);
    SmallMemoryHost host;
    host.AddFile(path.string());
    Image image(&host);
    std::string said;
    try {
        image.LoadFile(1, 1.0f, true);
    } catch (const QV::Exception& e) {
        said = e.what();
    }
    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
    EXPECT_NE(said.find("would need"), std::string::npos) << said;
    EXPECT_NE(said.find("GB of memory"), std::string::npos) << said;
    // The header alone is read whatever the memory.
    EXPECT_NO_THROW(image.LoadFile(1, 1.0f, false));
}

TEST(DamagedFiles, FramesBeyondTheFirstAreCounted)
{
    TempFolder folder;
    const std::string png = Written(folder.Path() / "a.png", FIF_PNG);
    const std::string webp = Written(folder.Path() / "a.webp", FIF_WEBP);
    const std::string jpeg = Written(folder.Path() / "a.jpg", FIF_JPEG);

    // An animated PNG: its animation control chunk after the header.
    const std::string actl = "acTL" + Be(3, 4) + Be(0, 4);
    const std::string apng = png.substr(0, 33) + PngChunk(actl) + png.substr(33);
    // An animated WebP: the still picture's bitstream as each of 3 frames.
    const std::string still = webp.substr(12);  // its VP8 or VP8L chunk
    std::string frames;
    for (int i = 0; i < 3; ++i) {
        const std::string frame = Le(0, 3) + Le(0, 3) + Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3) +
                                  Le(100, 3) + std::string(1, '\0') + still;
        frames += "ANMF" + Le(frame.size(), 4) + frame + (frame.size() % 2 ? std::string(1, '\0') : "");
    }
    const std::string body = "WEBP" + ("VP8X" + Le(10, 4) + std::string{0x02, 0, 0, 0} +
                                       Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3)) +
                             ("ANIM" + Le(6, 4) + Le(0, 4) + Le(0, 2)) + frames;
    const std::string animated = "RIFF" + Le(body.size(), 4) + body;
    // A multi-picture JPEG: its index lists two pictures, the second after
    // the first's end.
    const std::string index = "MPF" + std::string(1, '\0') + "II*" + std::string(1, '\0') + Le(8, 4) + Le(1, 2) +
                              Le(0xB001, 2) + Le(4, 2) + Le(1, 4) + Le(2, 4) + Le(0, 4);
    const std::string mpo = jpeg.substr(0, 2) + "\xFF\xE2" + Be(index.size() + 2, 2) + index + jpeg.substr(2) + jpeg;

    const std::tuple<const char*, std::string, FREE_IMAGE_FORMAT, int> cases[] = {
        {"animated.png", apng, FIF_PNG, 3},
        {"animated.webp", animated, FIF_WEBP, 3},
        {"two pictures.jpg", mpo, FIF_JPEG, 2},
        {"still.png", png, FIF_PNG, 1},
        {"still.webp", webp, FIF_WEBP, 1},
        {"still.jpg", jpeg, FIF_JPEG, 1},
    };
    for (const auto& [name, bytes, format, count] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / name;
        WriteAll(path, bytes);
        EXPECT_EQ(QV::Host::Files::PictureCount(format, path.string()), count);
        AppTestHost host;
        host.AddFile(path.string());
        Image image(&host);
        ASSERT_NO_THROW(image.LoadFile(1, 1.0f, true));
        std::string said;
        try {
            image.SaveFile();
        } catch (const QV::Exception& e) {
            said = e.what();
        }
        if (count > 1) {
            EXPECT_NE(said.find(std::to_string(count) + " pages"), std::string::npos) << said;
            EXPECT_EQ(ReadAll(path), bytes);
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

TEST(DamagedFiles, TheCheckBeforeWritingDecidesByTheSaversOwnRules)
{
    TempFolder folder;
    const std::filesystem::path scratch = folder.Path() / "scratch.png";
    const std::tuple<const char*, std::string, int, const char*> cases[] = {
        // WBMP keeps one bit a pixel, a depth the saver never writes.
        {"a.wbmp", std::string{0, 0, 8, 2, char(0xF0), char(0x0F)}, 8, "no depth"},
        {"a.pcx", MakePcx(24, 16, false), 8, "cannot write PCX"},
        {"a.png", Written(scratch, FIF_PNG), 16, ""},
        {"a.jpg", Written(scratch, FIF_JPEG), 16, ""},
        {"a.tif", MakeTiffDirectoryFirst(24, 16), 32, ""},
    };
    for (const auto& [name, bytes, bits, says] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / name;
        WriteAll(path, bytes);
        const std::string problem = QV::Host::App::WriteBackProblem(path.string(), bits);
        if (*says)
            EXPECT_NE(problem.find(says), std::string::npos) << problem;
        else
            EXPECT_EQ(problem, "");
    }
}

TEST(DamagedFiles, ASectionWalkEndsWhereALengthRunsPastWhatIsLeft)
{
    // Before, the wrapped sum sent the walk over the tagged blocks back to
    // an earlier block, for ever: the viewer, OK's check and the write-back
    // all hung.
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const auto path = folder.Path() / "wrapped length.psb";
    const std::string psb = PsbWithALengthRunningPastItsSection();
    ASSERT_EQ(psb.substr(psb.size() - 4 * 256 - 2 - 15, 15), "8BIMLMsk" + std::string(7, char(0xFF)));
    WriteAll(path, psb);
    Loaded loaded;
    watchdog.Run("the header", [&] { EXPECT_EQ(LoadFailure(path, false), ""); });
    watchdog.Run("the picture", [&] { loaded = Load(path); });
    EXPECT_EQ(loaded.width, 16);
    EXPECT_TRUE(SamePictureUnderTwoHeapFillings(path));
    EXPECT_FALSE(loaded.alpha) << "a document without a layer count has no transparency";
    ASSERT_EQ(loaded.pixels.size(), 16u * 16u * 4u);
    EXPECT_EQ(static_cast<unsigned char>(loaded.pixels[4 * 5 + 1]), (5 * 4) & 0xFF) << "green of pixel 5";
    std::string said = "not run";
    watchdog.Run("OK's check", [&] { said = CheckSays(path); });
    EXPECT_EQ(said, "");
    watchdog.Run("the write-back", [&] { RenderInverted(path); });
    EXPECT_EQ(Load(path).width, 16);
}
