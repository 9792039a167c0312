#pragma once
// The state one Roto tile render carries from step to step (internal to the
// render's files).
#include "effect/core/EffectImage.h"
#include "effect/paint/PaintTables.h"
#include "plugin/RotoDecisions.h"
#include "plugin/ZintraSettings.h"

namespace Plugin::RotoDetail {

struct RotoTile {
    const RotoStyleSettings& s;
    const float* head;
    const RotoDecisions is;
    int colorClass = 0;
    float colour[3] = {0.0f, 0.0f, 0.0f};  // the outline colour times 255
    Effect::ByteImage input;
    Effect::ByteImage working;
    Effect::ByteImage blurred;  // the main blur's result, when it ran
    Effect::BytePlane crackleLuma;

    RotoTile(const RotoStyleSettings& settings, const float* prepassHead) : s(settings), head(prepassHead), is(settings)
    {
    }
    // Copies an operation's result over the working image.
    void Take(const Effect::ByteImage& result) { result.CopyPixels(working); }
};

// Steps 0 to 4: set-up, main blur, Lighter, painting, tint, Duotone, Halftone.
void SetUp(RotoTile& t);
void MainBlur(RotoTile& t);
void Lighter(RotoTile& t);
void Paint(RotoTile& t, const Effect::FlatDetailedPalette* palette, const Effect::PosterPaintLevelTables* tables);
void TintDuotoneHalftone(RotoTile& t);

// Steps 5 to 8: outline source and overlays.
Effect::ByteImage OutlineSource(const RotoTile& t);
void SoftAndComic(RotoTile& t, const Effect::ByteImage& source);
void MarkerAndConte(RotoTile& t, const Effect::ByteImage& source);
void ShadowToStipple(RotoTile& t, const Effect::ByteImage& source);

// Step 9: the working image as planes allocated through the host.
PlanarImage OutputPlanes(const Effect::ByteImage& working, Plugin::Host& host);

}  // namespace Plugin::RotoDetail
