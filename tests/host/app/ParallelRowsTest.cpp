// The host's row loops spread over its threads: every row exactly once,
// whatever the thread count, and copies between images sharing storage
// still behave as one top-down pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "TestAppHost.h"
#include "host/app/ParallelRows.h"

namespace {

using QV::Host::App::ForRowRanges;
using QV::Host::App::Image;
using QV::Host::App::Rect;

TEST(ParallelRows, EveryRowOnceForAnyThreadCount)
{
    struct Case {
        std::int64_t rows, bytesPerRow;
    };
    // Below the size worth threads, above it, and fewer rows than threads.
    const Case cases[] = {{1, 1 << 22}, {5, 1 << 20}, {700, 4096}, {3000, 16}, {1 << 12, 1 << 12}};
    for (const std::uint64_t threads : {1u, 2u, 3u, 8u})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << c.rows << " rows");
            ZintraTest::AppTestHost host;
            host.SetThreadCount(threads);
            std::vector<std::atomic<int>> seen(std::size_t(c.rows));
            ForRowRanges(&host, c.rows, c.bytesPerRow, [&](std::int64_t first, std::int64_t end) {
                for (std::int64_t y = first; y < end; ++y)
                    ++seen[std::size_t(y)];
            });
            for (std::int64_t y = 0; y < c.rows; ++y)
                ASSERT_EQ(seen[std::size_t(y)].load(), 1) << "row " << y;
        }
}

TEST(ParallelRows, CopiesOfLargePicturesKeepEveryByte)
{
    ZintraTest::AppTestHost host;
    host.SetThreadCount(8);
    const int w = 1024, h = 600;  // above the size worth threads
    Image picture(&host);
    picture.Allocate(w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            picture.Row(y)[x] = static_cast<unsigned char>(x * 7 + y * 13);
    const std::vector<unsigned char> before(picture.Origin(), picture.Origin() + std::size_t(w) * h * 4);

    // Into a part of another image, and a view onto its own storage.
    Image part(&host);
    part.CopyFormat(picture, Rect{3, 5, w - 2, h - 1});
    part.CopyPixels(picture);
    Image same(&host);
    same.View(picture, Rect{0, 0, w, h});
    picture.CopyPixels(same);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), picture.Origin()));
    for (int y = 5; y < h - 1; ++y)
        ASSERT_EQ(std::memcmp(part.Pixel(3, y), picture.Pixel(3, y), std::size_t(w - 5) * 4), 0) << "row " << y;
}

}  // namespace
