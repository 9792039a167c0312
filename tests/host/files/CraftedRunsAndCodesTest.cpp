// Files crafted against FreeImage's IFF, GIF and PCX readers, one field each:
// a run that writes past the bitmap, a header the reader allocates for that
// the check never looked at, LZW codes past the decoder's table, runs and a
// palette that leave bytes no decoder wrote in the picture. Each is refused
// by the viewer and by OK's check with the same sentence, alone and in one
// batch, before anything is decoded; whole files of these kinds still load.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/app/BatchCheck.h"
#include "host/system/Exception.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

std::string IffChunk(const std::string& type, const std::string& data)
{
    return type + Be(data.size(), 4) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
}

// A bitmap header: size, planes, masking, compression.
std::string Bmhd(int width, int height, int planes, int compression)
{
    return Be(std::uint64_t(width), 2) + Be(std::uint64_t(height), 2) + Be(0, 4) +
           std::string{char(planes), 0, char(compression), 0} + Be(0, 2) + std::string{1, 1} +
           Be(std::uint64_t(width), 2) + Be(std::uint64_t(height), 2);
}

std::string IffForm(const std::string& type, const std::string& chunks)
{
    return "FORM" + Be(4 + chunks.size(), 4) + type + chunks;
}

std::string GreyMap()
{
    std::string map;
    for (int i = 0; i < 256; ++i)
        map += std::string(3, char(i));
    return map;
}

// Codes of `bits` bits packed as GIF packs them (first code in the lowest
// bits), in sub-blocks.
std::string GifCodes(const std::vector<int>& codes, int bits)
{
    std::string bytes;
    std::uint64_t partial = 0;
    int held = 0;
    for (const int code : codes) {
        partial |= std::uint64_t(code) << held;
        held += bits;
        for (; held >= 8; held -= 8, partial >>= 8)
            bytes += char(partial & 0xFF);
    }
    if (held > 0)
        bytes += char(partial & 0xFF);
    std::string blocks;
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::string block = bytes.substr(at, 255);
        blocks += char(block.size()) + block;
    }
    return blocks + std::string(1, '\0');
}

// A 4 x 4 GIF of two colours whose first picture has the LZW minimum code
// size and codes given.
std::string Gif(int codeSize, const std::vector<int>& codes, int bits)
{
    return "GIF89a" + Le(4, 2) + Le(4, 2) + std::string{char(0x80), 0, 0} + std::string{0, 0, 0, char(255), 0, 0} +
           "," + Le(0, 2) + Le(0, 2) + Le(4, 2) + Le(4, 2) + std::string(1, '\0') + char(codeSize) +
           GifCodes(codes, bits) + ";";
}

// A PCX of one 8-bit plane, its palette grey levels (the header says so),
// with `data` after its header.
std::string GreyPcx(int width, int height, const std::string& data)
{
    std::string pcx(128, '\0');
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
    pcx.replace(8, 4, Le(std::uint64_t(width - 1), 2) + Le(std::uint64_t(height - 1), 2));
    pcx[65] = 1;
    pcx.replace(66, 4, Le(std::uint64_t(width), 2) + Le(2, 2));
    return pcx + data;
}

struct Crafted {
    const char* name;
    std::function<std::string()> make;
    const char* says;
};

const std::vector<Crafted>& CraftedFiles()
{
    static const std::vector<Crafted> files = {
        // One ByteRun1 packet of 128 bytes into a row of 2: the reader writes
        // it whole, past the end of its bitmap.
        {"run past its row.iff",
         [] {
             return IffForm("PBM ", IffChunk("BMHD", Bmhd(2, 1, 8, 1)) + IffChunk("CMAP", GreyMap()) +
                                        IffChunk("BODY", std::string{char(0x81), 0x41}));
         },
         "a ByteRun1 packet in row 1 makes 128 bytes from byte 0 of a row of 2"},
        // The reader takes the header before the body and allocates 1.2 GB
        // for it; a small one follows the body.
        {"second header after its body.iff",
         [] {
             std::string body = {char(0xF1), 0, char(0xF1), 0};
             body += std::string(16, char(0x80));
             return IffForm("ILBM", IffChunk("BMHD", Bmhd(20000, 20000, 24, 1)) + IffChunk("BODY", body) +
                                        IffChunk("BMHD", Bmhd(2, 2, 8, 1)));
         },
         "its header claims 20000 x 20000 pixels, more than its 20 bytes of picture data can hold"},
        // A minimum code size of 12: the clear code is capped at 4096 but
        // codes stay 13 bits, and 4098 is taken from past the table.
        {"code size 12.gif", [] { return Gif(12, {4096, 0, 4098, 4098, 4098, 4098, 4098, 4097}, 13); },
         "its LZW minimum code size is 12, where GIF allows 2 to 8"},
        {"code size 0.gif", [] { return Gif(0, {1, 0, 0, 0, 0, 2}, 1); },
         "its LZW minimum code size is 0, where GIF allows 2 to 8"},
        // Runs of 63 into rows of 40, enough for the picture only if they
        // carried over: the reader drops what is left at each row's end and
        // reads the last rows from a buffer that the file never filled.
        {"runs across rows.pcx",
         [] {
             std::string data;
             for (int run = 0; run < 32; ++run)
                 data += std::string{char(0xFF), char(run * 3)};
             return GreyPcx(40, 50, data);
         },
         "a run in row 1 makes 63 bytes from byte 0 of a row of 40"},
        // A run of "0" is one of 256 to the reader.
        {"run of 256.pcx", [] { return GreyPcx(40, 2, std::string{char(0xC0), 7} + std::string(40, 9)); },
         "a run in row 1 makes 256 bytes from byte 0 of a row of 40"},
        // The first data byte is the palette marker's value, and the file is
        // too short for the palette it would announce at its end.
        {"palette marker in a short file.pcx",
         [] { return GreyPcx(4, 2, std::string{0x0C, 1, 2, 3, 4, 5, 6, 7}); },
         "its 256-colour palette is cut short"},
    };
    return files;
}

// The picture the viewer loads from `path` with the heap's free blocks
// filled from `fill`: those glibc takes from its bins by M_PERTURB, those it
// keeps per thread (which it hands out as they were freed) by freeing blocks
// of every small size filled with it. What it said when it refused it
// otherwise.
std::string LoadedUnderHeapFilling(const std::filesystem::path& path, int fill)
{
    mallopt(M_PERTURB, fill);
    std::vector<void*> blocks;
    blocks.reserve(4096);
    for (std::size_t size = 16; size <= 4096; size += 16)
        for (int i = 0; i < 8; ++i) {
            void* block = std::malloc(size);
            std::memset(block, fill, size);
            blocks.push_back(block);
        }
    for (void* block : blocks)
        std::free(block);
    std::string result;
    try {
        result = "loaded: " + Load(path).pixels;
    } catch (const QV::Exception& e) {
        result = e.what();
    }
    mallopt(M_PERTURB, 0);
    return result;
}

}  // namespace

TEST(CraftedRunsAndCodes, EachIsRefusedAlikeByTheViewerAndTheCheckNamingWhatIsWrong)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempFolder folder;
    for (const Crafted& c : CraftedFiles()) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / c.name;
        WriteAll(path, c.make());
        std::string viewer, check;
        watchdog.Run(c.name, [&] {
            viewer = LoadFailure(path, true);
            check = CheckSays(path);
        });
        EXPECT_NE(viewer.find(path.string()), std::string::npos) << viewer;
        EXPECT_NE(viewer.find(c.says), std::string::npos) << viewer;
        EXPECT_EQ(check, viewer);
        EXPECT_EQ(LoadFailure(path, false), viewer);
    }
}

TEST(CraftedRunsAndCodes, NoPictureDependsOnWhatTheHeapHeld)
{
    TempFolder folder;
    for (const Crafted& c : CraftedFiles()) {
        if (std::string(c.name).find(".pcx") == std::string::npos)
            continue;  // the others end the program or take gigabytes on a reader that takes them
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / c.name;
        WriteAll(path, c.make());
        const std::string first = LoadedUnderHeapFilling(path, 0x55);
        EXPECT_EQ(LoadedUnderHeapFilling(path, 0xCC), first);
        EXPECT_EQ(first.rfind("loaded: ", 0), std::string::npos);
    }
}

TEST(CraftedRunsAndCodes, OneBatchCheckOfThemAllEndsAndNamesEach)
{
    TempFolder folder;
    AppTestHost host;
    // A whole GIF first: the decoder's memory is then in use when the
    // crafted one is read.
    const auto whole = folder.Path() / "whole.gif";
    {
        QV::Host::Files::Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
        QV::Host::Files::Bitmap palette(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT));
        SaveBitmap(palette.get(), FIF_GIF, whole);
    }
    host.AddFile(whole.string());
    for (const Crafted& c : CraftedFiles()) {
        const auto path = folder.Path() / c.name;
        WriteAll(path, c.make());
        host.AddFile(path.string());
    }
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), CraftedFiles().size() + 1);
    EXPECT_EQ(checks[0].problem, "");
    for (std::size_t i = 0; i < CraftedFiles().size(); ++i) {
        SCOPED_TRACE(CraftedFiles()[i].name);
        EXPECT_NE(checks[i + 1].problem.find(CraftedFiles()[i].says), std::string::npos) << checks[i + 1].problem;
        EXPECT_NE(checks[i + 1].problem.find(checks[i + 1].path), std::string::npos);
    }
}

TEST(CraftedRunsAndCodes, WholeFilesOfTheseKindsStillLoad)
{
    TempFolder folder;
    // Rows that end exactly where their runs do, a no-op packet, a mask
    // plane; a palette at the end of a file longer than it.
    std::string ilbmBody;
    for (int y = 0; y < 3; ++y)
        ilbmBody += std::string{char(0x80), char(0xFF), char(y), 1, char(y), 0};
    std::string pbmBody;
    for (int y = 0; y < 3; ++y)
        pbmBody += std::string{char(0xFE), char(40 + y), 0, char(y)};
    std::string paletted = GreyPcx(4, 2, std::string{char(0xC4), 3, 1, 2, char(0xC2), 4});
    paletted[68] = 1;  // a colour palette, the one at the end
    paletted += char(0x0C);
    for (int i = 0; i < 256; ++i)
        paletted += std::string{char(i), char(255 - i), char(i / 2)};
    // Each pixel's grey level or red, green and blue, top row first (none
    // for the IFF files, whose reader is FreeImage's as before).
    auto pixels = [](const std::vector<std::array<int, 3>>& colours) {
        std::string rgba;
        for (const auto& [r, g, b] : colours)
            rgba += std::string{char(r), char(g), char(b), char(255)};
        return rgba;
    };
    // Uncompressed, as GraphicsMagick writes palette pictures: FreeImage's
    // reader took each row from the wrong place.
    std::string uncompressed = GreyPcx(5, 3, "");
    uncompressed[2] = 0, uncompressed[66] = 5, uncompressed[68] = 1;
    std::vector<std::array<int, 3>> indexed;
    for (int i = 0; i < 15; ++i) {
        uncompressed += char(i == 7 ? 200 : i);
        indexed.push_back({i == 7 ? 200 : i, 255 - (i == 7 ? 200 : i), (i == 7 ? 200 : i) / 2});
    }
    uncompressed += char(0x0C);
    for (int i = 0; i < 256; ++i)
        uncompressed += std::string{char(i), char(255 - i), char(i / 2)};
    std::vector<std::array<int, 3>> grey(40, {5, 5, 5});
    grey.push_back({200, 200, 200});
    grey.insert(grey.end(), 39, {9, 9, 9});
    const std::tuple<const char*, std::string, std::string> wholes[] = {
        {"masked.iff", IffForm("ILBM", IffChunk("BMHD", [] {
                                           std::string h = Bmhd(16, 3, 1, 1);
                                           h[9] = 1;  // a mask plane after the colour one
                                           return h;
                                       }()) + IffChunk("CMAP", GreyMap()) + IffChunk("BODY", ilbmBody)),
         ""},
        {"odd width.iff", IffForm("PBM ", IffChunk("BMHD", Bmhd(3, 3, 8, 1)) + IffChunk("CMAP", GreyMap()) +
                                             IffChunk("BODY", pbmBody)),
         ""},
        {"paletted.pcx", paletted,
         pixels({{3, 252, 1}, {3, 252, 1}, {3, 252, 1}, {3, 252, 1}, {1, 254, 0}, {2, 253, 1}, {4, 251, 2},
                 {4, 251, 2}})},
        {"uncompressed.pcx", uncompressed, pixels(indexed)},
        {"grey.pcx", GreyPcx(40, 2, std::string{char(0xE8), 5, char(0xC1), char(0xC8)} + std::string(39, 9)),
         pixels(grey)},
    };
    for (const auto& [name, bytes, rgba] : wholes) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / name;
        WriteAll(path, bytes);
        EXPECT_EQ(LoadFailure(path, true), "");
        // Not written back (FreeImage writes neither format), but read.
        const std::string check = CheckSays(path);
        EXPECT_NE(check.find("cannot write"), std::string::npos) << check;
        if (!rgba.empty()) {
            EXPECT_EQ(Load(path).pixels, rgba);
        }
    }
}
