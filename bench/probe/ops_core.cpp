// Probe operations of the effect core: colour conversions and luma.
#include "bench/probe/Probe.h"
#include "effect/core/Colour.h"

namespace {

using namespace Effect;
using Probe::Args;

// Every entry is built and registered when this namespace-scope object is constructed during
// static initialisation. Each entry pairs a name, an empty parameter list and a summary with a
// lambda that ignores its Args and wraps the kernel's output in a Probe::Result.
const Probe::Registrar registrar({
    Probe::ImageOp("Luma601Plane", {}, "BT.601 luma plane",
                   [](const ByteImage& img, const Args&) { return Probe::Result(Luma601Plane(img)); }),
    Probe::ImageOp("Luma709Plane", {}, "BT.709 luma plane",
                   [](const ByteImage& img, const Args&) { return Probe::Result(Luma709Plane(img)); }),
    Probe::ImageOp("Luma601Image", {}, "BT.601 luma as an \"L\" image",
                   [](const ByteImage& img, const Args&) { return Probe::Result(Luma601Image(img)); }),
    Probe::ImageOp("ChannelMaxPlane", {}, "per pixel the largest of R, G and B",
                   [](const ByteImage& img, const Args&) { return Probe::Result(ChannelMaxPlane(img)); }),
    Probe::ImageOp("ChannelMaxImage", {}, "ChannelMaxPlane as an \"L\" image",
                   [](const ByteImage& img, const Args&) { return Probe::Result(ChannelMaxImage(img)); }),
    Probe::ImageOp("RGBToHSV", {}, "hue (degrees), saturation (0..1), value (0..255) as a 3-channel float TIFF",
                   [](const ByteImage& img, const Args&) { return Probe::Result(RGBToHSV(img)); }),
    Probe::ImageOp("HSVToRGB", {}, "RGBToHSV then back to RGB (a round trip)",
                   [](const ByteImage& img, const Args&) {
                       // The three split channels are taken in the order hue, saturation, value.
                       // HSVToRGB takes them as separate planes, so the result shows what the
                       // float conversion loses going there and back.
                       const auto hsv = RGBToHSV(img).SplitChannels();
                       return Probe::Result(HSVToRGB(hsv[0], hsv[1], hsv[2]));
                   }),
    Probe::ImageOp("RGBToYCbCr709", {}, "BT.709 (255 Y' + 0.5, Cb, Cr) as a 3-channel float TIFF",
                   [](const ByteImage& img, const Args&) { return Probe::Result(RGBToYCbCr709(img)); }),
    Probe::ImageOp("YCbCr709ToRGB", {}, "RGBToYCbCr709 then back to RGB (a round trip)",
                   [](const ByteImage& img, const Args&) {
                       // The channels come out in the order Y', Cb, Cr. YCbCr709ToRGB takes them
                       // in that order as separate planes to rebuild the colours.
                       const auto ycc = RGBToYCbCr709(img).SplitChannels();
                       return Probe::Result(YCbCr709ToRGB(ycc[0], ycc[1], ycc[2]));
                   }),
    Probe::ImageOp("LuminosityRecombine", {{"luma", Probe::ParamType::PlaneFile, "", "the new luma plane (file)"}},
                   "puts a new luma plane into the image's colour",
                   [](const ByteImage& img, const Args& a) {
                       // The image's own BT.709 luma is passed as the luma to replace, and the
                       // plane read from the "luma" file goes in as its replacement. Passing the
                       // same plane as both would leave the colours as they are.
                       return Probe::Result(LuminosityRecombine(img, Luma709Plane(img), a.PlaneFile("luma")));
                   }),
});

}  // namespace
