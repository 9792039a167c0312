// Valid files as other programs write them, which FreeImage's readers refuse
// or read short as they are: bitmaps with the newer information headers
// (ImageMagick's default, GIMP with colour-space information), WebP
// animations followed by a still copy of their first frame (ImageMagick),
// Photoshop files with ImageMagick's resolution, a greyscale document's
// alpha or saved selections. They open, and come back as they went in (a
// bitmap with its embedded profile and alpha mask, a Photoshop file with its
// resolution, an alpha that other readers see and its selections) or are
// named before anything is written.
#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/BatchCheck.h"
#include "host/app/Image.h"
#include "host/files/PsdChannels.h"
#include "host/files/PsdSections.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

const char* const kAdobeRgb = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

std::uint64_t LeAt(const std::string& bytes, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return v;
}

enum class Profile { None, Embedded, Linked };

// A bitmap FreeImage wrote (40-byte header, bit-field masks after it) as a
// writer with a newer header of `infoSize` bytes writes it: the masks inside
// the header, the alpha mask given, the colour space sRGB or a profile
// (embedded after the pixels, or linked by a path).
std::string WithNewerHeader(const std::string& older, std::uint32_t infoSize, std::uint32_t alphaMask,
                            Profile profile, const std::string& profileBytes)
{
    const bool bitFields = LeAt(older, 30, 4) == 3;
    const std::size_t rest = 54 + (bitFields ? 12 : 0);
    std::string info = older.substr(14, 40);
    info.replace(0, 4, Le(infoSize, 4));
    info += bitFields ? older.substr(54, 12) : std::string(12, '\0');
    info += Le(alphaMask, 4);
    const std::uint32_t colourSpace = profile == Profile::Embedded ? 0x4D424544 :  // "MBED"
                                      profile == Profile::Linked   ? 0x4C494E4B :  // "LINK"
                                                                     0x73524742;   // "sRGB"
    info += Le(colourSpace, 4) + std::string(48, '\0');  // end points and gamma
    const std::string data = older.substr(rest);
    if (infoSize == 124) {
        // Intent, then where the profile is, counted from this header.
        const std::uint64_t at = profile == Profile::None ? 0 : infoSize + data.size();
        info += Le(4, 4) + Le(at, 4) + Le(profile == Profile::None ? 0 : profileBytes.size(), 4) + Le(0, 4);
    }
    info.resize(infoSize, '\0');
    const std::uint64_t pixels = LeAt(older, 10, 4) - rest + 14 + infoSize;
    std::string file = "BM" + Le(0, 4) + Le(0, 4) + Le(pixels, 4) + info + data;
    if (infoSize == 124 && profile != Profile::None)
        file += profileBytes;
    file.replace(2, 4, Le(file.size(), 4));
    return file;
}

std::string BmpOf(const std::filesystem::path& scratch, FIBITMAP* bitmap)
{
    SaveBitmap(bitmap, FIF_BMP, scratch);
    return ReadAll(scratch);
}

// The host hands its profile out as Little CMS writes it.
std::vector<unsigned char> AsLittleCmsWritesIt(const std::string& profile)
{
    cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!opened)
        return {};
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(opened, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(opened, bytes.data(), &size);
    cmsCloseProfile(opened);
    return bytes;
}

// A bitmap FreeImage wrote of 32 bits a pixel (plain) as bit fields behind
// the 40-byte header, as FreeImage reads them.
std::string AsBitFields(const std::string& plain)
{
    std::string fields = plain.substr(0, 30) + Le(3, 4) + plain.substr(34, 20) + Le(0x00FF0000, 4) +
                         Le(0x0000FF00, 4) + Le(0x000000FF, 4) + plain.substr(54);
    fields.replace(10, 4, Le(LeAt(fields, 10, 4) + 12, 4));
    return fields;
}

std::uint64_t BeAt(const std::string& bytes, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return v;
}

// A Photoshop file (version 1) as the test reads it, its run-length and raw
// planes decoded: what another reader finds in it.
struct PsdRead {
    std::string problem;  // empty when it could be read
    int channels = 0, mode = 0, depth = 0;
    std::uint32_t width = 0, height = 0;
    std::map<int, std::string> resources;  // id: data
    int layerCount = 0;                    // as stored: negative when the merged alpha is transparency
    struct Layer {
        std::uint32_t top = 0, left = 0, bottom = 0, right = 0;
        std::vector<int> ids;             // channel ids, -1 transparency
        std::vector<std::string> planes;  // in that order
    };
    std::vector<Layer> layers;
    std::vector<std::string> merged;  // each channel's plane, top row first
};

// `rows` rows of `rowBytes` each at `at`: compression 0 (raw) or 1 (PackBits
// rows, their lengths first).
bool ReadPlanes(const std::string& b, std::size_t& at, int compression, std::uint32_t rows, std::uint32_t rowBytes,
                int planes, std::vector<std::string>& out)
{
    if (compression == 0) {
        for (int p = 0; p < planes; ++p) {
            if (at + std::size_t(rows) * rowBytes > b.size())
                return false;
            out.push_back(b.substr(at, std::size_t(rows) * rowBytes));
            at += std::size_t(rows) * rowBytes;
        }
        return true;
    }
    if (compression != 1 || at + std::size_t(planes) * rows * 2 > b.size())
        return false;
    std::vector<std::size_t> counts;
    for (std::size_t r = 0; r < std::size_t(planes) * rows; ++r)
        counts.push_back(std::size_t(BeAt(b, at + 2 * r, 2)));
    at += std::size_t(planes) * rows * 2;
    for (int p = 0; p < planes; ++p) {
        std::string plane;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::size_t end = at + counts[std::size_t(p) * rows + r];
            if (end > b.size())
                return false;
            std::string row;
            while (at < end) {
                const int n = static_cast<signed char>(b[at++]);
                if (n >= 0) {
                    row += b.substr(at, std::size_t(n) + 1);
                    at += std::size_t(n) + 1;
                } else if (n != -128) {
                    row.append(std::size_t(1 - n), b[at++]);
                }
            }
            if (row.size() != rowBytes)
                return false;
            plane += row;
        }
        out.push_back(plane);
    }
    return true;
}

PsdRead ReadPsd(const std::string& b)
{
    PsdRead psd;
    if (b.size() < 26 || b.compare(0, 4, "8BPS") != 0 || BeAt(b, 4, 2) != 1 ||
        (BeAt(b, 22, 2) != 8 && BeAt(b, 22, 2) != 16 && BeAt(b, 22, 2) != 32)) {
        psd.problem = "not an 8-, 16- or 32-bit Photoshop file of version 1";
        return psd;
    }
    const std::uint32_t sampleBytes = std::uint32_t(BeAt(b, 22, 2) / 8);
    psd.depth = int(BeAt(b, 22, 2));
    psd.channels = int(BeAt(b, 12, 2));
    psd.height = std::uint32_t(BeAt(b, 14, 4));
    psd.width = std::uint32_t(BeAt(b, 18, 4));
    psd.mode = int(BeAt(b, 24, 2));
    std::size_t at = 26 + 4 + std::size_t(BeAt(b, 26, 4));
    const std::size_t resourcesEnd = at + 4 + std::size_t(BeAt(b, at, 4));
    for (at += 4; at + 12 <= resourcesEnd;) {
        const int id = int(BeAt(b, at + 4, 2));
        const std::size_t name = (1 + std::size_t(static_cast<unsigned char>(b[at + 6])) + 1) & ~std::size_t(1);
        const std::size_t size = std::size_t(BeAt(b, at + 6 + name, 4));
        psd.resources[id] = b.substr(at + 6 + name + 4, size);
        at += 6 + name + 4 + size + (size & 1);
    }
    at = resourcesEnd;
    const std::size_t layersEnd = at + 4 + std::size_t(BeAt(b, at, 4));
    if (layersEnd > at + 4 && BeAt(b, at + 4, 4) > 0) {
        at += 8;
        psd.layerCount = static_cast<std::int16_t>(BeAt(b, at, 2));
        at += 2;
        std::vector<std::vector<std::size_t>> lengths;
        for (int l = 0; l < std::abs(psd.layerCount); ++l) {
            PsdRead::Layer layer;
            layer.top = std::uint32_t(BeAt(b, at, 4)), layer.left = std::uint32_t(BeAt(b, at + 4, 4));
            layer.bottom = std::uint32_t(BeAt(b, at + 8, 4)), layer.right = std::uint32_t(BeAt(b, at + 12, 4));
            const int channels = int(BeAt(b, at + 16, 2));
            at += 18;
            lengths.emplace_back();
            for (int c = 0; c < channels; ++c, at += 6) {
                layer.ids.push_back(static_cast<std::int16_t>(BeAt(b, at, 2)));
                lengths.back().push_back(std::size_t(BeAt(b, at + 2, 4)));
            }
            if (b.compare(at, 4, "8BIM") != 0) {
                psd.problem = "a layer record without its blend mode signature";
                return psd;
            }
            at += 16 + std::size_t(BeAt(b, at + 12, 4));
            psd.layers.push_back(layer);
        }
        for (std::size_t l = 0; l < psd.layers.size(); ++l) {
            PsdRead::Layer& layer = psd.layers[l];
            for (std::size_t length : lengths[l]) {
                std::size_t from = at + 2;
                if (!ReadPlanes(b, from, int(BeAt(b, at, 2)), layer.bottom - layer.top,
                                (layer.right - layer.left) * sampleBytes, 1, layer.planes) ||
                    from != at + length) {
                    psd.problem = "a layer's channel data do not match their length";
                    return psd;
                }
                at += length;
            }
        }
    }
    at = layersEnd;
    std::size_t from = at + 2;
    if (at + 2 > b.size() ||
        !ReadPlanes(b, from, int(BeAt(b, at, 2)), psd.height, psd.width * sampleBytes, psd.channels, psd.merged))
        psd.problem = "its merged picture cannot be read";
    return psd;
}

// A Photoshop file of the fixture's size: raw planes of `depth` bits, the
// image resources' blocks and the layer and mask section's data as given.
std::string PsdFile(int mode, const std::vector<std::string>& planes, const std::string& resources,
                    const std::string& layers = {}, int depth = 8)
{
    std::string psd = "8BPS" + Be(1, 2) + std::string(6, '\0') + Be(planes.size(), 2) + Be(kFixtureHeight, 4) +
                      Be(kFixtureWidth, 4) + Be(std::uint64_t(depth), 2) + Be(std::uint64_t(mode), 2);
    psd += Be(0, 4) + Be(resources.size(), 4) + resources + Be(layers.size(), 4) + layers + Be(0, 2);
    for (const std::string& plane : planes)
        psd += plane;
    return psd;
}

// A plane of the fixture's size from `sample` (x, y).
template <typename Sample>
std::string Plane(Sample sample)
{
    std::string plane;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x)
            plane += char(sample(x, y));
    return plane;
}

// Every byte turned (255 - b): 8- or 16-bit samples inverted.
std::string Inverted(std::string plane)
{
    for (char& v : plane)
        v = char(255 - static_cast<unsigned char>(v));
    return plane;
}

// 8-bit samples as 16-bit ones (v * 257, most significant byte first).
std::string Widened(const std::string& plane)
{
    std::string wide;
    for (char c : plane)
        wide += std::string(2, c);
    return wide;
}

// An 8-bit sample v as a 32-bit document holds it: v / 255 as a float,
// turned (1 - it, as a render inverting it computes) when asked.
float AsFloat(char v, bool inverted)
{
    const float f = float(static_cast<unsigned char>(v)) / 255.0f;
    return inverted ? 1.0f - f : f;
}

// 8-bit samples as a document of `depth` bits holds them (16: v * 257; 32:
// AsFloat, most significant byte first), turned when asked.
std::string AtDepth(const std::string& plane, int depth, bool inverted = false)
{
    if (depth == 8)
        return inverted ? Inverted(plane) : plane;
    if (depth == 16)
        return Widened(inverted ? Inverted(plane) : plane);
    std::string deep;
    for (char c : plane) {
        const float f = AsFloat(c, inverted);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        deep += Be(bits, 4);
    }
    return deep;
}

std::string ResolutionResource(const std::string& data)
{
    return "8BIM" + Be(0x03ED, 2) + Be(0, 2) + Be(data.size(), 4) + data;
}

// The layer and mask section's data of a document with transparency, with
// ImageMagick's layer in its layer information.
std::string MagickLayers(const std::vector<std::string>& colours, const std::string& transparency)
{
    const std::string info = PsdMagickLayerInfo(colours, transparency);
    return Be(info.size(), 4) + info + Be(0, 4);
}

// The same layer as Photoshop keeps a 16- or 32-bit document's layers: the
// layer information empty, then, after the global layer mask information,
// an "Lr16" or "Lr32" block (`key`) holding it.
std::string LayersBlock(const char* key, const std::vector<std::string>& colours, const std::string& transparency)
{
    const std::string info = PsdMagickLayerInfo(colours, transparency);
    return Be(0, 4) + Be(0, 4) + "8BIM" + key + Be(info.size(), 4) + info;
}

}  // namespace

TEST(OtherWritersFiles, BitmapsWithNewerHeadersOpenAsTheirOlderTwinAndComeBackAsBitmaps)
{
    TempFolder folder;
    const std::filesystem::path scratch = folder / "scratch.bmp";
    const Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
    const Bitmap rgba = MakeFixture(FIT_BITMAP, 32);
    const Bitmap palette(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, 256));
    const Bitmap nibbles(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, 16));
    const Bitmap fourBits(FreeImage_ConvertTo4Bits(nibbles.get()));
    const Bitmap rgb565(FreeImage_ConvertTo16Bits565(rgb.get()));
    const std::string adobe = ReadAll(kAdobeRgb);
    ASSERT_FALSE(adobe.empty());

    struct Case {
        const char* name;
        std::string older;  // what FreeImage writes and reads
        std::uint32_t infoSize, alphaMask;
        Profile profile;
        bool writtenBack = true;
        std::string twin = {};  // what reads the same behind the 40-byte header, when not `older`
    };
    // FreeImage writes 32 bits a pixel plainly, their fourth byte alpha;
    // ImageMagick writes them as bit fields with an alpha mask (without
    // one, bit fields hold no alpha).
    const std::string rgbaFields = AsBitFields(BmpOf(scratch, rgba.get()));
    const Case cases[] = {
        {"24 bits, V4", BmpOf(scratch, rgb.get()), 108, 0, Profile::None},
        {"24 bits, V5", BmpOf(scratch, rgb.get()), 124, 0, Profile::None},
        {"24 bits, 56 bytes", BmpOf(scratch, rgb.get()), 56, 0, Profile::None},
        {"32 bits with alpha as bit fields, V5", rgbaFields, 124, 0xFF000000, Profile::None, true,
         BmpOf(scratch, rgba.get())},
        {"16 bits 5-6-5, V5", BmpOf(scratch, rgb565.get()), 124, 0, Profile::None},
        {"16 bits 5-6-5, V4", BmpOf(scratch, rgb565.get()), 108, 0, Profile::None},
        {"8-bit palette, V5", BmpOf(scratch, palette.get()), 124, 0, Profile::None},
        // (Low-bit palettes come back in their own way: read only here.)
        {"4-bit palette, V5", BmpOf(scratch, fourBits.get()), 124, 0, Profile::None, false},
        {"embedded profile, V5", BmpOf(scratch, rgb.get()), 124, 0, Profile::Embedded},
        // The path is never opened: the picture is read as one without.
        {"linked profile, V5", BmpOf(scratch, rgb.get()), 124, 0, Profile::Linked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto older = folder / "older.bmp";
        WriteAll(older, c.twin.empty() ? c.older : c.twin);
        const Loaded expected = Load(older);
        ASSERT_EQ(expected.width, kFixtureWidth);

        const auto newer = folder / "newer.bmp";
        const std::string linked = std::string(kAdobeRgb) + '\0';
        const std::string bytes = WithNewerHeader(c.older, c.infoSize, c.alphaMask, c.profile,
                                                  c.profile == Profile::Linked ? linked : adobe);
        WriteAll(newer, bytes);
        Loaded loaded;
        ASSERT_NO_THROW(loaded = Load(newer));
        EXPECT_EQ(loaded.width, expected.width);
        EXPECT_EQ(loaded.height, expected.height);
        EXPECT_EQ(loaded.alpha, expected.alpha);
        EXPECT_TRUE(loaded.pixels == expected.pixels) << "the pixels differ from the older header's";
        if (c.profile == Profile::Embedded)
            EXPECT_TRUE(loaded.profile == AsLittleCmsWritesIt(adobe)) << loaded.profile.size() << " bytes";
        else
            EXPECT_TRUE(loaded.profile.empty());

        // The header alone, as the viewer and the check before a batch read it.
        AppTestHost host;
        host.AddFile(newer.string());
        Image info(&host);
        ASSERT_NO_THROW(info.LoadFile(1, 1.0f, false));
        EXPECT_EQ(info.Width(), kFixtureWidth);
        EXPECT_EQ(QV::Host::App::WriteBackProblem(newer.string(), 8), "");
        if (!c.writtenBack)
            continue;

        // What FreeImage writes back opens again, with the rendered pixels.
        ASSERT_NO_THROW(RenderInverted(newer));
        EXPECT_EQ(ReadAll(newer).substr(0, 2), "BM");
        Loaded again;
        ASSERT_NO_THROW(again = Load(newer));
        ASSERT_EQ(again.pixels.size(), expected.pixels.size());
        // An embedded profile comes back with it, in a V5 header.
        EXPECT_TRUE(again.profile == loaded.profile) << again.profile.size() << " bytes";
        if (c.profile == Profile::Embedded) {
            EXPECT_EQ(LeAt(ReadAll(newer), 14, 4), 124u);
        }
        std::size_t inverted = 0;
        for (std::size_t i = 0; i < again.pixels.size(); ++i)
            if (i % 4 != 3 && static_cast<unsigned char>(again.pixels[i]) ==
                                  255 - static_cast<unsigned char>(expected.pixels[i]))
                ++inverted;
        // A palette may come back quantised; most samples are exact.
        EXPECT_GT(inverted, again.pixels.size() * 3 / 4 * 9 / 10);
    }
}

namespace {

// A WebP animation of `frames` frames, each the bitstream of `still` (a
// still WebP of the fixture's size) placed at (left, top) on a canvas `more`
// pixels wider and higher than the fixture.
std::string WebpAnimation(const std::string& still, int frames, unsigned left = 0, unsigned top = 0,
                          unsigned more = 0)
{
    std::string chunks;
    for (int i = 0; i < frames; ++i) {
        const std::string frame = Le(left / 2, 3) + Le(top / 2, 3) + Le(kFixtureWidth - 1, 3) +
                                  Le(kFixtureHeight - 1, 3) + Le(100, 3) + std::string(1, '\0') + still.substr(12);
        chunks += "ANMF" + Le(frame.size(), 4) + frame + (frame.size() % 2 ? std::string(1, '\0') : "");
    }
    const std::string body = "WEBP" +
                             ("VP8X" + Le(10, 4) + std::string{0x02, 0, 0, 0} + Le(kFixtureWidth + more - 1, 3) +
                              Le(kFixtureHeight + more - 1, 3)) +
                             ("ANIM" + Le(6, 4) + Le(0xFFFFFFFF, 4) + Le(0, 2)) + chunks;
    return "RIFF" + Le(body.size(), 4) + body;
}

}  // namespace

TEST(OtherWritersFiles, AnAnimatedWebpIsNamedForItsFramesAsAnAnimatedPngIs)
{
    TempFolder folder;
    const std::filesystem::path scratch = folder / "scratch";
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_WEBP, scratch, WEBP_LOSSLESS);
    const std::string still = ReadAll(scratch);
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, scratch);
    const std::string png = ReadAll(scratch);

    // Two frames of the still picture's bitstream, then, as ImageMagick
    // writes it, a still copy after the container.
    const std::string animation = WebpAnimation(still, 2);
    const std::string apng = png.substr(0, 33) + PngChunk("acTL" + Be(2, 4) + Be(0, 4)) + png.substr(33);

    const std::pair<const char*, std::string> cases[] = {
        {"animation.webp", animation + still},
        {"animation.png", apng},
    };
    std::vector<std::string> said;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        WriteAll(path, bytes);
        // Its first frame is shown.
        Loaded first;
        ASSERT_NO_THROW(first = Load(path));
        EXPECT_EQ(first.width, kFixtureWidth);
        // OK names it before anything is written.
        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_NE(checks[0].problem.find("it holds 2 pages, frames or layers"), std::string::npos)
            << checks[0].problem;
        said.push_back(checks[0].problem.substr(checks[0].problem.find(name) + std::strlen(name)));
    }
    EXPECT_EQ(said[0], said[1]);
}

// A WebP animation of one frame is read at the frame's own size: where the
// frame does not fill its canvas, the canvas and the frame's place on it
// would be lost, so OK names it before anything is written (and a write-back
// refuses it); one whose frame fills its canvas passes and comes back.
TEST(OtherWritersFiles, AWebpAnimationOfOneFrameNotFillingItsCanvasIsNamed)
{
    TempFolder folder;
    const std::filesystem::path scratch = folder / "scratch";
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_WEBP, scratch, WEBP_LOSSLESS);
    const std::string still = ReadAll(scratch);
    const std::string off = "its one animation frame of " + std::to_string(kFixtureWidth) + " x " +
                            std::to_string(kFixtureHeight) + " pixels lies at ";
    const auto canvas = [&](unsigned more) {
        return " on a canvas of " + std::to_string(kFixtureWidth + more) + " x " +
               std::to_string(kFixtureHeight + more) + ", and only the frame would be written back";
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string said;  // by OK's check; empty when it passes
    };
    const Case cases[] = {
        {"placed at (10, 10) on a larger canvas", WebpAnimation(still, 1, 10, 10, 20), off + "(10, 10)" + canvas(20)},
        {"at the canvas's corner, smaller", WebpAnimation(still, 1, 0, 0, 4), off + "(0, 0)" + canvas(4)},
        {"filling its canvas", WebpAnimation(still, 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "animation.webp";
        WriteAll(path, c.bytes);
        Loaded first;
        ASSERT_NO_THROW(first = Load(path));
        EXPECT_EQ(first.width, kFixtureWidth);
        EXPECT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), c.said);
        if (c.said.empty()) {
            EXPECT_NO_THROW(RenderInverted(path));
        } else {
            EXPECT_THROW(RenderInverted(path), QV::Exception);
            EXPECT_EQ(ReadAll(path), c.bytes) << "the file was changed";
        }
    }
}

// Run-length bitmaps (ImageMagick's -compress RLE), which FreeImage refuses
// as damaged: every pixel reads as its table entry (entry 0 where only a
// delta passes), the check before a batch passes them, and they come back as
// bitmaps with a colour table: 8 bits run-length coded again, with the
// sizes in the header that the coding gives; 4 bits uncompressed (FreeImage
// runs no 4-bit bitmap).
TEST(OtherWritersFiles, RunLengthBitmapsOpenAndComeBackWithTheirColours)
{
    TempFolder folder;
    struct Case {
        const char* name;
        RunLengthBmp bmp;
    };
    std::vector<Case> cases = {{"RLE8", MakeRunLengthBmp(8)}, {"RLE4", MakeRunLengthBmp(4)}};
    for (int bpp : {8, 4}) {
        // Without the end-of-bitmap code after the last row's runs.
        RunLengthBmp open = MakeRunLengthBmp(bpp);
        open.bytes.erase(open.endOfBitmap);
        open.bytes.replace(2, 4, Le(open.bytes.size(), 4));
        cases.push_back({bpp == 8 ? "RLE8 without an end code" : "RLE4 without an end code", open});
    }
    RunLengthBmp newer = MakeRunLengthBmp(8);
    newer.bytes = WithNewerHeader(newer.bytes, 124, 0, Profile::None, "");
    cases.push_back({"RLE8, V5 header", newer});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "runs.bmp";
        WriteAll(path, c.bmp.bytes);
        const int bpp = int(LeAt(c.bmp.bytes, 28, 2));
        auto expected = [&](bool inverted) {
            std::string pixels;
            for (const auto& row : c.bmp.entries)
                for (int entry : row)
                    for (int k = 0; k < 4; ++k) {
                        const int v = k == 3 ? 255 : c.bmp.colours[std::size_t(entry)][std::size_t(k)];
                        pixels += char(inverted && k < 3 ? 255 - v : v);
                    }
            return pixels;
        };
        Loaded loaded;
        ASSERT_NO_THROW(loaded = Load(path));
        EXPECT_EQ(loaded.width, c.bmp.width);
        EXPECT_EQ(loaded.height, c.bmp.height);
        EXPECT_TRUE(loaded.pixels == expected(false)) << "the pixels differ from their table entries";

        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0].problem, "");

        ASSERT_NO_THROW(RenderInverted(path));
        const std::string written = ReadAll(path);
        ASSERT_EQ(written.substr(0, 2), "BM");
        EXPECT_EQ(LeAt(written, 14, 4), 40u);
        EXPECT_EQ(LeAt(written, 28, 2), std::uint64_t(bpp)) << "bits a pixel";
        EXPECT_EQ(LeAt(written, 30, 4), bpp == 8 ? 1u : 0u) << "compression";
        EXPECT_EQ(LeAt(written, 2, 4), written.size()) << "the file size its header gives";
        if (bpp == 8) {
            EXPECT_EQ(LeAt(written, 34, 4), written.size() - LeAt(written, 10, 4)) << "the coded data's size";
        }
        // Every colour of the picture is an entry of the written table.
        const std::uint64_t used = LeAt(written, 46, 4), entries = used ? used : 1u << bpp;
        for (const auto& colour : c.bmp.colours) {
            bool found = false;
            for (std::uint64_t i = 0; i < entries; ++i) {
                const std::size_t at = std::size_t(54 + 4 * i);
                found = found || (static_cast<unsigned char>(written[at + 2]) == 255 - colour[0] &&
                                  static_cast<unsigned char>(written[at + 1]) == 255 - colour[1] &&
                                  static_cast<unsigned char>(written[at]) == 255 - colour[2]);
            }
            EXPECT_TRUE(found) << "colour " << colour[0] << " " << colour[1] << " " << colour[2];
        }
        Loaded again;
        ASSERT_NO_THROW(again = Load(path));
        EXPECT_TRUE(again.pixels == expected(true)) << "the written pixels differ";
    }
}

// A few bytes of runs that end the bitmap early claim a picture of any size:
// one whose runs leave more pixels unpainted than they paint, and more than
// 2048 x 2048 of them, is refused from its codes, before anything of its
// size is allocated; a sprite-like picture up to that size still opens.
TEST(OtherWritersFiles, RunLengthBitmapsThatPaintTooLittleOfTheirSizeAreRefused)
{
    TempFolder folder;
    const RunLengthBmp rle8 = MakeRunLengthBmp(8), rle4 = MakeRunLengthBmp(4);
    auto resized = [](std::string bytes, std::uint32_t width, std::uint32_t height) {
        for (int i = 0; i < 4; ++i) {
            bytes[std::size_t(18 + i)] = char((width >> (8 * i)) & 0xFF);
            bytes[std::size_t(22 + i)] = char((height >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"RLE8 claiming 30000 x 30000", resized(rle8.bytes, 30000, 30000), true},
        {"RLE4 claiming 30000 x 30000", resized(rle4.bytes, 30000, 30000), true},
        {"RLE8 claiming 2049 x 2048", resized(rle8.bytes, 2049, 2048), true},
        {"RLE8 claiming 2048 x 2048", resized(rle8.bytes, 2048, 2048), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "sparse.bmp";
        WriteAll(path, c.bytes);
        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        if (!c.refused) {
            EXPECT_EQ(checks[0].problem, "");
            EXPECT_NO_THROW(Load(path));
            continue;
        }
        EXPECT_NE(checks[0].problem.find("but its runs paint only"), std::string::npos) << checks[0].problem;
        try {
            Load(path);
            ADD_FAILURE() << "loaded";
        } catch (const QV::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("but its runs paint only"), std::string::npos) << e.what();
        }
    }
}

// A run-length bitmap whose runs stop before its last row, or whose colour
// table is cut short, is refused saying so, in the viewer and by the check
// before a batch.
TEST(OtherWritersFiles, RunLengthBitmapsCutShortAreRefused)
{
    TempFolder folder;
    const RunLengthBmp rle8 = MakeRunLengthBmp(8), rle4 = MakeRunLengthBmp(4);
    const std::pair<const char*, std::string> cases[] = {
        {"RLE8 cut inside the last row's run", rle8.bytes.substr(0, rle8.lastRow + 1)},
        {"RLE8 without its last row", rle8.bytes.substr(0, rle8.lastRow)},
        {"RLE4 without its last row", rle4.bytes.substr(0, rle4.lastRow)},
        {"RLE4 cut inside an absolute run", rle4.bytes.substr(0, rle4.bytes.size() - 10)},
        {"colour table cut short", rle8.bytes.substr(0, 14 + 40 + 10)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder / "cut.bmp";
        WriteAll(path, bytes);
        try {
            Load(path);
            ADD_FAILURE() << "loaded";
        } catch (const QV::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
        }
        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_NE(checks[0].problem.find("cut short"), std::string::npos) << checks[0].problem;
    }
}

// A Photoshop file's resolution comes back as its writer stored it, unit
// and all: ImageMagick stores 300 dpi as 300 + 1/65536, which FreeImage
// reads as no resolution (it wrote 72 dpi back); Photoshop stores pixels per
// inch even where it shows centimetres, which FreeImage takes for pixels per
// centimetre; a fraction FreeImage drops. The written file's resource holds
// the same bytes, beside the rendered pixels, with metadata or without.
TEST(OtherWritersFiles, PhotoshopResolutionComesBackAsItsWriterStoredIt)
{
    // ImageMagick rounds twice: 300 dpi is 300 * 65536 + 1.
    auto magick = [](double perInch, int unit) {
        const std::string value = Be(std::uint64_t(perInch * 65536.0 + 0.5 + 0.5), 4);
        return value + Be(std::uint64_t(unit), 2) + Be(std::uint64_t(unit), 2);
    };
    auto photoshop = [](double perInch, int unit) {
        return Be(std::uint64_t(perInch * 65536.0), 4) + Be(std::uint64_t(unit), 2) + Be(std::uint64_t(unit), 2);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"ImageMagick, 300 dpi", magick(300, 1) + magick(300, 1)},
        {"ImageMagick, 96 x 150 dpi", magick(96, 1) + magick(150, 1)},
        {"ImageMagick, 118.11 dots per centimetre", magick(2.54 * 118.11, 2) + magick(2.54 * 118.11, 2)},
        {"Photoshop, 300 dpi", photoshop(300, 1) + photoshop(300, 1)},
        {"Photoshop, 300 dpi shown in centimetres", photoshop(300, 2) + photoshop(300, 2)},
        {"Photoshop, 72.5 dpi", photoshop(72.5, 1) + photoshop(72.5, 1)},
    };
    const std::string red = Plane(PsdSample), green = Plane(PsdAlpha);
    const std::string blue = Plane([](int x, int y) { return 255 - PsdSample(x, y); });
    for (const bool withMetadata : {false, true})
        for (const auto& [name, resolution] : cases) {
            SCOPED_TRACE(std::string(name) + (withMetadata ? ", with metadata" : ""));
            ASSERT_EQ(resolution.size(), 16u);
            TempFolder folder;
            const auto path = folder / "res.psd";
            WriteAll(path, PsdFile(3, {red, green, blue}, ResolutionResource(resolution)));
            if (withMetadata) {
                Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
                image->readMetadata();
                image->xmpData()["Xmp.dc.title"] = "lang=x-default Harbour";
                image->writeMetadata();
            }
            ASSERT_NO_THROW(RenderInverted(path));
            const PsdRead written = ReadPsd(ReadAll(path));
            ASSERT_EQ(written.problem, "");
            EXPECT_TRUE(written.resources.count(0x03ED) && written.resources.at(0x03ED) == resolution)
                << "the resolution resource changed";
            EXPECT_EQ(written.resources.count(0x0424), withMetadata ? 1u : 0u) << "XMP";
            ASSERT_EQ(written.merged.size(), 3u);
            int wrong = 0;
            for (int c = 0; c < 3; ++c)
                for (std::size_t i = 0; i < red.size(); ++i)
                    wrong += static_cast<unsigned char>(written.merged[std::size_t(c)][i]) !=
                             255 - static_cast<unsigned char>((c == 0 ? red : c == 1 ? green : blue)[i]);
            EXPECT_EQ(wrong, 0) << "samples not rendered";
        }
}

// A Photoshop file with transparency comes back with it marked, as
// ImageMagick writes it: one layer holding the colour channels and the
// transparency as channel -1, the layer count negative. ImageMagick takes the
// merged picture's extra channel for transparency only then, as the format
// says. A greyscale or RGB document as ImageMagick writes it, in 8, 16 or 32
// bits, and a 16- or 32-bit one whose layer Photoshop's way sits in an
// "Lr16" or "Lr32" block: it loads with its alpha, the merged picture and the
// layer written both hold the rendered colours and the alpha at the
// document's depth, and the file is still read as one picture with its alpha.
TEST(OtherWritersFiles, PhotoshopFileWithAlphaComesBackWithItsTransparencyMarked)
{
    const std::string grey = Plane(PsdSample), alpha = Plane(PsdAlpha);
    const std::string green = Plane([](int x, int y) { return (x * 7 + y * 13) & 255; });
    const std::string blue = Plane([](int x, int y) { return 255 - PsdSample(x, y); });
    const std::string magick72 = Be(0x00480001, 4) + Be(1, 2) + Be(1, 2) + Be(0x00480001, 4) + Be(1, 2) + Be(1, 2);
    const std::string wideGrey = Widened(grey), wideAlpha = Widened(alpha);
    const std::vector<std::string> wideRgb = {wideGrey, Widened(green), Widened(blue)};

    using P = const std::filesystem::path&;
    struct Case {
        const char* name;
        std::function<void(P)> make;
        int depth;
        std::vector<std::string> colours;  // 8-bit planes before the render
    };
    const Case cases[] = {
        {"grey, as ImageMagick writes it",
         [&](P p) {
             WriteAll(p, PsdFile(1, {grey, alpha}, ResolutionResource(magick72), MagickLayers({grey}, alpha)));
         },
         8, {grey}},
        {"grey, as ImageMagick writes it, 16 bits",
         [&](P p) {
             WriteAll(p, PsdFile(1, {wideGrey, wideAlpha}, ResolutionResource(magick72),
                                 MagickLayers({wideGrey}, wideAlpha), 16));
         },
         16, {grey}},
        {"RGB, as ImageMagick writes it",
         [&](P p) {
             WriteAll(p, PsdFile(3, {grey, green, blue, alpha}, ResolutionResource(magick72),
                                 MagickLayers({grey, green, blue}, alpha)));
         },
         8, {grey, green, blue}},
        {"RGB, as ImageMagick writes it, 16 bits",
         [&](P p) {
             WriteAll(p, PsdFile(3, {wideRgb[0], wideRgb[1], wideRgb[2], wideAlpha}, ResolutionResource(magick72),
                                 MagickLayers(wideRgb, wideAlpha), 16));
         },
         16, {grey, green, blue}},
        {"RGB, 16 bits, the layer in an Lr16 block",
         [&](P p) {
             WriteAll(p, PsdFile(3, {wideRgb[0], wideRgb[1], wideRgb[2], wideAlpha}, {},
                                 LayersBlock("Lr16", wideRgb, wideAlpha), 16));
         },
         16, {grey, green, blue}},
        {"grey, 32 bits, the layer count -1 as ImageMagick writes it",
         [&](P p) {
             WriteAll(p, PsdFile(1, {AtDepth(grey, 32), AtDepth(alpha, 32)}, ResolutionResource(magick72),
                                 MagickLayers({AtDepth(grey, 32)}, AtDepth(alpha, 32)), 32));
         },
         32, {grey}},
        {"grey, 32 bits, the layer in an Lr32 block",
         [&](P p) {
             WriteAll(p, PsdFile(1, {AtDepth(grey, 32), AtDepth(alpha, 32)}, {},
                                 LayersBlock("Lr32", {AtDepth(grey, 32)}, AtDepth(alpha, 32)), 32));
         },
         32, {grey}},
        {"RGB, 32 bits, the layer in an Lr32 block",
         [&](P p) {
             const std::vector<std::string> rgb = {AtDepth(grey, 32), AtDepth(green, 32), AtDepth(blue, 32)};
             WriteAll(p, PsdFile(3, {rgb[0], rgb[1], rgb[2], AtDepth(alpha, 32)}, {},
                                 LayersBlock("Lr32", rgb, AtDepth(alpha, 32)), 32));
         },
         32, {grey, green, blue}},
    };
    // How many samples of a picture loaded from such a document are not
    // the colours (turned when asked) and the alpha given.
    const auto wrongSamples = [&](const Loaded& l, const std::vector<std::string>& colours, int depth,
                                  bool inverted) {
        if (l.bits != depth || l.pixels.size() != grey.size() * 4 * std::size_t(depth / 8))
            return int(grey.size() * 4);
        auto same = [&](std::size_t pixel, int channel, char v, bool turned) {
            const unsigned char* at = reinterpret_cast<const unsigned char*>(l.pixels.data()) +
                                      (pixel * 4 + std::size_t(channel)) * std::size_t(depth / 8);
            const unsigned byte = static_cast<unsigned char>(turned ? char(255 - static_cast<unsigned char>(v)) : v);
            if (depth == 8)
                return *at == byte;
            if (depth == 16) {
                std::uint16_t s;
                std::memcpy(&s, at, 2);
                return s == byte * 257;
            }
            float f;
            std::memcpy(&f, at, 4);
            return f == AsFloat(v, turned);
        };
        int wrong = 0;
        for (std::size_t i = 0; i < grey.size(); ++i) {
            for (int channel = 0; channel < 3; ++channel)
                wrong += !same(i, channel, colours[std::min<std::size_t>(std::size_t(channel), colours.size() - 1)][i],
                               inverted);
            wrong += !same(i, 3, alpha[i], false);
        }
        return wrong;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "alpha.psd";
        c.make(path);
        ASSERT_EQ(ReadPsd(ReadAll(path)).problem, "");
        EXPECT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "");
        {
            const Loaded was = Load(path);
            EXPECT_TRUE(was.alpha);
            EXPECT_EQ(wrongSamples(was, c.colours, c.depth, false), 0) << "samples loaded wrong";
        }
        try {
            RenderInverted(path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }

        const PsdRead written = ReadPsd(ReadAll(path));
        ASSERT_EQ(written.problem, "");
        EXPECT_EQ(written.mode, c.colours.size() == 1 ? 1 : 3);
        EXPECT_EQ(written.depth, c.depth);
        ASSERT_EQ(written.channels, int(c.colours.size()) + 1);
        EXPECT_EQ(written.layerCount, -1) << "the merged alpha is not marked as transparency";
        ASSERT_EQ(written.merged.size(), c.colours.size() + 1);
        for (std::size_t k = 0; k < c.colours.size(); ++k)
            EXPECT_TRUE(written.merged[k] == AtDepth(c.colours[k], c.depth, true)) << "merged channel " << k;
        EXPECT_TRUE(written.merged.back() == AtDepth(alpha, c.depth)) << "merged alpha";
        if (written.layers.size() != 1) {
            ADD_FAILURE() << written.layers.size() << " layers";
            continue;
        }
        const PsdRead::Layer& layer = written.layers[0];
        EXPECT_EQ(layer.top, 0u);
        EXPECT_EQ(layer.left, 0u);
        EXPECT_EQ(layer.bottom, std::uint32_t(kFixtureHeight));
        EXPECT_EQ(layer.right, std::uint32_t(kFixtureWidth));
        ASSERT_EQ(layer.ids.size(), c.colours.size() + 1);
        ASSERT_EQ(layer.planes.size(), layer.ids.size());
        std::vector<int> ids = layer.ids;
        std::sort(ids.begin(), ids.end());
        for (std::size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(ids[k], int(k) - 1) << "channel ids";
        for (std::size_t k = 0; k < layer.ids.size(); ++k) {
            const int id = layer.ids[k];
            if (id >= -1 && id < int(c.colours.size())) {
                EXPECT_TRUE(layer.planes[k] == (id == -1 ? AtDepth(alpha, c.depth)
                                                         : AtDepth(c.colours[std::size_t(id)], c.depth, true)))
                    << "layer channel " << id;
            }
        }

        // Still one picture, read with its alpha.
        EXPECT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "");
        const Loaded again = Load(path);
        EXPECT_TRUE(again.alpha);
        EXPECT_EQ(wrongSamples(again, c.colours, c.depth, true), 0) << "samples read back wrong";
    }
}

// A flat Photoshop document's channels after its colour channels are saved
// selections (alpha channels in Photoshop's sense), not transparency: only a
// negative layer count makes the first of them the merged picture's
// transparency, as the format says and ImageMagick reads it (FreeImage reads
// an RGB document's fourth channel as alpha whatever the count). Such a
// document loads opaque, its header as well, and comes back in its mode
// (CMYK as RGB) with the same channels and no layer, its colours rendered and
// every selection byte for byte as it was, at the depth written (16 bits
// written at 8 by their high bytes). One with transparency keeps it, marked,
// and its further selections after it. The originals are raw, or run-length
// coded as FreeImage writes them, in a PSD or a PSB.
TEST(OtherWritersFiles, PhotoshopSavedSelectionsAreNoTransparencyAndComeBackAsTheyWere)
{
    const std::string grey = Plane(PsdSample), alpha = Plane(PsdAlpha);
    const std::string green = Plane([](int x, int y) { return (x * 7 + y * 13) & 255; });
    const std::string blue = Plane([](int x, int y) { return 255 - PsdSample(x, y); });
    // A selection as Photoshop saves one: runs of none and all.
    const std::string ellipse =
        Plane([](int x, int y) { return (x - 12) * (x - 12) + 4 * (y - 8) * (y - 8) < 64 ? 255 : 0; });
    const std::vector<std::string> wideRgb = {Widened(grey), Widened(green), Widened(blue)};
    std::vector<std::string> inks, fixture;
    for (int c = 0; c < 4; ++c) {
        inks.push_back(Plane([c](int x, int y) { return 255 - PsdInk(x, y, c); }));
        fixture.push_back(Plane([c](int x, int y) {
            const Rgba16 p = FixturePixel(x, y);
            return (c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a) >> 8;
        }));
    }

    using P = const std::filesystem::path&;
    struct Case {
        const char* name;
        std::function<void(P)> make;
        int colours;                           // colour channels; CMYK's four come back as RGB's three
        bool transparency;                     // the first extra channel is the merged transparency
        bool keepHighBitDepth = true;          // else 16 bits are rendered and written at 8
        std::vector<std::string> planes = {};  // its merged picture, where the test does not read it (a PSB)
    };
    const Case cases[] = {
        {"grey + 1", [](P p) { WritePsd(p, PsdMode::Greyscale, {}, PsdExtra::Selection); }, 1, false},
        {"grey + 1, 16 bits",
         [&](P p) { WriteAll(p, PsdFile(1, {wideRgb[0], Widened(ellipse)}, {}, {}, 16)); }, 1, false},
        {"RGB + 1", [&](P p) { WriteAll(p, PsdFile(3, {grey, green, blue, ellipse}, {})); }, 3, false},
        {"RGB + 1, 16 bits",
         [&](P p) { WriteAll(p, PsdFile(3, {wideRgb[0], wideRgb[1], wideRgb[2], Widened(ellipse)}, {}, {}, 16)); },
         3, false},
        {"RGB + 1, 16 bits written at 8",
         [&](P p) { WriteAll(p, PsdFile(3, {wideRgb[0], wideRgb[1], wideRgb[2], Widened(ellipse)}, {}, {}, 16)); },
         3, false, false},
        {"RGB + 1 as FreeImage writes it, run-length rows",
         [](P p) { SaveBitmap(MakeFixture(FIT_BITMAP, 32).get(), FIF_PSD, p); }, 3, false},
        {"RGB + 1 as FreeImage writes it, a PSB",
         [](P p) { SaveBitmap(MakeFixture(FIT_BITMAP, 32).get(), FIF_PSD, p, PSD_PSB); }, 3, false, true, fixture},
        {"RGB + 2", [&](P p) { WriteAll(p, PsdFile(3, {grey, green, blue, alpha, ellipse}, {})); }, 3, false},
        {"RGB + 2, 16 bits",
         [&](P p) {
             WriteAll(p, PsdFile(3, {wideRgb[0], wideRgb[1], wideRgb[2], Widened(alpha), Widened(ellipse)}, {}, {},
                                 16));
         },
         3, false},
        {"CMYK + 1", [](P p) { WritePsd(p, PsdMode::Cmyk, {}, PsdExtra::Selection); }, 4, false},
        {"grey with transparency + 1",
         [&](P p) { WriteAll(p, PsdFile(1, {grey, alpha, ellipse}, {}, MagickLayers({grey}, alpha))); }, 1, true},
        {"RGB with transparency + 1, 16 bits",
         [&](P p) {
             WriteAll(p, PsdFile(3, {wideRgb[0], wideRgb[1], wideRgb[2], Widened(alpha), Widened(ellipse)}, {},
                                 MagickLayers(wideRgb, Widened(alpha)), 16));
         },
         3, true},
        {"CMYK with transparency + 1",
         [&](P p) {
             WriteAll(p, PsdFile(4, {inks[0], inks[1], inks[2], inks[3], alpha, ellipse}, {},
                                 MagickLayers(inks, alpha)));
         },
         4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "selections.psd";
        c.make(path);
        const PsdRead before = c.planes.empty() ? ReadPsd(ReadAll(path)) : PsdRead{};
        const std::vector<std::string>& was = c.planes.empty() ? before.merged : c.planes;
        const int depth = c.planes.empty() ? before.depth : 8;
        const std::size_t colourAndAlpha = std::size_t(c.colours) + (c.transparency ? 1 : 0);
        ASSERT_TRUE(before.problem.empty() && was.size() > colourAndAlpha) << before.problem;
        const std::size_t extras = was.size() - colourAndAlpha;

        // Opaque unless it has transparency, the header read alone as well.
        {
            AppTestHost host;
            host.AddFile(path.string());
            Image info(&host);
            EXPECT_NO_THROW(info.LoadFile(1, 1.0f, false));
            EXPECT_EQ(info.HasAlpha(), c.transparency) << "header";
        }
        const Loaded loaded = Load(path);
        if (loaded.bits != depth) {
            ADD_FAILURE() << "loaded in " << loaded.bits << " bits";
            continue;
        }
        EXPECT_EQ(loaded.alpha, c.transparency);
        int wrongAlpha = 0;
        for (std::size_t i = 0; i < grey.size(); ++i) {
            unsigned a = 0, expected = depth == 16 ? 65535 : 255;
            if (depth == 8) {
                a = static_cast<unsigned char>(loaded.pixels[i * 4 + 3]);
            } else {
                std::uint16_t v;
                std::memcpy(&v, loaded.pixels.data() + i * 8 + 6, 2);
                a = v;
            }
            if (c.transparency)
                expected = unsigned(BeAt(was[std::size_t(c.colours)], i * std::size_t(depth / 8), depth / 8));
            wrongAlpha += a != expected;
        }
        EXPECT_EQ(wrongAlpha, 0) << "alpha samples not as the file has them";

        try {
            RenderInverted(path, c.keepHighBitDepth);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const PsdRead written = ReadPsd(ReadAll(path));
        if (!written.problem.empty()) {
            ADD_FAILURE() << written.problem;
            continue;
        }
        const int writtenDepth = c.keepHighBitDepth ? depth : 8;
        // A plane of the original at the depth written: 16 bits at 8 by the high byte.
        auto atDepth = [&](const std::string& plane) {
            if (writtenDepth == depth)
                return plane;
            std::string high;
            for (std::size_t i = 0; i < plane.size(); i += 2)
                high += plane[i];
            return high;
        };
        const int colours = c.colours == 4 ? 3 : c.colours;
        EXPECT_EQ(written.mode, c.colours == 4 ? 3 : c.colours == 1 ? 1 : 3);
        EXPECT_EQ(written.layerCount, c.transparency ? -1 : 0) << "layers";
        EXPECT_EQ(written.layers.size(), c.transparency ? 1u : 0u);
        if (written.depth != writtenDepth ||
            written.merged.size() != std::size_t(colours) + (c.transparency ? 1 : 0) + extras) {
            ADD_FAILURE() << written.merged.size() << " channels written of " << written.depth << " bits";
            continue;
        }
        // FreeImage's grey levels of 16-bit RGB samples may fall one short.
        const unsigned slack = writtenDepth == 16 && colours == 1 ? 1 : 0;
        for (int k = 0; k < colours && c.colours != 4; ++k) {
            const std::string& now = written.merged[std::size_t(k)];
            const std::string expected = Inverted(atDepth(was[std::size_t(k)]));
            const int bytes = writtenDepth / 8;
            int wrong = 0;
            for (std::size_t i = 0; i < now.size(); i += std::size_t(bytes)) {
                const std::uint64_t a = BeAt(now, i, bytes), b = BeAt(expected, i, bytes);
                wrong += (a > b ? a - b : b - a) > slack;
            }
            EXPECT_EQ(wrong, 0) << "samples of colour channel " << k << " not inverted";
        }
        if (c.transparency) {
            EXPECT_TRUE(written.merged[std::size_t(colours)] == atDepth(was[std::size_t(c.colours)]))
                << "transparency";
        }
        for (std::size_t k = 0; k < extras; ++k)
            EXPECT_TRUE(written.merged[written.merged.size() - extras + k] == atDepth(was[was.size() - extras + k]))
                << "saved selection " << k;

        // And read again as before.
        EXPECT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "");
        EXPECT_EQ(Load(path).alpha, c.transparency);
    }
}

// A greyscale document of 32 bits without transparency, one channel or with
// a saved selection, its layer section absent or empty, comes back a
// greyscale document of 32 bits that ImageMagick reads as it read the
// original, the selection as it was, after a write-back and after a render
// that keeps the depth (FreeImage labels one float channel RGB, which no
// reader opens).
TEST(OtherWritersFiles, FloatGreyPhotoshopDocumentComesBackGreyscale)
{
    const std::string grey = Plane(PsdSample);
    const std::string ellipse =
        Plane([](int x, int y) { return (x - 12) * (x - 12) + 4 * (y - 8) * (y - 8) < 64 ? 255 : 0; });
    struct Case {
        const char* name;
        std::vector<std::string> selections;  // 8-bit planes, written at 32 bits
        std::string layers;                   // the layer and mask section's data
    };
    const Case cases[] = {
        {"one channel, no layer section", {}, {}},
        {"one channel, a layer section of no layers", {}, Be(0, 4) + Be(0, 4)},
        {"a saved selection", {ellipse}, {}},
    };
    // ImageMagick's reading of a file as 8-bit grey levels; empty when it refuses it.
    const auto magickGrey = [](const std::filesystem::path& path) {
        const auto out = path.parent_path() / "magick.grey";
        std::filesystem::remove(out);
        return Shell("convert '" + path.string() + "' -depth 8 'gray:" + out.string() + "' 2>/dev/null")
                   ? ReadAll(out)
                   : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "float.psd";
        std::vector<std::string> planes = {AtDepth(grey, 32)};
        for (const std::string& selection : c.selections)
            planes.push_back(AtDepth(selection, 32));
        WriteAll(path, PsdFile(1, planes, {}, c.layers, 32));
        const std::string magick = magickGrey(path);
        ASSERT_EQ(magick.size(), grey.size()) << "ImageMagick does not read the original";
        ASSERT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "");

        for (const bool rendered : {false, true}) {
            SCOPED_TRACE(rendered ? "rendered" : "written back");
            try {
                rendered ? RenderInverted(path) : WriteBackUnrendered(path);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                break;
            }
            const PsdRead written = ReadPsd(ReadAll(path));
            ASSERT_EQ(written.problem, "");
            EXPECT_EQ(written.mode, 1) << "not a greyscale document";
            EXPECT_EQ(written.depth, 32);
            EXPECT_EQ(written.layerCount, 0);
            ASSERT_EQ(written.merged.size(), 1 + c.selections.size());
            EXPECT_TRUE(written.merged[0] == AtDepth(grey, 32, rendered)) << "grey levels";
            for (std::size_t k = 0; k < c.selections.size(); ++k)
                EXPECT_TRUE(written.merged[1 + k] == AtDepth(c.selections[k], 32)) << "saved selection " << k;
            EXPECT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "") << "OK's check of the written file";
            EXPECT_TRUE(magickGrey(path) == (rendered ? Inverted(magick) : magick))
                << "ImageMagick reads the written file otherwise";
        }
    }
}

// Saved selections appended to a file FreeImage wrote read back, through
// FreeImage's own reader (which takes an RGB document's fourth channel for
// alpha), as the samples given at the file's depth: in run-length rows with
// their lengths at the end of the table (two bytes each in a PSD, four in a
// PSB) or raw; 8-bit samples widened (v * 257) in a 16-bit file, 16-bit ones
// narrowed to their high byte in an 8-bit one. The rows hold runs and
// literal stretches longer than one code takes.
TEST(OtherWritersFiles, SelectionsAppendedToAPhotoshopFileReadBackAsGiven)
{
    constexpr int kWidth = 300, kHeight = 3;
    // 150 bytes that never repeat their neighbour, then a run of 150.
    auto level = [](int x, int y) { return x < 150 ? (x * 7 + y * 31) & 255 : (y & 1 ? 255 : 0); };
    struct Case {
        const char* name;
        FREE_IMAGE_TYPE type;
        unsigned bpp;
        int flags;
    };
    const Case cases[] = {
        {"8 bits, run-length rows", FIT_BITMAP, 24, 0},
        {"8 bits, run-length rows, PSB", FIT_BITMAP, 24, PSD_PSB},
        {"16 bits, raw", FIT_RGB16, 48, 0},
        {"16 bits, raw, PSB", FIT_RGB16, 48, PSD_PSB},
    };
    TempFolder folder;
    for (const Case& c : cases)
        for (const int depth : {8, 16}) {
            SCOPED_TRACE(std::string(c.name) + ", a selection of " + std::to_string(depth) + " bits");
            const auto path = folder / "appended.psd";
            const Bitmap written(FreeImage_AllocateT(c.type, kWidth, kHeight, int(c.bpp)));
            ASSERT_TRUE(written);
            SaveBitmap(written.get(), FIF_PSD, path, c.flags);
            QV::Host::Files::PsdPlane plane;
            plane.width = kWidth, plane.height = kHeight, plane.depth = depth;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned v = unsigned(level(x, y));
                    plane.samples.push_back(depth == 8 ? v : v * 256 + (255 - v));  // its high byte v
                }
            std::string bytes = ReadAll(path);
            ASSERT_TRUE(QV::Host::Files::AppendPsdChannels({plane}, bytes));
            WriteAll(path, bytes);
            // (FreeImage's reader trusts the row lengths.)
            ASSERT_EQ(QV::Host::Files::PsdDamage(path.string()), "");
            ASSERT_EQ(QV::Host::Files::PsdChannelCount(path.string()), 4);

            const Bitmap read = LoadBitmap(path);
            ASSERT_TRUE(read);
            const bool wide = c.type == FIT_RGB16;
            ASSERT_EQ(FreeImage_GetImageType(read.get()), wide ? FIT_RGBA16 : FIT_BITMAP);
            ASSERT_EQ(FreeImage_GetBPP(read.get()), wide ? 64u : 32u);
            int wrong = 0;
            for (int y = 0; y < kHeight; ++y) {
                const BYTE* line = FreeImage_GetScanLine(read.get(), kHeight - 1 - y);
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned v = unsigned(level(x, y));
                    if (wide)
                        wrong += reinterpret_cast<const FIRGBA16*>(line)[x].alpha !=
                                 (depth == 8 ? v * 257 : v * 256 + (255 - v));
                    else
                        wrong += line[x * 4 + FI_RGBA_ALPHA] != v;
                }
            }
            EXPECT_EQ(wrong, 0) << "samples read back otherwise";
        }
}

// A bitmap with an alpha mask (ImageMagick's RGBA default: a V5 header, 32
// bits as bit fields) comes back with one, in the header it had, so that
// its alpha reads everywhere: FreeImage writes 32 bits plainly, which most
// readers take for opaque. Bit fields without an alpha mask hold no alpha:
// they come back as 24 bits. The written pixels are read here byte by byte.
TEST(OtherWritersFiles, BitmapWithAnAlphaMaskComesBackWithOne)
{
    TempFolder folder;
    const std::filesystem::path scratch = folder / "scratch.bmp";
    const std::string fields = AsBitFields(BmpOf(scratch, MakeFixture(FIT_BITMAP, 32).get()));
    const std::string adobe = ReadAll(kAdobeRgb);
    ASSERT_FALSE(adobe.empty());
    struct Case {
        const char* name;
        std::uint32_t infoSize, alphaMask;
        Profile profile;
        std::uint32_t writtenInfo;  // the written header's size
        std::uint32_t writtenBpp = 32;
    };
    const Case cases[] = {
        {"V5, as ImageMagick writes it", 124, 0xFF000000, Profile::None, 124},
        {"V4", 108, 0xFF000000, Profile::None, 108},
        {"56 bytes", 56, 0xFF000000, Profile::None, 56},
        {"V5 with an embedded profile", 124, 0xFF000000, Profile::Embedded, 124},
        {"V5 without an alpha mask", 124, 0, Profile::None, 40, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "rgba.bmp";
        WriteAll(path, WithNewerHeader(fields, c.infoSize, c.alphaMask, c.profile, adobe));
        const Loaded before = Load(path);
        EXPECT_EQ(before.alpha, c.alphaMask != 0);
        ASSERT_NO_THROW(RenderInverted(path));

        const std::string b = ReadAll(path);
        ASSERT_GE(b.size(), 54u);
        ASSERT_EQ(b.substr(0, 2), "BM");
        const std::uint64_t info = LeAt(b, 14, 4);
        EXPECT_EQ(info, c.writtenInfo);
        ASSERT_EQ(LeAt(b, 28, 2), c.writtenBpp);
        if (c.alphaMask && info < 56) {
            ADD_FAILURE() << "no alpha mask in a header of " << info << " bytes";
        } else if (c.alphaMask) {
            EXPECT_EQ(LeAt(b, 30, 4), 3u) << "bit fields";
            EXPECT_EQ(LeAt(b, 54, 4), 0x00FF0000u);
            EXPECT_EQ(LeAt(b, 58, 4), 0x0000FF00u);
            EXPECT_EQ(LeAt(b, 62, 4), 0x000000FFu);
            EXPECT_EQ(LeAt(b, 66, 4), 0xFF000000u) << "alpha mask";
            if (info >= 108) {
                EXPECT_EQ(LeAt(b, 70, 4), c.profile == Profile::Embedded ? 0x4D424544u : 0x73524742u);
            }
            if (c.profile == Profile::Embedded) {
                ASSERT_EQ(info, 124u);
                const std::size_t at = std::size_t(14 + LeAt(b, 126, 4));
                EXPECT_TRUE(at <= b.size() && b.substr(at, std::size_t(LeAt(b, 130, 4))) == adobe) << "profile";
            }
        } else {
            EXPECT_EQ(LeAt(b, 30, 4), 0u) << "plain pixels";
        }
        EXPECT_EQ(LeAt(b, 2, 4), b.size());
        // The rows bottom first, blue, green, red and alpha (the width's
        // 24 pixels fill whole words at 24 bits too).
        const std::size_t pixels = std::size_t(LeAt(b, 10, 4)), step = c.writtenBpp / 8;
        ASSERT_LE(pixels + std::size_t(kFixtureWidth * kFixtureHeight) * step, b.size());
        int wrong = 0;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x) {
                const char* p = b.data() + pixels + std::size_t((kFixtureHeight - 1 - y) * kFixtureWidth + x) * step;
                const char* was = before.pixels.data() + (y * kFixtureWidth + x) * 4;
                wrong += static_cast<unsigned char>(p[2]) != 255 - static_cast<unsigned char>(was[0]) ||
                         static_cast<unsigned char>(p[1]) != 255 - static_cast<unsigned char>(was[1]) ||
                         static_cast<unsigned char>(p[0]) != 255 - static_cast<unsigned char>(was[2]) ||
                         (step == 4 && p[3] != was[3]);
            }
        EXPECT_EQ(wrong, 0) << "pixels written wrong";
        const Loaded again = Load(path);
        EXPECT_EQ(again.alpha, before.alpha);
        EXPECT_EQ(again.profile, before.profile);
    }
}

// Nothing that OK's check passes is refused when it is written, and what the
// writer refuses the check names first: the check decides from the
// writer's own rules. Before, a bitmap document with a saved selection and
// an indexed one of 56 channels passed the check and failed at their write,
// so that a batch stopped midway.
TEST(OtherWritersFiles, WhatTheCheckPassesIsWrittenAndWhatTheWriterRefusesTheCheckNames)
{
    const std::string grey = Plane(PsdSample), alpha = Plane(PsdAlpha);
    // A plane of a bit a pixel, 1 where `set` (black in a bitmap document).
    auto bits = [](auto set) {
        std::string plane;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; x += 8) {
                unsigned byte = 0;
                for (int k = 0; k < 8; ++k)
                    byte = byte << 1 | (x + k < kFixtureWidth && set(x + k, y) ? 1u : 0u);
                plane += char(byte);
            }
        return plane;
    };
    const std::string ink = bits([](int x, int y) { return (PsdSample(x, y) & 0x80) != 0; });
    const std::string ring = bits([](int x, int y) { return (x - 12) * (x - 12) + (y - 8) * (y - 8) < 30; });
    auto selections = [&](std::size_t n) { return std::vector<std::string>(n, alpha); };
    auto with = [](std::vector<std::string> first, const std::vector<std::string>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    using P = const std::filesystem::path&;
    const struct {
        const char* name;
        std::function<void(P)> make;
        const char* says;  // what the check names; empty for a file that is written back
        int selections;    // saved selections that come back
    } cases[] = {
        {"bitmap document with a saved selection",
         [&](P p) { WriteAll(p, PsdFile(0, {ink, ring}, {}, {}, 1)); }, "", 1},
        {"indexed colour, 56 channels",
         [&](P p) {
             std::string psd = PsdFile(2, with({grey}, selections(55)), {});
             // Its colour table: grey levels.
             std::string table;
             for (int plane = 0; plane < 3; ++plane)
                 for (int i = 0; i < 256; ++i)
                     table += char(i);
             psd.replace(26, 4, Be(768, 4) + table);
             WriteAll(p, psd);
         },
         "written back in RGB and its 55 saved selections it would need 58 channels, more than the 56", 0},
        {"greyscale, 55 channels",
         [&](P p) { WriteAll(p, PsdFile(1, with({grey}, selections(54)), {})); },
         "it would need 57 channels", 0},
        {"RGB with transparency, 56 channels",
         [&](P p) {
             WriteAll(p, PsdFile(3, with({grey, grey, grey, alpha}, selections(52)), {},
                                 MagickLayers({grey, grey, grey}, alpha)));
         },
         "", 52},
        {"RGB, 56 channels", [&](P p) { WriteAll(p, PsdFile(3, with({grey, grey, grey}, selections(53)), {})); }, "",
         53},
        {"a PCX file", [](P p) { WriteAll(p, MakePcx(24, 16, false)); }, "cannot write PCX", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / (std::string(c.name).find("PCX") != std::string::npos ? "a.pcx" : "a.psd");
        c.make(path);
        const std::string bytes = ReadAll(path);
        EXPECT_EQ(LoadFailure(path, true), "");
        const std::string said = CheckSays(path);
        if (*c.says)
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
        std::string refused;
        try {
            RenderInverted(path);
        } catch (const std::exception& e) {
            refused = e.what();
        }
        // The writer refuses exactly what the check names, for the same
        // reason, and leaves the file as it was.
        if (said.empty()) {
            EXPECT_EQ(refused, "");
        } else {
            EXPECT_NE(refused, "") << "the check named it, the writer wrote it";
            EXPECT_EQ(ReadAll(path), bytes);
            if (*c.says) {
                EXPECT_NE(refused.find(c.says), std::string::npos) << refused;
            }
            continue;
        }
        const PsdRead written = ReadPsd(ReadAll(path));
        if (!written.problem.empty()) {
            ADD_FAILURE() << written.problem;
            continue;
        }
        const int colours = written.mode == 1 ? 1 : 3;
        const int transparency = written.layerCount < 0 ? 1 : 0;
        EXPECT_EQ(int(written.merged.size()), colours + transparency + c.selections);
        if (std::string(c.name).find("bitmap") != std::string::npos && written.merged.size() == 2) {
            // The selection's bits as the grey levels the document's own
            // pixels are read in: a set bit black.
            int wrong = 0;
            for (int y = 0; y < kFixtureHeight; ++y)
                for (int x = 0; x < kFixtureWidth; ++x) {
                    const bool set = (x - 12) * (x - 12) + (y - 8) * (y - 8) < 30;
                    wrong += static_cast<unsigned char>(written.merged[1][std::size_t(y * kFixtureWidth + x)]) !=
                             (set ? 0 : 255);
                }
            EXPECT_EQ(wrong, 0) << "selection samples";
        }
    }
}

namespace {

// The standard fixture as an RGB TIFF written with libtiff, with reduced
// copies of it (every second, then every fourth pixel) in two
// sub-directories of its directory, as a pyramid keeps them.
void WriteTiffWithSubDirectories(const std::filesystem::path& path)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (int step : {1, 2, 4}) {
        const int width = kFixtureWidth / step, height = kFixtureHeight / step;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
        if (step == 1) {
            // libtiff writes the next two directories as these.
            std::uint64_t offsets[2] = {0, 0};
            TIFFSetField(t, TIFFTAG_SUBIFD, 2, offsets);
        } else {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        }
        for (int y = 0; y < height; ++y) {
            std::vector<unsigned char> row;
            for (int x = 0; x < width; ++x) {
                const Rgba16 p = FixturePixel(x * step, y * step);
                row.insert(row.end(), {static_cast<unsigned char>(p.r >> 8), static_cast<unsigned char>(p.g >> 8),
                                       static_cast<unsigned char>(p.b >> 8)});
            }
            ASSERT_EQ(TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0), 1);
        }
        ASSERT_TRUE(TIFFWriteDirectory(t));
    }
    TIFFClose(t);
}

}  // namespace

// A TIFF holding further pictures in sub-directories of its first (the
// reduced copies of a pyramid, as vips writes it with --subifd) shows its
// main picture, and OK's check names it as a file of several pages is named:
// only that picture would be written back.
TEST(OtherWritersFiles, TiffWithPicturesInSubDirectoriesIsNamedAsAFileOfSeveralPages)
{
    struct Case {
        const char* name;
        int scale;  // of the main picture against the standard fixture
        std::function<void(const std::filesystem::path& folder, const std::filesystem::path& path)> make;
    };
    const Case cases[] = {
        {"libtiff, two sub-directories", 1,
         [](const std::filesystem::path&, const std::filesystem::path& path) { WriteTiffWithSubDirectories(path); }},
        {"vips pyramid", 10,
         [](const std::filesystem::path& folder, const std::filesystem::path& path) {
             // 240 x 160 in tiles of 64: copies of 120 x 80 and 60 x 40.
             SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, folder / "fixture.png");
             ASSERT_TRUE(Shell("cd '" + folder.string() +
                               "' && vips resize fixture.png big.png 10 --kernel nearest && vips tiffsave big.png '" +
                               path.string() + "' --pyramid --subifd --tile --tile-width 64 --tile-height 64"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "pyramid.tif";
        c.make(folder.Path(), path);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Loaded main;
        ASSERT_NO_THROW(main = Load(path));
        EXPECT_EQ(main.width, kFixtureWidth * c.scale);
        EXPECT_EQ(main.height, kFixtureHeight * c.scale);
        const auto* corner = reinterpret_cast<const unsigned char*>(main.pixels.data());
        EXPECT_GT(corner[0], 200) << "the red block";
        EXPECT_LT(corner[2], 60);
        const std::string said = CheckSays(path);
        EXPECT_NE(said.find("it holds 3 pages, frames or layers"), std::string::npos) << said;
    }
}

namespace {

// The pixels of a binary PPM of 8 bits a sample, as RGB rows top first.
std::string PpmPixels(const std::string& ppm, int& width, int& height)
{
    int maximum = 0, read = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &read) != 3 || maximum != 255)
        return {};
    return ppm.substr(std::size_t(read) + 1);
}

}  // namespace

// A JPEG is decoded as FreeImage decodes it with the load flags used here:
// with libjpeg's fast integer transform and without smooth chroma
// upsampling, so that the loaded samples are those of `djpeg -dct fast
// -nosmooth`, and differ from `djpeg`'s own on a 4:2:0 picture.
TEST(OtherWritersFiles, JpegIsDecodedAsDjpegFastWithoutSmoothing)
{
    TempFolder folder;
    const auto path = folder / "plasma.jpg";
    ASSERT_TRUE(Shell("cd '" + folder.Path().string() + "' && convert -seed 7 -size 101x67 plasma:red-blue " +
                      "-sampling-factor 2x2,1x1,1x1 -quality 85 plasma.jpg && djpeg -dct fast -nosmooth " +
                      "-outfile fast.ppm plasma.jpg && djpeg -outfile plain.ppm plasma.jpg"));
    Loaded loaded;
    ASSERT_NO_THROW(loaded = Load(path));
    ASSERT_EQ(loaded.bits, 8);
    std::string rgb;
    for (std::size_t i = 0; i < loaded.pixels.size(); i += 4)
        rgb += loaded.pixels.substr(i, 3);
    int width = 0, height = 0;
    const std::string fast = PpmPixels(ReadAll(folder / "fast.ppm"), width, height);
    ASSERT_EQ(width, 101);
    ASSERT_EQ(height, 67);
    ASSERT_EQ(loaded.width, width);
    EXPECT_TRUE(rgb == fast) << "the samples of djpeg -dct fast -nosmooth";
    EXPECT_FALSE(rgb == PpmPixels(ReadAll(folder / "plain.ppm"), width, height)) << "djpeg's own differ";
}
