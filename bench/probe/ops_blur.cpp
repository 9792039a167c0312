// Probe operations of the blur stages: Gaussian and Box drivers and the
// Supersmart blur (measure=1 prints the measured pairs, pairs=... applies
// given ones).
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/probe/Probe.h"
#include "effect/core/Colour.h"
#include "effect/filters/BlurStages.h"
#include "effect/filters/Supersmart.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;

// Shared by every blur operation here, so mode=L works the same way for all of them.
const Probe::ParamSpec kMode = Probe::ModeParam("filter the picture's BT.601 grey");

using Probe::InMode;

using Driver = ByteImage (*)(int, int, const ByteImage&);

// Builds an image operation around a blur driver, passing radius, thresh, then the input after
// InMode; with mode=L the luma conversion runs inside the timed call.
Probe::Operation BlurOp(const char* name, Driver driver, const char* summary)
{
    return Probe::ImageOp(name,
                          {{"radius", ParamType::Int, "8", "window radius in pixels"},
                           {"thresh", ParamType::Int, "15", "range limit in grey levels"},
                           kMode},
                          summary, [driver](const ByteImage& img, const Args& a) {
                              return Probe::Result(driver(a.Int("radius"), a.Int("thresh"), InMode(img, a)));
                          });
}

// Splits on commas, and std::stof throws on an item that is not a number. Because getline yields
// no empty trailing item, "1,2," gives two values, so with count 2 it passes; "1" fails the count.
std::vector<float> ParsePairs(const std::string& text, std::size_t count)
{
    std::vector<float> v;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        v.push_back(std::stof(item));
    if (v.size() != count)
        throw std::invalid_argument("pairs needs " + std::to_string(count) + " comma-separated numbers");
    return v;
}

// %.9g prints enough digits to reproduce each float, and the "pairs=" prefix lets the printed line
// be pasted back as an argument to the matching Apply operation.
std::string FormatPairs(const std::vector<float>& v)
{
    std::string s = "pairs=";
    for (std::size_t i = 0; i < v.size(); ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%.9g", i ? "," : "", double(v[i]));
        s += buf;
    }
    return s;
}

// Copied into each Supersmart operation, which then appends either pairs or measure.
const std::vector<Probe::ParamSpec> kSupersmartParams = {
    {"blurring", ParamType::Double, "0.25", "weight exponent (the percentage over 100); not above 0 copies"},
    {"test", ParamType::Int, "5", "radius of the deviation test"},
    {"blur", ParamType::Int, "10", "radius of the median blended towards"},
    kMode,
};

using Apply = ByteImage (*)(const float*, float, int, int, const ByteImage&);
using Measure = ByteImage (*)(float*, float, int, int, const ByteImage&);

Probe::Operation ApplyOp(const char* name, Apply apply, std::size_t count, const char* summary)
{
    auto params = kSupersmartParams;
    // The zero defaults give each plane a divisor of 0, which by the parameter's own help means
    // that divisor is measured.
    params.push_back({"pairs", ParamType::String, count == 2 ? "0,0" : "0,0,0,0,0,0",
                      "offset,divisor per plane; a divisor not above 0 is measured"});
    return Probe::ImageOp(name, params, summary, [apply, count](const ByteImage& img, const Args& a) {
        // Parsed inside the timed call, so a bad pairs value fails only after the input has been
        // loaded.
        const std::vector<float> pairs = ParsePairs(a.String("pairs"), count);
        return Probe::Result(
            apply(pairs.data(), a.Float("blurring"), a.Int("test"), a.Int("blur"), InMode(img, a)));
    });
}

Probe::Operation MeasureOp(const char* name, Measure measure, std::size_t count, const char* summary)
{
    auto params = kSupersmartParams;
    params.push_back({"measure", ParamType::Int, "0", "1 prints the measured pairs instead of writing the image"});
    return Probe::ImageOp(name, params, summary, [measure, count](const ByteImage& img, const Args& a) {
        // Starts from zeros and is filled by measure; count is 2 for grey and 6 for RGB, one
        // offset and one divisor per plane.
        std::vector<float> pairs(count, 0.0f);
        ByteImage out = measure(pairs.data(), a.Float("blurring"), a.Int("test"), a.Int("blur"), InMode(img, a));
        // Only exactly 1 prints the pairs, and the blurred image is then dropped; any other value
        // writes the image.
        if (a.Int("measure") == 1)
            return Probe::Result(Probe::Text{FormatPairs(pairs)});
        return Probe::Result(std::move(out));
    });
}

// Registered at static initialisation; the Apply and Measure forms of each Supersmart variant take
// the same pair count, so printed pairs fit the Apply form.
const Probe::Registrar registrar({
    BlurOp("BlurGaussianHighLuma", BlurGaussianHighLuma, "Gaussian blur, High quality, on the BT.709 luma"),
    BlurOp("BlurGaussianHighRGB", BlurGaussianHighRGB, "Gaussian blur, High quality, per channel"),
    BlurOp("BlurGaussianFastLuma", BlurGaussianFastLuma, "Gaussian blur, Fast quality, on the BT.709 luma"),
    BlurOp("BlurGaussianFastRGB", BlurGaussianFastRGB, "Gaussian blur, Fast quality, per channel"),
    BlurOp("BlurBoxHighLuma", BlurBoxHighLuma, "Box blur, High quality, on the BT.709 luma"),
    BlurOp("BlurBoxHighRGB", BlurBoxHighRGB, "Box blur, High quality, per channel"),
    BlurOp("BlurBoxFastLuma", BlurBoxFastLuma, "Box blur, Fast quality, on the BT.709 luma"),
    BlurOp("BlurBoxFastRGB", BlurBoxFastRGB, "Box blur, Fast quality, per channel"),
    ApplyOp("SupersmartApplyGrey", SupersmartApplyGrey, 2, "Supersmart blur of the BT.709 luma with given pairs"),
    MeasureOp("SupersmartMeasureGrey", SupersmartMeasureGrey, 2, "Supersmart blur of the BT.709 luma, measuring"),
    ApplyOp("SupersmartApplyRGB", SupersmartApplyRGB, 6, "Supersmart blur per channel with given pairs"),
    MeasureOp("SupersmartMeasureRGB", SupersmartMeasureRGB, 6, "Supersmart blur per channel, measuring"),
});

}  // namespace
