#pragma once
// Flat Shaded: the grey levels of the picture turned into flat, softly
// bounded areas that keep their edges. Eight selective-median passes run over
// the grey plane (the BT.709 luma of "RGB", channel 0 of anything else), pass
// i with radius flatness + i and threshold simplicity + i, each guided by the
// unfiltered plane; the result is mixed with that plane by the strength
// (StrengthBlend) and, for "RGB", put back into the colours. The pass count is
// fixed: there is no argument for it.
//
// High uses square windows; Fast uses line windows, along the columns on the
// even passes and along the rows on the odd ones. The passes run in bands on
// the current host's threads, laid out once for the widest window; the host
// is asked for cancellation on entry and after every pass (Plugin::Interrupted
// leaves, releasing everything). The result is "RGB" for "RGB", else "L".
// A negative flatness or simplicity throws std::invalid_argument.
#include "effect/core/EffectImage.h"

namespace Effect {

inline constexpr int kFlatShadedPasses = 8;

ByteImage FlatShadedHigh(int flatness, int simplicity, float strength, const ByteImage& image);
ByteImage FlatShadedFast(int flatness, int simplicity, float strength, const ByteImage& image);

}  // namespace Effect
