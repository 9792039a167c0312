#pragma once
// Per-pixel work on whole pictures, spread over the current host's threads:
// a kernel written for whole planes runs on chunks of rows borrowed in place,
// and the chunks' results are put together. A per-pixel kernel gives the same
// bytes on any chunk of rows, so the result is the whole-plane result for any
// thread count.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/EffectImage.h"

namespace Effect {

// Rows [begin, end) of a plane, borrowed in place for reading only.
template <class T>
Plane<T> BorrowRows(const Plane<T>& p, int begin, int end)
{
    return Plane<T>::Borrow(const_cast<T*>(p.Row(begin)), end - begin, p.Cols());
}

// Rows [begin, end) of an image, its planes borrowed in place (for reading,
// or for writing where the image itself may be written).
template <class T>
EffectImage<T> ImageRows(const EffectImage<T>& image, int begin, int end)
{
    EffectImage<T> part;
    part.Init(image.mode, image.width, end - begin, image.channelCount, image.bits);
    for (int c = 0; c < image.channelCount; ++c)
        part.channel[c] = BorrowRows(image.channel[c], begin, end);
    return part;
}

// fn(begin, end) over chunks of at most 16 rows of [0, rows), each thread of
// the current host taking the chunks of its own row range. For per-pixel
// conversions on big pictures: they run on all threads and their working
// planes stay in cache.
template <class Fn>
void RunRowChunks(int rows, Fn&& fn)
{
    constexpr int kChunkRows = 16;
    RunRowRanges(rows, [&](int begin, int end) {
        for (int y = begin; y < end; y += kChunkRows)
            fn(y, std::min(end, y + kChunkRows));
    });
}

// A rows x cols plane whose rows [begin, end) are the plane fn(begin, end)
// returns (of end - begin rows), for every chunk.
template <class T, class Fn>
Plane<T> PlaneInRowChunks(int rows, int cols, Fn&& fn)
{
    Plane<T> out(rows, cols);
    RunRowChunks(rows, [&](int begin, int end) { out.RowsView(begin, end).CopyFrom(fn(begin, end)); });
    return out;
}

// The same for a width x height image of `mode`: fn(begin, end) returns an
// image of that mode and end - begin rows.
template <class T, class Fn>
EffectImage<T> ImageInRowChunks(const std::string& mode, int width, int height, Fn&& fn)
{
    EffectImage<T> out(mode, width, height);
    RunRowChunks(height, [&](int begin, int end) {
        const EffectImage<T> part = fn(begin, end);
        for (int c = 0; c < out.channelCount; ++c)
            out.channel[c].RowsView(begin, end).CopyFrom(part.channel[c]);
    });
    return out;
}

// src.CopyPixels(dst) in row ranges on the current host's threads.
template <class T>
void CopyPixelsInRows(const EffectImage<T>& src, EffectImage<T>& dst)
{
    if (src.width != dst.width || src.height != dst.height) {
        src.CopyPixels(dst);  // reports the mismatch
        return;
    }
    RunRowRanges(src.height, [&](int begin, int end) {
        EffectImage<T> part = ImageRows(dst, begin, end);
        ImageRows(src, begin, end).CopyPixels(part);
    });
}

// src.Blend(dst, a) in chunks of rows on the current host's threads.
template <class T>
void BlendInRows(const EffectImage<T>& src, EffectImage<T>& dst, float a)
{
    if (src.width != dst.width || src.height != dst.height) {
        src.Blend(dst, a);  // reports the mismatch
        return;
    }
    RunRowChunks(src.height, [&](int begin, int end) {
        EffectImage<T> part = ImageRows(dst, begin, end);
        ImageRows(src, begin, end).Blend(part, a);
        // Blend puts new planes into the part; pairs it leaves alone keep
        // the borrowed rows.
        for (int c = 0; c < dst.channelCount; ++c)
            if (part.channel[c].Data() != dst.channel[c].Row(begin))
                dst.channel[c].RowsView(begin, end).CopyFrom(part.channel[c]);
    });
}

// A copy of an image made in row ranges on the current host's threads.
template <class T>
EffectImage<T> CopyInRows(const EffectImage<T>& src)
{
    EffectImage<T> out;
    out.Init(src.mode, src.width, src.height, src.channelCount, src.bits);
    for (int c = 0; c < src.channelCount; ++c)
        out.channel[c] = Plane<T>(src.height, src.width);
    RunRowRanges(src.height, [&](int begin, int end) {
        for (int c = 0; c < src.channelCount; ++c)
            out.channel[c].RowsView(begin, end).CopyFrom(src.channel[c].RowsView(begin, end));
    });
    return out;
}

// fn(k) for every k of [0, count), spread over the current host's threads.
template <class Fn>
void RunIndexed(int count, Fn&& fn)
{
    RunRowRanges(count, [&](int begin, int end) {
        for (int k = begin; k < end; ++k)
            fn(k);
    });
}

// fn(k) for every k of [0, count), each of the current host's threads taking
// the next k as it comes free: for jobs of unequal cost, whose results must
// not depend on which thread ran them.
template <class Fn>
void RunIndexedAsThreadsFree(int count, Fn&& fn)
{
    if (count <= 0)
        return;
    const BandPlan plan = PlanBandsForCurrentHost(count, 0);
    std::atomic<int> next{0};
    RunBandRowRanges(plan, count, [&](int, int) {
        for (int k = next++; k < count; k = next++)
            fn(k);
    });
}

// fn(begin, end) for the row ranges of [0, rows) on the current host's
// threads, its results in row order: for sums and lists that are put
// together afterwards in that order, so the outcome is the one-range outcome.
template <class R, class Fn>
std::vector<R> ResultsByRowRange(int rows, Fn&& fn)
{
    const BandPlan plan = PlanBandsForCurrentHost(rows, 0);
    std::vector<R> parts(std::size_t(plan.count));
    RunBandRowRanges(plan, rows, [&](int begin, int end) {
        parts[std::size_t(begin / std::max(plan.rowsPerBand, 1))] = fn(begin, end);
    });
    return parts;
}

// A byte-to-byte mapping.
using ByteTable = std::array<unsigned char, 256>;

// What a per-pixel kernel of one byte plane makes of each of the 256 levels:
// looking a plane up in it gives the kernel's bytes.
template <class Kernel>
ByteTable TableOfLevels(Kernel&& kernel)
{
    BytePlane levels(1, 256);
    for (int v = 0; v < 256; ++v)
        levels(0, v) = static_cast<unsigned char>(v);
    const BytePlane mapped = kernel(levels);
    ByteTable table;
    for (int v = 0; v < 256; ++v)
        table[std::size_t(v)] = mapped(0, v);
    return table;
}

// table[v] for every sample v of src, in row ranges on the current host's
// threads.
inline BytePlane MapBytesInRows(const BytePlane& src, const ByteTable& table)
{
    BytePlane out(src.Rows(), src.Cols());
    const std::size_t cols = std::size_t(src.Cols());
    RunRowRanges(src.Rows(), [&](int begin, int end) {
        const unsigned char* in = src.Row(begin);
        unsigned char* o = out.Row(begin);
        for (std::size_t i = 0, n = std::size_t(end - begin) * cols; i < n; ++i)
            o[i] = table[in[i]];
    });
    return out;
}

}  // namespace Effect
