/*
 * Keeps the table of probe operations that main.cpp looks up by name, and builds its entries. Each
 * operation file adds a batch through a static Registrar, and the builders fill exactly one of the
 * three callbacks to match the input kind. Args hands the operation its checked command-line
 * values and files; asking for a name the operation never declared throws std::logic_error. The
 * mode and grey helpers turn an RGB input into a BT.601 "L" image when asked.
 */
#include "bench/probe/Probe.h"

#include <stdexcept>

#include "effect/core/Colour.h"

namespace Probe {

// A function-local static, so it exists before the first Registrar in any other file uses it
// during static initialisation, whatever order those files are initialised in.
std::map<std::string, Operation>& Registry()
{
    static std::map<std::string, Operation> registry;
    return registry;
}

Registrar::Registrar(std::vector<Operation> ops)
{
    for (Operation& op : ops) {
        // The name is copied first because the operation, including its name, is moved into the
        // map on the next line.
        const std::string name = op.name;
        // A second operation under the same name throws, which ends the program during static
        // initialisation.
        if (!Registry().emplace(name, std::move(op)).second)
            throw std::logic_error("probe operation registered twice: " + name);
    }
}

Operation PlaneOp(std::string name, std::vector<ParamSpec> params, std::string summary,
                  std::function<Result(const Effect::BytePlane&, const Args&)> fn)
{
    Operation op{std::move(name), InputKind::Plane, std::move(params), std::move(summary), std::move(fn), {}, {}};
    return op;
}

Operation ImageOp(std::string name, std::vector<ParamSpec> params, std::string summary,
                  std::function<Result(const Effect::ByteImage&, const Args&)> fn)
{
    Operation op{std::move(name), InputKind::Image, std::move(params), std::move(summary), {}, std::move(fn), {}};
    return op;
}

Operation FileOp(std::string name, std::vector<ParamSpec> params, std::string summary,
                 std::function<Result(const std::string&, const std::string&, const Args&)> fn)
{
    Operation op{std::move(name), InputKind::Files, std::move(params), std::move(summary), {}, {}, std::move(fn)};
    return op;
}

namespace {
// Shared by every Args getter, so reading a parameter the operation never declared is a
// programming error rather than a bad value.
template <class Map>
const typename Map::mapped_type& Lookup(const Map& map, const std::string& name)
{
    auto it = map.find(name);
    if (it == map.end())
        throw std::logic_error("operation reads undeclared parameter " + name);
    return it->second;
}
}  // namespace

// std::stoi and std::stod can still throw on text that main.cpp did not type-check, for example
// parameters passed through openParams.
int Args::Int(const std::string& name) const { return std::stoi(Lookup(text, name)); }
double Args::Double(const std::string& name) const { return std::stod(Lookup(text, name)); }
const std::string& Args::String(const std::string& name) const { return Lookup(text, name); }
const Effect::BytePlane& Args::PlaneFile(const std::string& name) const { return Lookup(planes, name); }
const Effect::ByteImage& Args::ImageFile(const std::string& name) const { return Lookup(images, name); }

ParamSpec ModeParam(const std::string& what)
{
    return {"mode", ParamType::String, "RGB", "RGB, or L to " + what};
}

// "RGB" returns the input unchanged, "L" the BT.601 luma as an "L" image, and any other text
// throws.
Effect::ByteImage InMode(const Effect::ByteImage& img, const Args& a)
{
    const std::string& mode = a.String("mode");
    if (mode == "RGB")
        return img;
    if (mode == "L")
        return Effect::Luma601Image(img);
    throw std::invalid_argument("mode must be RGB or L");
}

ParamSpec GreyParam(const std::string& help) { return {"grey", ParamType::Int, "0", help}; }

Effect::ByteImage GreyOrColour(const Effect::ByteImage& rgb, const Args& a)
{
    // Any non-zero value selects grey, so grey=2 behaves like grey=1.
    return a.Int("grey") ? Effect::Luma601Image(rgb) : rgb;
}

}  // namespace Probe
