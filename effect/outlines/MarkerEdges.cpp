#include "effect/outlines/MarkerEdges.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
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
    // The neighbour mask of a working cell (bit 0 of a cell: on a line).
    int Mask(const unsigned char* p) const noexcept
    {
        int m = 0;
        for (int k = 0; k < 8; ++k)
            m |= (p[at[k]] & 1) << k;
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

// Step 1 on one row: 255 where every in-plane neighbour differs by less than
// minDiff. `up` and `down` are the rows above and below (null beyond the
// plane). The inner pixels of an inner row have all eight neighbours; the
// clipped test is needed only along the border.
void FlatRow(const unsigned char* up, const unsigned char* mid, const unsigned char* down, int cols, int minDiff,
             unsigned char* out)
{
    const auto clipped = [&](int x) {
        const int v = mid[x];
        const unsigned char* near[3] = {up, mid, down};
        for (int k = 0; k < 8; ++k) {
            const unsigned char* row = near[kDy[k] + 1];
            const int nx = x + kDx[k];
            if (row && nx >= 0 && nx < cols && std::abs(int(row[nx]) - v) >= minDiff)
                return false;
        }
        return true;
    };
    if (!up || !down || cols < 3) {
        for (int x = 0; x < cols; ++x)
            out[x] = clipped(x) ? 255 : 0;
        return;
    }
    out[0] = clipped(0) ? 255 : 0;
    for (int x = 1; x < cols - 1; ++x) {
        const int v = mid[x];
        const auto near = [&](int n) { return std::abs(n - v) < minDiff; };
        const bool flat = near(up[x - 1]) && near(up[x]) && near(up[x + 1]) && near(mid[x - 1]) &&
                          near(mid[x + 1]) && near(down[x - 1]) && near(down[x]) && near(down[x + 1]);
        out[x] = flat ? 255 : 0;
    }
    out[cols - 1] = clipped(cols - 1) ? 255 : 0;
}

// Step 1 over the plane, written over it: the row being written and the one
// above it are read from copies taken before they were overwritten.
void FlatTest(BytePlane& r, int minDiff)
{
    const int rows = r.Rows(), cols = r.Cols();
    std::vector<unsigned char> above(static_cast<std::size_t>(cols)), here(static_cast<std::size_t>(cols));
    for (int y = 0; y < rows; ++y) {
        unsigned char* row = r.Row(y);
        std::copy_n(row, cols, here.data());
        FlatRow(y > 0 ? above.data() : nullptr, here.data(), y + 1 < rows ? r.Row(y + 1) : nullptr, cols, minDiff,
                row);
        above.swap(here);
    }
}

// Every sample position of the plane fits in 32 bits.
bool FitsIn32Bits(const BytePlane& r) { return r.Size() <= std::numeric_limits<std::uint32_t>::max(); }

// Steps 2, 3 and 5: sub-passes over the interior pixels at 0 in r. Every
// sub-pass decides from r alone and then commits what it changed; a changed
// pixel (now 255) is never judged again. A pixel whose neighbours have not
// changed since the same rule last judged it would be judged the same again,
// so after the first round only pixels next to a recent change are judged:
// the same changes as judging every pixel every time, without walking the
// whole plane or list again for the few pixels that still move.
//
// The sweep turns r's samples into cells that hold, beside the pixel,
// whether it is interior, whether it is active and its stamp, so judging a
// neighbour reads one byte; Store() turns them back into pixels. Pixel
// positions are of type Index: 32 bits wherever they fit, which halves the
// lists.
template <class Index>
class CandidateSweep {
public:
    // `keepList`: the first round walks a list of the interior zeros (few
    // when they are marks) instead of the whole interior (when nearly every
    // pixel is background).
    CandidateSweep(BytePlane& r, bool keepList) : cols_(r.Cols()), ring_(r.Cols()), cells_(r)
    {
        const int rows = r.Rows(), cols = r.Cols();
        if (keepList) {
            std::size_t marks = 0;
            for (int y = 1; y < rows - 1; ++y)
                marks += std::size_t(std::count(r.Row(y) + 1, r.Row(y) + cols - 1, 0));
            list_.reserve(marks);
        }
        for (int y = 0; y < rows; ++y) {
            unsigned char* cell = cells_.Row(y);
            const bool innerRow = y > 0 && y < rows - 1;
            for (int x = 0; x < cols; ++x) {
                const bool interior = innerRow && x > 0 && x < cols - 1;
                const bool mark = cell[x] == 0;
                if (keepList && interior && mark)
                    list_.push_back(static_cast<Index>(std::size_t(y) * cols_ + std::size_t(x)));
                cell[x] = static_cast<unsigned char>((mark ? 0 : kLine) | (interior ? kInterior : 0));
            }
        }
    }

    void Store()
    {
        unsigned char* cell = cells_.Data();
        for (std::size_t i = 0; i < cells_.Size(); ++i)
            cell[i] = (cell[i] & kLine) ? 255 : 0;
    }

    // Thinning: rounds of the eight directional sub-passes until a round
    // changes nothing.
    void Thin()
    {
        Rounds(-1, [this](int slot) {
            return [this, slot](const unsigned char* p) { return (kFires[ring_.Mask(p)] >> slot) & 1; };
        });
    }

    // Pruning: a pixel with fewer than two of its edge neighbours on a line
    // goes, until nothing goes. Its rule reads only those four, so after the
    // first pass only the edge neighbours of the last changes are judged.
    void Prune()
    {
        const std::ptrdiff_t w = std::ptrdiff_t(cols_);
        const std::ptrdiff_t edges[4] = {-w, -1, 1, w};
        const auto rule = [w](const unsigned char* p) {
            return !(p[-w] & kLine) + !(p[-1] & kLine) + !(p[1] & kLine) + !(p[w] & kLine) < 2;
        };
        ClearActive();
        candidates_.clear();
        for (Index p : list_)
            if (Listed(p))
                candidates_.push_back(p);
        for (;;) {
            Judge(rule);
            if (changed_.empty())
                return;
            // The listed edge neighbours of the changes, each once.
            candidates_.clear();
            unsigned char* flags = cells_.Data();
            for (Index q : changed_)
                for (std::ptrdiff_t o : edges) {
                    const Index n = static_cast<Index>(std::ptrdiff_t(q) + o);
                    if (Listed(n) && !(flags[n] & kActive)) {
                        flags[n] |= kActive;
                        candidates_.push_back(n);
                    }
                }
            for (Index n : candidates_)
                flags[n] &= ~kActive;
        }
    }

    // Widening: `iterations` rounds of the eight directional sub-passes, the
    // last direction judged together with the pocket fill (both read the
    // state the seventh left). A direction needs its middle neighbour on a
    // line and the pocket fill N or S (it leaves out two adjacent
    // neighbours): the quickest refusal comes first, as nearly every pixel
    // is background far from any line.
    void Widen(int iterations)
    {
        Rounds(iterations, [this](int slot) {
            const int fires = slot < 7 ? (1 << slot) : ((1 << 7) | (1 << kPocket));
            const std::ptrdiff_t probe = ring_.at[slot], other = slot < 7 ? ring_.at[slot] : ring_.at[4];
            return [this, fires, probe, other](const unsigned char* p) {
                return ((p[probe] | p[other]) & kLine) != 0 && (kFires[ring_.Mask(p)] & fires) != 0;
            };
        });
    }

private:
    static constexpr unsigned char kLine = 1, kInterior = 2, kActive = 4;
    // The stamp: the high four bits of a cell.
    static constexpr int kStampShift = 4;
    static constexpr unsigned char kFlags = (1 << kStampShift) - 1;
    static constexpr int kSlots = 8;

    // Still judged: interior, and not changed by any sub-pass.
    bool Listed(std::size_t p) const noexcept { return (cells_.Data()[p] & (kLine | kInterior)) == kInterior; }

    // Empties the active list and clears its pixels' flag, which Prune's
    // candidates share: a pixel still flagged from the thinning's last
    // changes would never become a candidate, and an open line could keep a
    // pixel the pruning should have taken.
    void ClearActive()
    {
        unsigned char* flags = cells_.Data();
        for (Index p : active_)
            flags[p] &= ~kActive;
        active_.clear();
    }

    // The commit of one sub-pass, touching only what it changed.
    void Commit()
    {
        unsigned char* cell = cells_.Data();
        for (std::size_t p : changed_)
            cell[p] |= kLine;
    }

    // Sub-pass t takes slot t % 8; ruleOf(slot) gives its rule. Stops after
    // `rounds` rounds, or after a round that changed nothing (every later
    // round would change nothing either); rounds < 0: only then.
    template <class RuleOf>
    void Rounds(int rounds, RuleOf&& ruleOf)
    {
        active_.clear();
        std::size_t inRound = 0;
        for (int t = 0; rounds < 0 || t < kSlots * rounds; ++t) {
            const int slot = t % kSlots;
            const auto rule = ruleOf(slot);
            if (t >= kSlots)
                JudgeActive(t, rule);
            else if (list_.empty())
                ScanInterior(rule);
            else
                JudgeList(rule);
            Activate(t);
            inRound += changed_.size();
            if (slot == kSlots - 1) {
                if (inRound == 0)
                    return;
                inRound = 0;
            }
        }
    }

    // The listed ring neighbours of this sub-pass's changes become active,
    // stamped with the sub-pass modulo 16: an active pixel is judged at every
    // sub-pass and leaves the active list nine sub-passes after its last
    // stamp, before the stamp wraps.
    void Activate(int t)
    {
        unsigned char* flags = cells_.Data();
        const unsigned char stamp = static_cast<unsigned char>((t << kStampShift) & 0xFF);
        for (Index q : changed_)
            for (std::ptrdiff_t o : ring_.at) {
                const Index n = static_cast<Index>(std::ptrdiff_t(q) + o);
                if (!Listed(n))
                    continue;
                flags[n] = static_cast<unsigned char>((flags[n] & kFlags) | stamp);
                if (!(flags[n] & kActive)) {
                    flags[n] |= kActive;
                    active_.push_back(n);
                }
            }
    }

    // Judges the active pixels whose neighbourhood changed in the last eight
    // commits; the others (and those no longer listed) leave the active list.
    template <class Rule>
    void JudgeActive(int t, Rule&& rule)
    {
        changed_.clear();
        unsigned char* flags = cells_.Data();
        const unsigned char* d = cells_.Data();
        std::size_t kept = 0;
        for (Index p : active_) {
            const unsigned age = unsigned(t - (flags[p] >> kStampShift)) & 15u;
            if (!Listed(p) || age > kSlots) {
                flags[p] &= ~kActive;
                continue;
            }
            active_[kept++] = p;
            if (rule(d + p))
                changed_.push_back(p);
        }
        active_.resize(kept);
        Commit();
    }

    template <class Rule>
    void JudgeList(Rule&& rule)
    {
        changed_.clear();
        const unsigned char* d = cells_.Data();
        for (Index p : list_)
            if (Listed(p) && rule(d + p))
                changed_.push_back(p);
        Commit();
    }

    template <class Rule>
    void ScanInterior(Rule&& rule)
    {
        changed_.clear();
        const unsigned char* d = cells_.Data();
        const int rows = cells_.Rows();
        for (int y = 1; y < rows - 1; ++y) {
            const std::size_t row = std::size_t(y) * cols_;
            for (std::size_t x = 1; x + 1 < cols_; ++x)
                if (!(d[row + x] & kLine) && rule(d + row + x))
                    changed_.push_back(static_cast<Index>(row + x));
        }
        Commit();
    }

    // Prune's sub-pass over its candidates.
    template <class Rule>
    void Judge(Rule&& rule)
    {
        changed_.clear();
        const unsigned char* d = cells_.Data();
        for (Index p : candidates_)
            if (rule(d + p))
                changed_.push_back(p);
        Commit();
    }

    std::size_t cols_;
    Ring ring_;
    BytePlane& cells_;  // the plane swept: kLine, kInterior, kActive and the stamp
    std::vector<Index> list_, candidates_, active_, changed_;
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

template <class Index>
void WidenAt(BytePlane& r, int iterations)
{
    CandidateSweep<Index> sweep(r, false);
    sweep.Widen(iterations);
    sweep.Store();
}

// Step 5 on a plane whose first and last rows and columns stay fixed.
void Widen(BytePlane& r, int iterations)
{
    if (r.Rows() < 3 || r.Cols() < 3 || iterations < 1)
        return;
    if (FitsIn32Bits(r))
        WidenAt<std::uint32_t>(r, iterations);
    else
        WidenAt<std::size_t>(r, iterations);
}

// Steps 2 and 3.
template <class Index>
void ThinAndPrune(BytePlane& r)
{
    CandidateSweep<Index> sweep(r, true);
    sweep.Thin();
    sweep.Prune();
    sweep.Store();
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
    BytePlane r(plane);
    MarkerEdgesInPlace(thickness, minDifference, r);
    return r;
}

void MarkerEdgesInPlace(int thickness, int minDifference, BytePlane& r)
{
    if (thickness < 1)
        throw std::invalid_argument("marker thickness below 1");
    FlatTest(r, minDifference);
    const int rows = r.Rows(), cols = r.Cols();
    if (rows < 2 || cols < 2)
        return;
    if (FitsIn32Bits(r))
        ThinAndPrune<std::uint32_t>(r);
    else
        ThinAndPrune<std::size_t>(r);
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
}

}  // namespace Effect
