/*
 * Keeps copies of a whole picture and its main blur, together with the group settings, per-channel
 * flag and six range floats the blur was made with, and returns the blur when a later call asks
 * with the same input. Keep copies both pictures into the memo's own vectors through Store,
 * records the settings and sets held_ only once every copy has succeeded. Take rejects cheaply
 * first, on held_, settings and the range bytes, then has Same compare every stored input sample
 * across threads. Only after a full match does it copy the kept blur into a fresh image and move
 * it into `out`.
 */
#include "plugin/MainBlurMemo.h"

#include <atomic>
#include <cstring>

#include "effect/core/Bands.h"

namespace Plugin {

// Starts default-constructed, with held_ false, then takes the other memo's state through move
// assignment.
MainBlurMemo::MainBlurMemo(MainBlurMemo&& other) noexcept { *this = std::move(other); }

MainBlurMemo& MainBlurMemo::operator=(MainBlurMemo&& other) noexcept
{
    if (this != &other) {
        // The pictures are swapped, not moved, so the other memo receives this one's old blocks
        // for reuse; its held_ set to false makes those blocks count as nothing.
        std::swap(input_, other.input_);
        std::swap(blurred_, other.blurred_);
        group_ = other.group_;
        perChannel_ = other.perChannel_;
        ranges_ = other.ranges_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void MainBlurMemo::Store(Picture& to, const Effect::ByteImage& from)
{
    to.mode = from.mode;
    to.width = from.width;
    to.height = from.height;
    to.channels = from.channelCount;
    // Stored planes are packed at width bytes per row. Each memcpy below reads a whole row range
    // from Row(begin) in one block, so it requires the plane's rows to lie back to back.
    const std::size_t cols = std::size_t(from.width);
    for (int c = 0; c < from.channelCount; ++c)
        to.planes[std::size_t(c)].resize(from.channel[c].Size());
    Effect::RunRowRanges(from.height, [&](int begin, int end) {
        for (int c = 0; c < from.channelCount; ++c)
            std::memcpy(to.planes[std::size_t(c)].data() + std::size_t(begin) * cols, from.channel[c].Row(begin),
                        std::size_t(end - begin) * cols);
    });
}

bool MainBlurMemo::Same(const Picture& kept, const Effect::ByteImage& image)
{
    // Mode, size and channel count are checked before any byte is compared.
    if (kept.mode != image.mode || kept.width != image.width || kept.height != image.height ||
        kept.channels != image.channelCount)
        return false;
    const std::size_t cols = std::size_t(image.width);
    std::atomic<bool> differ{false};
    Effect::RunRowRanges(image.height, [&](int begin, int end) {
        // A range stops at its next channel once any range has found a difference. The flag only
        // ever turns from false to true.
        for (int c = 0; c < image.channelCount && !differ.load(std::memory_order_relaxed); ++c)
            if (std::memcmp(kept.planes[std::size_t(c)].data() + std::size_t(begin) * cols,
                            image.channel[c].Row(begin), std::size_t(end - begin) * cols) != 0)
                differ.store(true, std::memory_order_relaxed);
    });
    return !differ.load();
}

void MainBlurMemo::Keep(const Effect::ByteImage& input, const Effect::ByteImage& blurred,
                        const BlurGroupSettings& group, bool perChannel, const float* ranges) noexcept
{
    // Cleared before the copies, so a failed copy leaves nothing held, not even an earlier blur.
    held_ = false;
    try {
        Store(input_, input);
        Store(blurred_, blurred);
    } catch (...) {
        return;
    }
    group_ = group;
    perChannel_ = perChannel;
    // Copies exactly six floats from `ranges`, so the caller must provide at least that many.
    std::memcpy(ranges_.data(), ranges, sizeof(ranges_));
    held_ = true;
}

bool MainBlurMemo::Take(const Effect::ByteImage& input, const BlurGroupSettings& group, bool perChannel,
                        const float* ranges, Effect::ByteImage& out) const
{
    // The ranges bit for bit: the very floats the blur was made with.
    if (!held_ || !(group == group_) || perChannel != perChannel_ ||
        std::memcmp(ranges, ranges_.data(), sizeof(ranges_)) != 0 || !Same(input_, input))
        return false;
    // A fresh image of the kept mode and size. `out` is assigned only at the end, after every
    // check has passed.
    Effect::ByteImage blurred(blurred_.mode, blurred_.width, blurred_.height);
    const std::size_t cols = std::size_t(blurred_.width);
    Effect::RunRowRanges(blurred_.height, [&](int begin, int end) {
        for (int c = 0; c < blurred.channelCount; ++c)
            std::memcpy(blurred.channel[c].Row(begin), blurred_.planes[std::size_t(c)].data() + std::size_t(begin) * cols,
                        std::size_t(end - begin) * cols);
    });
    out = std::move(blurred);
    return true;
}

}  // namespace Plugin
