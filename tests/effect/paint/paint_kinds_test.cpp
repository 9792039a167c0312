// The painting kinds against plain compositions of reference kernels, across
// modes, small and awkward sizes, thread counts and cancellation.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "effect/paint/Crackle.h"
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
    // The last shapes are smaller than the widest windows.
    const Shape shapes[] = {{29, 23}, {16, 37}, {7, 9}, {1, 1}, {2, 5}};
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
