#include "effect/filters/Medians.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "effect/filters/FilterSupport.h"

namespace Effect {

using namespace FilterDetail;

unsigned char MedianSelect(unsigned char* buf, int n)
{
    if (n < 1)
        throw std::invalid_argument("MedianSelect of no values");
    const int k = (n - 1) / 2;
    int lo = 0, hi = n - 1;
    for (;;) {
        if (hi <= lo)
            return buf[k];
        if (hi == lo + 1) {
            if (buf[lo] > buf[hi])
                std::swap(buf[lo], buf[hi]);
            return buf[k];
        }
        const int mid = (lo + hi) / 2;
        if (buf[mid] > buf[hi])
            std::swap(buf[mid], buf[hi]);
        if (buf[lo] > buf[hi])
            std::swap(buf[lo], buf[hi]);
        if (buf[mid] > buf[lo])
            std::swap(buf[mid], buf[lo]);
        std::swap(buf[mid], buf[lo + 1]);
        const unsigned char p = buf[lo];
        int i = lo + 1, j = hi;
        for (;;) {
            do
                ++i;
            while (buf[i] < p);
            do
                --j;
            while (buf[j] > p);
            if (j < i)
                break;
            std::swap(buf[i], buf[j]);
        }
        buf[lo] = buf[j];
        buf[j] = p;
        if (j >= k)
            hi = j - 1;
        if (j <= k)
            lo = i;
    }
}

namespace {

template <bool Diamond>
BytePlane PlainMedian(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    const int rows = src.Rows(), cols = src.Cols();
    BytePlane dst(rows, cols);
    const int r = EffectiveRadius(radius, rows, cols);
    std::vector<unsigned char> win;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            win.clear();
            for (int v = std::max(0, y - r); v <= std::min(rows - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(cols - 1, x + r); ++u)
                    if (!Diamond || std::abs(v - y) + std::abs(u - x) <= r)
                        win.push_back(src(v, u));
            const int n = int(win.size());
            const bool corner = (y < r || y >= rows - r) && (x < r || x >= cols - r);
            const int k = corner ? (n - 1) / 2 : n / 2;
            std::nth_element(win.begin(), win.begin() + k, win.end());
            dst(y, x) = win[std::size_t(k)];
        }
    return dst;
}

}  // namespace

BytePlane MedianFilter(int radius, const BytePlane& src) { return PlainMedian<false>(radius, src); }
BytePlane DiamondMedianFilter(int radius, const BytePlane& src) { return PlainMedian<true>(radius, src); }

int MedianBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    WorkerBand(host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
               [&](const BytePlane& in) { return MedianFilter(job.radius, in); }, job.src);
    return 0;
}

int DiamondMedianBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    WorkerBand(host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
               [&](const BytePlane& in) { return DiamondMedianFilter(job.radius, in); }, job.src);
    return 0;
}

BytePlane MedianFilterBanded(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    return RunBands<unsigned char>(
        Halo(radius, src.Rows()), [&](const BytePlane& in) { return MedianFilter(radius, in); }, src);
}

BytePlane DiamondMedianFilterBanded(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    return RunBands<unsigned char>(
        Halo(radius, src.Rows()), [&](const BytePlane& in) { return DiamondMedianFilter(radius, in); }, src);
}

}  // namespace Effect
