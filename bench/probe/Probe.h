#pragma once
// The probe's operation registry. Each ops_*.cpp file registers its
// operations with a static ProbeRegistrar; main.cpp parses the command line,
// loads the input, times the operation alone and writes the result.
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "effect/core/EffectImage.h"

namespace Probe {

enum class ParamType { Int, Double, String, PlaneFile, ImageFile };

struct ParamSpec {
    std::string name;
    ParamType type;
    std::string defaultValue;  // empty: the parameter is required
    std::string help;
};

// Parsed and checked parameters. File parameters are loaded before the
// operation is timed.
class Args {
public:
    int Int(const std::string& name) const;
    double Double(const std::string& name) const;
    float Float(const std::string& name) const { return float(Double(name)); }
    const std::string& String(const std::string& name) const;
    const Effect::BytePlane& PlaneFile(const std::string& name) const;
    const Effect::ByteImage& ImageFile(const std::string& name) const;

    std::map<std::string, std::string> text;
    std::map<std::string, Effect::BytePlane> planes;
    std::map<std::string, Effect::ByteImage> images;
};

// What an operation gives back; Text is printed (for measurements).
struct Text {
    std::string text;
};
using Result = std::variant<Effect::BytePlane, Effect::FloatPlane, Effect::ByteImage, Effect::FloatImage,
                            std::vector<Effect::FloatImage>, Text>;

enum class InputKind {
    Plane,  // the input's grey plane (BT.601 luma of colour, or channel=r|g|b)
    Image,  // the RGB image
    Files,  // the paths: the operation reads INPUT and writes OUTPUT itself
};

struct Operation {
    std::string name;
    InputKind input;
    std::vector<ParamSpec> params;
    std::string summary;
    // Exactly one of these is set, matching `input`.
    std::function<Result(const Effect::BytePlane&, const Args&)> onPlane;
    std::function<Result(const Effect::ByteImage&, const Args&)> onImage;
    std::function<Result(const std::string& input, const std::string& output, const Args&)> onFiles;
    // Whether name=value pairs beyond `params` are handed to the operation
    // (in Args::text) instead of refused.
    bool openParams = false;
};

std::map<std::string, Operation>& Registry();

struct Registrar {
    explicit Registrar(std::vector<Operation> ops);
};

// Helpers for operation files.
Operation PlaneOp(std::string name, std::vector<ParamSpec> params, std::string summary,
                  std::function<Result(const Effect::BytePlane&, const Args&)> fn);
Operation ImageOp(std::string name, std::vector<ParamSpec> params, std::string summary,
                  std::function<Result(const Effect::ByteImage&, const Args&)> fn);
// The operation's Text result is printed in place of "wrote OUTPUT".
Operation FileOp(std::string name, std::vector<ParamSpec> params, std::string summary,
                 std::function<Result(const std::string&, const std::string&, const Args&)> fn);


// Operations that can work on the picture's BT.601 grey take "mode" (RGB or
// L; `what` completes "RGB, or L to ...") or the older switch "grey" (0/1).
ParamSpec ModeParam(const std::string& what);
Effect::ByteImage InMode(const Effect::ByteImage& img, const Args& a);
ParamSpec GreyParam(const std::string& help = "1 works on the input's luma as an \"L\" image");
Effect::ByteImage GreyOrColour(const Effect::ByteImage& rgb, const Args& a);

}  // namespace Probe
