// Probe operation of the whole effect: a picture rendered as one tile in the
// style its settings choose, after the prepare pass over it. The settings
// are the effect's defaults, then a preset file, then any effect parameter
// given by its own name ("Comic Sensitivity=40", "Roto=Gouache" or the
// choice's index, "Outline Color=1,0,0").
#include <cstring>
#include <stdexcept>
#include <string>

#include "bench/probe/ParameterText.h"
#include "bench/probe/Probe.h"
#include "effect/core/CurrentHost.h"
#include "host/param/Parameters.h"
#include "plugin/ZintraPlugin.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using QV::Host::Param::Parameters;

ByteImage RenderStyle(const ByteImage& img, const Args& a)
{
    Parameters set;
    Plugin::ZintraPlugin(&set, nullptr, &set).DefineParameters();
    const std::string& preset = a.String("preset");
    if (preset != "-" && !set.LoadFromFile(preset))
        throw std::invalid_argument("cannot read the preset \"" + preset + "\"");
    for (const auto& [name, value] : a.text)
        if (name != "preset")
            Probe::SetByName(set, name, value);

    Plugin::Host* host = &RequireHost();
    const Plugin::ZintraPlugin plugin(&set, host);
    Plugin::PlanarImage planes;
    auto data = [&](int c) { return const_cast<unsigned char*>(img.channel[c].Data()); };
    planes.red = data(0);
    planes.green = data(1);
    planes.blue = data(2);
    planes.rows = img.height;
    planes.cols = img.width;
    Plugin::PrepassData prepass;
    std::uint64_t index = 0;
    plugin.PrepareStyle(prepass, planes, index, 1.0f);
    index = 0;
    const Plugin::PlanarImage r = plugin.RenderStyle(prepass, planes, index, 1.0f, 0, 0, img.width, img.height);
    if (r.rows == 0)
        throw std::runtime_error("the render was cancelled");
    ByteImage out(r.grey ? "L" : "RGB", r.cols, r.rows);
    unsigned char* result[3] = {r.grey ? r.grey : r.red, r.green, r.blue};
    for (int c = 0; c < out.channelCount; ++c) {
        std::memcpy(out.channel[c].Data(), result[c], out.channel[c].Size());
        host->Free(result[c]);
    }
    return out;
}

Probe::Operation StyleOp()
{
    Probe::Operation op = Probe::ImageOp(
        "RenderStyle",
        {{"preset", ParamType::String, "-", "preset file read over the defaults (- for none)"}},
        "the whole effect on the picture as one tile, after its prepare pass; then any effect parameter by its "
        "name, e.g. \"Comic Sensitivity=40\" Roto=Gouache",
        RenderStyle);
    op.openParams = true;
    return op;
}

const Probe::Registrar registrar({StyleOp()});

}  // namespace
