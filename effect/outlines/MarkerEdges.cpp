#include "effect/outlines/MarkerEdges.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/CurrentHost.h"

namespace Effect {
namespace {

// Neighbours in ring order N, NE, E, SE, S, SW, W, NW.
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Bit k of a neighbour mask: ring neighbour k is 255.
constexpr int Bit(int k) { return 1 << (k & 7); }

// The directional rule of direction d on a neighbour mask: the triple of d
// all 255, the triple of the opposite direction all 0.
constexpr bool DirectionFires(int d, int mask)
{
    const int on = Bit(d - 1) | Bit(d) | Bit(d + 1);
    const int off = Bit(d + 3) | Bit(d + 4) | Bit(d + 5);
    return (mask & on) == on && (mask & off) == 0;
}

// The pocket fill: for some ring-adjacent pair, the six other neighbours are
// all 255.
constexpr bool PocketFires(int mask)
{
    for (int k = 0; k < 8; ++k)
        if ((mask | Bit(k) | Bit(k + 1)) == 0xFF)
            return true;
    return false;
}

// Bit d of kFires[mask]: direction d fires; bit 8: the pocket fill fires.
constexpr std::array<unsigned short, 256> MakeFires()
{
    std::array<unsigned short, 256> t{};
    for (int m = 0; m < 256; ++m) {
        for (int d = 0; d < 8; ++d)
            if (DirectionFires(d, m))
                t[m] |= (1 << d);
        if (PocketFires(m))
            t[m] |= (1 << 8);
    }
    return t;
}
constexpr std::array<unsigned short, 256> kFires = MakeFires();
constexpr int kPocket = 8;

// Linear offsets of the ring neighbours in a plane of `cols` columns.
struct Ring {
    std::ptrdiff_t at[8];
    explicit Ring(int cols)
    {
        for (int k = 0; k < 8; ++k)
            at[k] = std::ptrdiff_t(kDy[k]) * cols + kDx[k];
    }
    int Mask(const unsigned char* p) const noexcept
    {
        int m = 0;
        for (int k = 0; k < 8; ++k)
            m |= (p[at[k]] ? 1 : 0) << k;
        return m;
    }
};

// Sets every listed sample to 255: the commit of one sub-pass, touching only
// what it changed.
void Commit(BytePlane& r, const std::vector<std::size_t>& changed)
{
    unsigned char* d = r.Data();
    for (std::size_t p : changed)
        d[p] = 255;
}

// Step 1: 255 where every in-plane neighbour differs by less than minDiff.
BytePlane FlatTest(const BytePlane& in, int minDiff)
{
    const int rows = in.Rows(), cols = in.Cols();
    BytePlane r(rows, cols);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const int v = in(y, x);
            bool flat = true;
            for (int k = 0; k < 8 && flat; ++k) {
                const int ny = y + kDy[k], nx = x + kDx[k];
                if (ny >= 0 && ny < rows && nx >= 0 && nx < cols)
                    flat = std::abs(int(in(ny, nx)) - v) < minDiff;
            }
            r(y, x) = flat ? 255 : 0;
        }
    }
    return r;
}

// Steps 2 and 3 over the candidate list: the interior pixels at 0 in r.
// Every sub-pass decides from r alone and then commits what it changed; a
// changed pixel leaves the list for good. A listed pixel whose neighbours
// have not changed since the same rule last judged it would be judged the
// same again, so after the first round only the neighbours of recent changes
// are judged: the same changes as judging the whole list every time, without
// walking it again for the few pixels that still move.
class CandidateSweep {
public:
    // `keepList`: the first round walks a list of the interior zeros (few
    // when they are marks) instead of the whole interior (when nearly every
    // pixel is background).
    CandidateSweep(BytePlane& r, bool keepList) : r_(r), cols_(r.Cols()), flags_(r.Rows(), r.Cols(), 0)
    {
        for (int y = 1; y < r.Rows() - 1; ++y)
            for (int x = 1; x < r.Cols() - 1; ++x) {
                const std::size_t p = std::size_t(y) * cols_ + x;
                flags_.Data()[p] = kListed;
                if (keepList && r(y, x) == 0)
                    list_.push_back(p);
            }
    }

    // Thinning: rounds of the eight directional sub-passes until a round
    // changes nothing.
    void Thin()
    {
        const Ring ring(cols_);
        std::array<std::vector<std::size_t>, 8> recent;  // changes of the last eight sub-passes
        std::size_t inRound = 0;
        for (int t = 0;; ++t) {
            const int d = t % 8;
            if (t < 8)
                TakeWholeList();
            else
                Gather(recent, ring.at, 8);
            Judge(recent[d], [&](const unsigned char* p) { return (kFires[ring.Mask(p)] >> d) & 1; });
            inRound += recent[d].size();
            if (d == 7) {
                if (inRound == 0)
                    return;
                inRound = 0;
            }
        }
    }

    // Pruning: a pixel with fewer than two of its edge neighbours on a line
    // goes, until nothing goes.
    void Prune()
    {
        const std::ptrdiff_t w = cols_;
        const std::ptrdiff_t edges[4] = {-w, -1, 1, w};
        std::array<std::vector<std::size_t>, 1> last;
        TakeWholeList();
        for (;;) {
            Judge(last[0], [w](const unsigned char* p) {
                return (p[-w] == 0) + (p[-1] == 0) + (p[1] == 0) + (p[w] == 0) < 2;
            });
            if (last[0].empty())
                return;
            Gather(last, edges, 4);
        }
    }

    // Widening: `iterations` rounds of the eight directional sub-passes over
    // every interior pixel at 0, the last direction judged together with the
    // pocket fill (both read the state the seventh left). The first round
    // scans the interior; a pixel's quickest refusal comes first, as nearly
    // all of them are background far from any line.
    void Widen(int iterations)
    {
        const Ring ring(cols_);
        std::array<std::vector<std::size_t>, 8> recent;
        for (int t = 0; t < 8 * iterations; ++t) {
            const int slot = t % 8;
            const int fires = slot < 7 ? (1 << slot) : ((1 << 7) | (1 << kPocket));
            // A direction needs its middle neighbour on a line; the pocket
            // fill needs N or S on one (it leaves out two adjacent neighbours).
            const std::ptrdiff_t probe = ring.at[slot], other = slot < 7 ? ring.at[slot] : ring.at[4];
            const auto rule = [&](const unsigned char* p) {
                return (p[probe] | p[other]) != 0 && (kFires[ring.Mask(p)] & fires) != 0;
            };
            if (t < 8)
                ScanInterior(recent[slot], rule);
            else {
                Gather(recent, ring.at, 8);
                Judge(recent[slot], rule);
            }
        }
    }

private:
    static constexpr unsigned char kListed = 1, kQueued = 2;

    // Still listed: interior, and not changed by any sub-pass.
    bool Listed(std::size_t p) const noexcept { return (flags_.Data()[p] & kListed) && r_.Data()[p] == 0; }

    void TakeWholeList()
    {
        candidates_.clear();
        for (std::size_t p : list_)
            if (Listed(p))
                candidates_.push_back(p);
    }

    // The listed neighbours (at the given offsets) of every pixel in the
    // change lists, each once.
    template <std::size_t N>
    void Gather(const std::array<std::vector<std::size_t>, N>& changes, const std::ptrdiff_t* offsets, int count)
    {
        candidates_.clear();
        unsigned char* flags = flags_.Data();
        for (const auto& list : changes)
            for (std::size_t q : list)
                for (int k = 0; k < count; ++k) {
                    const std::size_t n = std::size_t(std::ptrdiff_t(q) + offsets[k]);
                    if (Listed(n) && !(flags[n] & kQueued)) {
                        flags[n] |= kQueued;
                        candidates_.push_back(n);
                    }
                }
        for (std::size_t n : candidates_)
            flags[n] &= ~kQueued;
    }

    // One sub-pass over every interior pixel at 0.
    template <class Fires>
    void ScanInterior(std::vector<std::size_t>& changed, Fires&& fires)
    {
        changed.clear();
        const unsigned char* d = r_.Data();
        const int rows = r_.Rows();
        for (int y = 1; y < rows - 1; ++y) {
            const std::size_t row = std::size_t(y) * cols_;
            for (std::size_t x = 1; x + 1 < cols_; ++x)
                if (d[row + x] == 0 && fires(d + row + x))
                    changed.push_back(row + x);
        }
        Commit(r_, changed);
    }

    // One sub-pass over the candidates: those for which fires(p) holds turn
    // 255, listed in `changed`.
    template <class Fires>
    void Judge(std::vector<std::size_t>& changed, Fires&& fires)
    {
        changed.clear();
        const unsigned char* d = r_.Data();
        for (std::size_t p : candidates_)
            if (fires(d + p))
                changed.push_back(p);
        Commit(r_, changed);
    }

    BytePlane& r_;
    std::size_t cols_;
    BytePlane flags_;
    std::vector<std::size_t> list_, candidates_;
};

// Step 4, then the inversion (lines 255, background 0). Needs 2 x 2 or more.
void CleanBorderAndInvert(BytePlane& r)
{
    const int rows = r.Rows(), cols = r.Cols();
    std::vector<std::size_t> changed;
    auto set = [&](int y, int x) { changed.push_back(std::size_t(y) * cols + x); };
    // An edge pixel whose three inner neighbours are background and which has
    // background on at least one side along the edge.
    for (int x = 1; x <= cols - 2; ++x) {
        for (const auto& [edge, inner] : {std::pair{0, 1}, std::pair{rows - 1, rows - 2}})
            if (r(edge, x) == 0 && r(inner, x - 1) == 255 && r(inner, x) == 255 && r(inner, x + 1) == 255 &&
                (r(edge, x - 1) == 255 || r(edge, x + 1) == 255))
                set(edge, x);
    }
    for (int y = 1; y <= rows - 2; ++y) {
        for (const auto& [edge, inner] : {std::pair{0, 1}, std::pair{cols - 1, cols - 2}})
            if (r(y, edge) == 0 && r(y - 1, inner) == 255 && r(y, inner) == 255 && r(y + 1, inner) == 255 &&
                (r(y - 1, edge) == 255 || r(y + 1, edge) == 255))
                set(y, edge);
    }
    for (const auto& [y, x, dy, dx] : {std::array{0, 0, 1, 1}, std::array{0, cols - 1, 1, -1},
                                      std::array{rows - 1, 0, -1, 1}, std::array{rows - 1, cols - 1, -1, -1}})
        if (r(y, x) == 0 && r(y + dy, x) == 255 && r(y, x + dx) == 255 && r(y + dy, x + dx) == 255)
            set(y, x);
    Commit(r, changed);
    for (std::size_t i = 0; i < r.Size(); ++i)
        r.Data()[i] = 255 - r.Data()[i];
}

// Step 5 on a plane whose first and last rows and columns stay fixed.
void Widen(BytePlane& r, int iterations)
{
    if (r.Rows() < 3 || r.Cols() < 3 || iterations < 1)
        return;
    CandidateSweep(r, false).Widen(iterations);
}

}  // namespace

int MarkerBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    HostScope scope(host);
    const auto& job = *static_cast<const MarkerBandJob*>(data);
    const BandRows b = BandRowsFor(BandPlan{int(bands), job.rowsPerBand}, job.rows,
                                   MarkerWidenReach(job.thickness), int(band));
    // A private copy: the shared state stays as every band found it.
    const BytePlane shared =
        BytePlane::Borrow(job.src + std::size_t(b.inBegin) * job.cols, b.inEnd - b.inBegin, job.cols);
    BytePlane part(shared);
    Widen(part, job.thickness - 1);
    const int skip = b.outBegin - b.inBegin;
    std::copy_n(part.Row(skip), std::size_t(b.outEnd - b.outBegin) * job.cols,
                job.dst + std::size_t(b.outBegin) * job.cols);
    return 0;
}

BytePlane MarkerEdges(int thickness, int minDifference, const BytePlane& plane)
{
    if (thickness < 1)
        throw std::invalid_argument("marker thickness below 1");
    BytePlane r = FlatTest(plane, minDifference);
    const int rows = r.Rows(), cols = r.Cols();
    if (rows < 2 || cols < 2)
        return r;
    {
        CandidateSweep sweep(r, true);
        sweep.Thin();
        sweep.Prune();
    }
    CleanBorderAndInvert(r);
    HostCheckInterrupt();

    if (thickness > 1) {
        const BandPlan plan = PlanBandsForCurrentHost(rows, MarkerWidenReach(thickness));
        if (plan.count <= 1) {
            Widen(r, thickness - 1);
        } else {
            const BytePlane state(r);
            MarkerBandJob job{rows, cols, thickness, state.Data(), r.Data(), plan.rowsPerBand};
            RequireHost().RunParallel(&MarkerBandWorker, &job, std::uint64_t(plan.count));
        }
    }
    for (std::size_t i = 0; i < r.Size(); ++i)
        r.Data()[i] = 255 - r.Data()[i];
    return r;
}

}  // namespace Effect
