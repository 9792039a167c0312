#pragma once
// The Conte overlay's merge of its two stroke layers: the dark strokes
// (outlines composited in the outline colour) and the light strokes
// (outlines of the inverted picture in the light colour), each drawn on a
// copy of the base picture. Where one layer changed a pixel's luma, that
// layer's pixel wins; where both did, they mix in proportion to how far each
// moved the luma; where neither did, the dark layer's pixel stays.
#include <cstdint>

#include "effect/core/EffectImage.h"
#include "effect/core/Plane.h"
#include "effect/core/PluginHost.h"

namespace Effect {

// Merges light into dark in place; light and base are only read. The three
// images share one size and mode ("RGB" or "L"); the base's mode picks the
// path. Checks for cancellation first (Plugin::Interrupted, nothing changed).
void MergeConteStrokes(ByteImage& dark, const ByteImage& light, const ByteImage& base);

// The rule over whole planes or one band's rows: BT.601 lumas d, l, o of
// dark, light and base, and the colour planes; writes only the dark planes.
void ConteMergeLayers(const BytePlane& d, const BytePlane& l, const BytePlane& o, BytePlane& darkR,
                      const BytePlane& lightR, BytePlane& darkG, const BytePlane& lightG, BytePlane& darkB,
                      const BytePlane& lightB);

// The rule on one plane, which is its own luma, in place in dark.
void ConteMergeStep(BytePlane& dark, const BytePlane& light, const BytePlane& base);

// Band records ("RGB" and single-plane paths). No halo: each band merges
// only its own rows.
struct ConteMergeBandJob {
    int rows;
    int cols;
    const unsigned char* dLuma;
    const unsigned char* lLuma;
    const unsigned char* oLuma;
    unsigned char* darkR;
    const unsigned char* lightR;
    unsigned char* darkG;
    const unsigned char* lightG;
    unsigned char* darkB;
    const unsigned char* lightB;
    int rowsPerBand;
};

struct ConteStepBandJob {
    int rows;
    int cols;
    unsigned char* dark;
    const unsigned char* light;
    const unsigned char* base;
    int rowsPerBand;
};

int ConteMergeBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);
int ConteStepBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);

}  // namespace Effect
