// A short fuzz run of the loader: mutated copies of small pictures in every
// common format must load or be refused with a message, never crash, and
// never take more than their headers allow. Run it under the sanitizers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// Refuses headers above 4 megapixels, so that a mutated size cannot make the
// run allocate gigabytes.
struct FuzzHost : AppTestHost {
    std::uint64_t MaxPicturePixels() override { return std::uint64_t(1) << 22; }
};

struct Seed {
    std::string extension;
    std::string bytes;
};

std::vector<Seed> Seeds(const std::filesystem::path& folder)
{
    struct Make {
        const char* extension;
        FREE_IMAGE_FORMAT format;
        FREE_IMAGE_TYPE type;
        unsigned bpp;
        int flags;
    } makes[] = {
        {"png", FIF_PNG, FIT_BITMAP, 24, 0},        {"png", FIF_PNG, FIT_RGBA16, 64, 0},
        {"jpg", FIF_JPEG, FIT_BITMAP, 24, 0},       {"tif", FIF_TIFF, FIT_BITMAP, 32, TIFF_LZW},
        {"tif", FIF_TIFF, FIT_RGBF, 96, 0},         {"bmp", FIF_BMP, FIT_BITMAP, 24, 0},
        {"tga", FIF_TARGA, FIT_BITMAP, 32, 0},      {"webp", FIF_WEBP, FIT_BITMAP, 24, 0},
        {"psd", FIF_PSD, FIT_BITMAP, 24, 0},        {"psd", FIF_PSD, FIT_BITMAP, 32, 0},
    };
    std::vector<Seed> seeds;
    for (const Make& m : makes) {
        const auto path = folder / (std::string("seed.") + m.extension);
        SaveBitmap(MakeFixture(m.type, m.bpp).get(), m.format, path, m.flags);
        seeds.push_back({m.extension, ReadAll(path)});
    }
    Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
    Bitmap palette(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT));
    SaveBitmap(palette.get(), FIF_GIF, folder / "seed.gif");
    seeds.push_back({"gif", ReadAll(folder / "seed.gif")});
    SaveBitmap(palette.get(), FIF_PNG, folder / "palette.png");
    seeds.push_back({"png", ReadAll(folder / "palette.png")});
    SaveBitmap(palette.get(), FIF_BMP, folder / "palette.bmp");
    seeds.push_back({"bmp", ReadAll(folder / "palette.bmp")});
    SaveBitmap(palette.get(), FIF_BMP, folder / "runs.bmp", BMP_SAVE_RLE);
    seeds.push_back({"bmp", ReadAll(folder / "runs.bmp")});
    seeds.push_back({"bmp", MakeRunLengthBmp(8).bytes});
    seeds.push_back({"bmp", MakeRunLengthBmp(4).bytes});
    // Bit fields that are decoded here: FreeImage's 5-6-5 bitmap given 4-4-4
    // masks, and its 32 bits a pixel as alpha bit fields behind the 40-byte
    // header.
    Bitmap rgb565(FreeImage_ConvertTo16Bits565(rgb.get()));
    SaveBitmap(rgb565.get(), FIF_BMP, folder / "fields.bmp");
    std::string fields = ReadAll(folder / "fields.bmp");
    fields.replace(54, 12, Le(0xF00, 4) + Le(0xF0, 4) + Le(0xF, 4));
    seeds.push_back({"bmp", fields});
    SaveBitmap(MakeFixture(FIT_BITMAP, 32).get(), FIF_BMP, folder / "alpha.bmp");
    std::string alpha = ReadAll(folder / "alpha.bmp");
    alpha.replace(30, 4, Le(6, 4));
    alpha.insert(54, Le(0xFF0000, 4) + Le(0xFF00, 4) + Le(0xFF, 4) + Le(0xFF000000, 4));
    alpha.replace(10, 4, Le(54 + 16, 4));
    alpha.replace(2, 4, Le(alpha.size(), 4));
    seeds.push_back({"bmp", alpha});
    // The other accepted formats: those FreeImage writes in each of their
    // layouts, the rest built byte by byte.
    const struct {
        const char* extension;
        FREE_IMAGE_FORMAT format;
        int flags;
    } more[] = {
        {"jpg", FIF_JPEG, JPEG_PROGRESSIVE}, {"tga", FIF_TARGA, TARGA_SAVE_RLE}, {"ppm", FIF_PPMRAW, 0},
        {"ppm", FIF_PPM, 0},                 {"pgm", FIF_PGMRAW, 0},             {"pbm", FIF_PBM, 0},
    };
    for (const auto& m : more) {
        const auto path = folder / (std::string("more.") + m.extension);
        Bitmap bitmap = m.format == FIF_PGMRAW ? Bitmap(FreeImage_ConvertToGreyscale(rgb.get()))
                        : m.format == FIF_PBM  ? Bitmap(FreeImage_Threshold(rgb.get(), 128))
                                               : MakeFixture(FIT_BITMAP, 24);
        SaveBitmap(bitmap.get(), m.format, path, m.flags);
        seeds.push_back({m.extension, ReadAll(path)});
    }
    seeds.push_back({"iff", MakeIff(24, 16, false)});
    seeds.push_back({"iff", MakeIff(24, 16, true)});
    seeds.push_back({"pcx", MakePcx(24, 16, false)});
    seeds.push_back({"pcx", MakePcx(24, 16, true)});
    seeds.push_back({"tif", MakeTiffDirectoryFirst(24, 16)});
    return seeds;
}

std::string Mutate(std::string bytes, std::mt19937& random)
{
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const int edits = 1 + int(pick(4));
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        switch (pick(6)) {
        case 0:  // flip a bit anywhere
            bytes[pick(bytes.size())] ^= char(1 << pick(8));
            break;
        case 1: {  // a header field set to an extreme
            const std::size_t at = pick(std::min<std::size_t>(bytes.size(), 96));
            const char value = pick(2) ? char(0xFF) : char(0x00);
            for (std::size_t i = at; i < std::min(bytes.size(), at + 1 + pick(4)); ++i)
                bytes[i] = value;
            break;
        }
        case 2:  // cut short
            bytes.resize(pick(bytes.size()));
            break;
        case 3: {  // a run repeated
            const std::size_t at = pick(bytes.size());
            const std::size_t n = std::min(bytes.size() - at, 1 + pick(64));
            bytes.insert(at, bytes.substr(at, n));
            break;
        }
        case 4:  // random bytes overwritten
            for (std::size_t i = 0, n = 1 + pick(16); i < n; ++i)
                bytes[pick(bytes.size())] = char(random());
            break;
        default: {  // a run removed
            const std::size_t at = pick(bytes.size());
            bytes.erase(at, std::min(bytes.size() - at, 1 + pick(64)));
            break;
        }
        }
    }
    return bytes;
}

}  // namespace

// Inputs [ZINTRA_FUZZ_FIRST, + ZINTRA_FUZZ_INPUTS): each input's mutation
// depends on its number alone, so a long run can be split over processes
// and any input made again.
TEST(LoaderFuzz, MutatedFilesLoadOrAreRefusedWithoutCrashing)
{
    const char* asked = std::getenv("ZINTRA_FUZZ_INPUTS");
    const char* from = std::getenv("ZINTRA_FUZZ_FIRST");
    const long inputs = asked ? std::atol(asked) : 3000;
    const long first = from ? std::atol(from) : 0;
    TempFolder folder;
    const std::vector<Seed> seeds = Seeds(folder.Path());
    // A load that never ends fails the run naming its input.
    Watchdog watchdog(std::chrono::seconds(120));
    long loaded = 0, refused = 0;
    for (long i = first; i < first + inputs; ++i) {
        const Seed& seed = seeds[std::size_t(i) % seeds.size()];
        const auto path = folder.Path() / ("input." + seed.extension);
        std::seed_seq numbered{20261212L, i};
        std::mt19937 random(numbered);
        const std::string bytes = Mutate(seed.bytes, random);
        WriteAll(path, bytes);
        if (std::getenv("ZINTRA_FUZZ_TRACE"))
            std::fprintf(stderr, "fuzz input %ld: %s\n", i, seed.extension.c_str());
        watchdog.Run("fuzz input " + std::to_string(i) + " (" + seed.extension + ")", [&] {
        FuzzHost host;
        host.AddFile(path.string());
        Image image(&host);
        try {
            image.LoadFile(1, i % 7 == 0 ? 0.5f : 1.0f, i % 5 != 0);
            ++loaded;
            if (image.Origin()) {
                // Whatever loaded is a whole picture of the size it claims.
                ASSERT_GT(image.Width(), 0) << "input " << i;
                ASSERT_LE(std::uint64_t(image.Width() * image.Height()), host.MaxPicturePixels());
                volatile unsigned char last = *(image.Pixel(image.GetRect().x1 - 1, image.GetRect().y1 - 1) +
                                                image.PixelBytes() - 1);
                (void)last;
            }
        } catch (const QV::Exception& e) {
            ++refused;
            ASSERT_NE(std::string(e.what()).find(path.string()), std::string::npos) << "input " << i << ": " << e.what();
        } catch (const std::bad_alloc&) {
            ++refused;
        }
        });
        if (::testing::Test::HasFatalFailure())
            return;
    }
    std::cout << "[  FUZZ    ] " << inputs << " inputs: " << loaded << " loaded, " << refused << " refused\n";
}
