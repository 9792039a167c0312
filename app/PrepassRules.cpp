// The prepare-pass cache rules. What each style's prepare pass reads is
// written down here as a list of values; two settings records need separate
// passes exactly when their lists differ.
#include "app/PrepassRules.h"

#include <cmath>
#include <vector>

#include "plugin/RotoDecisions.h"

namespace Zintra {

using namespace Plugin;

float PrepassScale(std::int64_t width, std::int64_t height, float previewScale)
{
    const float pixels = static_cast<float>(width) * static_cast<float>(height);
    const float s = std::sqrt(kPrepassPixels / pixels);
    return s > previewScale ? previewScale : s;
}

namespace {

bool Supersmart(const BlurGroupSettings* g) { return g && g->type == BlurSupersmart; }

// The blur group the outlines of the Outlines Only style or of a Roto record
// are drawn from.
const BlurGroupSettings* OutlineGroup(const RotoStyleSettings& r)
{
    return r.outlineUsesMainBlur ? r.mainBlur : r.outlineBlur;
}

bool AnyLevelOverlay(const RotoStyleSettings& r)
{
    return OverlayActive(r.comic) || OverlayActive(r.shadow) || OverlayActive(r.woodcut) ||
           OverlayActive(r.scratchboard) || OverlayActive(r.stipple);
}

// The values a prepare pass reads, in a fixed order. Each optional part adds
// a tag first, so two different shapes never give the same list.
class Reads {
public:
    void Tag(int t) { v_.push_back(-1000.0 - t); }
    void Add(double x) { v_.push_back(x); }
    void Group(const BlurGroupSettings* g)
    {
        Tag(g ? 1 : 0);
        if (!g)
            return;
        for (double x : {double(g->type), double(g->radius), double(g->thresh), double(g->quality),
                         double(g->blurring), double(g->testRadius), double(g->blurRadius)})
            Add(x);
    }
    // Element by element, so a NaN never equals anything.
    bool operator==(const Reads& o) const
    {
        if (v_.size() != o.v_.size())
            return false;
        for (std::size_t i = 0; i < v_.size(); ++i)
            if (!(v_[i] == o.v_[i]))
                return false;
        return true;
    }

private:
    std::vector<double> v_;
};

void AddDecisions(Reads& r, const RotoDecisions& is)
{
    for (bool b : {is.soft, is.comic, is.marker, is.shadow, is.woodcut, is.scratchboard, is.conte, is.stipple,
                   is.tintedOverlay, is.tinted, is.flatDetailed, is.mainBlurPerChannel, is.outlineFromMainBlur,
                   is.markerReusesCrackle, is.markerReadsSource, is.colourOverlay, is.lumaSourceOverlay})
        r.Add(b);
}

// The Comic and Woodcut tone images are measured only through a Supersmart
// tone blur, and then at their sensitivity.
void AddTones(Reads& r, const RotoStyleSettings& s, const BlurGroupSettings* tone)
{
    if (!Supersmart(tone))
        return;
    r.Tag(2);
    r.Group(tone);
    if (OverlayActive(s.comic))
        r.Add(s.comic->sensitivity);
    if (OverlayActive(s.woodcut))
        r.Add(s.woodcut->sensitivity);
}

Reads RotoReads(const RotoStyleSettings& s)
{
    const RotoDecisions is(s);
    Reads r;
    r.Add(s.rotoKind);
    AddDecisions(r, is);

    const float L = s.lighter;
    const bool lighterMeasured = L > 0.0f && !is.tinted && !is.flatDetailed;
    const bool flatDetailedPass = s.rotoKind == KindFlatDetailed && s.flatDetailed && !is.tinted;
    const bool posterPass = s.rotoKind == KindPosterPaint && s.posterPaint;
    // The main blur's result feeds the measures after it; a Supersmart main
    // blur is measured itself.
    const bool mainBlurRead = lighterMeasured || flatDetailedPass || posterPass ||
                              (is.scratchboard && is.outlineFromMainBlur) || Supersmart(s.mainBlur);
    r.Tag(3);
    r.Add(s.mainBlur != nullptr);
    if (mainBlurRead)
        r.Group(s.mainBlur);
    if (lighterMeasured || (flatDetailedPass && is.flatDetailed)) {
        r.Tag(4);
        r.Add(L);
    }
    if (flatDetailedPass) {
        r.Tag(5);
        r.Add(s.flatDetailed->level);
        r.Add(s.flatDetailed->temporalFix);
    }
    if (posterPass) {
        r.Tag(6);
        for (double x : {double(s.posterPaint->paint1), double(s.posterPaint->paint2),
                         double(s.posterPaint->blend), double(s.posterPaint->contrast)})
            r.Add(x);
    }
    const bool ownOutlineBlur = !is.outlineFromMainBlur && s.outlineBlur;
    if (ownOutlineBlur && (is.scratchboard || (Supersmart(s.outlineBlur) &&
                                               (is.shadow || is.woodcut || is.lumaSourceOverlay)))) {
        r.Tag(7);
        r.Group(s.outlineBlur);
    }
    AddTones(r, s, RotoDecisions::ToneBlur(s));
    return r;
}

Reads OutlinesOnlyReads(const ZintraSettings& z)
{
    // The outline part of the Roto pass without the painting: the overlays'
    // active states, the group the outlines are drawn from and the tone
    // sensitivities.
    const OutlinesOnlySettings& o = z.outlinesOnly;
    Reads r;
    for (bool b : {OverlayActive(o.soft), OverlayActive(o.comic), OverlayActive(o.marker), OverlayActive(o.shadow),
                   OverlayActive(o.woodcut), OverlayActive(o.scratchboard), OverlayActive(o.conte),
                   OverlayActive(o.stipple)})
        r.Add(b);
    r.Group(o.outlineBlur);
    if (OverlayActive(o.comic))
        r.Add(o.comic->sensitivity);
    if (OverlayActive(o.woodcut))
        r.Add(o.woodcut->sensitivity);
    return r;
}

Reads StyleReads(const ZintraSettings& z)
{
    Reads r;
    r.Add(z.style);
    switch (z.style) {
    case StyleRoto: return RotoReads(z.roto);
    case StyleOutlinesOnly: return OutlinesOnlyReads(z);
    case StyleBlacklightEdges:
        r.Group(z.blacklightEdges.edgesBlur);
        r.Add(z.blacklightEdges.edgeWidth);
        break;
    case StyleGoth: r.Group(z.goth.gothBlur); break;
    case StyleHeatVision: r.Group(z.heatVision.heatVisionBlur); break;
    }
    return r;
}

}  // namespace

bool SettingsNeedPrepass(const ZintraSettings& z)
{
    switch (z.style) {
    case StyleBlacklightEdges:
    case StyleGoth:
    case StyleHeatVision: return true;
    case StyleRoto: {
        const RotoStyleSettings& r = z.roto;
        return r.rotoKind == KindFlatDetailed || r.rotoKind == KindPosterPaint ||
               (!r.lighterType2 && r.lighter > 0.0f) || AnyLevelOverlay(r) || Supersmart(r.mainBlur) ||
               Supersmart(r.outlineBlur);
    }
    case StyleOutlinesOnly: {
        const RotoStyleSettings& r = z.roto;
        return AnyLevelOverlay(r) || Supersmart(OutlineGroup(r));
    }
    }
    return false;
}

bool SettingsDifferForPrepass(const ZintraSettings& cached, const ZintraSettings& fresh)
{
    if (cached.style != fresh.style)
        return true;
    if (cached.style == StyleRoto)
        return !(RotoReads(cached.roto) == RotoReads(fresh.roto));
    return !(StyleReads(cached) == StyleReads(fresh));
}

}  // namespace Zintra
