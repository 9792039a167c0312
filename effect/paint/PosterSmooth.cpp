#include "effect/paint/PosterSmooth.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/BandJobs.h"
#include "effect/filters/FilterSupport.h"

namespace Effect {

namespace {

// One round of the smoothing from `p` into `q` (same extent, at least 1 x 1).
// The vertical mean, the horizontal mean and the column borders are done row
// by row through `v` (one row of the vertically averaged plane); the row
// borders follow once every row is done, from rows whose inner columns no
// later step changes.
void SmoothRound(const FloatPlane& p, FloatPlane& q, std::vector<float>& v)
{
    const int rows = p.Rows(), cols = p.Cols();
    const std::size_t n = std::size_t(cols);
    for (int y = 0; y < rows; ++y) {
        if (y >= 1 && y + 1 < rows)
            EvalMean2(v.data(), p.Row(y - 1), p.Row(y + 1), 2.0f, n);
        else
            std::copy_n(p.Row(y), n, v.data());
        float* out = q.Row(y);
        if (cols >= 3)
            EvalMean2(out + 1, v.data(), v.data() + 2, 2.0f, n - 2);
        // The horizontally averaged row: inner columns in `out`, the two
        // border columns still in `v`.
        auto h = [&](int x) { return (x >= 1 && x + 1 < cols) ? out[x] : v[std::size_t(x)]; };
        const float left = h(std::min(1, cols - 1));
        const float right = h(std::max(cols - 2, 0));
        out[0] = left;
        out[cols - 1] = right;
    }
    // Border rows from their inner neighbours (clipped to the plane), inner
    // columns only: the corners already hold their horizontal neighbours.
    if (cols >= 3 && rows >= 2) {
        float* top = q.Row(0) + 1;
        float* bottom = q.Row(rows - 1) + 1;
        if (rows == 2)
            std::swap_ranges(top, top + (n - 2), bottom);
        else {
            std::copy_n(q.Row(1) + 1, n - 2, top);
            std::copy_n(q.Row(rows - 2) + 1, n - 2, bottom);
        }
    }
}

}  // namespace

BytePlane PosterSmooth(int iterations, const BytePlane& plane)
{
    const int rows = plane.Rows(), cols = plane.Cols();
    BytePlane out(rows, cols);
    if (iterations <= 0 || plane.Empty()) {
        out.CopyFrom(plane);
        return out;
    }
    FloatPlane p(rows, cols), q(rows, cols);
    for (std::size_t i = 0; i < plane.Size(); ++i)
        p.Data()[i] = float(plane.Data()[i]);
    std::vector<float> v(static_cast<std::size_t>(cols));
    for (int it = 0; it < iterations; ++it) {
        SmoothRound(p, q, v);
        p.swap(q);
    }
    for (std::size_t i = 0; i < out.Size(); ++i)
        out.Data()[i] = RoundToByte(p.Data()[i]);
    return out;
}

BytePlane PosterSmoothBanded(int iterations, const BytePlane& plane)
{
    const int halo = FilterDetail::Halo(iterations, plane.Rows());
    return RunBands<unsigned char>(
        halo, [&](const BytePlane& band) { return PosterSmooth(iterations, band); }, plane);
}

int PosterSmoothBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    FilterDetail::WorkerBand(
        host, band, bands, job.rowsPerBand, std::max(job.radius, 0), job.rows, job.cols, job.dst,
        [&](const BytePlane& in) { return PosterSmooth(job.radius, in); }, job.src);
    return 0;
}

namespace {

// The deviation map of a byte plane takes few distinct values (window sums
// over window sizes), so the weight is kept per value in a small
// direct-mapped table keyed by the float's bits: the same floats as the
// formula, without its powf and tanhf for most pixels.
class WeightMemo {
public:
    explicit WeightMemo(const PosterWeightJob& job) : job_(job)
    {
        // Every slot starts as a valid entry for one (NaN) bit pattern.
        const float w = Compute(std::bit_cast<float>(kStart));
        for (auto& s : slots_)
            s = {kStart, w};
    }

    float operator()(float d)
    {
        const auto bits = std::bit_cast<std::uint32_t>(d);
        Slot& s = slots_[(bits * 0x9E3779B1u) >> (32 - kBits)];
        if (s.bits != bits)
            s = {bits, Compute(d)};
        return s.weight;
    }

private:
    static constexpr int kBits = 13;
    static constexpr std::uint32_t kStart = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t bits;
        float weight;
    };

    float Compute(float d) const
    {
        return PosterWeight(d, job_.deviationMinimum, job_.deviationMaximum, job_.exponent);
    }

    const PosterWeightJob& job_;
    std::array<Slot, std::size_t(1) << kBits> slots_;
};

void WeighRows(const PosterWeightJob& job, int y0, int y1)
{
    const std::size_t begin = std::size_t(y0) * std::size_t(job.cols);
    const std::size_t end = std::size_t(y1) * std::size_t(job.cols);
    auto memo = std::make_unique<WeightMemo>(job);
    for (std::size_t i = begin; i < end; ++i)
        job.destination[i] = (*memo)(job.deviation[i]);
}

}  // namespace

int PosterWeightBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    HostScope scope(host);
    const auto& job = *static_cast<const PosterWeightJob*>(data);
    const BandRows rows = BandRowsFor(BandPlan{int(bands), job.rowsPerBand}, job.rows, 0, int(band));
    WeighRows(job, rows.outBegin, rows.outEnd);
    return 0;
}

void PosterWeightInPlace(FloatPlane& deviation, float deviationMinimum, float deviationMaximum, float exponent)
{
    const int rows = deviation.Rows();
    const BandPlan plan = PlanBandsForCurrentHost(rows, 0);
    PosterWeightJob job{rows,     deviation.Cols(), deviation.Data(), deviationMinimum, deviationMaximum,
                        exponent, deviation.Data(), plan.rowsPerBand};
    if (plan.count <= 1) {
        WeighRows(job, 0, rows);
        return;
    }
    RequireHost().RunParallel(&PosterWeightBandWorker, &job, std::uint64_t(plan.count));
}

}  // namespace Effect
