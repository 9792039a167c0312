#pragma once
// The product host in tests: a host whose final-render tile size can be
// chosen, its parameter set with short setters, pictures made from the test
// photographs, and files written and read back through FreeImage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/ZintHost.h"
#include "host/files/FreeImageFiles.h"
#include "plugin/ParameterIndex.h"

namespace ZintraAppTest {

namespace P = Plugin::ParamIndex;
using QV::Host::App::Image;
using QV::Host::App::Rect;

// Whether the build runs under a sanitizer (heavy cases are cut down there;
// a case that cannot run there at all is left out of it by
// ZINTRA_TEST_SANITIZED, so that no run lists it only to skip it).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZINTRA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZINTRA_TEST_SANITIZED 1
#endif
#endif
#ifndef ZINTRA_TEST_SANITIZED
#define ZINTRA_TEST_SANITIZED 0
#endif
inline constexpr bool kSanitized = ZINTRA_TEST_SANITIZED;

class TestHost : public Zintra::ZintHost {
public:
    explicit TestHost(std::int64_t tile = Zintra::kRenderTileSize) : tile_(tile)
    {
        SetThreadCount(1);
        EnsureParameters(0);
    }
    void GetTileSize(const Rect& picture, std::int64_t& width, std::int64_t& height) override
    {
        Zintra::ZintHost::GetTileSize(picture, width, height);
        width = height = tile_;
    }
    QV::Host::Param::Parameters& Set() { return *GetCurrentParameters(); }
    void Int(std::uint64_t i, std::int32_t v) { Set().SetIntRaw(v, i); }
    void Double(std::uint64_t i, double v) { Set().SetFloatRaw(v, i); }
    void Bool(std::uint64_t i, bool v) { Set().SetBoolRaw(v, i); }

private:
    std::int64_t tile_;
};

inline std::filesystem::path Photos()
{
    const char* env = std::getenv("ZINTRA_PHOTOS");
    return env ? env : "../shared/photos";
}

// Whether every named photograph is in the folder of test photographs. A
// clone without that folder passes the tests, skipping those that need it.
bool HavePhotos(std::initializer_list<const char*> names);

// At the start of a test (or a fixture's SetUp): skips it, saying so, unless
// the named photographs are there.
#define ZINTRA_NEED_PHOTOS(...)                                                                 \
    if (::ZintraAppTest::HavePhotos({__VA_ARGS__})) {                                           \
    } else                                                                                      \
        GTEST_SKIP() << "no test photographs in " << ::ZintraAppTest::Photos().string()          \
                     << " (ZINTRA_PHOTOS): needs " << #__VA_ARGS__

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The photograph stretched to width x height, 24 bits, or 32 bits with an
// alpha ramp when `alpha` is set.
QV::Host::Files::Bitmap MakePicture(const std::string& photo, int width, int height, bool alpha);
// Saves the bitmap in the format its name gives; fails the test otherwise.
void SaveBitmap(FIBITMAP* bitmap, const std::filesystem::path& path);

// The file's pixels through the host's loader, 8 bits, 4 channels.
void LoadInto(Image& image, QV::Host::App::Host& host, const std::filesystem::path& path);

// An 8-bit picture in a host image (whole picture, scale 1).
void FromBitmap(Image& image, FIBITMAP* bitmap);

// Renders `source` into a result image in tiles of `tile` pixels with the
// host's kept prepare pass, as the final render does.
void RenderTiled(TestHost& host, const Image& source, Image& result, int tile);

// The samples of the image's rectangle, row after row.
std::vector<unsigned char> Samples(const Image& image);

}  // namespace ZintraAppTest
