#pragma once
// Images shared by the outline tests.
#include <string>

#include "effect/core/EffectImage.h"
#include "effect/outlines/OutlineImages.h"
#include "tests/support/RandomPlanes.h"

namespace OutlineTest {

inline Effect::ByteImage GreyImage(Effect::BytePlane&& p)
{
    const int w = p.Cols(), h = p.Rows();
    return Effect::AdoptPlanes(w, h, std::move(p));
}

// Random "L" or "RGB" image; `smooth` draws from a narrow range of levels
// on top of a gradient, so the outline chain sees both flat areas and edges.
inline Effect::ByteImage RandomImage(const std::string& mode, int w, int h, unsigned seed)
{
    using ZintraTest::RandomBytePlane;
    if (mode == "L")
        return Effect::AdoptPlanes(w, h, RandomBytePlane(h, w, seed));
    return Effect::AdoptPlanes(w, h, RandomBytePlane(h, w, seed), RandomBytePlane(h, w, seed + 1),
                               RandomBytePlane(h, w, seed + 2));
}

}  // namespace OutlineTest
