// Probe operation of the whole effect: a picture rendered as one tile in the
// style its settings choose, after the prepare pass over it. The settings
// are the effect's defaults, then a preset file, then any effect parameter
// given by its own name ("Comic Sensitivity=40", "Roto=Gouache" or the
// choice's index, "Outline Color=1,0,0").
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/probe/Probe.h"
#include "effect/core/CurrentHost.h"
#include "host/param/Parameters.h"
#include "plugin/ZintraPlugin.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using QV::Host::Param::ParamKind;
using QV::Host::Param::Parameters;

double Number(const std::string& name, const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0.0;
    if (!(in >> v) || !in.eof())
        throw std::invalid_argument("\"" + name + "\" needs a number, not \"" + text + "\"");
    return v;
}

// Sets every entry called `name` (two entries share some names) from text.
void SetByName(Parameters& set, const std::string& name, const std::string& text)
{
    bool found = false;
    for (std::uint64_t i = 0; i < set.Count(); ++i) {
        const auto& e = set.Entry(i);
        if (e.name != name)
            continue;
        found = true;
        switch (e.kind) {
        case ParamKind::Int:
        case ParamKind::IntB: set.SetIntRaw(static_cast<std::int32_t>(Number(name, text)), i); break;
        case ParamKind::Double: set.SetFloatRaw(Number(name, text), i); break;
        case ParamKind::Bool:
            if (text == "1" || text == "on" || text == "true")
                set.SetBoolRaw(true, i);
            else if (text == "0" || text == "off" || text == "false")
                set.SetBoolRaw(false, i);
            else
                throw std::invalid_argument("\"" + name + "\" is on or off, not \"" + text + "\"");
            break;
        case ParamKind::Choice: {
            std::int32_t index = -1;
            for (std::size_t k = 0; k < e.choiceLabels.size(); ++k)
                if (e.choiceLabels[k] == text)
                    index = static_cast<std::int32_t>(k);
            if (index < 0 && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                text.size() < 6)
                index = std::stoi(text);
            if (index < 0 || index >= static_cast<std::int32_t>(e.choiceLabels.size()))
                throw std::invalid_argument("\"" + name + "\" has no choice \"" + text + "\"");
            set.SetIntRaw(index, i);
            break;
        }
        case ParamKind::Color: {
            double c[3];
            std::string rest = text;
            for (int k = 0; k < 3; ++k) {
                const auto comma = rest.find(',');
                if ((comma == std::string::npos) != (k == 2))
                    throw std::invalid_argument("\"" + name + "\" is a colour r,g,b of 0 to 1");
                c[k] = Number(name, rest.substr(0, comma));
                rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
            }
            set.SetColorRaw(c[0], c[1], c[2], i);
            break;
        }
        default: throw std::invalid_argument("\"" + name + "\" cannot be set here");
        }
    }
    if (!found)
        throw std::invalid_argument("the effect has no parameter \"" + name + "\"");
}

ByteImage RenderStyle(const ByteImage& img, const Args& a)
{
    Parameters set;
    Plugin::ZintraPlugin(&set, nullptr, &set).DefineParameters();
    const std::string& preset = a.String("preset");
    if (preset != "-" && !set.LoadFromFile(preset))
        throw std::invalid_argument("cannot read the preset \"" + preset + "\"");
    for (const auto& [name, value] : a.text)
        if (name != "preset")
            SetByName(set, name, value);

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
    const Plugin::PlanarImage r = plugin.RenderStyle(prepass, planes, index, 1.0f, 0, 0, img.width);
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
