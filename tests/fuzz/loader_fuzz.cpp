// The image loader on any bytes, read as the program reads a file: OK's check
// (Image::CheckFile, every byte of the picture data read, no pixels kept),
// the final render's load (whole, at full size), the viewer's load (preview
// mode, below full size, where a JPEG is decoded smaller) and the header
// alone that gives the viewer the picture's size.
// Each either gives a whole picture within the host's limit or fails with a
// message naming the file; the check passes exactly the files that load,
// and finds the size they load at.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "host/app/Host.h"
#include "host/app/Image.h"
#include "host/files/TiffReading.h"
#include "host/system/Exception.h"
#include "host/system/ThreadTeam.h"
#include "tests/fuzz/FuzzSet.h"

using QV::Host::App::Image;
using QV::Host::App::Rect;
using namespace ZintraFuzz;

namespace {

// The program's host as far as loading goes (deep samples brought to 8 bits
// at full size too), with picture limits that make every refusal the same
// on any machine, small enough that a mutated size cannot cost gigabytes or
// minutes.
class FuzzHost : public QV::Host::App::Host {
public:
    void DefineParameters(QV::Host::Param::Parameters&) override {}
    void RenderTile(QV::Host::Param::Parameters&, Image&, Image&, Image&, Image**) override {}
    bool KeepHighBitDepth() override { return false; }
    std::uint64_t MaxPicturePixels() override { return kMostPixels; }
    std::uint64_t MemoryForPictures() override { return std::uint64_t(256) << 20; }

    static constexpr std::uint64_t kMostPixels = std::uint64_t(1) << 20;
};

constexpr std::uint64_t kSliceBytes = 64;

// Runs one load; false when it failed as a load may: a QV::Exception whose
// message names the file, or std::bad_alloc. Anything else escapes and
// ends the run.
template <typename Load>
bool Loads(const std::string& path, const char* how, Load load)
{
    try {
        load();
        return true;
    } catch (const QV::Exception& e) {
        if (std::string(e.what()).find(path) == std::string::npos)
            Fail(std::string(how) + ": a failure that does not name the file: " + e.what());
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// A picture read with its pixels: within the limit, every row of its
// storage there to be read; empty only when so is the picture at its scale
// (a few pixels shown at a fraction of their size).
void CheckPixels(const Image& image, const char* how)
{
    const std::int64_t width = image.Width(), height = image.Height();
    if (image.GetRect().Empty() && image.GetBounds().Empty() && image.GetScale() < 1.0f)
        return;
    if (!image.Origin() || width <= 0 || height <= 0)
        Fail(std::string(how) + ": loaded without pixels");
    if (std::uint64_t(width) * std::uint64_t(height) > FuzzHost::kMostPixels)
        Fail(std::string(how) + ": loaded more pixels than the host allows");
    if (image.GetStride() < width * image.PixelBytes())
        Fail(std::string(how) + ": rows narrower than the picture");
    unsigned sum = 0;
    for (std::int64_t y = image.GetRect().y0; y < image.GetRect().y1; ++y)
        sum += image.Row(y)[0] + image.Row(y)[width * image.PixelBytes() - 1];
    volatile unsigned keep = sum;
    (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = (AbortOnToolkitAssertions(), true);
    (void)once;
    // Content tells the format; the name only for a file whose content
    // says nothing, as an old Targa file's does not.
    static const std::string path = (ScratchFolder() / "input.tga").string();
    WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));

    // Two threads, as the final render loads a file on a team, and slices
    // of as little as 64 bytes of the bitmap: a TIFF of four strips or rows
    // of tiles (as the seeds' 24 x 16 ones in strips of 4 rows) is decoded
    // in two slices, one on each thread.
    static const bool sliced = (QV::Host::Files::SetTiffSliceBitmapBytes(kSliceBytes), true);
    (void)sliced;
    static QV::Host::System::ThreadTeam team(1);
    const QV::Host::System::ThreadTeam::Use onTeam(team);
    FuzzHost host;
    host.SetThreadCount(2);
    host.AddFile(wxString::FromUTF8(path));

    Rect checked;
    const bool passed = Loads(path, "check", [&] {
        Image image(&host);
        image.CheckFile(1);
        checked = image.GetRect();
    });

    Rect loaded;
    const bool whole = Loads(path, "full-size load", [&] {
        Image image(&host);
        image.LoadFile(1, 1.0f, true);
        CheckPixels(image, "full-size load");
        loaded = image.GetRect();
    });
    if (passed != whole)
        Fail(passed ? "a file that passed the check did not load" : "the check refused a file that loads");
    if (passed && checked != loaded)
        Fail("the check and the load found pictures of different sizes");

    // The viewer's load differs from the full one in a JPEG's smaller
    // decode (at an eighth, a quarter or half its size) and in what is made
    // of the picture loaded (8 bits, resampled); the header alone, which
    // gives the viewer the picture's size, goes less far than the check
    // unless the check failed.
    host.SetPreviewMode(true);
    const float scales[] = {0.1f, 0.2f, 0.45f};
    if (whole || (size >= 2 && data[0] == 0xFF && data[1] == 0xD8))
        Loads(path, "preview load", [&] {
            Image image(&host);
            image.LoadFile(1, scales[size % 3], true);
            CheckPixels(image, "preview load");
        });
    if (!passed)
        Loads(path, "header load", [&] {
            Image image(&host);
            image.LoadFile(1, 1.0f, false);
        });
    return 0;
}
