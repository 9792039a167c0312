// Compressed pictures whose headers claim more pixels than their coded data
// can hold: each codec makes at most so many pixels of a byte, and a file
// claiming more is refused before anything is allocated for it, in the
// viewer's loads and in the check before a batch. Real pictures of one
// colour, the best each codec compresses, still load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/host/app/BatchTestHost.h"
#include "DamagedFiles.h"
#include "FileFixtures.h"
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

std::uint64_t Number(const std::string& bytes, std::size_t at, int n, bool little)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(little ? n - 1 - i : i)]);
    return v;
}

// A picture of one colour, `width` x `height`, as the codec writes it.
std::string Uniform(const std::filesystem::path& scratch, FREE_IMAGE_FORMAT format, int width, int height, int flags)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    // Grey: its samples repeat byte for byte, as run lengths need.
    RGBQUAD colour{128, 128, 128, 0};
    FreeImage_FillBackground(bitmap.get(), &colour, 0);
    SaveBitmap(bitmap.get(), format, scratch, flags);
    return ReadAll(scratch);
}

// The PNG with its header claiming `height` rows.
std::string PngWithHeight(const std::string& png, std::uint64_t height)
{
    std::string header = png.substr(12, 17);  // "IHDR" and its data
    header.replace(8, 4, Be(height, 4));
    return png.substr(0, 8) + PngChunk(header) + png.substr(33);
}

std::uint64_t PngData(const std::string& png)
{
    std::uint64_t data = 0;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint64_t length = Number(png, at, 4, false);
        if (png.compare(at + 4, 4, "IDAT") == 0)
            data += length;
        at += 12 + length;
    }
    return data;
}

// Where a JPEG's frame header keeps its height, and the bytes of its scans.
std::size_t JpegHeightAt(const std::string& jpeg)
{
    for (std::size_t at = 2; at + 4 < jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            return at + 5;
        at += 2 + Number(jpeg, at + 2, 2, false);
    }
    return std::string::npos;
}

// The entropy-coded bytes of every scan: from the end of its header to the
// marker that ends it (restart markers and stuffed bytes counted with them).
std::uint64_t JpegScanBytes(const std::string& jpeg)
{
    std::uint64_t bytes = 0;
    for (std::size_t at = 2; at + 4 < jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xD9)
            break;
        at += 2 + Number(jpeg, at + 2, 2, false);
        if (marker != 0xDA)
            continue;
        std::size_t end = at;
        while (!(jpeg[end] == '\xFF' && jpeg[end + 1] != '\0' && (jpeg[end + 1] < '\xD0' || jpeg[end + 1] > '\xD7')))
            ++end;
        bytes += end - at;
        at = end;
    }
    return bytes;
}

std::string JpegWithHeight(std::string jpeg, std::uint64_t height)
{
    jpeg.replace(JpegHeightAt(jpeg), 2, Be(height, 2));
    return jpeg;
}

// The value field of a little-endian TIFF's first directory entry `tag`.
std::size_t TiffFieldAt(const std::string& tiff, std::uint64_t tag)
{
    const std::size_t directory = std::size_t(Number(tiff, 4, 4, true));
    const std::uint64_t entries = Number(tiff, directory, 2, true);
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + std::size_t(i) * 12;
        if (Number(tiff, entry, 2, true) == tag)
            return entry + 8;
    }
    return std::string::npos;
}

// The height as a long, whatever type the writer gave it.
std::string TiffWithHeight(std::string tiff, std::uint64_t height)
{
    const std::size_t at = TiffFieldAt(tiff, 257);
    tiff.replace(at - 6, 2, Le(4, 2));
    tiff.replace(at, 4, Le(height, 4));
    return tiff;
}

std::uint64_t TiffStripBytes(const std::string& tiff)
{
    const std::size_t at = TiffFieldAt(tiff, 279);
    const std::uint64_t type = Number(tiff, at - 6, 2, true), count = Number(tiff, at - 4, 4, true);
    const int size = type == 3 ? 2 : 4;
    const std::size_t values = count * std::uint64_t(size) <= 4 ? at : std::size_t(Number(tiff, at, 4, true));
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        sum += Number(tiff, values + std::size_t(i) * std::size_t(size), size, true);
    return sum;
}

// A lossy WebP's key frame header: its height after the start code.
std::size_t WebPHeightAt(const std::string& webp)
{
    for (std::size_t at = 12; at + 8 <= webp.size();) {
        if (webp.compare(at, 4, "VP8 ") == 0)
            return at + 8 + 8;
        at += 8 + Number(webp, at + 4, 4, true);
        at += at & 1;
    }
    return std::string::npos;
}

std::uint64_t WebPData(const std::string& webp)
{
    return Number(webp, WebPHeightAt(webp) - 12, 4, true);
}

std::string WebPWithHeight(std::string webp, std::uint64_t height)
{
    webp.replace(WebPHeightAt(webp), 2, Le(height, 2));
    return webp;
}

struct Bound {
    const char* name;
    // The real picture of one colour.
    std::function<std::string(const std::filesystem::path&)> make;
    // The rows its header may claim at the most before it is refused, from
    // the real file's coded bytes.
    std::function<std::uint64_t(const std::string&)> mostRows;
    std::function<std::string(const std::string&, std::uint64_t)> withHeight;
};

constexpr int kWidth = 2000, kHeight = 1000;

// The rows a codec making at most `most` bytes a data byte (a few codes of
// slack) may claim with rows of `rowBytes`.
std::uint64_t RowsFrom(std::uint64_t data, std::uint64_t most, std::uint64_t rowBytes)
{
    return (data * most + 4 * most) / rowBytes;
}

std::vector<Bound> Bounds()
{
    // Deflate: 1032 bytes a byte at best, 1040 allowed; PackBits 64, 65
    // allowed; LZW 4096 bytes from a 9-bit code.
    const std::uint64_t lzw = 8 * 4096 / 9 + 1;
    // Rows of 2000 RGB pixels, a PNG's with its filter byte.
    const std::uint64_t row = kWidth * 3;
    // Blocks a row of eight lines holds in a 4:2:0 JPEG: 250 luma blocks
    // on each of its 8-line block rows, 125 for each chroma plane on every
    // other one.
    const double blocksPerRow = (250.0 + 125.0 / 2 * 2) / 8;
    return {
        {"png", [](const auto& p) { return Uniform(p, FIF_PNG, kWidth, kHeight, PNG_Z_BEST_COMPRESSION); },
         [row](const std::string& png) { return RowsFrom(PngData(png), 1040, row + 1); }, PngWithHeight},
        {"jpg", [](const auto& p) { return Uniform(p, FIF_JPEG, kWidth, kHeight, JPEG_OPTIMIZE); },
         // Two bits a block in a sequential scan, three quarters of them asked.
         [blocksPerRow](const std::string& jpeg) {
             return std::uint64_t(double(JpegScanBytes(jpeg) * 8) / (blocksPerRow * 1.5));
         },
         JpegWithHeight},
        {"progressive.jpg",
         [](const auto& p) { return Uniform(p, FIF_JPEG, kWidth, kHeight, JPEG_OPTIMIZE | JPEG_PROGRESSIVE); },
         // One bit a block for the DC scans, three quarters of it asked.
         [blocksPerRow](const std::string& jpeg) {
             return std::uint64_t(double(JpegScanBytes(jpeg) * 8) / (blocksPerRow * 0.75));
         },
         JpegWithHeight},
        {"packbits.tif", [](const auto& p) { return Uniform(p, FIF_TIFF, kWidth, kHeight, TIFF_PACKBITS); },
         [row](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 65, row); }, TiffWithHeight},
        {"deflate.tif", [](const auto& p) { return Uniform(p, FIF_TIFF, kWidth, kHeight, TIFF_ADOBE_DEFLATE); },
         [row](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 1040, row); }, TiffWithHeight},
        {"lzw.tif", [](const auto& p) { return Uniform(p, FIF_TIFF, kWidth, kHeight, TIFF_LZW); },
         [row, lzw](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), lzw, row); }, TiffWithHeight},
        // A macroblock of 16 x 16 pixels from every two bits.
        {"webp", [](const auto& p) { return Uniform(p, FIF_WEBP, kWidth, kHeight, 0); },
         [](const std::string& webp) { return WebPData(webp) * 16 / (kWidth / 16) * 16; }, WebPWithHeight},
    };
}

std::string Refusal(const std::filesystem::path& path, bool withPixels)
{
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    try {
        image.LoadFile(1, 1.0f, withPixels);
    } catch (const QV::Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(CodedDataBounds, EachCodecsBoundRefusesAClaimJustPastItAndKeepsRealPictures)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    for (const Bound& bound : Bounds()) {
        SCOPED_TRACE(bound.name);
        const std::string extension = std::filesystem::path(bound.name).extension().string();
        const std::string real = bound.make(folder.Path() / ("scratch" + extension));
        const std::uint64_t most = bound.mostRows(real);
        // The bound lies above the real picture; twice the rows it allows
        // fit in the format's header.
        ASSERT_GT(most, std::uint64_t(kHeight)) << real.size();
        const std::string name(bound.name);
        const std::uint64_t side = name == "webp" ? 16384 : name.find("jpg") != std::string::npos ? 65536 : 1u << 31;
        ASSERT_LT(most * 2, side);
        const std::pair<const char*, std::string> files[] = {
            {"real", real},
            {"just inside", bound.withHeight(real, most - 16)},
            {"just outside", bound.withHeight(real, most + 16)},
            {"far outside", bound.withHeight(real, most * 2)},
        };
        for (const auto& [what, bytes] : files) {
            SCOPED_TRACE(what);
            const auto path = folder.Path() / (std::string(what) + " " + bound.name);
            WriteAll(path, bytes);
            const std::string kind = what;
            for (bool withPixels : {false, true}) {
                if (kind == "just inside" && withPixels)
                    continue;  // its data end before its rows do, which the decoder finds
                std::string said;
                watchdog.Run(path.string(), [&] { said = Refusal(path, withPixels); });
                if (kind == "real") {
                    EXPECT_EQ(said, "");
                } else if (kind == "just inside") {
                    EXPECT_EQ(said.find("can hold"), std::string::npos) << said;
                } else {
                    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
                    EXPECT_NE(said.find("pixels, more than its"), std::string::npos) << said;
                    EXPECT_NE(said.find("bytes of picture data can hold"), std::string::npos) << said;
                }
            }
            EXPECT_EQ(ReadAll(path), bytes);
        }
    }
}
