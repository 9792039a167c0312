// The painting kinds against plain compositions of reference kernels, across
// modes, small and awkward sizes, thread counts and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect/paint/Airbrush.h"
#include "effect/paint/Crackle.h"
#include "effect/paint/Droplet.h"
#include "effect/paint/FlatShaded.h"
#include "tests/effect/filters/StageTestImages.h"
#include "tests/effect/paint/PaintReferences.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ImagesEqual;
using ZintraTest::PatchyImage;
using ZintraTest::ScopedTestHost;

namespace {

using Kind = std::function<ByteImage(const ByteImage&)>;

struct KindCase {
    std::string name;
    Kind run;
    Kind reference;
    int checks;  // cancellation checks per call
};

// CrackLineMask as an "L" image, so it runs through the same table.
ByteImage MaskImage(const ByteImage& image, const BytePlane& mask)
{
    return ByteImage("L", image.width, image.height, mask);
}

const std::vector<KindCase>& Kinds()
{
    static const std::vector<KindCase> cases = [] {
        std::vector<KindCase> c;
        struct Crack {
            int f, s, n;
            float x;
        };
        for (const Crack& k : {Crack{2, 6, 3, 1.5f}, Crack{0, 0, 1, 0.5f}, Crack{1, 10, 2, 1.0f}, Crack{3, 4, 1, 0.0f}})
            c.push_back({"PaintCrackle f" + std::to_string(k.f) + " s" + std::to_string(k.s) + " n" +
                             std::to_string(k.n) + " x" + std::to_string(k.x),
                         [k](const ByteImage& im) { return PaintCrackle(k.f, k.s, k.n, k.x, im); },
                         [k](const ByteImage& im) { return PaintRef::PaintCrackle(k.f, k.s, k.n, k.x, im); },
                         1 + k.n});
        c.push_back({"CrackLineMask f2 s5 n3",
                     [](const ByteImage& im) { return MaskImage(im, CrackLineMask(2, 5, 3, im)); },
                     [](const ByteImage& im) {
                         return MaskImage(im, PaintRef::CrackChain(2, 5, 3, Luma709Plane(im)));
                     },
                     4});
        struct Flat {
            int f, s;
            float x;
        };
        // Flatness 100: radii up to 107, far beyond these small planes.
        for (const Flat& k : {Flat{1, 4, 1.0f}, Flat{0, 0, 2.5f}, Flat{2, 10, 0.6f}, Flat{100, 3, 1.2f}})
            for (bool square : {true, false})
                c.push_back({std::string(square ? "FlatShadedHigh" : "FlatShadedFast") + " f" + std::to_string(k.f) +
                                 " s" + std::to_string(k.s) + " x" + std::to_string(k.x),
                             [k, square](const ByteImage& im) {
                                 return square ? FlatShadedHigh(k.f, k.s, k.x, im) : FlatShadedFast(k.f, k.s, k.x, im);
                             },
                             [k, square](const ByteImage& im) { return PaintRef::FlatShaded(square, k.f, k.s, k.x, im); },
                             9});
        struct Drop {
            int b;
            float x;
        };
        for (const Drop& k : {Drop{1, 0.85f}, Drop{2, 3.0f}, Drop{3, 1.0f}, Drop{1, 0.0f}})
            c.push_back({"PaintDroplet b" + std::to_string(k.b) + " x" + std::to_string(k.x),
                         [k](const ByteImage& im) { return PaintDroplet(k.b, k.x, im); },
                         [k](const ByteImage& im) { return PaintRef::PaintDroplet(k.b, k.x, im); }, 6});
        struct Air {
            int c;
            float d, e;
        };
        // Light mix 40 % (d = 0) and 60 % (d = 1) run one order; 50 %, 0 %
        // and 100 % both, the last two clamped; strength 0 is e = -0.
        for (const Air& k : {Air{2, 0.0f, -1.5f}, Air{1, 1.0f, -1.5f}, Air{2, 0.5f, -1.5f}, Air{1, -2.0f, -3.0f},
                             Air{3, 3.0f, 1.0f}, Air{2, 0.0f, -0.0f}})
            c.push_back({"PaintAirbrush c" + std::to_string(k.c) + " d" + std::to_string(k.d) + " e" +
                             std::to_string(k.e),
                         [k](const ByteImage& im) { return PaintAirbrush(k.c, k.d, k.e, im); },
                         [k](const ByteImage& im) { return PaintRef::PaintAirbrush(k.c, k.d, k.e, im); },
                         (k.d == 0.0f || k.d == 1.0f) ? 5 : 9});
        return c;
    }();
    return cases;
}

// Records the band count of every parallel run.
class RecordingHost : public ZintraTest::CountingHost {
public:
    explicit RecordingHost(std::uint64_t threads) : CountingHost(threads) {}
    int RunParallel(Plugin::WorkerFunction worker, void* data, std::uint64_t count) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            counts_.push_back(count);
        }
        return CountingHost::RunParallel(worker, data, count);
    }
    std::vector<std::uint64_t> Counts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> counts_;
};

}  // namespace

TEST(PaintKinds, EqualTheirPlainCompositionsInEveryMode)
{
    ScopedTestHost h(1);
    struct Shape {
        int rows, cols;
    };
    // The last shapes are smaller than the widest windows, or empty.
    const Shape shapes[] = {{29, 23}, {16, 37}, {7, 9}, {1, 1}, {2, 5}, {0, 6}, {4, 0}};
    for (const KindCase& c : Kinds())
        for (const char* mode : {"RGB", "L", "RGBA", "HSV"})
            for (const Shape& s : shapes) {
                SCOPED_TRACE(c.name + " " + mode + " " + std::to_string(s.rows) + "x" + std::to_string(s.cols));
                const ByteImage img = PatchyImage(mode, s.rows, s.cols, 5u + unsigned(s.rows + s.cols));
                const ByteImage before = img;
                EXPECT_TRUE(ImagesEqual(c.run(img), c.reference(img)));
                EXPECT_TRUE(ImagesEqual(img, before));
            }
}

TEST(PaintKinds, SameBytesForEveryThreadCount)
{
    ScopedTestHost outer(1);
    const ByteImage rgb = PatchyImage("RGB", 41, 30, 3);
    const ByteImage grey = PatchyImage("L", 41, 30, 4);
    for (const KindCase& c : Kinds())
        for (const ByteImage* img : {&rgb, &grey}) {
            const ByteImage base = c.run(*img);
            // 64 threads: more than the rows allow.
            for (int threads : {2, 3, 8, 64}) {
                SCOPED_TRACE(c.name + " " + img->mode + " threads " + std::to_string(threads));
                ScopedTestHost h{std::uint64_t(threads)};
                EXPECT_TRUE(ImagesEqual(c.run(*img), base));
                EXPECT_EQ(h.host.Outstanding(), 0u);
            }
        }
}

TEST(PaintKinds, CancelledAtAnyCheckReturnNothingAndLeakNothing)
{
    ScopedTestHost outer(1);
    const ByteImage img = PatchyImage("RGB", 30, 26, 11);
    for (const KindCase& c : Kinds()) {
        SCOPED_TRACE(c.name);
        {
            ScopedTestHost h(3);
            h.host.App().CancelAtTick(std::uint64_t(c.checks) + 1);
            EXPECT_NO_THROW(c.run(img));
            EXPECT_EQ(h.host.App().Ticks(), std::uint64_t(c.checks));
        }
        for (int k = 1; k <= c.checks; ++k) {
            ScopedTestHost h(3);
            h.host.App().CancelAtTick(std::uint64_t(k));
            EXPECT_THROW(c.run(img), Plugin::Interrupted) << "check " << k;
            EXPECT_EQ(h.host.Outstanding(), 0u) << "check " << k;
            EXPECT_FALSE(h.host.ForeignFree());
        }
    }
}

TEST(PaintKinds, CrackleLaysOutItsBandsForTheWidestWindow)
{
    ScopedTestHost outer(1);
    // Flatness 2, crack size 3: the last window has radius 4, so bands must be
    // taller than 8 rows. 17 rows (below 4 x 4 + 2 = 18) run in one band.
    const ByteImage small = PatchyImage("L", 17, 12, 1);
    const ByteImage tall = PatchyImage("L", 40, 12, 2);
    {
        RecordingHost host(8);
        HostScope scope(&host);
        PaintCrackle(2, 5, 3, 1.0f, small);
        EXPECT_TRUE(host.Counts().empty());  // one band: every pass on the calling thread
    }
    {
        RecordingHost host(8);
        HostScope scope(&host);
        CrackLineMask(2, 5, 3, tall);
        // 40 rows: 4 bands of 10 (5 bands of 8 would not be taller than 8).
        ASSERT_EQ(host.Counts().size(), 3u);
        for (std::uint64_t n : host.Counts())
            EXPECT_EQ(n, 4u);
    }
}

TEST(PaintKinds, CrackleEdgeCases)
{
    ScopedTestHost h(1);
    const ByteImage rgb = PatchyImage("RGB", 20, 18, 8);
    // Strength 0 gives the picture's own colours back.
    EXPECT_TRUE(ImagesEqual(PaintCrackle(3, 5, 4, 0.0f, rgb), rgb));
    // A uniform picture stays as it is.
    const ByteImage flat = ByteImage::Filled("RGB", 15, 11, {40, 90, 200});
    EXPECT_TRUE(ImagesEqual(PaintCrackle(2, 3, 5, 2.5f, flat), flat));
    // Flatness 0 with one pass is a window of one pixel: the mask is the luma.
    EXPECT_TRUE(ZintraTest::PlanesEqual(CrackLineMask(0, 7, 1, rgb), Luma709Plane(rgb)));
    // The mask of an "L" image filters a copy of its plane.
    const ByteImage grey = PatchyImage("L", 20, 18, 9);
    EXPECT_TRUE(ZintraTest::PlanesEqual(CrackLineMask(2, 4, 2, grey), PaintCrackle(2, 4, 2, 1.0f, grey).channel[0]));
}

TEST(PaintKinds, FlatShadedLaysOutItsBandsForTheWidestPass)
{
    ScopedTestHost outer(1);
    // 12 threads, 100 rows, flatness 0: the widest pass has radius 7, so 12
    // bands of 8 rows are too short; the count drops to 6 bands of 16, and
    // the eight passes run as one chain on that many threads.
    const ByteImage img = PatchyImage("L", 100, 10, 5);
    for (bool square : {true, false}) {
        RecordingHost host(12);
        HostScope scope(&host);
        square ? FlatShadedHigh(0, 5, 1.0f, img) : FlatShadedFast(0, 5, 1.0f, img);
        EXPECT_EQ(host.Counts(), std::vector<std::uint64_t>{6u});
    }
}

TEST(PaintKinds, FlatShadedEdgeCases)
{
    ScopedTestHost h(1);
    const ByteImage rgb = PatchyImage("RGB", 24, 21, 6);
    const ByteImage grey = PatchyImage("L", 24, 21, 7);
    const ByteImage flat = ByteImage::Filled("RGB", 17, 13, {30, 160, 90});
    for (auto* kind : {FlatShadedHigh, FlatShadedFast}) {
        // Strength 0 gives the input back; a uniform picture stays uniform.
        EXPECT_TRUE(ImagesEqual(kind(3, 6, 0.0f, rgb), rgb));
        EXPECT_TRUE(ImagesEqual(kind(3, 6, 0.0f, grey), grey));
        EXPECT_TRUE(ImagesEqual(kind(4, 10, 1.7f, flat), flat));
        // A dot further than the last threshold (s + 7) from its surround
        // keeps its value, and so does the surround.
        ByteImage dot = ByteImage::Filled("L", 15, 15, {100});
        dot.channel[0](7, 7) = 113;  // 13 > 5 + 7
        EXPECT_TRUE(ImagesEqual(kind(2, 5, 1.0f, dot), dot));
        dot.channel[0](7, 7) = 112;  // within the last threshold: swallowed
        EXPECT_EQ(int(kind(2, 5, 1.0f, dot).channel[0](7, 7)), 100);
    }
}

TEST(PaintKinds, FlatShadedFastVerticalPassesKeepAPictureThatVariesAlongRowsOnly)
{
    ScopedTestHost h(1);
    ByteImage img("L", 30, 12);
    const BytePlane row = ZintraTest::RandomBytePlane(1, 30, 21u);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x)
            img.channel[0](y, x) = row(0, x);
    // Only the odd (horizontal) passes change anything.
    const BytePlane& guide = img.channel[0];
    BytePlane w = guide;
    for (int i = 1; i < 8; i += 2)
        w = PaintRef::SelectiveMedianLine(2 + i, guide, w, 9 + i, 1);
    EXPECT_TRUE(ZintraTest::PlanesEqual(FlatShadedFast(2, 9, 1.0f, img).channel[0], w));
}

TEST(PaintKinds, DropletEdgeCases)
{
    ScopedTestHost h(1);
    const ByteImage flat = ByteImage::Filled("RGB", 14, 16, {200, 20, 120});
    EXPECT_TRUE(ImagesEqual(PaintDroplet(2, 2.0f, flat), flat));
    // Strength 0: the unfiltered grey, then softened by its 3 x 3 mean.
    const ByteImage grey = PatchyImage("L", 20, 19, 3);
    const BytePlane box = Ref::BoxMeanFilter(1, grey.channel[0]);
    const ByteImage soft = PaintDroplet(2, 0.0f, grey);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ(int(soft.channel[0](y, x)),
                      int(std::trunc(0.5f * grey.channel[0](y, x) + 0.5f * box(y, x) + 0.5f)));
    // A grey input gets a second median that the same levels as "RGB" do not.
    const ByteImage asRgb("RGB", 19, 20, grey.channel[0], grey.channel[0], grey.channel[0]);
    const ByteImage fromRgb = PaintDroplet(2, 1.0f, asRgb), fromGrey = PaintDroplet(2, 1.0f, grey);
    EXPECT_FALSE(ZintraTest::PlanesEqual(fromRgb.channel[0], fromGrey.channel[0]));
}

TEST(PaintKinds, AirbrushEdgeCases)
{
    ScopedTestHost h(1);
    const ByteImage grey = PatchyImage("L", 18, 22, 4);
    const ByteImage flatGrey = ByteImage::Filled("L", 18, 22, {77});
    // An "L" picture: uniform stays, strength 0 (e = -0) gives it back.
    EXPECT_TRUE(ImagesEqual(PaintAirbrush(3, 0.5f, -1.5f, flatGrey), flatGrey));
    EXPECT_TRUE(ImagesEqual(PaintAirbrush(3, 0.5f, -0.0f, grey), grey));
    // "RGB" at strength 0 is the Y'CbCr round trip, which lifts a neutral grey
    // of 100 by one level (Y carries the +0.5 of its rounding back).
    const ByteImage grey100 = ByteImage::Filled("RGB", 9, 9, {100, 100, 100});
    const ByteImage lifted = PaintAirbrush(2, 0.0f, -0.0f, grey100);
    EXPECT_TRUE(ImagesEqual(lifted, ByteImage::Filled("RGB", 9, 9, {101, 101, 101})));
}

TEST(PaintKinds, DropletAndAirbrushLayOutTheirBandsForTheBrush)
{
    ScopedTestHost outer(1);
    // 20 rows, 8 threads, brush 2: bands of 2, 2, 3 and 4 rows are not taller
    // than 4, so every filter runs in 4 bands of 5; the per-pixel steps
    // (Droplet's strength and softening mix, Airbrush's mix and strength) have
    // no halo and take every thread.
    const ByteImage grey = PatchyImage("L", 20, 13, 6);
    // n filter runs in `bands` bands, then one run on every thread.
    auto runs = [](std::size_t n, std::uint64_t bands) {
        std::vector<std::uint64_t> v(n, bands);
        v.push_back(8);
        return v;
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        // Four modes, the median, the grey input's second median, the
        // strength on every thread, the 3 x 3 mean.
        {"Droplet", [&] { PaintDroplet(2, 0.85f, grey); }, {4, 4, 4, 4, 4, 4, 8, 4, 8}},
        // Light mix 40 %: one order, four stages of two filters; 50 %: both.
        {"Airbrush one order", [&] { PaintAirbrush(2, 0.0f, -1.5f, grey); }, runs(8, 4)},
        {"Airbrush both orders", [&] { PaintAirbrush(2, 0.5f, -1.5f, grey); }, runs(16, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host(8);
        HostScope scope(&host);
        c.run();
        EXPECT_EQ(host.Counts(), c.expected);
    }
}

TEST(PaintKinds, AirbrushLightMixCombinesItsTwoOrders)
{
    ScopedTestHost h(1);
    // Strength factor 1 leaves the mix as it is, so an "L" result shows it.
    const ByteImage grey = PatchyImage("L", 23, 19, 12);
    const BytePlane p = PaintAirbrush(2, 0.0f, 1.0f, grey).channel[0];  // dilate-first alone (40 %)
    const BytePlane q = PaintAirbrush(2, 1.0f, 1.0f, grey).channel[0];  // erode-first alone (60 %)
    EXPECT_FALSE(ZintraTest::PlanesEqual(p, q));
    const BytePlane half = PaintAirbrush(2, 0.5f, 1.0f, grey).channel[0];
    const BytePlane none = PaintAirbrush(2, -2.0f, 1.0f, grey).channel[0];  // 0 %: 3P - 2Q
    const BytePlane full = PaintAirbrush(2, 3.0f, 1.0f, grey).channel[0];   // 100 %: 3Q - 2P
    auto clamped = [](int v) { return std::clamp(v, 0, 255); };
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 19; ++x) {
            const int a = p(y, x), b = q(y, x);
            ASSERT_EQ(int(half(y, x)), int(std::trunc(float(b - a) * 0.5f + float(a) + 0.5f)));
            ASSERT_EQ(int(none(y, x)), clamped(3 * a - 2 * b));
            ASSERT_EQ(int(full(y, x)), clamped(3 * b - 2 * a));
        }
}

TEST(PaintKinds, FlatShadedRefusesNegativeSizes)
{
    ScopedTestHost h(1);
    const ByteImage img = PatchyImage("RGB", 12, 12, 2);
    const std::uint64_t held = h.host.Outstanding();  // the picture's own planes
    for (auto* kind : {FlatShadedHigh, FlatShadedFast}) {
        EXPECT_THROW(kind(-1, 5, 1.0f, img), std::invalid_argument);
        EXPECT_THROW(kind(2, -1, 1.0f, img), std::invalid_argument);
        EXPECT_EQ(h.host.Outstanding(), held);
    }
}
