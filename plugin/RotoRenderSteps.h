#pragma once
// The state one Roto tile render carries from step to step (internal to the
// render's files).
#include <utility>

#include "effect/core/EffectImage.h"
#include "effect/core/RowChunks.h"
#include "effect/paint/PaintTables.h"
#include "plugin/MainBlurMemo.h"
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
    const MainBlurMemo* memo = nullptr;  // the prepare pass's blur of the whole picture
    Effect::BytePlane crackleLuma;

    RotoTile(const RotoStyleSettings& settings, const float* prepassHead) : s(settings), head(prepassHead), is(settings)
    {
    }
    // Copies an operation's result over the working image (on the host's
    // threads).
    void Take(const Effect::ByteImage& result) { Effect::CopyPixelsInRows(result, working); }
    // The same, taking over a result of the working image's mode and size
    // that owns its planes instead of copying them.
    void Take(Effect::ByteImage&& result)
    {
        bool owned = true;
        for (int c = 0; c < result.channelCount; ++c)
            owned = owned && result.channel[c].Owns();
        if (owned && result.mode == working.mode && result.width == working.width && result.height == working.height)
            working = std::move(result);
        else
            Take(static_cast<const Effect::ByteImage&>(result));
    }
};

// Steps 0 to 4: set-up, main blur, Lighter, painting, tint, Duotone, Halftone.
void SetUp(RotoTile& t);
void MainBlur(RotoTile& t);
void Lighter(RotoTile& t);
void Paint(RotoTile& t, const Effect::FlatDetailedPalette* palette, const Effect::PosterPaintLevelTables* tables);
void TintDuotoneHalftone(RotoTile& t);

// Steps 5 to 8: outline source and overlays. The source may borrow the
// tile's input or main blur image.
Effect::ByteImage OutlineSource(const RotoTile& t);
void SoftAndComic(RotoTile& t, const Effect::ByteImage& source);
void MarkerAndConte(RotoTile& t, const Effect::ByteImage& source);
void ShadowToStipple(RotoTile& t, const Effect::ByteImage& source);

// Step 9: the working image as planes allocated through the host.
PlanarImage OutputPlanes(const Effect::ByteImage& working, Plugin::Host& host);

}  // namespace Plugin::RotoDetail
