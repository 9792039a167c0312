// zintra-probe OPERATION INPUT OUTPUT [name=value ...]
// Runs one effect operation on an image file, writes its result and prints
// the time spent in the operation alone, in milliseconds, as the last line.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bench/probe/ImageFiles.h"
#include "bench/probe/Probe.h"
#include "effect/core/Colour.h"
#include "host/system/HostQV.h"
#include "host/system/Thread.h"

namespace {

// Host for the effect core that ignores Tick and Progress reports, so nothing is printed while the
// operation runs.
struct ProbeAppHost : QV::Host::System::Host {
    void Tick(int, std::uint64_t, std::uint64_t) {}
    void Progress(int, std::uint64_t, std::uint64_t) {}
};

// Kept apart from other errors so main can return 2 for bad command lines and 1 for failures.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* TypeName(Probe::ParamType t)
{
    switch (t) {
    case Probe::ParamType::Int: return "int";
    case Probe::ParamType::Double: return "number";
    case Probe::ParamType::String: return "text";
    case Probe::ParamType::PlaneFile: return "image file (grey plane)";
    case Probe::ParamType::ImageFile: return "image file";
    }
    // Reached only for a value outside the enum.
    return "";
}

void List()
{
    std::cout << "Operations (plane operations take the input's grey plane; image operations the RGB image;\n"
                 "file operations read and write the files themselves).\n"
                 "Every operation also takes threads=N (default: the processor count); plane operations take\n"
                 "channel=r|g|b to use one channel of a colour input instead of its BT.601 luma.\n\n";
    // The registry is a std::map, so operations print in name order.
    for (const auto& [name, op] : Probe::Registry()) {
        std::cout << name << " ("
                  << (op.input == Probe::InputKind::Plane   ? "plane"
                      : op.input == Probe::InputKind::Image ? "image"
                                                            : "files")
                  << ")  "
                  << op.summary << "\n";
        for (const auto& p : op.params)
            std::cout << "    " << p.name << "=<" << TypeName(p.type) << ">"
                      << (p.defaultValue.empty() ? "  (required)" : "  default " + p.defaultValue) << "  " << p.help
                      << "\n";
    }
}

// An empty value always fails, which means a declared parameter cannot be given as name= with
// nothing after it. Int needs all of the text to parse ("12abc" and "1e3" fail); Double also
// refuses inf and nan; String and file types accept any non-empty text. Values out of range throw
// inside, which is caught and reported as false.
bool ParsesAs(Probe::ParamType type, const std::string& v)
{
    if (v.empty())
        return false;
    try {
        std::size_t used = 0;
        if (type == Probe::ParamType::Int) {
            (void)std::stoi(v, &used);
            return used == v.size();
        }
        if (type == Probe::ParamType::Double) {
            const double d = std::stod(v, &used);
            return used == v.size() && std::isfinite(d);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

Effect::BytePlane GreyPlane(const Effect::ByteImage& img, const std::string& channel)
{
    // An "L" input ignores channel, and no channel means BT.601 luma.
    if (channel.empty() || img.mode == "L")
        return Effect::Luma601Plane(img);
    if (channel == "r")
        return img.channel[0];
    if (channel == "g")
        return img.channel[1];
    if (channel == "b")
        return img.channel[2];
    throw UsageError("channel must be r, g or b");
}

Effect::ByteImage AsRGB(Effect::ByteImage img)
{
    if (img.mode == "RGB")
        return img;
    // A one-channel image is spread over three identical channels so image operations always see
    // RGB.
    return Effect::ByteImage("RGB", img.width, img.height, img.channel[0], img.channel[0], img.channel[0]);
}

int Run(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list") {
        List();
        return 0;
    }
    if (argc < 4)
        throw UsageError("usage: zintra-probe OPERATION INPUT OUTPUT [name=value ...]  (zintra-probe --list)");
    const std::string opName = argv[1], input = argv[2], output = argv[3];
    const auto it = Probe::Registry().find(opName);
    if (it == Probe::Registry().end())
        throw UsageError("unknown operation \"" + opName + "\" (zintra-probe --list shows them)");
    const Probe::Operation& op = it->second;

    // The host and its scope are created before the parameters are read so threads=N can set the
    // thread count on app, and they stay alive until the operation and the saving are done.
    ProbeAppHost app;
    Plugin::HostQV<ProbeAppHost> host(&app);
    Effect::HostScope scope(&host);

    Probe::Args args;
    std::string channel;
    for (int i = 4; i < argc; ++i) {
        const std::string kv = argv[i];
        const auto eq = kv.find('=');
        // eq == 0 refuses "=5", which has no name.
        if (eq == std::string::npos || eq == 0)
            throw UsageError("parameter \"" + kv + "\" is not name=value");
        const std::string name = kv.substr(0, eq), value = kv.substr(eq + 1);
        if (name == "threads") {
            // Checked as an int first so that "0", "-1" and "4x" are refused before std::stoull
            // reads it.
            if (!ParsesAs(Probe::ParamType::Int, value) || std::stoi(value) < 1)
                throw UsageError("threads must be a whole number of at least 1");
            app.SetThreadCount(std::stoull(value));
            continue;
        }
        // channel is taken only by plane operations; for the others it goes through the usual
        // parameter check below.
        if (name == "channel" && op.input == Probe::InputKind::Plane) {
            channel = value;
            continue;
        }
        bool known = false;
        for (const auto& p : op.params)
            known = known || p.name == name;
        if (!known && !op.openParams)
            throw UsageError(opName + " has no parameter \"" + name + "\"");
        // Repeating a parameter is refused rather than letting the later value win.
        if (args.text.count(name))
            throw UsageError("parameter \"" + name + "\" given twice");
        args.text[name] = value;
    }
    // Runs after the whole command line is read, so channel is already known when PlaneFile
    // parameters are loaded. Defaults fill the gaps, and every file is loaded here, outside the
    // timed section.
    for (const auto& p : op.params) {
        auto v = args.text.find(p.name);
        if (v == args.text.end()) {
            if (p.defaultValue.empty())
                throw UsageError(opName + " needs " + p.name + "=<" + TypeName(p.type) + ">");
            args.text[p.name] = p.defaultValue;
            v = args.text.find(p.name);
        }
        if (!ParsesAs(p.type, v->second))
            throw UsageError("parameter " + p.name + "=\"" + v->second + "\" is not a valid " + TypeName(p.type));
        if (p.type == Probe::ParamType::PlaneFile)
            args.planes.emplace(p.name, GreyPlane(Probe::LoadImage(v->second), channel));
        if (p.type == Probe::ParamType::ImageFile)
            args.images.emplace(p.name, AsRGB(Probe::LoadImage(v->second)));
    }

    // Only the operation call itself is timed; loading the input and saving the result fall
    // outside it.
    Probe::Result result;
    std::chrono::steady_clock::duration spent{};
    if (op.input == Probe::InputKind::Files) {
        const auto t0 = std::chrono::steady_clock::now();
        result = op.onFiles(input, output, args);
        spent = std::chrono::steady_clock::now() - t0;
    } else if (op.input == Probe::InputKind::Plane) {
        const Effect::ByteImage source = Probe::LoadImage(input);
        const Effect::BytePlane plane = GreyPlane(source, channel);
        const auto t0 = std::chrono::steady_clock::now();
        result = op.onPlane(plane, args);
        spent = std::chrono::steady_clock::now() - t0;
    } else {
        const Effect::ByteImage rgb = AsRGB(Probe::LoadImage(input));
        const auto t0 = std::chrono::steady_clock::now();
        result = op.onImage(rgb, args);
        spent = std::chrono::steady_clock::now() - t0;
    }

    // Saves the result by its type; each kind of result is written in its own format.
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, Effect::BytePlane>)
                Probe::SavePlane(r, output);
            else if constexpr (std::is_same_v<R, Effect::FloatPlane>)
                Probe::SaveFloatPlane(r, output);
            else if constexpr (std::is_same_v<R, Effect::ByteImage>)
                Probe::SaveImage(r, output);
            else if constexpr (std::is_same_v<R, Effect::FloatImage>)
                Probe::SaveFloatImage(r, output);
            else if constexpr (std::is_same_v<R, std::vector<Effect::FloatImage>>) {
                // One file per image: OUTPUT, then OUTPUT with -1, -2, ... before the extension.
                for (std::size_t i = 0; i < r.size(); ++i) {
                    std::string path = output;
                    if (i > 0) {
                        // The last dot marks the extension: for "out.tif", the second image is
                        // written to "out-1.tif" and the third to "out-2.tif"; with no dot the
                        // suffix is appended.
                        const auto dot = path.find_last_of('.');
                        const std::string suffix = "-" + std::to_string(i);
                        path = dot == std::string::npos ? path + suffix : path.insert(dot, suffix);
                    }
                    Probe::SaveFloatImage(r[i], path);
                    std::cout << "wrote " << path << "\n";
                }
                return;
            } else {
                // A Text result is printed instead of a "wrote" line, and nothing is written to
                // OUTPUT by this code.
                std::cout << r.text << "\n";
                return;
            }
            std::cout << "wrote " << output << "\n";
        },
        result);
    // Printed last so that a script can take the time from the final line.
    std::printf("%.3f ms\n", std::chrono::duration<double, std::milli>(spent).count());
    return 0;
}

}  // namespace

// Exit codes: 0 on success, 2 for a usage error, 1 for any other std::exception.
int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "zintra-probe: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zintra-probe: " << e.what() << "\n";
        return 1;
    }
}
