// Whole-picture per-pixel work in row chunks: copies, blends, lookups and
// per-range results give what the one-thread forms give, for every mode pair
// and thread count, on pictures shorter and taller than the chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/core/Evaluators.h"
#include "effect/core/RowChunks.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::ImagesEqual;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

// Each channel gets seed + c, so the channels differ. Planes are h rows by w columns.
ByteImage RandomImage(const std::string& mode, int w, int h, unsigned seed)
{
    ByteImage img(mode, w, h);
    for (int c = 0; c < img.channelCount; ++c)
        img.channel[c] = RandomBytePlane(h, w, seed + unsigned(c));
    return img;
}

TEST(RowChunks, CopiesAndBlendsMatchTheWholeImageForms)
{
    // The pairs include mixed modes, L onto RGB and RGB onto L, so the chunked forms must convert
    // between channel counts exactly as the whole-image forms do.
    const char* pairs[][2] = {{"RGB", "RGB"}, {"L", "L"}, {"L", "RGB"}, {"RGB", "L"}};
    // Heights of 1, 5 and 37 rows give pictures shorter and taller than a chunk.
    for (int rows : {1, 5, 37}) {
        for (const auto& pair : pairs) {
            for (std::uint64_t threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(std::string(pair[0]) + " onto " + pair[1] + ", " + std::to_string(rows) + " rows, " +
                             std::to_string(threads) + " threads");
                ScopedTestHost env(threads);
                const ByteImage src = RandomImage(pair[0], 7, rows, 1);
                const ByteImage dst = RandomImage(pair[1], 7, rows, 5);

                // A chunked copy of dst must equal dst itself before it is used as a starting
                // point.
                ByteImage copied = CopyInRows(dst);
                EXPECT_TRUE(ImagesEqual(copied, dst));
                ByteImage expected = CopyInRows(dst);
                // The expected result comes from the one-thread CopyPixels onto a separate copy of
                // dst. The chunked form writes into copied.
                src.CopyPixels(expected);
                CopyPixelsInRows(src, copied);
                EXPECT_TRUE(ImagesEqual(copied, expected));

                ByteImage blended = CopyInRows(dst);
                expected = CopyInRows(dst);
                // The blend weight 0.3 is the same for both forms, so any difference comes from
                // the chunking alone.
                src.Blend(expected, 0.3f);
                BlendInRows(src, blended, 0.3f);
                EXPECT_TRUE(ImagesEqual(blended, expected));
            }
        }
    }
    ScopedTestHost env(8);
    ByteImage small = RandomImage("RGB", 7, 4, 9);
    // The source is one column narrower than small, so the copy must throw.
    EXPECT_THROW(CopyPixelsInRows(RandomImage("RGB", 6, 4, 1), small), std::invalid_argument);
    // The source is one row taller than small, so the blend must throw.
    EXPECT_THROW(BlendInRows(RandomImage("RGB", 7, 5, 1), small, 0.5f), std::invalid_argument);
}

TEST(RowChunks, LookupsAndRangeResultsMatchOneRange)
{
    for (std::uint64_t threads : {1u, 2u, 8u}) {
        // Zero rows is included, so every chunker must handle an empty picture.
        for (int rows : {0, 1, 3, 40}) {
            SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(threads) + " threads");
            ScopedTestHost env(threads);
            const BytePlane p = RandomBytePlane(rows, 11, 3);
            // A per-pixel kernel through its table of levels.
            auto kernel = [](const BytePlane& x) { return EvalSelectAboveToConst(x, 99.5f, 7, 200); };
            // The kernel reaches the pixels through a table built from it, and the chunked lookup
            // must equal the kernel applied to the whole plane.
            EXPECT_TRUE(PlanesEqual(MapBytesInRows(p, TableOfLevels(kernel)), kernel(p)));
            // PlaneInRowChunks assembles a rows-by-11 plane from per-range results. Each range
            // runs the kernel on borrowed rows begin to end of p.
            EXPECT_TRUE(PlanesEqual(PlaneInRowChunks<unsigned char>(rows, 11,
                                                                    [&](int begin, int end) {
                                                                        return kernel(BorrowRows(p, begin, end));
                                                                    }),
                                    kernel(p)));
            // The ranges come back in row order and cover every row once.
            const std::vector<std::vector<int>> parts =
                ResultsByRowRange<std::vector<int>>(rows, [](int begin, int end) {
                    std::vector<int> part;
                    for (int y = begin; y < end; ++y)
                        part.push_back(y);
                    return part;
                });
            std::vector<int> all;
            for (const auto& part : parts)
                all.insert(all.end(), part.begin(), part.end());
            // The guard keeps the size from being negative. With zero rows, expected is empty and
            // so must be all.
            std::vector<int> expected(std::size_t(rows > 0 ? rows : 0));
            for (int y = 0; y < rows; ++y)
                expected[std::size_t(y)] = y;
            EXPECT_EQ(all, expected);
        }
    }
}

}  // namespace
