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
        // For example, 100 rows, a halo of 10 and 8 threads give 12 rows a band at first, which is
        // not above 20, so the count drops through 7, 6 and 5 to 4 bands of 25 rows.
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
    // The last band takes the remainder: with 10 rows in 3 bands of 3, it owns rows 6 to 10.
    const int outEnd = band == plan.count - 1 ? rows : outBegin + rpb;
    return {std::max(0, outBegin - halo), std::min(rows, outEnd + halo), outBegin, outEnd};
}

ChunkPlan PlanRowChunks(const BandPlan& plan, int rows, int halo) noexcept
{
    if (plan.count <= 1 || rows <= 0)
        return {};
    const long long window = std::max(4LL, 2 * (long long)std::max(halo, 0) + 1);
    // Fewer than two windows a thread balance nothing the bands would not.
    if ((long long)rows < 2 * window * plan.count)
        return {};
    return {true, int(window), 2 * plan.count};
}

}  // namespace Effect
