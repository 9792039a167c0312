/*
 * Merges the light stroke layer into the dark one pixel by pixel, based on how far each layer
 * moved the luma away from the base. For "RGB", the BT.601 lumas of all three images are computed
 * before anything is written, so every share comes from unmodified pixels; for other modes,
 * channel 0 serves as its own luma. With one band the merge runs directly. Otherwise each band
 * worker borrows its own rows of the job's planes and merges them, and since bands never overlap,
 * their writes never collide.
 */
#include "effect/outlines/ConteStrokes.h"

#include <cstdlib>
#include <stdexcept>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"

namespace Effect {
namespace {

// The share of the dark layer where both layers moved the luma: the layer
// that moved it further gets more. 0 when only the light layer moved it, 1
// when only the dark one did; -1 when neither did.
inline float DarkShare(int d, int l, int o) noexcept
{
    const int dd = std::abs(d - o), dl = std::abs(l - o);
    if (dd == 0)
        return dl == 0 ? -1.0f : 0.0f;
    if (dl == 0)
        return 1.0f;
    // For d = 100, l = 130, o = 120: dd = 20 and dl = 10, giving the dark layer a share of 20 / 30
    // = 0.667.
    return float(dd) / float(dl + dd);
}

inline void MergeSample(unsigned char& dark, unsigned char light, float a) noexcept
{
    // A share of 0 takes the light pixel, one strictly between 0 and 1 mixes the two, and 1 or -1
    // leaves the dark pixel as it is; with dark 100, light 130 and a = 0.667, the mix is 130 x
    // 0.333 + 100 x 0.667 = 110.
    if (a == 0.0f)
        dark = light;
    else if (a < 1.0f && a > 0.0f)
        dark = RoundToByte(float(light) * (1.0f - a) + float(dark) * a);
}

BandRows OwnRows(std::uint64_t band, std::uint64_t bands, int rowsPerBand, int rows)
{
    return BandRowsFor(BandPlan{int(bands), rowsPerBand}, rows, 0, int(band));
}

// The band's own rows of a job's plane, borrowed.
BytePlane Rows(unsigned char* data, int cols, const BandRows& b)
{
    // Both overloads view rows outBegin .. outEnd of a job plane without copying, with the offset
    // computed in size_t.
    return BytePlane::Borrow(data + std::size_t(b.outBegin) * std::size_t(cols), b.outEnd - b.outBegin, cols);
}
const BytePlane Rows(const unsigned char* data, int cols, const BandRows& b)
{
    return BytePlane::Borrow(data + std::size_t(b.outBegin) * std::size_t(cols), b.outEnd - b.outBegin, cols);
}

}  // namespace

void ConteMergeLayers(const BytePlane& d, const BytePlane& l, const BytePlane& o, BytePlane& darkR,
                      const BytePlane& lightR, BytePlane& darkG, const BytePlane& lightG, BytePlane& darkB,
                      const BytePlane& lightB)
{
    RequireSameExtent(d, l, o, darkR, lightR, darkG, lightG, darkB, lightB);
    for (std::size_t i = 0; i < d.Size(); ++i) {
        const float a = DarkShare(d.Data()[i], l.Data()[i], o.Data()[i]);
        MergeSample(darkR.Data()[i], lightR.Data()[i], a);
        MergeSample(darkG.Data()[i], lightG.Data()[i], a);
        MergeSample(darkB.Data()[i], lightB.Data()[i], a);
    }
}

void ConteMergeStep(BytePlane& dark, const BytePlane& light, const BytePlane& base)
{
    RequireSameExtent(dark, light, base);
    for (std::size_t i = 0; i < dark.Size(); ++i) {
        unsigned char& v = dark.Data()[i];
        // The share is computed from v before MergeSample overwrites it, so each pixel's result
        // depends only on its original value.
        MergeSample(v, light.Data()[i], DarkShare(v, light.Data()[i], base.Data()[i]));
    }
}

int ConteMergeBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    HostScope scope(host);
    const auto& job = *static_cast<const ConteMergeBandJob*>(data);
    const BandRows b = OwnRows(band, bands, job.rowsPerBand, job.rows);
    const int c = job.cols;
    BytePlane dR = Rows(job.darkR, c, b), dG = Rows(job.darkG, c, b), dB = Rows(job.darkB, c, b);
    ConteMergeLayers(Rows(job.dLuma, c, b), Rows(job.lLuma, c, b), Rows(job.oLuma, c, b), dR, Rows(job.lightR, c, b),
                     dG, Rows(job.lightG, c, b), dB, Rows(job.lightB, c, b));
    return 0;
}

int ConteStepBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    HostScope scope(host);
    const auto& job = *static_cast<const ConteStepBandJob*>(data);
    const BandRows b = OwnRows(band, bands, job.rowsPerBand, job.rows);
    BytePlane dark = Rows(job.dark, job.cols, b);
    ConteMergeStep(dark, Rows(job.light, job.cols, b), Rows(job.base, job.cols, b));
    return 0;
}

void MergeConteStrokes(ByteImage& dark, const ByteImage& light, const ByteImage& base)
{
    HostCheckInterrupt();
    // Only the sizes are compared here; the path then follows base.mode alone.
    if (dark.width != base.width || dark.height != base.height || light.width != base.width ||
        light.height != base.height)
        throw std::invalid_argument("conte layers of different sizes");
    const int rows = base.height, cols = base.width;
    // No halo, and never more bands than rows (no band is empty).
    const BandPlan plan = PlanBandsForCurrentHost(rows, 0);
    if (base.mode == "RGB") {
        const BytePlane d = Luma601Plane(dark), l = Luma601Plane(light), o = Luma601Plane(base);
        if (plan.count <= 1) {
            ConteMergeLayers(d, l, o, dark.channel[0], light.channel[0], dark.channel[1], light.channel[1],
                             dark.channel[2], light.channel[2]);
            return;
        }
        // The job holds raw pointers into d, l, o and the images' channels, so these must stay
        // alive until every band has run.
        ConteMergeBandJob job{rows,
                              cols,
                              d.Data(),
                              l.Data(),
                              o.Data(),
                              dark.channel[0].Data(),
                              light.channel[0].Data(),
                              dark.channel[1].Data(),
                              light.channel[1].Data(),
                              dark.channel[2].Data(),
                              light.channel[2].Data(),
                              plan.rowsPerBand};
        RequireHost().RunParallel(&ConteMergeBandWorker, &job, std::uint64_t(plan.count));
        return;
    }
    if (plan.count <= 1) {
        ConteMergeStep(dark.channel[0], light.channel[0], base.channel[0]);
        return;
    }
    // A single plane is its own luma, so no luma planes are built on this path.
    ConteStepBandJob job{rows, cols, dark.channel[0].Data(), light.channel[0].Data(), base.channel[0].Data(),
                         plan.rowsPerBand};
    RequireHost().RunParallel(&ConteStepBandWorker, &job, std::uint64_t(plan.count));
}

}  // namespace Effect
