/*
 * Runs a row loop either as one call on the calling thread or split into ranges by the effect's
 * band driver, through the host.
 */
#include "host/app/ParallelRows.h"

#include <limits>

#include "effect/core/Bands.h"
#include "host/app/Host.h"

namespace QV::Host::App {

namespace {

// 2^21 bytes, 2 MiB; smaller jobs stay on the caller.
constexpr std::int64_t kParallelBytes = std::int64_t(1) << 21;

}  // namespace

void ForRowRanges(Host* host, std::int64_t rows, std::int64_t bytesPerRow,
                  const std::function<void(std::int64_t, std::int64_t)>& fn)
{
    if (rows <= 0)
        return;
    // Both factors are below 2^31, so the product fits.
    if (!host || rows < 2 || rows > std::numeric_limits<int>::max() || bytesPerRow <= 0 ||
        bytesPerRow > std::numeric_limits<int>::max() || rows * bytesPerRow < kParallelBytes) {
        fn(0, rows);
        return;
    }
    HostAdapter adapter(host);
    const Effect::HostScope scope(&adapter);
    // rows was checked to be at most INT_MAX, so the int cast keeps its value.
    Effect::RunRowRanges(int(rows), [&](int first, int end) { fn(first, end); });
}

}  // namespace QV::Host::App
