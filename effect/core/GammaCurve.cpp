#include "effect/core/GammaCurve.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"

namespace Effect {
namespace {

using ByteTable = std::array<unsigned char, 256>;

// A byte plane has 256 possible inputs: the curve is computed once per value
// and looked up, which gives exactly the per-element result.
void MapBytes(BytePlane& out, const BytePlane& in, const ByteTable& table)
{
    RequireSameExtent(out, in);
    const unsigned char* s = in.Data();
    unsigned char* d = out.Data();
    for (std::size_t i = 0, n = in.Size(); i < n; ++i)
        d[i] = table[s[i]];
}

void RequireGamma(double g)
{
    if (!std::isfinite(g) || !(g > 0.0))
        throw std::invalid_argument("the gamma exponent must be finite and above 0");
}

void ApplyGamma(BytePlane& out, const BytePlane& src, double g, double divisor)
{
    RequireGamma(g);
    if (src.Empty())
        return;
    if (std::isfinite(divisor)) {
        EvalGammaCurve(out, src, g, 255.0, divisor, 0.5);
        return;
    }
    // 255^g overflowed: x^g x 255 / inf would send every level, 255 too, to 0.
    ByteTable table;
    for (int x = 0; x < 256; ++x)
        table[x] = RoundToByte(255.0 * std::pow(double(x) / 255.0, g));
    MapBytes(out, src, table);
}

}  // namespace

void EvalGammaCurve(BytePlane& out, const BytePlane& x, double g, double k, double n, double c)
{
    ByteTable table;
    for (int v = 0; v < 256; ++v) {
        double y = std::pow(double(v), g) * k / n;
        // Just below the exponent where n itself overflows, x^g x k can
        // overflow while the quotient is finite: take it through logarithms
        // there instead of letting the top levels saturate.
        if (!std::isfinite(y) && v > 0 && k > 0.0 && n > 0.0 && std::isfinite(n))
            y = std::exp(g * std::log(double(v)) + std::log(k) - std::log(n));
        table[v] = TruncToByte(y + c);
    }
    MapBytes(out, x, table);
}

BytePlane EvaluateGamma(const BytePlane& src, double gamma, double divisor)
{
    BytePlane out(src.Rows(), src.Cols());
    ApplyGamma(out, src, gamma, divisor);
    return out;
}

void GammaCurveBandWorker(const GammaCurveBandJob& job, int firstRow, int endRow)
{
    BytePlane rows = job.dst->RowsView(firstRow, endRow);
    ApplyGamma(rows, job.src->RowsView(firstRow, endRow), job.gamma, job.divisor);
}

BytePlane GammaCurve(const BytePlane& src, double gamma)
{
    RequireGamma(gamma);
    return GammaCurve(src, gamma, std::pow(255.0, gamma));
}

BytePlane GammaCurve(const BytePlane& src, double gamma, double divisor)
{
    // Checked here, not in a band: a band's exception reaches the caller only
    // as one of the host's own failure kinds.
    RequireGamma(gamma);
    BytePlane dst(src.Rows(), src.Cols());
    if (src.Empty())
        return dst;
    const GammaCurveBandJob job{&src, &dst, gamma, divisor};
    RunRowRanges(src.Rows(), [&job](int begin, int end) { GammaCurveBandWorker(job, begin, end); });
    return dst;
}

}  // namespace Effect
