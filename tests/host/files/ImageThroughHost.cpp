/*
 * Each helper builds a fresh test host holding the one file, wraps it in an Image and calls
 * LoadFile(1, 1.0f, true) before anything else. Load copies the loaded picture out, and the Render
 * and WriteBack helpers edit rows in place and then call SaveFile, which writes over the file.
 * CheckSays skips the Image and runs the batch check on the host. No state is shared between
 * calls.
 */
#include "ImageThroughHost.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/app/BatchCheck.h"
#include "host/app/Image.h"
#include "tests/host/app/TestAppHost.h"

namespace ZintraTest {

using QV::Host::App::Image;

Loaded Load(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    Loaded out;
    out.width = image.Width();
    out.height = image.Height();
    out.bits = image.GetBits();
    out.alpha = image.HasAlpha();
    // Only Width() * PixelBytes() bytes of each row are appended, so any padding past a row's end
    // is not copied.
    for (std::int64_t y = 0; y < image.Height(); ++y)
        out.pixels.append(reinterpret_cast<const char*>(image.Row(y)), std::size_t(image.Width() * image.PixelBytes()));
    out.profile = host.GetColorProfileBytes();
    return out;
}

void WriteBackUnrendered(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    image.SaveFile();
}

void RenderInverted(const std::filesystem::path& path, bool keepHighBitDepth)
{
    AppTestHost host;
    host.keepHighBitDepth = keepHighBitDepth;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    for (std::int64_t y = 0; y < image.Height(); ++y)
        for (std::int64_t x = 0; x < image.Width() * 4; ++x) {
            if (x % 4 == 3)
                continue;
            if (image.GetBits() == 8) {
                image.Row(y)[x] = static_cast<unsigned char>(255 - image.Row(y)[x]);
            } else if (image.GetBits() == 32) {
                float v;
                // A float sample is 4 bytes, so sample x starts at byte 4 * x. For example, green
                // of pixel 2 is x = 9, at byte 36. A 16-bit sample uses 2 * x, and an 8-bit one
                // uses x itself.
                std::memcpy(&v, image.Row(y) + 4 * x, 4);
                v = 1.0f - v;
                std::memcpy(image.Row(y) + 4 * x, &v, 4);
            } else {
                std::uint16_t v;
                std::memcpy(&v, image.Row(y) + 2 * x, 2);
                v = static_cast<std::uint16_t>(65535 - v);
                std::memcpy(image.Row(y) + 2 * x, &v, 2);
            }
        }
    image.SaveFile();
}

void RenderShaded(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    for (int y = 0; y < int(image.Height()); ++y)
        for (int x = 0; x < int(image.Width()); ++x) {
            unsigned char* p = image.Pixel(x, y);
            // The casts wrap modulo 256. For example, x = 26 gives 260, which is stored as 4.
            p[0] = static_cast<unsigned char>(x * 10), p[1] = static_cast<unsigned char>(y * 15);
            p[2] = static_cast<unsigned char>(255 - x * 10);
        }
    image.SaveFile();
}

std::string CheckSays(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(path.string());
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    // Any number of results other than one comes back as "no check".
    return checks.size() == 1 ? checks[0].problem : "no check";
}

}  // namespace ZintraTest
