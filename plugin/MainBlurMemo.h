#pragma once
// The Roto style's main blur of a whole picture, kept by the prepare pass
// (which blurs the picture anyway to measure the blur's ranges) with the
// samples, settings and ranges it was made from. A tile render whose input
// is those very samples (the preview's first render: the whole picture at
// the prepare-pass scale) takes it instead of blurring again. The render
// compares every input sample first, so a kept blur never changes a byte.
//
// The samples live in the memo's own blocks: the effect's planes belong to
// the host of one call and may not outlive it.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "effect/core/EffectImage.h"
#include "plugin/LevelStatistics.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// The six range floats of a main blur (two per plane) in the prepare head.
inline constexpr int MainBlurRangeCount = 6;

class MainBlurMemo {
public:
    MainBlurMemo() = default;
    MainBlurMemo(const MainBlurMemo&) = delete;
    MainBlurMemo& operator=(const MainBlurMemo&) = delete;
    // A memo moved from holds nothing.
    MainBlurMemo(MainBlurMemo&& other) noexcept;
    MainBlurMemo& operator=(MainBlurMemo&& other) noexcept;

    // Keeps `blurred`, made of `input` by `group` (per channel or not) with
    // these ranges. Best effort: when memory runs out nothing is kept. Runs
    // on the current host's threads.
    void Keep(const Effect::ByteImage& input, const Effect::ByteImage& blurred, const BlurGroupSettings& group,
              bool perChannel, const float* ranges) noexcept;
    // Forgets the blur (its blocks are kept for the next one).
    void Clear() noexcept { held_ = false; }
    bool Held() const noexcept { return held_; }
    // True, with a copy of the kept blur in `out`, when it is what `group`
    // with these ranges makes of `input`; false, `out` untouched, otherwise.
    bool Take(const Effect::ByteImage& input, const BlurGroupSettings& group, bool perChannel, const float* ranges,
              Effect::ByteImage& out) const;

private:
    using Samples = std::vector<unsigned char, UninitialisedAllocator<unsigned char>>;
    struct Picture {
        std::string mode;
        int width = 0;
        int height = 0;
        int channels = 0;
        std::array<Samples, 4> planes;
    };

    static void Store(Picture& to, const Effect::ByteImage& from);
    static bool Same(const Picture& kept, const Effect::ByteImage& image);

    Picture input_;
    Picture blurred_;
    BlurGroupSettings group_;
    bool perChannel_ = false;
    std::array<float, MainBlurRangeCount> ranges_{};
    bool held_ = false;
};

}  // namespace Plugin
