#include "effect/core/Bands.h"

#include <algorithm>

namespace Effect {

BandPlan PlanBands(int rows, int halo, std::uint64_t threads) noexcept
{
    if (rows <= 0)
        return {1, std::max(rows, 0)};
    // No band may be empty: never more bands than rows.
    int t = int(std::min<std::uint64_t>(std::max<std::uint64_t>(threads, 1), std::uint64_t(rows)));
    int rpb = rows / t;
    if (halo > 0) {
        while (t > 1 && rpb <= 2 * halo) {
            --t;
            rpb = rows / t;
        }
    }
    return {t, rpb};
}

BandPlan PlanBandsForCurrentHost(int rows, int halo) { return PlanBands(rows, halo, HostThreadCount()); }

BandRows BandRowsFor(const BandPlan& plan, int rows, int halo, int band) noexcept
{
    const int rpb = plan.rowsPerBand;
    const int outBegin = band * rpb;
    const int outEnd = band == plan.count - 1 ? rows : outBegin + rpb;
    return {std::max(0, outBegin - halo), std::min(rows, outEnd + halo), outBegin, outEnd};
}

ChunkPlan PlanRowChunks(const BandPlan& plan, int rows, int halo) noexcept
{
    constexpr int kChunksPerBand = 4;
    if (plan.count <= 1 || rows <= 0)
        return {1, std::max(rows, 0)};
    const long long wanted = (long long)plan.count * kChunksPerBand;
    const long long tallest = std::max(1LL, (long long)rows / wanted);
    const long long shortest = 2 * (2 * (long long)std::max(halo, 0) + 1);
    const int chunkRows = int(std::max(tallest, shortest));
    const int count = rows / chunkRows;
    // Fewer than two chunks a thread balance nothing the bands would not.
    if (count < 2 * plan.count)
        return {1, rows};
    return {count, chunkRows};
}

}  // namespace Effect
