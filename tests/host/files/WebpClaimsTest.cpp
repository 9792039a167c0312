// WebP files whose picture claims far more pixels than their chunks hold: a
// lossy picture's first partition, which codes every macroblock's modes,
// uncompressed alpha, and an animation's first frame, which must be of its
// frame's size inside the canvas. The viewer and OK's check refuse them
// before the picture is allocated; a damaged lossless picture, which no size
// bounds, is refused by its decode, which takes memory only as far as it
// gets. A lossless picture of one colour is real whatever its size.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/files/PictureData.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Sanitized.h"

using namespace ZintraTest;

namespace {

constexpr std::uint64_t kSide = 16383;  // the largest a WebP holds

std::string Chunk(const std::string& type, const std::string& data)
{
    return type + Le(data.size(), 4) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

std::string Riff(const std::string& chunks) { return "RIFF" + Le(4 + chunks.size(), 4) + "WEBP" + chunks; }

// The data of a file's first chunk of `type`; empty when it has none.
std::string ChunkData(const std::string& webp, const std::string& type)
{
    for (std::size_t at = 12; at + 8 <= webp.size();) {
        std::uint64_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = length << 8 | static_cast<unsigned char>(webp[at + 4 + std::size_t(i)]);
        if (webp.compare(at, 4, type) == 0)
            return webp.substr(at + 8, std::size_t(length));
        at += 8 + std::size_t(length) + std::size_t(length & 1);
    }
    return "";
}

// A lossy bitstream (a VP8 chunk's data) claiming width x height.
std::string Vp8Claiming(std::string vp8, std::uint64_t width, std::uint64_t height)
{
    vp8.replace(6, 4, Le(width, 2) + Le(height, 2));
    return vp8;
}

// VP8X of a canvas of width x height, with the alpha (0x10) or animation
// (0x02) flags.
std::string Vp8x(int flags, std::uint64_t width, std::uint64_t height)
{
    return Chunk("VP8X", std::string(1, char(flags)) + std::string(3, '\0') + Le(width - 1, 3) + Le(height - 1, 3));
}

// An animation whose first frame, of width x height at (0, 0) on a canvas
// of as many, holds `frame` (its chunks).
std::string Animation(std::uint64_t width, std::uint64_t height, const std::string& frame,
                      std::uint64_t frameWidth = 0, std::uint64_t frameHeight = 0)
{
    frameWidth = frameWidth ? frameWidth : width;
    frameHeight = frameHeight ? frameHeight : height;
    const std::string header =
        Le(0, 3) + Le(0, 3) + Le(frameWidth - 1, 3) + Le(frameHeight - 1, 3) + Le(100, 3) + std::string(1, '\0');
    return Riff(Vp8x(0x02, width, height) + Chunk("ANIM", Le(0, 4) + Le(0, 2)) + Chunk("ANMF", header + frame));
}

// Bits of a lossless bitstream, least significant first.
struct Bits {
    std::string bytes;
    int used = 8;
    void Put(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (used == 8)
                bytes += '\0', used = 0;
            bytes.back() = char(bytes.back() | ((value >> i & 1) << used++));
        }
    }
};

// A lossless bitstream of width x height (a VP8L chunk's data): no
// transforms, no colour cache, one group of codes of one symbol each
// (green `green`, opaque black otherwise), which take no bits a pixel. With
// `damaged`, green has two symbols of a bit each and the data end after
// `dataBytes`, long before the pixels do.
std::string Vp8l(std::uint64_t width, std::uint64_t height, int green, bool damaged = false, int dataBytes = 900)
{
    Bits b;
    b.Put(0x2F, 8);
    b.Put(std::uint32_t(width - 1), 14);
    b.Put(std::uint32_t(height - 1), 14);
    b.Put(0, 1);  // no alpha
    b.Put(0, 3);  // version
    b.Put(0, 1);  // no transform
    b.Put(0, 1);  // no colour cache
    b.Put(0, 1);  // no meta codes
    const auto oneSymbol = [&b](int symbol) {
        b.Put(1, 1);  // simple
        b.Put(0, 1);  // one symbol
        b.Put(1, 1);  // of 8 bits
        b.Put(std::uint32_t(symbol), 8);
    };
    if (damaged) {
        b.Put(1, 1);
        b.Put(1, 1);  // two symbols
        b.Put(1, 1);
        b.Put(std::uint32_t(green), 8);
        b.Put(std::uint32_t(green + 1), 8);
    } else {
        oneSymbol(green);
    }
    oneSymbol(0);    // red
    oneSymbol(0);    // blue
    oneSymbol(255);  // alpha
    oneSymbol(0);    // distance
    if (damaged)
        b.bytes += std::string(std::size_t(dataBytes), '\0');
    return b.bytes;
}

// Noise, the hardest a lossy coder has, with alpha of noise as well:
// libwebp's lossy output with its ALPH chunk, some 80 KB of data for a
// first partition of a few.
std::string NoisyLossyWithAlpha(const std::filesystem::path& scratch)
{
    QV::Host::Files::Bitmap bitmap(FreeImage_Allocate(256, 256, 32));
    std::uint32_t state = 12345;
    for (unsigned y = 0; y < 256; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), int(y));
        for (unsigned x = 0; x < 256 * 4; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = BYTE(state >> 24);
        }
    }
    SaveBitmap(bitmap.get(), FIF_WEBP, scratch, 100);
    return ReadAll(scratch);
}

// The standard fixture as libwebp's lossy bitstream (a VP8 chunk's data).
std::string LossyFixture(const std::filesystem::path& scratch)
{
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_WEBP, scratch);
    return ChunkData(ReadAll(scratch), "VP8 ");
}

// Runs `body` in a child process copied from this one; gives what it
// returned, and the most memory the child held resident beyond what this
// process holds.
std::string InChild(const std::function<std::string()>& body, std::uint64_t& peakBeyond)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return "no pipe";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const std::string said = body();
        const ssize_t ignored = ::write(ends[1], said.data(), said.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(n));
    ::close(ends[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    const std::uint64_t peak = std::uint64_t(usage.ru_maxrss) * 1024;
    const std::uint64_t own = std::uint64_t(resident) * std::uint64_t(::sysconf(_SC_PAGESIZE));
    peakBeyond = peak > own ? peak - own : 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed: " + said;
}

struct Claim {
    const char* name;
    std::string bytes;
    const char* words;  // in the viewer's refusal and the check's
};

}  // namespace

TEST(WebpClaims, SmallFilesClaimingAHugePictureAreRefusedBeforeItIsAllocated)
{
    TempFolder folder;
    const std::string noisy = NoisyLossyWithAlpha(folder.Path() / "noisy.webp");
    const std::string vp8 = ChunkData(noisy, "VP8 "), alpha = ChunkData(noisy, "ALPH");
    ASSERT_GT(vp8.size(), 70000u);
    ASSERT_FALSE(alpha.empty());
    const std::string small = LossyFixture(folder.Path() / "small.webp");
    ASSERT_FALSE(small.empty());
    constexpr const char* kCanHold = "bytes of picture data can hold";
    const Claim claims[] = {
        {"a still lossy picture with alpha",
         Riff(Vp8x(0x10, kSide, kSide) + Chunk("ALPH", alpha) + Chunk("VP8 ", Vp8Claiming(vp8, kSide, kSide))),
         kCanHold},
        {"an animation's lossy first frame", Animation(kSide, kSide, Chunk("VP8 ", Vp8Claiming(small, kSide, kSide))),
         kCanHold},
        {"an animation's first frame larger than its frame",
         Animation(kSide, kSide, Chunk("VP8 ", Vp8Claiming(small, kSide, kSide)), kFixtureWidth, kFixtureHeight),
         "where its frame is of 24 x 16"},
        {"an animation's damaged lossless first frame", Animation(kSide, kSide, Chunk("VP8L", Vp8l(kSide, kSide, 90, true))),
         "damaged or cut short"},
        {"a damaged lossless picture", Riff(Chunk("VP8L", Vp8l(kSide, kSide, 90, true))), "damaged or cut short"},
    };
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / "claim.webp";
        WriteAll(path, c.bytes);
        std::uint64_t beyond = 0;
        const std::string said = InChild([&] { return LoadFailure(path, true) + "\n" + CheckSays(path); }, beyond);
        const std::size_t line = said.find('\n');
        ASSERT_NE(line, std::string::npos) << said;
        EXPECT_NE(said.substr(0, line).find(c.words), std::string::npos) << said;
        EXPECT_NE(said.substr(line + 1).find(c.words), std::string::npos) << said;
        // The picture, cleared, would take a gigabyte. A sanitizer's
        // allocator writes its own records for every block libwebp reserves
        // (ThreadSanitizer about half a gigabyte for these), so the bound
        // is the plain allocator's, checked in the Release run.
        if (!ZintraTest::kSanitized) {
            EXPECT_LT(beyond, std::uint64_t(400) << 20);
        }
    }
}

// Uncompressed alpha holds a byte a pixel.
TEST(WebpClaims, UncompressedAlphaMustHoldEveryPixel)
{
    TempFolder folder;
    const std::string vp8 = LossyFixture(folder.Path() / "small.webp");
    ASSERT_FALSE(vp8.empty());
    const std::size_t pixels = std::size_t(kFixtureWidth) * kFixtureHeight;
    for (const std::size_t held : {pixels, pixels - 1}) {
        SCOPED_TRACE(held);
        const std::string alpha = std::string(1, '\0') + std::string(held, char(200));
        const auto path = folder.Path() / "alpha.webp";
        WriteAll(path, Riff(Vp8x(0x10, kFixtureWidth, kFixtureHeight) + Chunk("ALPH", alpha) + Chunk("VP8 ", vp8)));
        const std::string said = LoadFailure(path, true);
        if (held == pixels) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(Load(path).pixels[3], char(200));
        } else {
            EXPECT_NE(said.find("bytes of picture data can hold"), std::string::npos) << said;
            EXPECT_NE(CheckSays(path).find("bytes of picture data can hold"), std::string::npos);
        }
    }
}

// A few bytes of lossless data make a picture of one colour of any size.
TEST(WebpClaims, ALosslessPictureOfOneColourIsRealWhateverItsSize)
{
    TempFolder folder;
    const auto largest = folder.Path() / "largest.webp";
    WriteAll(largest, Riff(Chunk("VP8L", Vp8l(kSide, kSide, 90))));
    EXPECT_LT(ReadAll(largest).size(), 40u);
    std::uint64_t width = 0, height = 0;
    EXPECT_EQ(QV::Host::Files::PictureDataProblem(FIF_WEBP, largest.string(), width, height), "");
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(height, kSide);
    EXPECT_EQ(LoadFailure(largest, false), "");

    const auto large = folder.Path() / "large.webp";
    WriteAll(large, Riff(Chunk("VP8L", Vp8l(3000, 2000, 90))));
    const Loaded loaded = Load(large);
    ASSERT_EQ(loaded.width, 3000);
    ASSERT_EQ(loaded.height, 2000);
    ASSERT_EQ(loaded.bits, 8);
    for (const std::size_t at : {std::size_t(0), loaded.pixels.size() / 2, loaded.pixels.size() - 4})
        EXPECT_EQ(loaded.pixels.substr(at, 4), std::string({char(0), char(90), char(0), char(255)})) << at;
}
