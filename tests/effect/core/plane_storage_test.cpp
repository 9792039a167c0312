// Every plane's storage comes from the current host and goes back to it.
#include <gtest/gtest.h>

#include <cstdint>

#include "effect/core/Plane.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ScopedTestHost;

// A plane with zero rows or zero columns allocates nothing. Its copy keeps the extents, so the 0x7
// copy still has 7 columns, and destroying these planes frees nothing.
TEST(PlaneStorage, ZeroElementsTakeNothing)
{
    ScopedTestHost h;
    {
        BytePlane a(0, 0), b(0, 7), c(5, 0);
        FloatPlane f(0, 3);
        EXPECT_EQ(a.Data(), nullptr);
        EXPECT_TRUE(c.Empty());
        BytePlane copy = b;
        EXPECT_EQ(copy.Cols(), 7);
        EXPECT_EQ(b.Array().size(), 0);
    }
    EXPECT_EQ(h.host.Allocations(), 0u);
    EXPECT_EQ(h.host.Frees(), 0u);
}

TEST(PlaneStorage, ExactByteSizesAndBalancedRelease)
{
    ScopedTestHost h;
    {
        BytePlane b(3, 5);
        FloatPlane f(3, 5);
        IntPlane i(2, 2, 7);
        // Each nonempty plane takes exactly one block. The third argument of IntPlane fills it, so
        // i(1, 1) reads 7.
        EXPECT_EQ(h.host.Allocations(), 3u);
        EXPECT_EQ(i(1, 1), 7);
        // The test expects float pixel storage to start on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.Data()) % 16, 0u);
    }
    EXPECT_EQ(h.host.Frees(), 3u);
    EXPECT_EQ(h.host.Outstanding(), 0u);
    EXPECT_FALSE(h.host.ForeignFree());
}

TEST(PlaneStorage, BorrowedViewsNeverFreeAndCopiesAllocateOnce)
{
    ScopedTestHost h;
    unsigned char pixels[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    {
        // Borrow wraps the caller's array without owning it, so destroying the view frees nothing.
        // That is why Frees is still 1 after the outer block.
        BytePlane view = BytePlane::Borrow(pixels, 3, 4);
        EXPECT_FALSE(view.Owns());
        EXPECT_EQ(view(2, 3), 11);
        {
            // Copying a borrowed view makes an owning plane with its own host block, so writes to
            // it leave pixels unchanged.
            BytePlane copy = view;
            EXPECT_TRUE(copy.Owns());
            EXPECT_EQ(h.host.Allocations(), 1u);
            copy(0, 0) = 99;
            EXPECT_EQ(pixels[0], 0);  // independent storage
            // RowsView(1, 3) starts at row 1 of the 3x4 copy, so rows(0, 0) is the copy's element
            // 4, which holds 4.
            const BytePlane rows = copy.RowsView(1, 3);
            EXPECT_EQ(rows(0, 0), 4);
        }
        EXPECT_EQ(h.host.Frees(), 1u);
    }
    EXPECT_EQ(h.host.Frees(), 1u);
}

TEST(PlaneStorage, MovesTransferOwnershipWithoutAllocating)
{
    ScopedTestHost h;
    {
        BytePlane a(4, 4, 1);
        // The move takes a's block without allocating and leaves a empty.
        BytePlane b = std::move(a);
        EXPECT_TRUE(a.Empty());
        BytePlane c(2, 2, 3);
        // Move-assignment gives c's old 2x2 block back before c takes b's block, so Frees becomes
        // 1.
        c = std::move(b);  // c's old block goes back
        EXPECT_EQ(h.host.Frees(), 1u);
        c = c;  // self-assignment keeps the pixels
        // c now holds a's 4x4 block filled with 1, and self-assignment must not release it first.
        EXPECT_EQ(c(3, 3), 1);
    }
    EXPECT_EQ(h.host.Allocations(), 2u);  // a and c only
    EXPECT_EQ(h.host.Outstanding(), 0u);
}

TEST(PlaneStorage, BlitzViewsSeeThePixelsInPlace)
{
    ScopedTestHost h;
    FloatPlane p(2, 3, 0.0f);
    // Array() is a view over the plane's own pixels, so writing through it changes p(1, 2) and
    // allocates nothing.
    p.Array() = p.Array() + 1.5f;
    EXPECT_EQ(p(1, 2), 1.5f);
    EXPECT_EQ(p.Array().extent(0), 2);
    EXPECT_EQ(p.Array().extent(1), 3);
    EXPECT_EQ(h.host.Allocations(), 1u);  // the view took no storage of its own
}

TEST(PlaneStorage, BadExtentsAreRejected)
{
    ScopedTestHost h;
    EXPECT_THROW(BytePlane(-1, 3), std::invalid_argument);
    BytePlane a(2, 2), b(2, 3);
    EXPECT_THROW(a.CopyFrom(b), std::invalid_argument);
    // The 2x2 and 2x3 planes differ in column count, so both the copy and the extent check must
    // throw.
    EXPECT_THROW(RequireSameExtent(a, b), std::invalid_argument);
}

TEST(PlaneStorage, ReleasedToTheHostThatAllocatedIt)
{
    ZintraTest::CountingHost first, second;
    BytePlane p;
    {
        HostScope scope(&first);
        // The block is allocated while first is current.
        p = BytePlane(8, 8);
    }
    {
        HostScope scope(&second);
        // Assigning an empty plane releases the old block. The test expects it to go back to
        // first, not to second, which is current at the time.
        p = BytePlane();
    }
    EXPECT_EQ(first.Frees(), 1u);
    EXPECT_EQ(second.Frees(), 0u);
    EXPECT_FALSE(second.ForeignFree());
}
