// TIFFs whose decoders report a strip or tile whole while writing less of
// it: fax and JBIG codes of more than one sample a pixel (each row gets the
// picture's width of bits), Deflate data holding more than its strip or
// tile (libdeflate stops short of the end), fax codes ending before the
// strip's last row. None may show a byte that no decoder wrote: each file is
// refused by name, refused as incomplete, or read as its data say, the same
// whatever the heap held.
#include <gtest/gtest.h>
#include <malloc.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/app/BatchCheck.h"
#include "host/system/Exception.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

// Large enough that their strip and tile buffers come from the heap's bins,
// which glibc's perturbation fills, not from its per-thread cache.
constexpr int kWidth = 200, kHeight = 60;

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// What the viewer says of the file, and the picture it loads, with memory
// newly allocated filled with `fill` (glibc's M_PERTURB).
struct Outcome {
    std::string failure;
    Loaded picture;
};

Outcome LoadOver(const std::filesystem::path& path, int fill)
{
    struct Perturbed {
        explicit Perturbed(int fill) { mallopt(M_PERTURB, fill); }
        ~Perturbed() { mallopt(M_PERTURB, 0); }
    } perturbed(fill);
    Outcome out;
    try {
        out.picture = Load(path);
    } catch (const QV::Exception& e) {
        out.failure = e.what();
    }
    return out;
}

// A bilevel picture of horizontal bands, `samples` a pixel (the extra one
// alpha), coded by libtiff with `compression` in one strip, its planes
// marked separate when asked (as tiffcp -p separate marks one sample).
void WriteBilevel(const std::filesystem::path& path, std::uint16_t compression, int samples, bool separate = false)
{
    const TiffFile t(TIFFOpen(path.c_str(), "w"));
    ASSERT_TRUE(t);
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(kWidth));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(kHeight));
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(kHeight));
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (samples == 2) {
        const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    const std::size_t rowBytes = (std::size_t(kWidth) * std::size_t(samples) + 7) / 8;
    std::string data(rowBytes * kHeight, '\0');
    for (int y = 0; y < kHeight; ++y)
        std::memset(data.data() + std::size_t(y) * rowBytes, y / 4 % 2 ? 0xF0 : 0x0F, rowBytes);
    ASSERT_EQ(TIFFWriteEncodedStrip(t.get(), 0, data.data(), tmsize_t(data.size())), tmsize_t(data.size()));
    ASSERT_TRUE(TIFFWriteDirectory(t.get()));
}

// Grey + alpha (read here) or RGB (read by FreeImage) of kSide x kSide in
// Deflate strips of kRows or tiles of kTile, each holding twice its bytes,
// stored.
constexpr int kTile = 32, kRows = 16, kSide = 64;
struct Overfull {
    std::string bytes;
    int chunkWidth = 0, chunkHeight = 0;
    int samplesPerPixel = 0;
    std::vector<std::string> samples;  // each chunk's bytes, twice its size
};

Overfull OverfullDeflate(bool tiled, bool rgb = false)
{
    Overfull made;
    made.chunkWidth = tiled ? kTile : kSide;
    made.chunkHeight = tiled ? kTile : kRows;
    made.samplesPerPixel = rgb ? 3 : 2;
    const std::size_t chunkBytes =
        std::size_t(made.chunkWidth) * std::size_t(made.chunkHeight) * std::size_t(made.samplesPerPixel);
    const int chunks = (kSide / made.chunkWidth) * (kSide / made.chunkHeight);
    std::string data;
    std::vector<std::uint64_t> offsets, counts;
    for (int i = 0; i < chunks; ++i) {
        std::string raw(chunkBytes * 2, '\0');
        for (std::size_t b = 0; b < raw.size(); ++b)
            raw[b] = static_cast<char>((b * 7 + std::size_t(i) * 41 + b / 97) & 0xFF);
        uLongf size = compressBound(uLong(raw.size()));
        std::string coded(size, '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(coded.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                            uLong(raw.size()), 0),
                  Z_OK);
        coded.resize(size);
        offsets.push_back(8 + data.size());
        counts.push_back(coded.size());
        data += coded;
        made.samples.push_back(raw);
    }
    std::vector<TiffEntry> entries = {
        {256, 4, {kSide}},
        {257, 4, {kSide}},
        {258, 3, rgb ? std::vector<std::uint64_t>{8, 8, 8} : std::vector<std::uint64_t>{8, 8}},
        {259, 3, {COMPRESSION_ADOBE_DEFLATE}},
        {262, 3, {std::uint64_t(rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK)}},
        {277, 3, {std::uint64_t(made.samplesPerPixel)}},
        {284, 3, {PLANARCONFIG_CONTIG}},
    };
    if (tiled) {
        entries.push_back({322, 4, {kTile}});
        entries.push_back({323, 4, {kTile}});
        entries.push_back({324, 4, offsets});
        entries.push_back({325, 4, counts});
    } else {
        entries.push_back({273, 4, offsets});
        entries.push_back({278, 4, {kRows}});
        entries.push_back({279, 4, counts});
    }
    if (!rgb)
        entries.push_back({338, 3, {EXTRASAMPLE_UNASSALPHA}});
    made.bytes = TiffByHand(entries, data);
    return made;
}

// A fax or JBIG picture (G4 unless told) whose ImageLength and RowsPerStrip
// claim twice its rows: its codes end (end-of-block, the data, or the JBIG
// picture's own height) half way through its one strip.
std::string FaxEndingEarly(const std::filesystem::path& scratch, bool separate = true,
                           std::uint16_t compression = COMPRESSION_CCITTFAX4)
{
    WriteBilevel(scratch, compression, 1, separate);
    std::string bytes = ReadAll(scratch);
    const std::size_t length = TiffFieldAt(bytes, TIFFTAG_IMAGELENGTH), rows = TiffFieldAt(bytes, TIFFTAG_ROWSPERSTRIP);
    EXPECT_NE(length, std::string::npos);
    EXPECT_NE(rows, std::string::npos);
    if (length == std::string::npos || rows == std::string::npos)
        return "";
    bytes.replace(length, 2, Le(kHeight * 2, 2));
    bytes.replace(rows, 2, Le(kHeight * 2, 2));
    return bytes;
}

void SetField(std::string& tiff, std::uint64_t tag, std::uint64_t value)
{
    const std::size_t at = TiffFieldAt(tiff, tag);
    ASSERT_NE(at, std::string::npos) << tag;
    tiff.replace(at, 2, Le(value, 2));
}

// The viewer, OK's check and the header-only read all refuse the file at
// once, naming its layout: "it is " + `layout` + ", which ...".
void ExpectRefused(const std::filesystem::path& file, const std::string& layout)
{
    const std::string says = "The picture \"" + file.string() + "\" could not be loaded: it is " + layout +
                             ", which this program does not read.";
    EXPECT_EQ(LoadOver(file, 0x55).failure, says);
    EXPECT_EQ(CheckSays(file), says);
    EXPECT_EQ(LoadFailure(file, false), says);
}

}  // namespace

// A one-tag edit of a tiffcp G4 file (SamplesPerPixel 2) was shown, and
// written back, with a third of each row's bytes from the heap: three loads
// gave three pictures. Fax and JBIG code one sample a pixel of one bit.
TEST(TiffDecodedBytes, FaxAndJbigOfMoreThanOneBilevelSampleAreRefusedAtOnceNamingThem)
{
    TempFolder folder;
    const auto plain = folder.Path() / "plain.tif", g4 = folder.Path() / "g4.tif";
    WriteBilevel(plain, COMPRESSION_NONE, 1);
    ASSERT_TRUE(Shell("tiffcp -c g4 -r " + std::to_string(kHeight) + " '" + plain.string() + "' '" + g4.string() +
                      "'"));
    const std::string tiffcp = ReadAll(g4);
    const struct {
        std::uint16_t compression;  // the file's, or a tag edit of tiffcp's
        int samples, bits;
        bool byLibtiff;  // written so by libtiff, else the tiffcp file edited
        const char* layout;
    } cases[] = {
        {COMPRESSION_CCITTFAX4, 2, 1, false, "a CCITT Group 4 fax TIFF of 2 samples a pixel"},
        {COMPRESSION_CCITTFAX4, 1, 8, false, "a CCITT Group 4 fax TIFF of 8-bit samples"},
        {COMPRESSION_CCITTFAX3, 2, 1, false, "a CCITT Group 3 fax TIFF of 2 samples a pixel"},
        {COMPRESSION_CCITTRLE, 2, 1, false, "a CCITT RLE TIFF of 2 samples a pixel"},
        {COMPRESSION_CCITTRLEW, 3, 1, false, "a CCITT RLEW TIFF of 3 samples a pixel"},
        {COMPRESSION_JBIG, 2, 1, false, "a JBIG TIFF of 2 samples a pixel"},
        {COMPRESSION_JBIG, 1, 4, false, "a JBIG TIFF of 4-bit samples"},
        {COMPRESSION_CCITTFAX4, 2, 1, true, "a CCITT Group 4 fax TIFF of 2 samples a pixel"},
        {COMPRESSION_CCITTFAX3, 2, 1, true, "a CCITT Group 3 fax TIFF of 2 samples a pixel"},
        {COMPRESSION_JBIG, 2, 1, true, "a JBIG TIFF of 2 samples a pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout + std::string(c.byLibtiff ? ", written by libtiff" : ", tiffcp's edited"));
        const auto file = folder.Path() / "bilevel.tif";
        if (c.byLibtiff) {
            WriteBilevel(file, c.compression, c.samples);
        } else {
            std::string bytes = tiffcp;
            SetField(bytes, TIFFTAG_COMPRESSION, c.compression);
            SetField(bytes, TIFFTAG_SAMPLESPERPIXEL, std::uint64_t(c.samples));
            SetField(bytes, TIFFTAG_BITSPERSAMPLE, std::uint64_t(c.bits));
            WriteAll(file, bytes);
        }
        ExpectRefused(file, c.layout);
    }
    // The bilevel picture itself is read, as it was.
    const Outcome shown = LoadOver(g4, 0x55);
    ASSERT_EQ(shown.failure, "");
    EXPECT_EQ(shown.picture.width, kWidth);
    EXPECT_EQ(CheckSays(g4), "");
}

// Grey + alpha (read here) and RGB (read by FreeImage) in Deflate strips or
// tiles each holding twice its bytes, stored: libtiff inflated them through
// libdeflate, which wrote nothing of a stored block longer than the space
// left, and reported them whole; the picture was the heap's bytes (here) or
// zeros (FreeImage's). Read through zlib, each holds its first bytes' worth.
TEST(TiffDecodedBytes, DeflateDataHoldingMoreThanItsStripOrTileIsReadAsItsFirstBytesWhateverTheHeapHeld)
{
    TempFolder folder;
    for (const auto& [tiled, rgb] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(rgb ? "RGB, " : "grey + alpha, ") + (tiled ? "tiles" : "strips"));
        const Overfull made = OverfullDeflate(tiled, rgb);
        const int chunkWidth = made.chunkWidth, chunkHeight = made.chunkHeight, across = kSide / chunkWidth;
        const std::size_t spp = std::size_t(made.samplesPerPixel);
        const std::vector<std::string>& samples = made.samples;
        const auto file = folder.Path() / "deflate.tif";
        WriteAll(file, made.bytes);

        const Outcome first = LoadOver(file, 0x55), second = LoadOver(file, 0xAA);
        ASSERT_EQ(first.failure, "");
        ASSERT_EQ(second.failure, "");
        EXPECT_TRUE(first.picture.pixels == second.picture.pixels) << "the picture depends on the heap";
        EXPECT_EQ(CheckSays(file), "");
        ASSERT_EQ(first.picture.bits, 8);
        ASSERT_EQ(first.picture.pixels.size(), std::size_t(kSide) * kSide * 4);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const std::string& chunk = samples[std::size_t(y / chunkHeight * across + x / chunkWidth)];
                const std::size_t at = (std::size_t(y % chunkHeight) * std::size_t(chunkWidth) +
                                        std::size_t(x % chunkWidth)) * spp;
                const auto* p = reinterpret_cast<const unsigned char*>(first.picture.pixels.data()) +
                                (std::size_t(y) * kSide + std::size_t(x)) * 4;
                auto sample = [&](std::size_t i) { return int(static_cast<unsigned char>(chunk[at + i])); };
                if (rgb)
                    wrong += p[0] != sample(0) || p[1] != sample(1) || p[2] != sample(2) || p[3] != 255;
                else
                    wrong += p[0] != sample(0) || p[1] != sample(0) || p[2] != sample(0) || p[3] != sample(1);
            }
        EXPECT_EQ(wrong, 0) << "pixels that are not the data's";
    }
}

// A fax or JBIG strip whose codes end (G4's end-of-block, G3's data, a JBIG
// picture of half the rows) after half its rows: libtiff reported the strip whole, and the rest of it was the heap's
// bytes in separate planes (read here) and zeros in one plane (read by
// FreeImage, which also reads on past a strip that fails). It is
// incomplete, for the viewer and OK's check alike.
TEST(TiffDecodedBytes, FaxStripEndingBeforeItsLastRowIsRefusedAsIncomplete)
{
    TempFolder folder;
    const struct {
        const char* name;
        std::uint16_t compression;
        bool separate;
    } cases[] = {
        {"G4, separate planes", COMPRESSION_CCITTFAX4, true},
        {"G4, one plane", COMPRESSION_CCITTFAX4, false},
        {"G3, one plane", COMPRESSION_CCITTFAX3, false},
        {"JBIG, one plane", COMPRESSION_JBIG, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = folder.Path() / "whole.tif";
        WriteBilevel(whole, c.compression, 1, c.separate);
        ASSERT_EQ(LoadOver(whole, 0x55).failure, "");
        EXPECT_EQ(CheckSays(whole), "");

        const auto cut = folder.Path() / "cut.tif";
        WriteAll(cut, FaxEndingEarly(folder.Path() / "scratch.tif", c.separate, c.compression));
        const std::string says = "The picture \"" + cut.string() +
                                 "\" could not be loaded: the file is damaged or is not a picture (strip 0 holds "
                                 "less than its rows).";
        EXPECT_EQ(LoadOver(cut, 0x55).failure, says);
        EXPECT_EQ(LoadOver(cut, 0xAA).failure, says);
        EXPECT_EQ(CheckSays(cut), says);
    }
}

// OK's check of a batch holding all of them, in one process: it ends
// normally, naming each refused file as the viewer does, and passes the
// Deflate files it reads.
TEST(TiffDecodedBytes, OkCheckOfABatchOfThemAllNamesEach)
{
    TempFolder folder;
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    auto add = [&](const std::string& name, const std::string& says) {
        files.emplace_back(folder.Path() / name, says);
    };
    WriteBilevel(folder.Path() / "g4, 2 samples.tif", COMPRESSION_CCITTFAX4, 2);
    add("g4, 2 samples.tif", "it is a CCITT Group 4 fax TIFF of 2 samples a pixel, which this program does not read");
    WriteBilevel(folder.Path() / "jbig, 2 samples.tif", COMPRESSION_JBIG, 2);
    add("jbig, 2 samples.tif", "it is a JBIG TIFF of 2 samples a pixel, which this program does not read");
    WriteAll(folder.Path() / "fax ending early.tif", FaxEndingEarly(folder.Path() / "scratch.tif"));
    add("fax ending early.tif",
        "the file is damaged or is not a picture (strip 0 holds less than its rows)");
    WriteAll(folder.Path() / "fax in one plane ending early.tif", FaxEndingEarly(folder.Path() / "scratch.tif", false));
    add("fax in one plane ending early.tif",
        "the file is damaged or is not a picture (strip 0 holds less than its rows)");
    for (const auto& [tiled, rgb] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        const std::string name =
            std::string("deflate, overfull ") + (rgb ? "RGB " : "") + (tiled ? "tiles" : "strips") + ".tif";
        WriteAll(folder.Path() / name, OverfullDeflate(tiled, rgb).bytes);
        add(name, "");
    }
    AppTestHost host;
    for (const auto& [path, says] : files)
        host.AddFile(path.string());
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [path, says] = files[i];
        SCOPED_TRACE(path.filename().string());
        if (says.empty())
            EXPECT_EQ(checks[i].problem, "");
        else
            EXPECT_EQ(checks[i].problem, "The picture \"" + path.string() + "\" could not be loaded: " + says + ".");
    }
}
