// Marker edges against a plain whole-plane form (a full copy committed after
// every sub-pass, every interior pixel visited) on random planes at several
// thread counts, and the worked shapes: steps, a rectangle, a pixel, a stroke.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include "effect/outlines/MarkerEdges.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::ScopedTestHost;

// Whole-plane form of the marker edges, computed entirely in the constructor and kept in r_ for
// Mask. Pixels hold 255 for flat ground and 0 for line until the widening stage, which works on
// the inverted plane.
class Reference {
public:
    // Stages run in a fixed order, each reading what the last one committed: flat test, thinning
    // to a fixed point, pruning to a fixed point, border clean-up, inversion, then thickness - 1
    // widening rounds.
    Reference(int thickness, int minDiff, const BytePlane& in) : rows_(in.Rows()), cols_(in.Cols()), r_(Size())
    {
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < cols_; ++x) {
                // A pixel is flat when no neighbour inside the plane differs from it by minDiff or
                // more. Neighbours off the plane are ignored, so border pixels are judged on fewer
                // samples. On a 50 | 150 step with minDiff 10, both columns beside the step become
                // line.
                bool flat = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (Inside(y + dy, x + dx) && std::abs(in(y + dy, x + dx) - in(y, x)) >= minDiff)
                            flat = false;
                At(r_, y, x) = flat ? 255 : 0;
            }
        bool changed;
        do {  // thinning
            changed = false;
            for (int d = 0; d < 8; ++d) {
                // Each sub-pass reads r_, writes into the copy k and commits k before the next
                // direction. A removal made for direction 2 is therefore already seen by direction
                // 6. On the 50 | 150 step, direction 2 removes column 10 (right side flat, left
                // side line). Direction 6 then keeps column 9, because its right side is no longer
                // line.
                std::vector<int> k = r_;
                ForInterior([&](int y, int x) {
                    if (At(r_, y, x) == 0 && Directional(d, y, x))
                        At(k, y, x) = 255, changed = true;
                });
                r_ = k;
            }
        } while (changed);
        // Pruning turns a line pixel into ground when fewer than two of its four edge neighbours
        // are line. Repeating to a fixed point eats open strokes back to nothing, while closed
        // rings survive because each of their pixels keeps two.
        do {  // pruning
            changed = false;
            std::vector<int> k = r_;
            ForInterior([&](int y, int x) {
                // N reads r_ as it stood at the start of the pass, so removals made in this pass
                // do not shorten this pass's own counts.
                const int zeros = (N(y - 1, x) == 0) + (N(y + 1, x) == 0) + (N(y, x - 1) == 0) + (N(y, x + 1) == 0);
                if (At(r_, y, x) == 0 && zeros < 2)
                    At(k, y, x) = 255, changed = true;
            });
            r_ = k;
        } while (changed);
        CleanBorder();
        for (int& v : r_)
            v = 255 - v;
        // Each round widens the line by one pixel on each side. Thickness 3 gives two rounds,
        // spreading a line at column 11 over columns 9 to 13; thickness 1 runs no round.
        for (int it = 0; it < thickness - 1; ++it) {
            for (int d = 0; d < 7; ++d) {
                std::vector<int> k = r_;
                ForInterior([&](int y, int x) {
                    if (At(r_, y, x) == 0 && Directional(d, y, x))
                        At(k, y, x) = 255;
                });
                r_ = k;
            }
            // The last direction shares its sub-pass with Pocket, so ground pixels walled in on
            // six consecutive sides fill together with the final directional growth.
            std::vector<int> k = r_;
            ForInterior([&](int y, int x) {
                if (At(r_, y, x) == 0 && (Directional(7, y, x) || Pocket(y, x)))
                    At(k, y, x) = 255;
            });
            r_ = k;
        }
    }

    // Mask inverts back to 0 for line and 255 for ground, the form the tests compare MarkerEdges
    // against.
    BytePlane Mask() const
    {
        BytePlane out(rows_, cols_);
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < cols_; ++x)
                out(y, x) = static_cast<unsigned char>(255 - r_[std::size_t(y) * cols_ + x]);
        return out;
    }

private:
    // Ring order is clockwise from above: even indices are up, right, down and left, odd ones the
    // diagonals, and index k + 4 faces index k.
    static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};

    std::size_t Size() const { return std::size_t(rows_) * cols_; }
    bool Inside(int y, int x) const { return y >= 0 && y < rows_ && x >= 0 && x < cols_; }
    int& At(std::vector<int>& p, int y, int x) const { return p[std::size_t(y) * cols_ + x]; }
    int N(int y, int x) const { return r_[std::size_t(y) * cols_ + x]; }
    // The index wraps with (k + 8) % 8, which covers every value the callers pass, from d - 1 = -1
    // up to k + j = 14 in Pocket.
    int Ring(int k, int y, int x) const { return N(y + kDy[(k + 8) % 8], x + kDx[(k + 8) % 8]); }

    // Only pixels with a full 3 x 3 neighbourhood are visited, so Ring and N never leave the
    // plane. A plane with fewer than three rows or columns has no interior.
    template <class F>
    void ForInterior(F&& f) const
    {
        for (int y = 1; y < rows_ - 1; ++y)
            for (int x = 1; x < cols_ - 1; ++x)
                f(y, x);
    }

    // True when the three neighbours centred on d are 255 and the three centred on d + 4 are 0.
    // The side neighbours at d +- 2 are not consulted.
    bool Directional(int d, int y, int x) const
    {
        for (int k : {d - 1, d, d + 1})
            if (Ring(k, y, x) != 255)
                return false;
        for (int k : {d + 3, d + 4, d + 5})
            if (Ring(k, y, x) != 0)
                return false;
        return true;
    }

    // True when some run of six consecutive ring neighbours, k + 2 through k + 7, is all 255; the
    // two neighbours outside the run may hold anything.
    bool Pocket(int y, int x) const
    {
        for (int k = 0; k < 8; ++k) {
            bool all = true;
            for (int j = 2; j < 8; ++j)
                all = all && Ring(k + j, y, x) == 255;
            if (all)
                return true;
        }
        return false;
    }

    // Reads go to r_ and writes to a copy, so every border pixel is judged on the plane as
    // thinning and pruning left it, never on a neighbour already cleaned.
    void CleanBorder()
    {
        std::vector<int> k = r_;
        // Covers the top and bottom rows, excluding corners; each pair names the edge row and its
        // inner row. A line pixel there becomes ground when the three inner pixels beside it are
        // ground and at least one neighbour along the edge is ground.
        for (int x = 1; x <= cols_ - 2; ++x)
            for (auto [e, i] : {std::pair{0, 1}, std::pair{rows_ - 1, rows_ - 2}})
                if (N(e, x) == 0 && N(i, x - 1) == 255 && N(i, x) == 255 && N(i, x + 1) == 255 &&
                    (N(e, x - 1) == 255 || N(e, x + 1) == 255))
                    At(k, e, x) = 255;
        // The same rule for the left and right columns, each pair naming the edge column and its
        // inner column.
        for (int y = 1; y <= rows_ - 2; ++y)
            for (auto [e, i] : {std::pair{0, 1}, std::pair{cols_ - 1, cols_ - 2}})
                if (N(y, e) == 0 && N(y - 1, i) == 255 && N(y, i) == 255 && N(y + 1, i) == 255 &&
                    (N(y - 1, e) == 255 || N(y + 1, e) == 255))
                    At(k, y, e) = 255;
        // A corner line pixel becomes ground when its two edge neighbours and its diagonal inner
        // neighbour are all ground.
        for (int y : {0, rows_ - 1})
            for (int x : {0, cols_ - 1}) {
                const int iy = y == 0 ? 1 : rows_ - 2, ix = x == 0 ? 1 : cols_ - 2;
                if (N(y, x) == 0 && N(iy, x) == 255 && N(y, ix) == 255 && N(iy, ix) == 255)
                    At(k, y, x) = 255;
            }
        r_ = k;
    }

    int rows_, cols_;
    std::vector<int> r_;
};

// Patches of flat tone with a little grain: marks, rings, strokes and
// stray pixels all occur.
BytePlane Patches(int rows, int cols, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    BytePlane p(rows, cols, 100);
    std::uniform_int_distribution<int> ry(0, rows - 1), rx(0, cols - 1), tone(0, 255), grain(0, 40);
    // About one rectangle per 60 pixels plus three, so 20 x 30 gets 13. Sides run up to about a
    // third of the plane plus one and are clipped at its far edges.
    for (int k = 0; k < (rows * cols) / 60 + 3; ++k) {
        const int y0 = ry(rng), x0 = rx(rng), h = 1 + ry(rng) / 3, w = 1 + rx(rng) / 3, t = tone(rng);
        for (int y = y0; y < std::min(rows, y0 + h); ++y)
            for (int x = x0; x < std::min(cols, x0 + w); ++x)
                p(y, x) = static_cast<unsigned char>(t);
    }
    // Each pixel is replaced by a random tone with chance 1 in 41, the size of grain's range 0 to
    // 40.
    for (std::size_t i = 0; i < p.Size(); ++i)
        if (grain(rng) == 0)
            p.Data()[i] = static_cast<unsigned char>(tone(rng));
    return p;
}

TEST(MarkerEdges, MatchesThePlainFormAtEveryThreadCount)
{
    ScopedTestHost h;
    struct Case {
        int rows, cols, thickness, minDiff;
    };
    // Includes two-row and two-column planes without interior, a minimum difference of 1, and
    // thicknesses up to 5.
    const Case cases[] = {
        {2, 2, 1, 10},   {2, 9, 2, 10},    {7, 3, 3, 5},     {9, 2, 2, 10},      {20, 30, 1, 10},  {33, 47, 2, 10},
        {47, 33, 4, 20}, {150, 40, 2, 10}, {300, 25, 3, 10},  {160, 30, 5, 1},  {120, 60, 1, 10},
        {180, 240, 3, 10},
    };
    for (const Case& c : cases)
        for (std::uint32_t seed : {1u, 2u}) {
            const BytePlane in = seed == 1 ? Patches(c.rows, c.cols, seed)
                                           : ZintraTest::RandomBytePlane(c.rows, c.cols, seed, 90, 115);
            // The reference is built once per plane and reused for every thread count, including
            // c.rows + 5, more threads than rows.
            const BytePlane want = Reference(c.thickness, c.minDiff, in).Mask();
            for (int threads : {1, 2, 3, 8, c.rows + 5}) {
                h.host.SetThreadCount(threads);
                EXPECT_TRUE(PlanesEqual(MarkerEdges(c.thickness, c.minDiff, in), want))
                    << c.rows << "x" << c.cols << " thickness " << c.thickness << " seed " << seed << " threads "
                    << threads;
                // The same found over the plane itself.
                BytePlane inPlace(in);
                MarkerEdgesInPlace(c.thickness, c.minDiff, inPlace);
                EXPECT_TRUE(PlanesEqual(inPlace, want))
                    << "in place " << c.rows << "x" << c.cols << " thickness " << c.thickness << " seed " << seed
                    << " threads " << threads;
            }
        }
}

TEST(MarkerEdges, PruningReachesThePixelsTheThinningLastTouched)
{
    // Planes on which the pruning once skipped pixels the thinning's last
    // sub-pass had flagged, so that open line ends stayed.
    ScopedTestHost h;
    struct Case {
        int rows, cols;
        std::uint32_t seed;
    };
    for (const Case& c : {Case{16, 50, 85}, Case{62, 59, 331}, Case{51, 28, 363}}) {
        const BytePlane in = Patches(c.rows, c.cols, c.seed);
        EXPECT_TRUE(PlanesEqual(MarkerEdges(1, 10, in), Reference(1, 10, in).Mask()))
            << c.rows << "x" << c.cols << " seed " << c.seed;
    }
}

// The columns of row y that are line (0).
std::vector<int> LineColumns(const BytePlane& m, int y)
{
    std::vector<int> xs;
    for (int x = 0; x < m.Cols(); ++x)
        if (m(y, x) == 0)
            xs.push_back(x);
    return xs;
}

// Left area 50, right area 150 from firstRight on. The difference of 100 means that with minDiff
// 10 both columns beside the step start as line.
BytePlane VerticalStep(int rows, int cols, int firstRight)
{
    BytePlane p(rows, cols, 50);
    for (int y = 0; y < rows; ++y)
        for (int x = firstRight; x < cols; ++x)
            p(y, x) = 150;
    return p;
}

TEST(MarkerEdges, VerticalStepThinsToTheLeftAreasLastColumn)
{
    ScopedTestHost h;
    // The right-facing sub-pass removes column 10 before the left-facing one reaches column 9, so
    // every interior row settles on column 9.
    const BytePlane m = MarkerEdges(1, 10, VerticalStep(20, 20, 10));
    for (int y = 1; y < 19; ++y)
        EXPECT_EQ(LineColumns(m, y), std::vector<int>{9}) << y;
    // The top and bottom rows are never thinned.
    EXPECT_EQ(LineColumns(m, 0), (std::vector<int>{9, 10}));
    EXPECT_EQ(LineColumns(m, 19), (std::vector<int>{9, 10}));
}

TEST(MarkerEdges, ThicknessThreeWidensToFive)
{
    ScopedTestHost h;
    // The step at column 12 thins to column 11, and two widening rounds give columns 9 to 13. Rows
    // within three of the top and bottom are left out of the check.
    const BytePlane m = MarkerEdges(3, 10, VerticalStep(30, 24, 12));
    for (int y = 3; y < 27; ++y)
        EXPECT_EQ(LineColumns(m, y), (std::vector<int>{9, 10, 11, 12, 13})) << y;
}

TEST(MarkerEdges, HorizontalStepLinesTheLowerAreasFirstRow)
{
    ScopedTestHost h;
    BytePlane p(20, 20, 200);
    for (int y = 8; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            p(y, x) = 20;
    // Rows 7 and 8 both start as line. The upward sub-pass runs first and removes row 7, whose
    // upper side is flat and lower side line, leaving row 8. Border columns 0 and 19 are not
    // checked.
    const BytePlane m = MarkerEdges(1, 10, p);
    for (int y = 0; y < 20; ++y)
        for (int x = 1; x < 19; ++x)
            ASSERT_EQ(m(y, x), y == 8 ? 0 : 255) << y << "," << x;
}

TEST(MarkerEdges, OpenShapesVanishAndFlatPlanesStayBlank)
{
    ScopedTestHost h;
    // Row 7 alternates 120 and 129; a difference of 9 is below minDiff 10, so every pixel stays
    // flat.
    BytePlane flat(15, 17, 120);
    for (int x = 0; x < 17; ++x)
        flat(7, x) = static_cast<unsigned char>(120 + (x % 2) * 9);  // steps below the minimum difference
    BytePlane dot(15, 17, 120);
    dot(7, 8) = 250;
    BytePlane stroke(30, 30, 120);
    for (int k = 0; k < 15; ++k)
        stroke(8 + k, 6 + k) = 10, stroke(8 + k, 7 + k) = 10;  // a diagonal stroke touching no border
    BytePlane bar(30, 30, 120);
    for (int x = 5; x < 25; ++x)
        bar(12, x) = 10;
    for (const BytePlane* p : {&flat, &dot, &stroke, &bar})
        for (int thickness : {1, 3})
            EXPECT_TRUE(PlanesEqual(MarkerEdges(thickness, 10, *p), BytePlane(p->Rows(), p->Cols(), 255)))
                << (p == &flat ? "flat" : p == &dot ? "dot" : p == &stroke ? "stroke" : "bar") << " " << thickness;
}

TEST(MarkerEdges, RectangleLeavesAClosedRing)
{
    ScopedTestHost h;
    BytePlane p(30, 36, 60);
    for (int y = 8; y < 20; ++y)
        for (int x = 10; x < 27; ++x)
            p(y, x) = 200;
    const BytePlane m = MarkerEdges(1, 10, p);
    int line = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 36; ++x) {
            if (m(y, x) != 0)
                continue;
            ++line;
            // Along the boundary, and closed: two edge neighbours on the line.
            const bool nearBoundary = y >= 7 && y <= 20 && x >= 9 && x <= 27 && !(y > 8 && y < 19 && x > 10 && x < 26);
            EXPECT_TRUE(nearBoundary) << y << "," << x;
            const int around = (m(y - 1, x) == 0) + (m(y + 1, x) == 0) + (m(y, x - 1) == 0) + (m(y, x + 1) == 0);
            EXPECT_GE(around, 2) << y << "," << x;
        }
    // A ring around 12 rows by 17 columns has 2 x (12 + 17) - 4 = 54 pixels.
    EXPECT_GE(line, 2 * (12 + 17) - 4);
}

TEST(MarkerEdges, SmallPlanesAndBadThickness)
{
    ScopedTestHost h;
    BytePlane row(1, 6, 10);
    row(0, 3) = 90;
    const BytePlane m = MarkerEdges(2, 10, row);
    // Columns 2, 3 and 4 each differ by 80 from a neighbour. The expected row keeps exactly those
    // as line, neither thinned nor widened, on this single row.
    const unsigned char want[6] = {255, 255, 0, 0, 0, 255};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(m(0, x), want[x]) << x;
    EXPECT_EQ(MarkerEdges(1, 10, BytePlane(0, 0)).Size(), 0u);
    EXPECT_THROW(MarkerEdges(0, 10, row), std::invalid_argument);
}

TEST(MarkerEdges, CancelledAfterTheBorderCleanUp)
{
    ScopedTestHost h;
    // Cancellation fires at the first check, and no storage may remain outstanding after the
    // throw.
    h.host.App().CancelAtTick(1);
    EXPECT_THROW(MarkerEdges(2, 10, VerticalStep(20, 20, 10)), Plugin::Interrupted);
    EXPECT_EQ(h.host.Outstanding(), 0u);
}

}  // namespace
