// The Gaussian and Box blur stages against plain pass-by-pass compositions of
// their kernels, across modes, thread counts and cancellation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effect/core/Colour.h"
#include "effect/filters/BlurStages.h"
#include "effect/filters/RangeMeanFilters.h"
#include "tests/effect/filters/StageTestImages.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ImagesEqual;
using ZintraTest::PatchyImage;
using ZintraTest::ScopedTestHost;

namespace {

using Driver = ByteImage (*)(int, int, const ByteImage&);
// One pass: (radius, unfiltered plane, working plane, threshold) -> new working plane.
using Pass = std::function<BytePlane(int, const BytePlane&, const BytePlane&, int)>;

// Joint passes give the unfiltered plane as the guide and the working plane as the values, so
// every pass measures ranges against the original picture and not against the previous pass. The
// radius-0 example in the kernel examples shows this argument order: values within t of the first
// plane are kept.
const Pass kJoint2D = [](int r, const BytePlane& u, const BytePlane& w, int t) {
    return JointRangeMeanFilter2D(r, u, w, t);
};
// The last argument picks the axis: 0 runs the window down the columns (vertical) and 1 along the
// rows (horizontal), matching the "v" and "h" kernels in the examples.
const Pass kJointV = [](int r, const BytePlane& u, const BytePlane& w, int t) {
    return JointRangeMeanFilter1D(r, u, w, t, 0);
};
const Pass kJointH = [](int r, const BytePlane& u, const BytePlane& w, int t) {
    return JointRangeMeanFilter1D(r, u, w, t, 1);
};
// Self passes ignore the unfiltered plane, so each pass limits its ranges by the working plane it
// is smoothing.
const Pass kSelf2D = [](int r, const BytePlane&, const BytePlane& w, int t) { return RangeMeanFilter2D(r, w, t); };
const Pass kSelfV = [](int r, const BytePlane&, const BytePlane& w, int t) { return RangeMeanFilter1D(r, w, t, 0); };
const Pass kSelfH = [](int r, const BytePlane&, const BytePlane& w, int t) { return RangeMeanFilter1D(r, w, t, 1); };

// One stage under test and the hand-built composition it must match. The luma flag chooses between
// filtering a luma plane and recombining it, or filtering each channel on RGB input.
struct DriverCase {
    const char* name;
    Driver driver;
    bool luma;
    std::vector<Pass> passes;
    // In the table below each value is one more than that case's number of passes.
    int checks;  // cancellation checks per call
};

// Built once on first call and returned by reference, so every test walks the same eight cases in
// the same order.
const std::vector<DriverCase>& Drivers()
{
    static const std::vector<DriverCase> cases = {
        {"BlurGaussianHighLuma", BlurGaussianHighLuma, true, {kJoint2D, kJoint2D, kJoint2D}, 4},
        {"BlurGaussianHighRGB", BlurGaussianHighRGB, false, {kJoint2D, kJoint2D, kJoint2D}, 4},
        {"BlurGaussianFastLuma", BlurGaussianFastLuma, true, {kJointV, kJointH, kJointV, kJointH}, 5},
        {"BlurGaussianFastRGB", BlurGaussianFastRGB, false, {kJointV, kJointH, kJointV, kJointH}, 5},
        {"BlurBoxHighLuma", BlurBoxHighLuma, true, {kSelf2D, kSelf2D}, 3},
        {"BlurBoxHighRGB", BlurBoxHighRGB, false, {kSelf2D, kSelf2D}, 3},
        {"BlurBoxFastLuma", BlurBoxFastLuma, true, {kSelfV, kSelfH}, 3},
        {"BlurBoxFastRGB", BlurBoxFastRGB, false, {kSelfV, kSelfH}, 3},
    };
    return cases;
}

// Runs the case's passes in order, handing each the radius, the untouched input plane (guide for
// joint passes) and the current working plane. It returns the plane left after the last pass.
BytePlane Passes(const DriverCase& c, int r, int t, const BytePlane& unfiltered)
{
    // The first pass sees a working plane equal to the unfiltered one, so a joint and a self pass
    // agree on that first step.
    BytePlane w = unfiltered;
    for (const Pass& pass : c.passes)
        w = pass(r, unfiltered, w, t);
    return w;
}

// The stage written out by hand: luma and recombination, three channels, or
// channel 0 as "L".
ByteImage Reference(const DriverCase& c, int r, int t, const ByteImage& img)
{
    // RGB with a luma stage: only the Rec. 709 luma plane is filtered, and LuminosityRecombine
    // puts the filtered luma back into the original colours.
    if (img.mode == "RGB" && c.luma) {
        const BytePlane luma = Luma709Plane(img);
        return LuminosityRecombine(img, luma, Passes(c, r, t, luma));
    }
    // RGB without luma: the three channels are filtered independently with identical radius and
    // threshold.
    if (img.mode == "RGB")
        return ByteImage("RGB", img.width, img.height, Passes(c, r, t, img.channel[0]),
                         Passes(c, r, t, img.channel[1]), Passes(c, r, t, img.channel[2]));
    // Every other mode (L, RGBA and HSV in the test) is expected back as a one-channel "L" image
    // built from channel 0 alone.
    return ByteImage("L", img.width, img.height, Passes(c, r, t, img.channel[0]));
}

}  // namespace

TEST(BlurStages, EqualTheirKernelPassesInEveryMode)
{
    // A single-thread host, so this test compares the stage against the composition without
    // banding.
    ScopedTestHost h(1);
    // Each shape pairs a plane size with the radius and threshold used on it; radius 0 and a
    // window taller than the plane are both included.
    struct Shape {
        int rows, cols, radius, threshold;
    };
    // The last shape is smaller than the window: the kernels clip it.
    const Shape shapes[] = {{37, 29, 2, 12}, {23, 41, 1, 35}, {19, 17, 0, 5}, {6, 11, 4, 20}};
    // Every stage is run on every mode and shape, 8 x 4 x 4 = 128 combinations.
    for (const DriverCase& c : Drivers())
        for (const char* mode : {"RGB", "L", "RGBA", "HSV"})
            for (const Shape& s : shapes) {
                SCOPED_TRACE(std::string(c.name) + " " + mode + " " + std::to_string(s.rows) + "x" +
                             std::to_string(s.cols) + " r" + std::to_string(s.radius));
                // The seed follows the row count, so the four shapes get different noise, and one
                // shape is filled identically for every stage and mode.
                const ByteImage img = PatchyImage(mode, s.rows, s.cols, 7u + unsigned(s.rows));
                // A copy taken before the stage runs, so any write through the input's planes
                // would show as a difference.
                const ByteImage before = img;
                const ByteImage out = c.driver(s.radius, s.threshold, img);
                EXPECT_TRUE(ImagesEqual(out, Reference(c, s.radius, s.threshold, img)));
                // The per-channel stages read the image's own planes.
                EXPECT_TRUE(ImagesEqual(img, before));
            }
}

// A stage must give identical bytes whatever the thread count, and must really run in parallel
// when more than one thread is offered.
TEST(BlurStages, SameBytesForEveryThreadCount)
{
    ScopedTestHost outer(1);
    const ByteImage img = PatchyImage("RGB", 40, 33, 3);
    // (radius, threads): 64 threads is more than the band rule allows for 40
    // rows; at radius 6 even 8 threads are cut down to 3 bands.
    const std::pair<int, int> runs[] = {{2, 2}, {2, 3}, {2, 8}, {2, 64}, {6, 8}};
    for (const DriverCase& c : Drivers())
        for (const auto& [radius, threads] : runs) {
            SCOPED_TRACE(std::string(c.name) + " r" + std::to_string(radius) + " threads " + std::to_string(threads));
            // The baseline is computed before the inner host exists, so it comes from the
            // one-thread outer host.
            const ByteImage base = c.driver(radius, 15, img);
            ScopedTestHost h(threads);
            EXPECT_TRUE(ImagesEqual(c.driver(radius, 15, img), base));
            // At least one parallel run proves the banded path was taken. Zero outstanding means
            // nothing handed out during the run is still held afterwards.
            EXPECT_GT(h.host.ParallelRuns(), 0u);
            EXPECT_EQ(h.host.Outstanding(), 0u);
        }
}

// The host is told to cancel at a given cancellation check. The stage must then throw
// Plugin::Interrupted at exactly that check, with nothing left outstanding.
TEST(BlurStages, CancelledAtAnyCheckReturnNothingAndLeakNothing)
{
    ScopedTestHost outer(1);
    const ByteImage img = PatchyImage("RGB", 30, 26, 11);
    for (const DriverCase& c : Drivers()) {
        SCOPED_TRACE(c.name);
        {
            ScopedTestHost h(3);
            // No check after the last pass's: the result is built unchecked.
            h.host.App().CancelAtTick(std::uint64_t(c.checks) + 1);
            EXPECT_NO_THROW(c.driver(2, 10, img));
            // The full call must make exactly c.checks checks. A stage that adds or drops a check
            // fails here before the per-check loop below.
            EXPECT_EQ(h.host.App().Ticks(), std::uint64_t(c.checks));
        }
        // Cancels at each check in turn, from the first to the last.
        for (int k = 1; k <= c.checks; ++k) {
            ScopedTestHost h(3);
            h.host.App().CancelAtTick(std::uint64_t(k));
            EXPECT_THROW(c.driver(2, 10, img), Plugin::Interrupted) << "check " << k;
            // The tick count shows the stage stopped at the check that fired and made no further
            // checks before throwing.
            EXPECT_EQ(h.host.App().Ticks(), std::uint64_t(k));
            EXPECT_EQ(h.host.Outstanding(), 0u) << "check " << k;
            EXPECT_FALSE(h.host.ForeignFree());
        }
    }
}
