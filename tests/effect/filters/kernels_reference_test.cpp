// Every window kernel against its plain form (tests/effect/filters/
// ReferenceFilters.h) on random planes of awkward sizes, for small radii and
// one large one; the banded drivers and the band workers against the
// single-call result for several thread counts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effect/filters/ConstantTimeMedian.h"
#include "effect/filters/Medians.h"
#include "effect/filters/RangeMeanSquare.h"
#include "effect/filters/RangeMeanFilters.h"
#include "effect/filters/RankFilters.h"
#include "effect/filters/Smoothers.h"
#include "tests/effect/filters/ReferenceFilters.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

// A kernel of radius r over a counted plane b and a centre plane a (the
// one-plane kernels ignore a). Byte and float results are compared as bytes.
using ByteKernel = std::function<BytePlane(int r, const BytePlane& a, const BytePlane& b)>;
using FloatKernel = std::function<FloatPlane(int r, const BytePlane& a, const BytePlane& b)>;

// A fast kernel and its plain reference form, both over radius, centre plane and counted plane,
// plus a name for failure messages.
struct ByteCase {
    std::string name;
    ByteKernel fast, plain;
};

// Fills the case list. Each range kernel appears once per threshold and, for the 1D forms, once
// per axis.
std::vector<ByteCase> ByteCases()
{
    std::vector<ByteCase> c;
    c.push_back({"MedianFilter", [](int r, const BytePlane&, const BytePlane& b) { return MedianFilter(r, b); },
                 [](int r, const BytePlane&, const BytePlane& b) { return Ref::MedianFilter(r, b); }});
    c.push_back({"DiamondMedianFilter",
                 [](int r, const BytePlane&, const BytePlane& b) { return DiamondMedianFilter(r, b); },
                 [](int r, const BytePlane&, const BytePlane& b) { return Ref::DiamondMedianFilter(r, b); }});
    // Thresholds -1 (every range empty), 0 (only equal values), two in between, and 300 (every
    // byte difference admitted).
    for (int t : {-1, 0, 7, 35, 300}) {
        c.push_back({"JointRangeMeanFilter2D t=" + std::to_string(t),
                     [t](int r, const BytePlane& a, const BytePlane& b) { return JointRangeMeanFilter2D(r, a, b, t); },
                     [t](int r, const BytePlane& a, const BytePlane& b) {
                         return Ref::JointRangeMeanFilter2D(r, a, b, t);
                     }});
        c.push_back({"RangeMeanFilter2D t=" + std::to_string(t),
                     [t](int r, const BytePlane&, const BytePlane& b) { return RangeMeanFilter2D(r, b, t); },
                     [t](int r, const BytePlane&, const BytePlane& b) { return Ref::RangeMeanFilter2D(r, b, t); }});
        // h = 0 runs the window vertically and h = 1 horizontally.
        for (int h : {0, 1}) {
            c.push_back({"JointRangeMeanFilter1D t=" + std::to_string(t) + " h=" + std::to_string(h),
                         [t, h](int r, const BytePlane& a, const BytePlane& b) {
                             return JointRangeMeanFilter1D(r, a, b, t, h);
                         },
                         [t, h](int r, const BytePlane& a, const BytePlane& b) {
                             return Ref::JointRangeMeanFilter1D(r, a, b, t, h);
                         }});
            c.push_back({"RangeMeanFilter1D t=" + std::to_string(t) + " h=" + std::to_string(h),
                         [t, h](int r, const BytePlane&, const BytePlane& b) { return RangeMeanFilter1D(r, b, t, h); },
                         [t, h](int r, const BytePlane&, const BytePlane& b) {
                             return Ref::RangeMeanFilter1D(r, b, t, h);
                         }});
        }
        c.push_back({"SelectiveModeFilter t=" + std::to_string(t),
                     [t](int r, const BytePlane& a, const BytePlane& b) { return SelectiveModeFilter(r, a, b, t); },
                     [t](int r, const BytePlane& a, const BytePlane& b) {
                         return Ref::SelectiveModeFilter(r, a, b, t);
                     }});
    }
    c.push_back({"ModeFilter", [](int r, const BytePlane&, const BytePlane& b) { return ModeFilter(r, b); },
                 [](int r, const BytePlane&, const BytePlane& b) { return Ref::ModeFilter(r, b); }});
    c.push_back({"MaxFilter", [](int r, const BytePlane&, const BytePlane& b) { return MaxFilter(r, b); },
                 [](int r, const BytePlane&, const BytePlane& b) { return Ref::MaxFilter(r, b); }});
    c.push_back({"MinFilter", [](int r, const BytePlane&, const BytePlane& b) { return MinFilter(r, b); },
                 [](int r, const BytePlane&, const BytePlane& b) { return Ref::MinFilter(r, b); }});
    c.push_back({"BoxMeanFilter", [](int r, const BytePlane&, const BytePlane& b) { return BoxMeanFilter(r, b); },
                 [](int r, const BytePlane&, const BytePlane& b) { return Ref::BoxMeanFilter(r, b); }});
    c.push_back({"SmoothBinomial", [](int r, const BytePlane&, const BytePlane& b) { return SmoothBinomial(r, b); },
                 [](int r, const BytePlane&, const BytePlane& b) { return Ref::SmoothBinomial(r, b); }});
    // BoxMean3 and Gaussian5x5 have fixed windows and ignore the radius, so each radius repeats
    // the same comparison on new planes.
    c.push_back({"BoxMean3", [](int, const BytePlane&, const BytePlane& b) { return BoxMean3(b); },
                 [](int, const BytePlane&, const BytePlane& b) { return Ref::BoxMean3(b); }});
    c.push_back({"Gaussian5x5", [](int, const BytePlane&, const BytePlane& b) { return Gaussian5x5(b); },
                 [](int, const BytePlane&, const BytePlane& b) { return Ref::Gaussian5x5(b); }});
    return c;
}

// Plane extents for radius r: the degenerate ones, the sizes around the
// window's own (2r, 2r + 1, 2r + 2) and one larger odd one.
std::vector<std::pair<int, int>> Extents(int r)
{
    // The window spans 2r + 1 pixels, so w + 1 is a plane exactly one window across.
    const int w = 2 * r;
    // Rows just wide enough (and one short) for a block of 64 pixels whose
    // windows lie inside the plane's columns, rows of several blocks, the
    // last overlapping the one before, and such rows on planes of one and
    // two rows.
    std::vector<std::pair<int, int>> e = {{1, 1},      {1, 9},      {9, 1},   {2, 3},          {37, 53},
                                          {5, w + 64}, {5, w + 63}, {6, 141}, {1, w + 70}, {2, w + 70}};
    // Square and three-off-square planes around the window size. The s > 0 guard drops the empty 0
    // x 0 plane at r = 0. At r = 2 this adds 4x4, 4x7, 7x4, 5x5, 5x8, 8x5, 6x6, 6x9 and 9x6.
    for (int s : {w, w + 1, w + 2})
        if (s > 0)
            e.push_back({s, s}), e.push_back({s, s + 3}), e.push_back({s + 3, s});
    return e;
}

// Small radii one at a time, plus 21, whose window of 43 is larger than most extents.
const std::vector<int> kRadii = {0, 1, 2, 3, 4, 5, 6, 21};

// Random planes, and planes with few levels, whose windows hold long runs of
// equal values (ties of the modes and medians).
BytePlane TestPlane(int rows, int cols, std::uint32_t seed)
{
    // Odd seeds give bytes across the full range. Even seeds give bytes bounded by 100 and 104, so
    // windows hold long runs of equal values.
    return seed % 2 ? RandomBytePlane(rows, cols, seed) : RandomBytePlane(rows, cols, seed, 100, 104);
}

TEST(KernelReference, ByteKernelsEqualPlainForms)
{
    ScopedTestHost host;
    // The seed advances for each plane, so successive planes differ and alternate between the
    // full-range and few-level forms.
    std::uint32_t seed = 1;
    for (const ByteCase& k : ByteCases())
        for (int r : kRadii)
            for (auto [rows, cols] : Extents(r)) {
                ++seed;
                const BytePlane b = TestPlane(rows, cols, seed);
                // The centre plane: near b, so ranges hold values, with some far pixels.
                BytePlane a = RandomBytePlane(rows, cols, seed + 7777);
                // Where a's own random byte is a multiple of 4, that pixel keeps its random value;
                // everywhere else it copies b.
                for (std::size_t i = 0; i < a.Size(); ++i)
                    if (a.Data()[i] % 4)
                        a.Data()[i] = b.Data()[i];
                // ASSERT stops at the first mismatch, so one faulty kernel does not flood the
                // output across the remaining radii and extents.
                ASSERT_TRUE(PlanesEqual(k.fast(r, a, b), k.plain(r, a, b)))
                    << k.name << " r=" << r << " plane " << rows << " x " << cols;
            }
}

TEST(KernelReference, FloatKernelsEqualPlainForms)
{
    ScopedTestHost host;
    std::uint32_t seed = 100;
    for (int r : kRadii)
        for (auto [rows, cols] : Extents(r)) {
            // Two independent planes, so the deviation map measures b's windows against a's centre
            // values, with the planes differing.
            const BytePlane a = TestPlane(rows, cols, ++seed), b = TestPlane(rows, cols, ++seed);
            ASSERT_TRUE(PlanesEqual(MeanAbsDeviationMap(r, a, b), Ref::MeanAbsDeviationMap(r, a, b)))
                << "r=" << r << " plane " << rows << " x " << cols;
            // Floats from -300 to 300, including negatives and values beyond the byte range.
            const FloatPlane f = ZintraTest::RandomFloatPlane(rows, cols, ++seed, -300.0f, 300.0f);
            ASSERT_TRUE(PlanesEqual(BoxMean3Float(f), Ref::BoxMean3Float(f))) << rows << " x " << cols;
            // Strengths 0 and 1 are the edge cases from the examples; 2.5 is an ordinary
            // fractional strength.
            for (float s : {0.0f, 1.0f, 2.5f})
                ASSERT_TRUE(PlanesEqual(Sharpen3x3(s, f), Ref::Sharpen3x3(s, f))) << rows << " x " << cols;
        }
}

TEST(KernelReference, WideCounters)
{
    // Large windows switch the median and the square range-limited mean to
    // 32-bit counters; the same code on small planes must still give the
    // plain bytes.
    ScopedTestHost host;
    for (int r : {0, 1, 4, 21})
        for (auto [rows, cols] : Extents(r)) {
            const BytePlane p = TestPlane(rows, cols, std::uint32_t(r * 1000 + rows * 7 + cols));
            const BytePlane g = RandomBytePlane(rows, cols, std::uint32_t(r + rows + cols));
            // The wide variant is called directly, so its 32-bit counters are tested on planes of
            // every extent, not only on the large windows that would select it.
            ASSERT_TRUE(PlanesEqual(FilterDetail::SquareMedianConstantTimeWide(r, p), Ref::MedianFilter(r, p)))
                << "r=" << r << " plane " << rows << " x " << cols;
            for (int t : {-1, 0, 20, 255})
                ASSERT_TRUE(PlanesEqual(FilterDetail::RangeMeanSquare(std::min(r, std::max(rows, cols)), g, p, t, true),
                                        Ref::JointRangeMeanFilter2D(r, g, p, t)))
                    << "r=" << r << " t=" << t << " plane " << rows << " x " << cols;
        }
}

TEST(KernelReference, RadiusBeyondThePlane)
{
    // Windows clipped to the plane: any radius past the plane gives the
    // whole-plane window, and nothing overflows.
    ScopedTestHost host;
    // A 5 x 4 plane: radius 9 already clips every window to the whole plane, so it serves as the
    // reference radius for every larger r.
    const BytePlane p = RandomBytePlane(5, 4, 99);
    // 1 << 30 makes 2r + 1 close to the int limit.
    for (int r : {9, 1000, 1 << 30}) {
        EXPECT_TRUE(PlanesEqual(MedianFilter(r, p), Ref::MedianFilter(9, p)));
        EXPECT_TRUE(PlanesEqual(DiamondMedianFilter(r, p), Ref::DiamondMedianFilter(9, p)));
        EXPECT_TRUE(PlanesEqual(MaxFilter(r, p), Ref::MaxFilter(9, p)));
        EXPECT_TRUE(PlanesEqual(BoxMeanFilter(r, p), Ref::BoxMeanFilter(9, p)));
        EXPECT_TRUE(PlanesEqual(RangeMeanFilter1D(r, p, 20, 0), Ref::RangeMeanFilter1D(9, p, 20, 0)));
        EXPECT_TRUE(PlanesEqual(MeanAbsDeviationMap(r, p, p), Ref::MeanAbsDeviationMap(9, p, p)));
        // The banded median must also clip; its band rule sees a halo far beyond the plane's rows.
        EXPECT_TRUE(PlanesEqual(MedianFilterBanded(r, p), Ref::MedianFilter(9, p)));
    }
}

TEST(KernelReference, ArgumentsAreChecked)
{
    ScopedTestHost host;
    // q is 4 x 5, one column off p, for every two-plane kernel's size check.
    const BytePlane p(4, 4, 1), q(4, 5, 1);
    EXPECT_THROW(MedianFilter(-1, p), std::invalid_argument);
    EXPECT_THROW(DiamondMedianFilterBanded(-1, p), std::invalid_argument);
    EXPECT_THROW(RangeMeanFilter2D(-2, p, 3), std::invalid_argument);
    EXPECT_THROW(RangeMeanFilter1D(-2, p, 3, 1), std::invalid_argument);
    EXPECT_THROW(JointRangeMeanFilter2D(1, p, q, 3), std::invalid_argument);
    EXPECT_THROW(JointRangeMeanFilter1D(1, p, q, 3, 0), std::invalid_argument);
    EXPECT_THROW(SelectiveModeFilter(1, p, q, 3), std::invalid_argument);
    EXPECT_THROW(MaxFilter(-1, p), std::invalid_argument);
    EXPECT_THROW(MeanAbsDeviationMap(1, p, q), std::invalid_argument);
    EXPECT_THROW(MeanAbsDeviationMapBanded(-1, p, p), std::invalid_argument);
    // Empty planes give empty planes.
    EXPECT_EQ(MedianFilter(3, BytePlane(0, 5)).Size(), 0u);
    EXPECT_EQ(BoxMeanFilter(3, BytePlane(5, 0)).Size(), 0u);
}

// ---- bands ----

struct BandCase {
    // Label for failure messages.
    std::string name;
    // Rows of input each band needs beyond its own rows, given to PlanBands with the thread count.
    int halo;
    // The kernel run as a single call, and its banded driver, both given the centre plane a and
    // the counted plane b.
    std::function<BytePlane(const BytePlane& a, const BytePlane& b)> single, banded;
    // The band worker that the test runs directly over a record built by fill.
    Plugin::WorkerFunction worker;
    // Fills the worker's record for the planes and destination.
    std::function<void(std::vector<unsigned char>& record, const BytePlane& a, const BytePlane& b, BytePlane& dst,
                       int rowsPerBand)>
        fill;
};

// Copies the job's bytes into record, whose data() is handed to the worker as its parameter block.
// The planes named in the job must outlive the run.
template <class Job>
void Store(std::vector<unsigned char>& record, const Job& job)
{
    // The record is sized to exactly one job struct.
    record.resize(sizeof(Job));
    std::memcpy(record.data(), &job, sizeof(Job));
}

// Every banded kernel at radius r and threshold t, each with its single call, banded driver,
// worker and job record.
std::vector<BandCase> BandCases(int r, int t)
{
    // Builds the case for one-plane kernels. All of them share PlainBandJob, and each has a halo
    // of r rows.
    auto plain = [r](const char* name, BytePlane (*k)(int, const BytePlane&), BytePlane (*kb)(int, const BytePlane&),
                     Plugin::WorkerFunction w) {
        return BandCase{name, r, [=](const BytePlane&, const BytePlane& b) { return k(r, b); },
                        [=](const BytePlane&, const BytePlane& b) { return kb(r, b); }, w,
                        [=](std::vector<unsigned char>& rec, const BytePlane&, const BytePlane& b, BytePlane& d,
                            int rpb) {
                            // The job holds radius, extent, source and destination pointers and
                            // rows per band. The worker writes straight into d.
                            Store(rec, PlainBandJob{r, b.Rows(), b.Cols(), b.Data(), d.Data(), rpb});
                        }};
    };
    std::vector<BandCase> c = {
        plain("Median", MedianFilter, MedianFilterBanded, MedianBandWorker),
        plain("DiamondMedian", DiamondMedianFilter, DiamondMedianFilterBanded, DiamondMedianBandWorker),
        plain("Mode", ModeFilter, ModeFilterBanded, ModeFilterBandWorker),
        plain("Max", MaxFilter, MaxFilterBanded, MaxFilterBandWorker),
        plain("Min", MinFilter, MinFilterBanded, MinFilterBandWorker),
        plain("BoxMean", BoxMeanFilter, BoxMeanFilterBanded, BoxMeanBandWorker),
        plain("SmoothBinomial", SmoothBinomial, SmoothBinomialBanded, SmoothBinomialBandWorker),
    };
    // Two-plane kernels carry both plane pointers and the threshold in a GuidedBandJob.
    c.push_back({"JointRangeMean2D", r,
                 [=](const BytePlane& a, const BytePlane& b) { return JointRangeMeanFilter2D(r, a, b, t); },
                 [=](const BytePlane& a, const BytePlane& b) { return JointRangeMeanFilter2DBanded(r, a, b, t); },
                 JointRangeMeanFilter2DBandWorker,
                 [=](std::vector<unsigned char>& rec, const BytePlane& a, const BytePlane& b, BytePlane& d, int rpb) {
                     // a is the guide and b the counted plane, in the single call's own order.
                     Store(rec, GuidedBandJob{r, a.Rows(), a.Cols(), a.Data(), b.Data(), t, d.Data(), rpb});
                 }});
    c.push_back({"RangeMean2D", r, [=](const BytePlane&, const BytePlane& b) { return RangeMeanFilter2D(r, b, t); },
                 [=](const BytePlane&, const BytePlane& b) { return RangeMeanFilter2DBanded(r, b, t); },
                 RangeMeanFilter2DBandWorker,
                 [=](std::vector<unsigned char>& rec, const BytePlane&, const BytePlane& b, BytePlane& d, int rpb) {
                     // A self-guided job carries only the one plane.
                     Store(rec, SelfGuidedBandJob{r, b.Rows(), b.Cols(), b.Data(), t, d.Data(), rpb});
                 }});
    for (int h : {0, 1}) {
        // Horizontal windows stay within their row, so bands need no halo; vertical ones reach r
        // rows above and below.
        c.push_back({"JointRangeMean1D", h ? 0 : r,
                     [=](const BytePlane& a, const BytePlane& b) { return JointRangeMeanFilter1D(r, a, b, t, h); },
                     [=](const BytePlane& a, const BytePlane& b) {
                         return JointRangeMeanFilter1DBanded(r, a, b, t, h);
                     },
                     JointRangeMeanFilter1DBandWorker,
                     [=](std::vector<unsigned char>& rec, const BytePlane& a, const BytePlane& b, BytePlane& d,
                         int rpb) {
                         // The axis flag travels in the job, so a single worker serves both
                         // directions.
                         Store(rec, GuidedAxisBandJob{r, a.Rows(), a.Cols(), a.Data(), b.Data(), t, h, d.Data(), rpb});
                     }});
        c.push_back({"RangeMean1D", h ? 0 : r,
                     [=](const BytePlane&, const BytePlane& b) { return RangeMeanFilter1D(r, b, t, h); },
                     [=](const BytePlane&, const BytePlane& b) { return RangeMeanFilter1DBanded(r, b, t, h); },
                     RangeMeanFilter1DBandWorker,
                     [=](std::vector<unsigned char>& rec, const BytePlane&, const BytePlane& b, BytePlane& d,
                         int rpb) {
                         Store(rec, SelfGuidedAxisBandJob{r, b.Rows(), b.Cols(), b.Data(), t, h, d.Data(), rpb});
                     }});
    }
    c.push_back({"SelectiveMode", r,
                 [=](const BytePlane& a, const BytePlane& b) { return SelectiveModeFilter(r, a, b, t); },
                 [=](const BytePlane& a, const BytePlane& b) { return SelectiveModeFilterBanded(r, a, b, t); },
                 SelectiveModeBandWorker,
                 [=](std::vector<unsigned char>& rec, const BytePlane& a, const BytePlane& b, BytePlane& d, int rpb) {
                     // SelectiveMode reuses GuidedBandJob with the joint range worker's field
                     // layout.
                     Store(rec, GuidedBandJob{r, a.Rows(), a.Cols(), a.Data(), b.Data(), t, d.Data(), rpb});
                 }});
    return c;
}

TEST(KernelBands, BandedEqualsSingleCall)
{
    // Thread counts 1, 2, 3, 8 and more threads than rows.
    for (int threads : {1, 2, 3, 8, 64})
        for (int r : {0, 1, 3})
            for (auto [rows, cols] : std::vector<std::pair<int, int>>{{1, 7}, {9, 5}, {40, 23}}) {
                // The host is rebuilt for each combination, so banded drivers and RequireHost see
                // this thread count.
                ScopedTestHost host{std::uint64_t(threads)};
                const BytePlane a = RandomBytePlane(rows, cols, std::uint32_t(rows * 31 + r)),
                                b = RandomBytePlane(rows, cols, std::uint32_t(rows * 17 + r), 90, 140);
                for (const BandCase& k : BandCases(r, 9)) {
                    const BytePlane single = k.single(a, b);
                    ASSERT_TRUE(PlanesEqual(k.banded(a, b), single))
                        << k.name << " threads=" << threads << " r=" << r << " " << rows << " x " << cols;
                    // The named worker run by hand over the plan the band rule picks.
                    const BandPlan plan = PlanBands(rows, k.halo, std::uint64_t(threads));
                    // The destination starts at zero, so any row that no band writes would differ
                    // from the single call.
                    BytePlane dst(rows, cols, 0);
                    std::vector<unsigned char> record;
                    k.fill(record, a, b, dst, plan.rowsPerBand);
                    // Runs the worker once per band through the current host, with the record as
                    // every band's parameters.
                    RequireHost().RunParallel(k.worker, record.data(), std::uint64_t(plan.count));
                    ASSERT_TRUE(PlanesEqual(dst, single)) << k.name << " worker threads=" << threads;
                }
                // BoxMean3 has a fixed window and no worker here, so only its banded driver is
                // compared.
                ASSERT_TRUE(PlanesEqual(BoxMean3Banded(b), BoxMean3(b))) << "BoxMean3 threads=" << threads;
                const FloatPlane map = MeanAbsDeviationMap(r, a, b);
                ASSERT_TRUE(PlanesEqual(MeanAbsDeviationMapBanded(r, a, b), map)) << "threads=" << threads;
                // The deviation map is planned with halo r, like the square kernels.
                const BandPlan plan = PlanBands(rows, r, std::uint64_t(threads));
                FloatPlane dst(rows, cols, 0.0f);
                // The float job is passed directly, since the struct lives on the stack for the
                // whole run.
                DeviationBandJob job{r, rows, cols, a.Data(), b.Data(), dst.Data(), plan.rowsPerBand};
                RequireHost().RunParallel(DeviationMapBandWorker, &job, std::uint64_t(plan.count));
                ASSERT_TRUE(PlanesEqual(dst, map)) << "DeviationMapBandWorker threads=" << threads;
            }
}

TEST(KernelBands, BandsReallySplit)
{
    // A plane tall enough for eight bands at radius 2 runs them in parallel
    // and leaves no storage behind.
    ScopedTestHost host(8);
    {
        // 80 rows and 8 threads, for the eight bands the comment above expects at radius 2.
        const BytePlane p = RandomBytePlane(80, 12, 5);
        const BytePlane out = MedianFilterBanded(2, p);
        EXPECT_TRUE(PlanesEqual(out, Ref::MedianFilter(2, p)));
    }
    // Exactly one parallel run: all bands went through a single RunParallel call.
    EXPECT_EQ(host.host.ParallelRuns(), 1u);
    // Zero outstanding after the result goes out of scope means nothing handed out for the run is
    // still held.
    EXPECT_EQ(host.host.Outstanding(), 0u);
}

}  // namespace
