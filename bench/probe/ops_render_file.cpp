// The product's own render of a whole file, as the final render does it:
// OUTPUT becomes a copy of INPUT, which is then loaded, prepared, rendered in
// tiles, mixed with the original and saved over itself in its own format.
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/ZintHost.h"
#include "bench/probe/ParameterText.h"
#include "bench/probe/Probe.h"
#include "effect/core/CurrentHost.h"
#include "host/files/FreeImageFiles.h"

namespace {

using Probe::ParamType;

// The product host with the final render's tile size set from outside.
class FileRenderHost : public Zintra::ZintHost {
public:
    explicit FileRenderHost(std::int64_t tile) : tile_(tile) {}
    void GetTileSize(const QV::Host::App::Rect& picture, std::int64_t& width, std::int64_t& height) override
    {
        width = height = tile_;
        Host::GetTileSize(picture, width, height);
    }

private:
    std::int64_t tile_;
};

Probe::Result RenderFile(const std::string& input, const std::string& output, const Probe::Args& a)
{
    const int tile = a.Int("tile");
    if (tile < 1)
        throw std::invalid_argument("tile must be at least 1");
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(input, ec))
        throw std::runtime_error("cannot read " + input);
    if (FreeImage_GetFIFFromFilename(input.c_str()) != FreeImage_GetFIFFromFilename(output.c_str()))
        throw std::invalid_argument("OUTPUT is written in INPUT's format, so it needs INPUT's extension");
    const bool inPlace = fs::equivalent(input, output, ec);
    if (!inPlace) {
        fs::copy_file(input, output, fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw std::runtime_error("cannot write " + output + ": " + ec.message());
        fs::permissions(output, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    try {
        FileRenderHost host(tile);
        host.SetThreadCount(Effect::RequireHost().GetThreadCount());
        host.AddFile(wxString::FromUTF8(output));
        host.EnsureParameters(0);
        QV::Host::Param::Parameters& set = *host.GetCurrentParameters();
        const std::string& preset = a.String("preset");
        if (preset != "-" && !set.LoadFromFile(preset))
            throw std::invalid_argument("cannot read the preset \"" + preset + "\"");
        for (const auto& [name, value] : a.text)
            if (name != "preset" && name != "tile")
                Probe::SetByName(set, name, value);
        // As the batch does for every file.
        host.SetPreviewMode(false);
        host.SetCancel(false);
        host.OnFileSelected();
        host.RenderImage(set);
    } catch (...) {
        if (!inPlace)
            fs::remove(output, ec);
        throw;
    }
    return Probe::Text{"wrote " + output};
}

Probe::Operation RenderFileOp()
{
    Probe::Operation op = Probe::FileOp(
        "RenderFile",
        {{"tile", ParamType::Int, "1024", "tile size of the render in pixels"},
         {"preset", ParamType::String, "-", "preset file read over the defaults (- for none)"}},
        "the final render of a file: OUTPUT (INPUT's format) becomes a copy of INPUT rendered with the product's "
        "host in tiles and saved over itself; then any effect parameter by its name, as for RenderStyle",
        RenderFile);
    op.openParams = true;
    return op;
}

const Probe::Registrar registrar({RenderFileOp()});

}  // namespace
