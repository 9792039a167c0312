// Every PNG layout, written here with libpng with known samples: each loads
// as those samples, and an unchanged picture saved through the saver comes
// back in the colour type and depth the README promises, read with libpng,
// with the same pixels.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "HeapFillings.h"
#include "ImageThroughHost.h"
#include "host/app/Image.h"
#include "host/files/PngChunks.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

constexpr int kWidth = 16, kHeight = 4, kPixels = kWidth * kHeight;

// Red, green, blue and alpha in 16 bits.
using Rgba = std::array<unsigned, 4>;

struct Layout {
    int colourType = 0, depth = 8;
    bool transparency = false;  // a tRNS chunk
    bool operator==(const Layout&) const = default;
};

std::string Describe(const Layout& l)
{
    return "colour type " + std::to_string(l.colourType) + ", " + std::to_string(l.depth) + " bits" +
           (l.transparency ? ", tRNS" : "");
}

unsigned Most(int depth) { return (1u << depth) - 1u; }

// A sample of `depth` bits in 16 bits, as libpng expands it.
unsigned To16(unsigned v, int depth) { return depth == 16 ? v : v * 255u / Most(depth) * 257u; }

// The transparent level of a grey picture that has one, in its own bits.
unsigned TransparentLevel(int depth) { return depth == 1 ? 1u : 5u & Most(depth); }

unsigned Level(int i, int depth, bool transparentLevel)
{
    if (transparentLevel && i % 5 == 0)
        return TransparentLevel(depth);
    const unsigned v = depth <= 4 ? unsigned(i) : depth == 8 ? unsigned(i * 37 + 11) : unsigned(i * 1021 + 77);
    const unsigned level = v & Most(depth);
    return transparentLevel && level == TransparentLevel(depth) ? (level + 1) & Most(depth) : level;
}

unsigned Alpha(int i, int depth)
{
    return i % 8 == 0 ? 0u : i % 8 == 1 ? Most(depth) : unsigned(i * 53 + 5) & Most(depth);
}

unsigned Colour(int i, int c, int depth)
{
    return depth == 8 ? unsigned(i * (c * 2 + 3) * 7 + c * 50) & 255u
                      : unsigned(i * 997 * (c + 1) + c * 4099 + 12345) & 0xFFFFu;
}

int PaletteSize(int depth) { return depth == 8 ? kPixels : 1 << depth; }
std::array<int, 3> PaletteColour(int k) { return {k * 4, 255 - k * 3, (k * 37) & 255}; }
int PaletteAlpha(int k) { return k % 3 == 0 ? 0 : k % 3 == 1 ? 128 : 255; }

// The picture the file holds, and each pixel as libpng expands it.
struct Fixture {
    PngPicture picture;
    std::vector<Rgba> pixels;
};

Fixture MakeLayoutFixture(const Layout& l)
{
    Fixture f;
    PngPicture& p = f.picture;
    p.width = kWidth;
    p.height = kHeight;
    p.colourType = l.colourType;
    p.depth = l.depth;
    if (l.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int k = 0; k < PaletteSize(l.depth); ++k) {
            p.palette.push_back(PaletteColour(k));
            if (l.transparency)
                p.paletteAlpha.push_back(PaletteAlpha(k));
        }
    } else if (l.transparency) {
        p.transparentGrey = int(TransparentLevel(l.depth));
    }
    for (int i = 0; i < kPixels; ++i) {
        Rgba px{0, 0, 0, 65535};
        switch (l.colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA: {
            const unsigned level = Level(i, l.depth, l.transparency);
            p.samples.push_back(level);
            px = {To16(level, l.depth), To16(level, l.depth), To16(level, l.depth), 65535};
            if (l.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                p.samples.push_back(Alpha(i, l.depth));
                px[3] = To16(Alpha(i, l.depth), l.depth);
            } else if (l.transparency && level == TransparentLevel(l.depth)) {
                px[3] = 0;
            }
            break;
        }
        case PNG_COLOR_TYPE_PALETTE: {
            const int k = i % PaletteSize(l.depth);
            p.samples.push_back(unsigned(k));
            const auto c = PaletteColour(k);
            px = {To16(unsigned(c[0]), 8), To16(unsigned(c[1]), 8), To16(unsigned(c[2]), 8),
                  l.transparency ? To16(unsigned(PaletteAlpha(k)), 8) : 65535};
            break;
        }
        default: {
            const bool alpha = l.colourType == PNG_COLOR_TYPE_RGBA;
            for (int c = 0; c < 3; ++c) {
                p.samples.push_back(Colour(i, c, l.depth));
                px[std::size_t(c)] = To16(Colour(i, c, l.depth), l.depth);
            }
            if (alpha) {
                p.samples.push_back(Alpha(i, l.depth));
                px[3] = To16(Alpha(i, l.depth), l.depth);
            }
        }
        }
        f.pixels.push_back(px);
    }
    return f;
}

struct ReadBack {
    Layout layout;
    std::vector<Rgba> pixels;
    png_fixed_point gamma = 0;  // its gAMA, 0 without
    int transparentGrey = -1;   // a grey picture's tRNS level as stored, -1 without
    std::string profile;        // the iCCP profile libpng takes, empty without
};

// The file's header and its pixels expanded by libpng to RGBA of 16 bits.
ReadBack ReadWithLibpng(const std::filesystem::path& path)
{
    ReadBack r;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!f || !info) {
        ADD_FAILURE() << "cannot read " << path;
        if (f)
            std::fclose(f);
        png_destroy_read_struct(&png, &info, nullptr);
        return r;
    }
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng cannot read " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        r.pixels.clear();
        return r;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    r.layout = {png_get_color_type(png, info), png_get_bit_depth(png, info),
                png_get_valid(png, info, PNG_INFO_tRNS) != 0};
    png_get_gAMA_fixed(png, info, &r.gamma);
    if (png_color_16p level = nullptr; r.layout.colourType == PNG_COLOR_TYPE_GRAY && r.layout.transparency &&
                                       png_get_tRNS(png, info, nullptr, nullptr, &level) && level)
        r.transparentGrey = level->gray;
    png_charp profileName = nullptr;
    int profileCompression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &profileName, &profileCompression, &profile, &profileSize) && profile)
        r.profile.assign(reinterpret_cast<const char*>(profile), profileSize);
    png_set_expand(png);
    png_set_expand_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    if (width != kWidth || height != kHeight || row.size() != kWidth * 8) {
        ADD_FAILURE() << "written " << width << " x " << height << ", rows of " << row.size() << " bytes";
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return r;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            Rgba px;
            for (std::size_t c = 0; c < 4; ++c)
                px[c] = unsigned(row[x * 8 + c * 2]) << 8 | row[x * 8 + c * 2 + 1];
            r.pixels.push_back(px);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return r;
}

// The pixels that differ from `want` by more than `tolerance` (in 16 bits);
// a fully transparent pixel's colour does not count.
int Differing(const std::vector<Rgba>& got, const std::vector<Rgba>& want, unsigned tolerance)
{
    if (got.size() != want.size())
        return int(want.size());
    int wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        bool same = true;
        for (std::size_t c = want[i][3] == 0 ? 3 : 0; c < 4; ++c)
            same = same && unsigned(std::abs(int(got[i][c]) - int(want[i][c]))) <= tolerance;
        wrong += !same;
    }
    return wrong;
}

}  // namespace

TEST(PngLayouts, EachLoadsAsStoredAndComesBackInItsLayout)
{
    constexpr int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, P = PNG_COLOR_TYPE_PALETTE,
                  RGB = PNG_COLOR_TYPE_RGB, RGBA = PNG_COLOR_TYPE_RGBA;
    struct Case {
        const char* name;
        Layout file;
        bool keepHighDepth;  // the host's choice for 16-bit pictures outside previews
        Layout written;
    };
    const Case cases[] = {
        {"grey, 1 bit", {G, 1}, true, {G, 1}},
        {"grey, 2 bits", {G, 2}, true, {G, 2}},
        {"grey, 4 bits", {G, 4}, true, {G, 4}},
        {"grey, 8 bits", {G, 8}, true, {G, 8}},
        {"grey, 16 bits kept", {G, 16}, true, {G, 16}},
        {"grey, 16 bits written as 8", {G, 16}, false, {G, 8}},
        {"grey with a transparent level", {G, 8, true}, true, {G, 8, true}},
        {"grey of 1 bit with a transparent level, written in 8", {G, 1, true}, true, {G, 8, true}},
        {"grey of 2 bits with a transparent level, written in 8", {G, 2, true}, true, {G, 8, true}},
        {"grey of 4 bits with a transparent level, written in 8", {G, 4, true}, true, {G, 8, true}},
        {"grey of 16 bits with a transparent level", {G, 16, true}, true, {G, 16, true}},
        {"grey + alpha, 8 bits", {GA, 8}, true, {GA, 8}},
        {"grey + alpha, 16 bits kept", {GA, 16}, true, {GA, 16}},
        {"grey + alpha, 16 bits written as 8", {GA, 16}, false, {GA, 8}},
        {"palette, 1 bit", {P, 1}, true, {P, 1}},
        {"palette, 2 bits, written in 4 by FreeImage", {P, 2}, true, {P, 4}},
        {"palette, 4 bits", {P, 4}, true, {P, 4}},
        {"palette, 8 bits", {P, 8}, true, {P, 8}},
        {"palette with tRNS, 1 bit", {P, 1, true}, true, {P, 1, true}},
        {"palette with tRNS, 2 bits, written in 4 by FreeImage", {P, 2, true}, true, {P, 4, true}},
        {"palette with tRNS, 4 bits", {P, 4, true}, true, {P, 4, true}},
        {"palette with tRNS, 8 bits", {P, 8, true}, true, {P, 8, true}},
        {"RGB, 8 bits", {RGB, 8}, true, {RGB, 8}},
        {"RGB, 16 bits kept", {RGB, 16}, true, {RGB, 16}},
        {"RGB, 16 bits written as 8", {RGB, 16}, false, {RGB, 8}},
        {"RGBA, 8 bits", {RGBA, 8}, true, {RGBA, 8}},
        {"RGBA, 16 bits kept", {RGBA, 16}, true, {RGBA, 16}},
        {"RGBA, 16 bits written as 8", {RGBA, 16}, false, {RGBA, 8}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "layout.png";
        const Fixture fixture = MakeLayoutFixture(c.file);
        WritePngPicture(path, fixture.picture);
        {
            const ReadBack premise = ReadWithLibpng(path);
            ASSERT_TRUE(premise.layout == c.file) << Describe(premise.layout);
            ASSERT_EQ(Differing(premise.pixels, fixture.pixels, 0), 0) << "the fixture's own premise";
        }
        // 16 bits brought to 8 are near, not exact.
        const unsigned tolerance = c.file.depth == 16 && c.written.depth == 8 ? 257 : 0;

        AppTestHost host;
        host.keepHighBitDepth = c.keepHighDepth;
        host.AddFile(path.string());
        QV::Host::App::Image image(&host);
        ASSERT_NO_THROW(image.LoadFile(1, 1.0f, true));
        ASSERT_EQ(image.Width(), kWidth);
        ASSERT_EQ(image.Height(), kHeight);
        EXPECT_EQ(image.GetBits(), c.written.depth == 16 ? 16 : 8);
        EXPECT_TRUE(SamePictureUnderTwoHeapFillings(path));
        std::vector<Rgba> loaded;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                Rgba px;
                for (std::size_t s = 0; s < 4; ++s) {
                    if (image.GetBits() == 16) {
                        std::uint16_t v;
                        std::memcpy(&v, image.Pixel(x, y) + 2 * s, 2);
                        px[s] = v;
                    } else {
                        px[s] = image.Pixel(x, y)[s] * 257u;
                    }
                }
                loaded.push_back(px);
            }
        EXPECT_EQ(Differing(loaded, fixture.pixels, tolerance), 0) << "pixels loaded otherwise than stored";

        ASSERT_NO_THROW(image.SaveFile());
        const ReadBack written = ReadWithLibpng(path);
        EXPECT_TRUE(written.layout == c.written) << "written as " << Describe(written.layout) << ", not "
                                                 << Describe(c.written);
        EXPECT_EQ(Differing(written.pixels, fixture.pixels, tolerance), 0) << "pixels written otherwise";
        // A grey picture's transparent level is its own, at any depth, and
        // so is the grey a reader that drops tRNS shows in its place.
        if (c.file.colourType == G && c.file.transparency && written.layout.transparency) {
            const unsigned level = To16(TransparentLevel(c.file.depth), c.file.depth);
            EXPECT_EQ(To16(unsigned(written.transparentGrey), c.written.depth), level) << "the tRNS level";
            int moved = 0;
            for (std::size_t i = 0; i < fixture.pixels.size() && i < written.pixels.size(); ++i)
                moved += fixture.pixels[i][3] == 0 && written.pixels[i][0] != level;
            EXPECT_EQ(moved, 0) << "transparent pixels stored in another grey";
        }
    }
}

namespace {

// Loads the PNG as the render does (16 bits kept) and saves the unchanged
// picture over it, as OK does with no render.
void LoadAndSave(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(path.string());
    QV::Host::App::Image image(&host);
    ASSERT_NO_THROW(image.LoadFile(1, 1.0f, true));
    ASSERT_NO_THROW(image.SaveFile());
}

}  // namespace

namespace {

// The PNG's grey levels as Pillow shows them without its tRNS chunk (as
// convert('L') does): a byte a pixel, top row first.
std::string PillowGrey(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto out = folder / "pillow.grey";
    std::filesystem::remove(out);
    const std::string read = "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                             "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('L').tobytes())\" '" +
                             path.string() + "' '" + out.string() + "'";
    return Shell(read) ? ReadAll(out) : std::string();
}

}  // namespace

// Pillow's 1-bit picture saved with transparency=1 (line art on a
// transparent white ground) comes back in 8 bits with its transparent
// level widened (255) and its transparent pixels stored white, so that
// what drops tRNS (Pillow's convert('L'), a flatten) still shows white
// there. A render that gives opaque pixels that level leaves the
// transparent pixels another that no opaque pixel has.
TEST(PngLayouts, LowDepthGreyKeepsItsTransparentLevelAndTheGreyUnderIt)
{
    for (const bool rendered : {false, true}) {
        SCOPED_TRACE(rendered ? "rendered" : "unrendered");
        TempFolder folder;
        const auto path = folder / "lineart.png";
        ASSERT_TRUE(Shell("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim = Image.new('1', (" +
                          std::to_string(kWidth) + ", " + std::to_string(kHeight) +
                          "))\nim.putdata([0 if (x * 3 + y * 5) % 7 == 0 else 1 for y in range(" +
                          std::to_string(kHeight) + ") for x in range(" + std::to_string(kWidth) +
                          ")])\nim.save(sys.argv[1], transparency=1)\" '" + path.string() + "'"));
        const ReadBack made = ReadWithLibpng(path);
        ASSERT_TRUE(made.layout == (Layout{PNG_COLOR_TYPE_GRAY, 1, true})) << Describe(made.layout);
        ASSERT_EQ(made.transparentGrey, 1);
        const std::string before = PillowGrey(path, folder.Path());
        ASSERT_EQ(before.size(), std::size_t(kPixels));

        if (rendered)
            RenderInverted(path);
        else
            LoadAndSave(path);
        const ReadBack written = ReadWithLibpng(path);
        EXPECT_TRUE(written.layout == (Layout{PNG_COLOR_TYPE_GRAY, 8, true})) << Describe(written.layout);
        const std::string after = PillowGrey(path, folder.Path());
        ASSERT_EQ(after.size(), before.size());
        ASSERT_EQ(written.pixels.size(), made.pixels.size());
        if (!rendered) {
            EXPECT_EQ(written.transparentGrey, 255);
            EXPECT_EQ(after, before) << "the grey shown without tRNS";
        }
        for (std::size_t i = 0; i < made.pixels.size(); ++i) {
            const int grey = static_cast<unsigned char>(after[i]);
            EXPECT_EQ(written.pixels[i][3], made.pixels[i][3]) << "alpha of pixel " << i;
            if (made.pixels[i][3] == 0) {
                EXPECT_EQ(grey, written.transparentGrey) << "transparent pixel " << i;
            } else {
                if (rendered) {
                    EXPECT_EQ(grey, 255 - static_cast<unsigned char>(before[i])) << "opaque pixel " << i;
                }
                EXPECT_NE(grey, written.transparentGrey) << "an opaque pixel at the transparent level";
            }
        }
    }
}

// A PNG's samples are loaded as stored, whatever its gAMA, and an unchanged
// picture comes back with those samples and that gAMA, again at every round:
// the written file says of its samples what the original said of its own,
// so a viewer that applies gAMA shows both alike. Palettes and 16 bits
// included, and a linear file as ImageMagick writes it.
TEST(PngLayouts, GammaIsNeitherAppliedOnLoadNorClaimedAgainOnWrite)
{
    constexpr int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, P = PNG_COLOR_TYPE_PALETTE,
                  RGB = PNG_COLOR_TYPE_RGB, RGBA = PNG_COLOR_TYPE_RGBA;
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
    };
    std::vector<Case> cases;
    const Layout layouts[] = {{G, 8},  {G, 16},    {GA, 8},   {P, 4},     {P, 8, true},
                              {RGB, 8}, {RGB, 16}, {RGBA, 8}, {RGBA, 16}};
    for (const int gamma : {100000, 55556, 45455})  // 1.0 (linear), 1/1.8, 1/2.2
        for (const Layout& l : layouts)
            cases.push_back({Describe(l) + ", gAMA " + std::to_string(gamma), [=](const std::filesystem::path& p) {
                                 Fixture f = MakeLayoutFixture(l);
                                 f.picture.gamma = gamma;
                                 WritePngPicture(p, f.picture);
                             }});
    // ImageMagick's own choice (a palette for so few colours), RGB, and RGB
    // in 16 bits.
    for (const std::string form : {"", "PNG24:", "PNG48:"})
        cases.push_back({"ImageMagick's -set gamma 1.0 to '" + form + "'", [=](const std::filesystem::path& p) {
                             const auto plain = p.parent_path() / "plain.png";
                             WritePngPicture(plain, MakeLayoutFixture({RGB, 8}).picture);
                             ASSERT_TRUE(Shell("convert '" + plain.string() + "' -set gamma 1.0 '" + form +
                                               p.string() + "'"))
                                 << "ImageMagick's convert is needed";
                         }});
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "gamma.png";
        c.make(path);
        const ReadBack original = ReadWithLibpng(path);
        ASSERT_FALSE(original.pixels.empty());
        ASSERT_NE(original.gamma, 0) << "the fixture's own premise";
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            LoadAndSave(path);
            const ReadBack written = ReadWithLibpng(path);
            EXPECT_TRUE(written.layout == original.layout) << "written as " << Describe(written.layout);
            EXPECT_EQ(Differing(written.pixels, original.pixels, 0), 0) << "samples written otherwise than stored";
            EXPECT_EQ(written.gamma, original.gamma);
        }
    }
}

// The preview shows a PNG's stored samples as a viewer applying its gAMA
// shows them: through a profile of that gamma where a display of gamma 2.2
// would correct them, as they are where it would not.
TEST(PngLayouts, PreviewShowsThePictureAsItsGammaSays)
{
    const Layout grey{PNG_COLOR_TYPE_GRAY, 8};
    for (const int gamma : {100000, 55556, 45455}) {
        SCOPED_TRACE("gAMA " + std::to_string(gamma));
        TempFolder folder;
        const auto path = folder / "gamma.png";
        Fixture fixture = MakeLayoutFixture(grey);
        fixture.picture.gamma = gamma;
        WritePngPicture(path, fixture.picture);
        AppTestHost host;
        host.AddFile(path.string());
        QV::Host::App::Image image(&host);
        ASSERT_NO_THROW(image.LoadFile(1, 1.0f, true));
        const std::shared_ptr<void> transform = host.GetDisplayTransform();
        if (gamma == 45455) {
            EXPECT_FALSE(transform);
            continue;
        }
        ASSERT_TRUE(transform);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char shown[3];
                cmsDoTransform(transform.get(), image.Pixel(x, y), shown, 1);
                const double linear = std::pow(image.Pixel(x, y)[0] / 255.0, 100000.0 / gamma);
                const double screen = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
                EXPECT_NEAR(shown[1], screen * 255.0, 2.0) << "level " << int(image.Pixel(x, y)[0]);
            }
    }
}

namespace {

// The PNG with an iCCP chunk holding `profile` put after its header, by
// hand: libpng writes no profile that does not fit the colour type.
void PutProfile(const std::filesystem::path& path, const std::string& profile)
{
    std::string bytes = ReadAll(path);
    const auto chunks = QV::Host::Files::ListPngChunks(bytes);
    ASSERT_FALSE(chunks.empty());
    uLongf size = compressBound(uLong(profile.size()));
    std::string packed(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(profile.data()), uLong(profile.size())),
              Z_OK);
    packed.resize(size);
    bytes.insert(chunks.front().End(),
                 QV::Host::Files::MakePngChunk("iCCP", std::string("ICC profile\0\0", 13) + packed));
    WriteAll(path, bytes);
}

std::string BuiltInSrgb()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    std::string bytes;
    if (srgb && cmsSaveProfileToMem(srgb, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(srgb, bytes.data(), &size);
    }
    if (srgb)
        cmsCloseProfile(srgb);
    return bytes;
}

}  // namespace

// A grey PNG carrying an RGB profile, or bytes that are no profile, passes
// OK's check and comes back grey with its samples as stored and with no
// such profile: a grey PNG holds a grey profile or none (libpng refuses to
// write any other, and readers leave one out when they read it).
TEST(PngLayouts, GreyPngComesBackWithoutAnRgbOrUnreadableProfile)
{
    constexpr int G = PNG_COLOR_TYPE_GRAY;
    const std::string adobe = ReadAll("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_GT(adobe.size(), 128u) << "icc-profiles-free is needed";
    std::string garbage;
    for (int i = 0; i < 40; ++i)
        garbage += "no colour profile here ";
    const struct {
        const char* name;
        std::string profile;
    } profiles[] = {
        {"an RGB profile from a file", adobe},
        {"Little CMS's own sRGB", BuiltInSrgb()},
        {"bytes that are no profile", garbage},
    };
    const Layout layouts[] = {{G, 1}, {G, 4}, {G, 8}, {G, 16}, {G, 8, true}};
    TempFolder folder;
    for (const auto& p : profiles)
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::string(p.name) + ", " + Describe(l));
            ASSERT_GT(p.profile.size(), 128u);
            const auto path = folder / "grey.png";
            const Fixture fixture = MakeLayoutFixture(l);
            WritePngPicture(path, fixture.picture);
            PutProfile(path, p.profile);
            EXPECT_EQ(CheckSays(path), "");
            LoadAndSave(path);
            const ReadBack written = ReadWithLibpng(path);
            EXPECT_TRUE(written.layout == l) << "written as " << Describe(written.layout);
            EXPECT_EQ(Differing(written.pixels, fixture.pixels, 0), 0) << "samples written otherwise than stored";
            // Every iCCP chunk the file holds is one libpng takes, and grey.
            int profileChunks = 0;
            for (const auto& chunk : QV::Host::Files::ListPngChunks(ReadAll(path)))
                profileChunks += chunk.type == "iCCP";
            EXPECT_EQ(profileChunks, written.profile.empty() ? 0 : 1);
            EXPECT_TRUE(written.profile.empty() || written.profile.compare(16, 4, "GRAY") == 0);
        }
}
