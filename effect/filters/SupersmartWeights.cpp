/*
 * Turns a deviation plane into Supersmart weights in place, and blends pixels with those weights.
 * SupersmartWeights plans bands with no halo. With one band it weights every row directly;
 * otherwise each host thread runs SupersmartWeightBandWorker on a job record that points into the
 * caller's plane, so that plane must stay alive until every band has run.
 */
#include "effect/filters/SupersmartWeights.h"

#include <cmath>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CurrentHost.h"

namespace Effect {
namespace {

// Rows [begin, end) of the job's plane, in place: normalise, then the power.
void WeightRows(const SupersmartWeightJob& job, int begin, int end)
{
    // The product begin * cols is taken in size_t so that a large plane's offset does not overflow
    // int.
    FloatPlane rows = FloatPlane::Borrow(job.weights + std::size_t(begin) * std::size_t(job.cols), end - begin,
                                         job.cols);
    float* v = rows.Data();
    for (std::size_t i = 0; i < rows.Size(); ++i)
        v[i] = SupersmartNormalize(v[i], job.offset, job.divisor);
    EvalPow(rows, job.exponent);
}

}  // namespace

void EvalPow(FloatPlane& a, float p)
{
    float* v = a.Data();
    for (std::size_t i = 0; i < a.Size(); ++i)
        v[i] = std::pow(v[i], p);
}

void EvalWeightBlend(BytePlane& a, const BytePlane& b, const FloatPlane& w, float k, float c)
{
    RequireSameExtent(a, b, w);
    unsigned char* av = a.Data();
    const unsigned char* bv = b.Data();
    const float* wv = w.Data();
    for (std::size_t i = 0; i < a.Size(); ++i) {
        const float t1 = (k - wv[i]) * float(av[i]);
        const float t2 = float(bv[i]) * wv[i];
        // With k = 1 and c = 0.5, as Supersmart passes them: a = 100, b = 200, w = 0.25 gives 75 +
        // 50 + 0.5 = 125.5, truncated to 125, so c turns the truncation into rounding.
        av[i] = TruncToByte((t1 + t2) + c);
    }
}

int SupersmartWeightBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* job)
{
    HostScope scope(host);
    const auto& j = *static_cast<const SupersmartWeightJob*>(job);
    const BandRows rows = BandRowsFor(BandPlan{int(bands), j.rowsPerBand}, j.rows, 0, int(band));
    WeightRows(j, rows.outBegin, rows.outEnd);
    return 0;
}

void SupersmartWeights(FloatPlane& deviations, float offset, float divisor, float exponent)
{
    const int rows = deviations.Rows();
    // No halo: every thread gets a band.
    const BandPlan plan = PlanBandsForCurrentHost(rows, 0);
    SupersmartWeightJob job{rows, deviations.Cols(), offset, divisor, exponent, deviations.Data(), plan.rowsPerBand};
    if (plan.count <= 1)
        WeightRows(job, 0, rows);
    else
        RequireHost().RunParallel(&SupersmartWeightBandWorker, &job, std::uint64_t(plan.count));
}

}  // namespace Effect
