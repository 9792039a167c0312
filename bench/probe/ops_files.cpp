// The host's image files from the command line: load a picture through the
// application's loader, or load it and save it back through its saver.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "bench/probe/Probe.h"
#include "host/files/FreeImageFiles.h"
#include "host/app/Host.h"
#include "host/app/Image.h"

namespace {

using QV::Host::App::Image;

// A host with no effect: files, colour and the loader's hooks only.
struct FileHost : QV::Host::App::Host {
    void DefineParameters(QV::Host::Param::Parameters&) override {}
    void RenderTile(QV::Host::Param::Parameters&, Image&, Image&, Image&, Image**) override {}
};

std::string Describe(const Image& image, const FileHost& host)
{
    return std::to_string(image.Width()) + " x " + std::to_string(image.Height()) + ", " +
           (image.GetBits() == 32 ? std::string("float") : std::to_string(image.GetBits()) + "-bit") +
           (image.HasAlpha() ? " RGBA" : " RGB") + (host.HasColorProfile() ? ", with a colour profile" : "");
}

// The loaded samples as a PNG: 8-bit pictures at 8 bits, deeper ones at 16
// (float clamped to [0, 1]); alpha only when the picture has it.
void WritePng(const Image& image, const std::string& path)
{
    const int width = int(image.Width()), height = int(image.Height());
    const bool alpha = image.HasAlpha();
    const bool deep = image.GetBits() != 8;
    QV::Host::Files::Bitmap bitmap(deep ? FreeImage_AllocateT(alpha ? FIT_RGBA16 : FIT_RGB16, width, height)
                                      : FreeImage_Allocate(width, height, alpha ? 32 : 24));
    if (!bitmap)
        throw std::runtime_error("out of memory for the PNG");
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image.Row(image.GetRect().y0 + height - 1 - y);
        unsigned char* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width; ++x) {
            if (!deep) {
                unsigned char* p = line + x * (alpha ? 4 : 3);
                p[FI_RGBA_RED] = row[x * 4];
                p[FI_RGBA_GREEN] = row[x * 4 + 1];
                p[FI_RGBA_BLUE] = row[x * 4 + 2];
                if (alpha)
                    p[FI_RGBA_ALPHA] = row[x * 4 + 3];
                continue;
            }
            std::uint16_t px[4];
            for (int c = 0; c < 4; ++c) {
                if (image.GetBits() == 16) {
                    std::memcpy(&px[c], row + x * 8 + c * 2, 2);
                } else {
                    float v;
                    std::memcpy(&v, row + x * 16 + c * 4, 4);
                    px[c] = !(v > 0.0f) ? 0 : v >= 1.0f ? 65535 : std::uint16_t(v * 65535.0f + 0.5f);
                }
            }
            std::memcpy(line + x * (alpha ? 8 : 6), px, alpha ? 8 : 6);
        }
    }
    if (!FreeImage_Save(FIF_PNG, bitmap.get(), path.c_str(), 0))
        throw std::runtime_error("cannot write " + path);
}

Probe::Result Load(const std::string& input, const std::string& output, const Probe::Args&)
{
    FileHost host;
    host.AddFile(wxString::FromUTF8(input));
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    WritePng(image, output);
    return Probe::Text{"loaded " + Describe(image, host) + "\nwrote " + output};
}

// OUTPUT that does not exist yet is made first: a copy of INPUT when both
// names give the same format (so metadata and profile come along), else an
// empty file whose name gives the format. It is removed again on failure.
Probe::Result RoundTrip(const std::string& input, const std::string& output, const Probe::Args&)
{
    FileHost host;
    host.AddFile(wxString::FromUTF8(input));
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    const std::string loaded = Describe(image, host);

    bool made = false;
    std::error_code ec;
    if (!std::filesystem::exists(output, ec)) {
        const bool sameFormat =
            FreeImage_GetFIFFromFilename(input.c_str()) == FreeImage_GetFIFFromFilename(output.c_str());
        if (sameFormat)
            std::filesystem::copy_file(input, output, ec);
        else
            std::ofstream(output, std::ios::binary).close();
        if (ec || !std::filesystem::exists(output))
            throw std::runtime_error("cannot create " + output);
        made = true;
    }
    FileHost target;
    target.AddFile(wxString::FromUTF8(output));
    Image saved(&target);
    saved.Swap(image);
    try {
        saved.SaveFile();
    } catch (...) {
        if (made)
            std::filesystem::remove(output, ec);
        throw;
    }
    return Probe::Text{"loaded " + loaded + "\nwrote " + output};
}

// The check a batch makes of every file before it writes any: the header
// and all the picture data read, no pixels kept. OUTPUT is not written.
Probe::Result Check(const std::string& input, const std::string&, const Probe::Args&)
{
    FileHost host;
    host.AddFile(wxString::FromUTF8(input));
    Image image(&host);
    image.CheckFile(1);
    return Probe::Text{"read whole: " + std::to_string(image.Width()) + " x " + std::to_string(image.Height())};
}

const Probe::Registrar registrar({
    Probe::FileOp("load", {}, "loads INPUT through the application's loader and writes the samples as a PNG", Load),
    Probe::FileOp("roundtrip", {},
                  "loads INPUT and saves it over OUTPUT (which may be INPUT) in OUTPUT's format", RoundTrip),
    Probe::FileOp("check", {},
                  "reads INPUT's header and all its picture data as the check before a batch does (OUTPUT unused)",
                  Check),
});

}  // namespace
