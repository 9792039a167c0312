// Probe operations of the window kernels: medians, range-limited means, rank
// filters, smoothers and the deviation map. The window kernels run through
// their banded drivers, so threads=N applies. Two-plane kernels take the
// second plane from the file named by a parameter.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/probe/Probe.h"
#include "effect/filters/Medians.h"
#include "effect/filters/RangeMeanFilters.h"
#include "effect/filters/RankFilters.h"
#include "effect/filters/Smoothers.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using Probe::Result;

// Defaults are written as strings and read according to the parameter's type. This radius is
// shared by every windowed operation in the table, so a change here changes all of their defaults.
const Probe::ParamSpec kRadius{"radius", ParamType::Int, "3", "window radius in pixels"};
// The limit is in grey levels. The range-mean and selective-mode kernels only take window values
// within this distance of the centre value.
const Probe::ParamSpec kThresh{"thresh", ParamType::Int, "15", "range limit in grey levels"};
// The value goes to the 1-D kernels as a plain int.
const Probe::ParamSpec kAxis{"horizontal", ParamType::Int, "1", "1 filters along rows, 0 along columns"};

// Widens each byte to a float without scaling, so 200 becomes 200.0f and the plane stays in
// 0..255. This is for kernels that only take float planes.
FloatPlane ToFloat(const BytePlane& p)
{
    // The float plane gets the source's rows and columns and is filled by flat index. This assumes
    // both planes store Size() elements in the same order.
    FloatPlane f(p.Rows(), p.Cols());
    for (std::size_t i = 0; i < p.Size(); ++i)
        f.Data()[i] = float(p.Data()[i]);
    return f;
}

// Builds the operation for any kernel whose only setting is a radius. The function pointer is
// captured by value, so the kernel must have exactly the signature BytePlane(int, const
// BytePlane&).
Probe::Operation RadiusOp(const char* name, BytePlane (*fn)(int, const BytePlane&), const char* summary)
{
    return Probe::PlaneOp(name, {kRadius}, summary,
                          [fn](const BytePlane& p, const Args& a) { return Result(fn(a.Int("radius"), p)); });
}

// Registered when this namespace-scope object is constructed. Names must match the kernels the
// lambdas call, because the name is the only link a user has to each one.
const Probe::Registrar registrar({
    Probe::PlaneOp("MedianSelect", {{"values", ParamType::String, "", "comma-separated byte values"}},
                   "prints the lower middle of the given values (the input image is not used)",
                   [](const BytePlane&, const Args& a) {
                       std::vector<unsigned char> v;
                       // The "values" text is split on commas. An empty string yields no items, so
                       // MedianSelect is given a count of 0.
                       std::stringstream in(a.String("values"));
                       std::string item;
                       while (std::getline(in, item, ',')) {
                           // std::stoi throws std::invalid_argument on an item with no leading
                           // number, such as the empty item in "1,,2". It stops at trailing text,
                           // so "7x" reads as 7.
                           const int x = std::stoi(item);
                           // The range is checked before the value is narrowed. Otherwise 300
                           // would be cast silently to 44, which is 300 minus 256.
                           if (x < 0 || x > 255)
                               throw std::invalid_argument("values must be 0 to 255");
                           v.push_back(static_cast<unsigned char>(x));
                       }
                       // The selected byte is printed as a number rather than a character, so 65
                       // shows as "65" and not "A".
                       return Result(Probe::Text{std::to_string(MedianSelect(v.data(), int(v.size())))});
                   }),
    RadiusOp("MedianFilter", MedianFilterBanded, "square-window median"),
    RadiusOp("DiamondMedianFilter", DiamondMedianFilterBanded, "diamond-window median"),
    Probe::PlaneOp("JointRangeMeanFilter2D",
                   {kRadius, kThresh, {"work", ParamType::PlaneFile, "", "the working plane averaged (file)"}},
                   "square-window mean of the working plane's values within thresh of the input's value",
                   [](const BytePlane& p, const Args& a) {
                       // The input plane p supplies the centre value each window is compared
                       // against, and the "work" plane supplies the values that get averaged. The
                       // arguments go in the order radius, guide, work, thresh.
                       return Result(JointRangeMeanFilter2DBanded(a.Int("radius"), p, a.PlaneFile("work"),
                                                                  a.Int("thresh")));
                   }),
    Probe::PlaneOp("RangeMeanFilter2D", {kRadius, kThresh}, "square-window mean of the values within thresh",
                   [](const BytePlane& p, const Args& a) {
                       // One plane serves as both guide and values. Only window values within
                       // thresh of the centre are averaged.
                       return Result(RangeMeanFilter2DBanded(a.Int("radius"), p, a.Int("thresh")));
                   }),
    Probe::PlaneOp("JointRangeMeanFilter1D",
                   {kRadius, kThresh, kAxis, {"work", ParamType::PlaneFile, "", "the working plane averaged (file)"}},
                   "line-window mean of the working plane's values within thresh of the input's value",
                   [](const BytePlane& p, const Args& a) {
                       // The axis is passed last as an int. With the default 1 the window runs
                       // along rows, and with 0 it runs along columns.
                       return Result(JointRangeMeanFilter1DBanded(a.Int("radius"), p, a.PlaneFile("work"),
                                                                  a.Int("thresh"), a.Int("horizontal")));
                   }),
    Probe::PlaneOp("RangeMeanFilter1D", {kRadius, kThresh, kAxis}, "line-window mean of the values within thresh",
                   [](const BytePlane& p, const Args& a) {
                       return Result(RangeMeanFilter1DBanded(a.Int("radius"), p, a.Int("thresh"),
                                                             a.Int("horizontal")));
                   }),
    Probe::PlaneOp("SelectiveModeFilter",
                   {kRadius, kThresh, {"counted", ParamType::PlaneFile, "", "the plane whose values are counted (file)"}},
                   "most frequent counted value within thresh of the input's value",
                   [](const BytePlane& p, const Args& a) {
                       // The input plane selects which values count, through thresh of its centre
                       // value. The "counted" plane supplies the values whose frequencies are
                       // compared.
                       return Result(SelectiveModeFilterBanded(a.Int("radius"), p, a.PlaneFile("counted"),
                                                               a.Int("thresh")));
                   }),
    RadiusOp("ModeFilter", ModeFilterBanded, "most frequent value of the window"),
    RadiusOp("MaxFilter", MaxFilterBanded, "largest value of the window (grey dilation)"),
    RadiusOp("MinFilter", MinFilterBanded, "smallest value of the window (grey erosion)"),
    RadiusOp("BoxMeanFilter", BoxMeanFilterBanded, "mean of the window"),
    Probe::PlaneOp("Sharpen3x3", {{"strength", ParamType::Double, "2", "1 keeps the plane, above 1 sharpens"}},
                   "3 x 3 sharpening, as a float plane (not clamped)", [](const BytePlane& p, const Args& a) {
                       // Sharpen3x3 works on floats, so the bytes are widened first. Its result is
                       // not clamped, so values may fall below 0 or rise above 255 near edges.
                       return Result(Sharpen3x3(a.Float("strength"), ToFloat(p)));
                   }),
    Probe::PlaneOp("SmoothBinomial", {{"passes", ParamType::Int, "1", "iterations of [1 2 1] smoothing"}},
                   "separable [1 2 1] smoothing, repeated", [](const BytePlane& p, const Args& a) {
                       // The passes count is the number of times the [1 2 1] smoothing is applied.
                       // It runs through the banded driver, so threads=N applies.
                       return Result(SmoothBinomialBanded(a.Int("passes"), p));
                   }),
    Probe::PlaneOp("BoxMean3", {}, "separable 3-tap mean",
                   [](const BytePlane& p, const Args&) { return Result(BoxMean3(p)); }),
    Probe::PlaneOp("BoxMean3Float", {}, "separable 3-tap mean in float, as a float plane",
                   [](const BytePlane& p, const Args&) { return Result(BoxMean3Float(ToFloat(p))); }),
    Probe::PlaneOp("Gaussian5x5", {}, "5 x 5 Gaussian leaving out taps more than 128 levels from the centre",
                   [](const BytePlane& p, const Args&) { return Result(Gaussian5x5(p)); }),
    Probe::PlaneOp("MeanAbsDeviationMap",
                   {kRadius, {"centre", ParamType::PlaneFile, "", "the plane of centre values (file)"}},
                   "mean absolute difference of the window's values from the centre plane's value, as floats",
                   [](const BytePlane& p, const Args& a) {
                       // The window's values come from the input plane, while each window's centre
                       // value comes from the "centre" file's plane at the same position.
                       return Result(MeanAbsDeviationMapBanded(a.Int("radius"), p, a.PlaneFile("centre")));
                   }),
});

}  // namespace
