// The typed accessors of ZintraPlugin and the reader that turns a parameter
// set into a ZintraSettings record at a scale.
#include <algorithm>
#include <string>

#include "effect/core/ByteConvert.h"
#include "plugin/ParameterIndex.h"
#include "plugin/PluginErrors.h"
#include "plugin/RotoChoice.h"
#include "plugin/ZintraPlugin.h"

namespace Plugin {

namespace P = ParamIndex;

// Every typed getter calls this first to validate the index; only GetChoice uses the entry it
// returns. A missing parameter set, or an index at or past Count(), throws ParameterError naming
// the index.
const QV::Host::Param::ParameterEntry& ZintraPlugin::EntryAt(std::uint64_t index) const
{
    if (!parameters_)
        throw ParameterError("Parameter " + std::to_string(index) + " was read without a parameter set.");
    if (index >= parameters_->Count())
        throw ParameterError("Parameter index " + std::to_string(index) + " is beyond the " +
                             std::to_string(parameters_->Count()) + " entries of the parameter set.");
    return parameters_->Entry(index);
}

std::int32_t ZintraPlugin::GetInt(std::uint64_t index) const
{
    EntryAt(index);
    return parameters_->GetInt(index);
}

// A choice is clamped to its labels: with three labels, a stored 7 reads as 2 and a stored -1 as
// 0.
std::int32_t ZintraPlugin::GetChoice(std::uint64_t index) const
{
    const auto& entry = EntryAt(index);
    const std::int32_t v = parameters_->GetInt(index);
    const auto last = static_cast<std::int32_t>(entry.choiceLabels.size()) - 1;
    if (last < 0)
        return v;  // not a choice entry: nothing to clamp to
    return std::clamp(v, 0, last);
}

bool ZintraPlugin::GetBool(std::uint64_t index) const
{
    EntryAt(index);
    return parameters_->GetBool(index);
}

double ZintraPlugin::GetDouble(std::uint64_t index) const
{
    EntryAt(index);
    return parameters_->GetFloat(index);
}

// Percent entries read as fractions, so 50 gives 0.5.
double ZintraPlugin::GetFraction(std::uint64_t index) const { return GetDouble(index) / 100.0; }

// When colour is not allowed, the colour is replaced by a grey weighted 3:6:1, so pure red (1, 0,
// 0) becomes 0.3 in every channel.
void ZintraPlugin::GetColor(std::uint64_t index, double& r, double& g, double& b) const
{
    EntryAt(index);
    const QV::Host::Param::ColorValue c = parameters_->GetColor(index);
    r = c.r;
    g = c.g;
    b = c.b;
    if (!colorAllowed_) {
        const double grey = (3.0 * r + 6.0 * g + b) / 10.0;
        r = g = b = grey;
    }
}

void ZintraPlugin::GetColorF(std::uint64_t index, float& r, float& g, float& b) const
{
    double dr, dg, db;
    GetColor(index, dr, dg, db);
    r = static_cast<float>(dr);
    g = static_cast<float>(dg);
    b = static_cast<float>(db);
}

namespace {

// A pixel size at the call's scale: v × s + 0.5 in single precision,
// truncated toward zero, then raised to `floor`.
std::int32_t ScaledSize(std::int32_t v, float scale, std::int32_t floor)
{
    // For example, v = 3 at scale 0.5 gives 2.0, which truncates to 2. v = 1 at scale 0.25 gives
    // 0.75, which truncates to 0 and which Scaled1 raises to 1. The bounds given to TruncToInt are
    // the full int range.
    const float scaled = static_cast<float>(v) * scale + 0.5f;
    const int size = Effect::TruncToInt(scaled, -2147483647 - 1, 2147483647);
    return std::max(size, floor);
}

// Reads entries by index for one record.
class Reader {
public:
    // Only Scaled0 and Scaled1 apply the scale. Every other accessor returns the stored value,
    // with Fraction dividing it by 100.
    Reader(const ZintraPlugin& plugin, float scale) : p_(plugin), s_(scale) {}

    std::int32_t Stored(std::uint64_t i) const { return p_.GetInt(i); }
    std::int32_t Choice(std::uint64_t i) const { return p_.GetChoice(i); }
    float Fraction(std::uint64_t i) const { return static_cast<float>(p_.GetFraction(i)); }
    float Float(std::uint64_t i) const { return static_cast<float>(p_.GetDouble(i)); }
    std::int32_t Scaled1(std::uint64_t i) const { return ScaledSize(p_.GetInt(i), s_, 1); }
    std::int32_t Scaled0(std::uint64_t i) const { return ScaledSize(p_.GetInt(i), s_, 0); }
    // Flags kept in byte fields read as 0 or 1.
    std::uint8_t Byte(std::uint64_t i) const { return p_.GetBool(i) ? 1 : 0; }
    bool On(std::uint64_t i) const { return p_.GetBool(i); }
    ColorF Colour(std::uint64_t i) const
    {
        ColorF c;
        p_.GetColorF(i, c.r, c.g, c.b);
        return c;
    }

private:
    const ZintraPlugin& p_;
    float s_;
};

// Records are filled whether or not they are on. This pointer is what marks a record as active,
// and it is null when the record is off.
template <class T>
T* When(bool on, T& record)
{
    return on ? &record : nullptr;
}

}  // namespace

// Reads one blur group laid out from `index` and moves `index` past it by GroupSize. When the
// picture size is known, radii are held to (min(w, h) - 1) / 2, e.g. 15 by 20 gives 7. Supersmart
// limits its test and blur radii; other types limit their radius. The result says whether the
// group blurs at all.
bool ZintraPlugin::ReadBlurGroup(std::uint64_t& index, BlurGroupSettings& g, float scale, int width,
                                 int height) const
{
    const Reader r(*this, scale);
    const std::uint64_t first = index;
    g.type = r.Choice(first + P::GroupType);
    g.radius = r.Scaled0(first + P::GroupRadius);
    g.thresh = r.Stored(first + P::GroupThresh);
    g.quality = r.Choice(first + P::GroupQuality);
    g.blurring = r.Fraction(first + P::GroupBlurring);
    g.testRadius = r.Scaled1(first + P::GroupTestRadius);
    g.blurRadius = r.Scaled1(first + P::GroupBlurRadius);
    index = first + P::GroupSize;

    if (width > 0 && height > 0) {
        const int limit = (std::min(width, height) - 1) / 2;
        if (g.type == BlurSupersmart) {
            g.testRadius = std::min(g.testRadius, limit);
            g.blurRadius = std::min(g.blurRadius, limit);
        } else {
            g.radius = std::min(g.radius, limit);
        }
    }
    switch (g.type) {
    case BlurGaussian:
    case BlurBox:
        // Gaussian and Box need a positive radius. Supersmart needs positive blurring and both
        // radii positive. Any other type is inactive.
        return g.radius > 0;
    case BlurSupersmart:
        return g.blurring > 0.0f && g.testRadius > 0 && g.blurRadius > 0;
    default:
        return false;
    }
}

void ZintraPlugin::ReadSettings(ZintraSettings& z, std::uint64_t& index, float scale, int width, int height) const
{
    const Reader r(*this, scale);
    RotoStyleSettings& roto = z.roto;

    // Each blur group's start index is set just before it is read, because ReadBlurGroup leaves
    // the index past the group.
    index = P::Blur;
    roto.mainBlur = When(ReadBlurGroup(index, roto.mainBlurRecord, scale, width, height), roto.mainBlurRecord);
    roto.lighter = r.Fraction(P::Lighter);
    // Choice 1 selects Lighter 2; every other value selects Lighter 1.
    roto.lighterType2 = r.Choice(P::LighterType) == 1 ? 1 : 0;

    // The "Roto" choice picks the style and the painting kind; any value
    // outside the labels paints nothing.
    const RotoChoiceMeaning meaning = MeaningOfRotoChoice(r.Stored(P::Roto));
    z.style = meaning.style;
    roto.rotoKind = meaning.kind;

    // The painting records are filled whatever the kind; the pointers set further down choose
    // which one is used.
    FlatShadedSettings& fs = roto.flatShadedRecord;
    fs.flatness = r.Scaled0(P::Flatness);
    fs.simplicity = r.Stored(P::Simplicity);
    fs.strength = r.Float(P::Roto1Strength);
    fs.quality = r.Choice(P::RotoQuality);

    FlatDetailedSettings& fd = roto.flatDetailedRecord;
    fd.strength = r.Fraction(P::Roto2Strength);
    fd.level = r.Fraction(P::Level);
    fd.temporalFix = r.Byte(P::TemporalFix);

    const bool halftoneOn = r.On(P::Halftone);
    HalftoneSettings& ht = roto.halftoneRecord;
    ht.dotSize = r.Scaled1(P::DotSize);
    ht.redAngle = r.Float(P::RedAngle);
    ht.greenAngle = r.Float(P::GreenAngle);
    ht.blueAngle = r.Float(P::BlueAngle);
    // Halftone has no grey angle entry, so a grey plane is screened at the red angle.
    ht.greyAngle = ht.redAngle;
    ht.transparency = r.Fraction(P::HalftoneTransparency);
    ht.dotQuality = r.Choice(P::DotQuality);

    const bool useOutlineBlur = r.On(P::UseOutlineBlur);
    // The outline uses the main blur exactly when its own blur toggle is off.
    roto.outlineUsesMainBlur = useOutlineBlur ? 0 : 1;
    roto.outlineColor = r.Colour(P::OutlineColor);
    index = P::OutlineBlur;
    const bool outlineBlurActive = ReadBlurGroup(index, roto.outlineBlurRecord, scale, width, height);
    // The outline blur pointer needs both the toggle and an active group. With the toggle on but
    // an inactive group, the pointer stays null and the main blur is not used.
    roto.outlineBlur = When(useOutlineBlur && outlineBlurActive, roto.outlineBlurRecord);

    const bool softOn = r.On(P::Soft);
    SoftOutlineSettings& so = roto.softRecord;
    so.strength = r.Fraction(P::SoftStrength);
    so.thickness = r.Scaled1(P::SoftThickness);
    so.transparency = r.Fraction(P::SoftTransparency);
    so.quality = r.Choice(P::SoftOutlineQuality);

    const bool comicOn = r.On(P::Comic);
    ComicOutlineSettings& co = roto.comicRecord;
    co.sensitivity = r.Fraction(P::ComicSensitivity);
    co.strength = r.Fraction(P::ComicStrength);
    co.thickness = r.Scaled1(P::ComicThickness);
    co.antialias = r.Fraction(P::ComicAntialias);
    co.transparency = r.Fraction(P::ComicTransparency);
    co.quality = r.Choice(P::ComicOutlineQuality);

    const bool markerOn = r.On(P::Marker);
    MarkerSettings& mk = roto.markerRecord;
    // Reuse Crackle counts only when the painting kind is Crackle, which reads the rotoKind set
    // above.
    mk.reuseCrackle = (r.On(P::ReuseCrackle) && roto.rotoKind == KindCrackle) ? 1 : 0;
    mk.flatness = r.Scaled0(P::MarkerFlatness);
    mk.simplicity = r.Stored(P::MarkerSimplicity);
    mk.crackSize = r.Stored(P::MarkerCrackSize);
    mk.thickness = r.Scaled1(P::MarkerThickness);
    mk.minimumDifference = r.Stored(P::MarkerMinimumDifference);
    mk.antialias = r.Fraction(P::MarkerAntialias);
    mk.transparency = r.Fraction(P::MarkerTransparency);

    const bool shadowOn = r.On(P::Shadow);
    ShadowSettings& sh = roto.shadowRecord;
    sh.threshold = r.Fraction(P::ShadowThreshold);
    sh.antialias = r.Fraction(P::ShadowAntialias);
    sh.tintForeground = r.Byte(P::ShadowTintForeground);
    sh.transparency = r.Fraction(P::ShadowTransparency);

    const bool woodcutOn = r.On(P::Woodcut);
    WoodcutSettings& wc = roto.woodcutRecord;
    wc.threshold = r.Fraction(P::WoodcutThreshold);
    wc.sensitivity = r.Fraction(P::WoodcutSensitivity);
    wc.strength = r.Fraction(P::WoodcutStrength);
    wc.thickness = r.Scaled1(P::WoodcutThickness);
    wc.antialias = r.Fraction(P::WoodcutAntialias);
    wc.tintForeground = r.Byte(P::WoodcutTintForeground);
    wc.transparency = r.Fraction(P::WoodcutTransparency);
    wc.quality = r.Choice(P::WoodcutOutlineQuality);

    const bool scratchboardOn = r.On(P::Scratchboard);
    ScratchboardSettings& sb = roto.scratchboardRecord;
    sb.threshold = r.Fraction(P::ScratchboardThreshold);
    sb.style = r.Choice(P::ScratchboardStyle);
    sb.detail = r.Float(P::ScratchboardDetail);
    sb.focus = r.Scaled1(P::ScratchboardFocus);
    sb.antialias = r.Fraction(P::ScratchboardAntialias);
    sb.tintForeground = r.Byte(P::ScratchboardTintForeground);
    sb.transparency = r.Fraction(P::ScratchboardTransparency);

    const bool conteOn = r.On(P::Conte);
    ConteSettings& ct = roto.conteRecord;
    ct.lightColor = r.Colour(P::ConteLightColor);
    ct.lightStrength = r.Fraction(P::ConteLightStrength);
    ct.lightThickness = r.Scaled1(P::ConteLightThickness);
    ct.darkStrength = r.Fraction(P::ConteDarkStrength);
    ct.darkThickness = r.Scaled1(P::ConteDarkThickness);
    ct.transparency = r.Fraction(P::ConteTransparency);
    ct.quality = r.Choice(P::ConteOutlineQuality);

    const bool stippleOn = r.On(P::Stipple);
    StippleSettings& st = roto.stippleRecord;
    // The density scales with the render, so 40% at scale 0.5 gives 0.2.
    st.density = r.Fraction(P::StippleDensity) * scale;
    st.thresh = r.Fraction(P::StippleThresh);
    st.dotSize = r.Scaled1(P::StippleDotSize);
    st.transparency = r.Fraction(P::StippleTransparency);
    // The seed is a constant rather than a parameter, so every call gives the same seed.
    st.seed = StippleSeed;

    const bool duotoneOn = r.On(P::Duotone);
    roto.duotoneRecord.lightestColor = r.Colour(P::DuotoneLightestColor);
    roto.duotoneRecord.darkestColor = r.Colour(P::DuotoneDarkestColor);

    AirbrushSettings& ab = roto.airbrushRecord;
    ab.brushSize = r.Scaled1(P::AirbrushBrushSize);
    ab.lightMix = r.Fraction(P::AirbrushLightMix);
    ab.strength = r.Float(P::AirbrushStrength);

    BristleSettings& br = roto.bristleRecord;
    br.presharpen = r.Float(P::BristlePresharpen);
    br.brushSize = r.Scaled1(P::BristleBrushSize);
    br.postsharpen = r.Float(P::BristlePostsharpen);
    br.quality = r.Choice(P::BristleQuality);

    CrackleSettings& ck = roto.crackleRecord;
    ck.flatness = r.Scaled0(P::CrackleFlatness);
    ck.simplicity = r.Stored(P::CrackleSimplicity);
    ck.crackSize = r.Stored(P::CrackleCrackSize);
    ck.strength = r.Float(P::CrackleStrength);

    DropletSettings& dr = roto.dropletRecord;
    dr.brushSize = r.Scaled1(P::DropletBrushSize);
    dr.strength = r.Float(P::DropletStrength);

    GouacheSettings& gu = roto.gouacheRecord;
    gu.preblur = r.Scaled1(P::GouachePreblur);
    gu.presharpen = r.Float(P::GouachePresharpen);
    gu.brushSize = r.Scaled1(P::GouacheBrushSize);
    gu.postsharpen = r.Float(P::GouachePostsharpen);
    gu.quality = r.Choice(P::GouacheQuality);

    PosterPaintSettings& pp = roto.posterPaintRecord;
    pp.paint1 = r.Stored(P::PosterPaint1);
    pp.paint2 = r.Stored(P::PosterPaint2);
    pp.blend = r.Fraction(P::PosterPaintBlend);
    pp.foreground = r.Fraction(P::PosterPaintForeground);
    pp.radius = r.Scaled1(P::PosterPaintRadius);
    pp.contrast = r.Fraction(P::PosterPaintContrast);

    // At most one painting pointer is set, the one matching the kind. KindNone leaves all eight
    // null.
    const RotoKind kind = roto.rotoKind;
    roto.flatShaded = When(kind == KindFlatShaded, roto.flatShadedRecord);
    roto.flatDetailed = When(kind == KindFlatDetailed, roto.flatDetailedRecord);
    roto.airbrush = When(kind == KindAirbrush, roto.airbrushRecord);
    roto.bristle = When(kind == KindBristle, roto.bristleRecord);
    roto.crackle = When(kind == KindCrackle, roto.crackleRecord);
    roto.droplet = When(kind == KindDroplet, roto.dropletRecord);
    roto.gouache = When(kind == KindGouache, roto.gouacheRecord);
    roto.posterPaint = When(kind == KindPosterPaint, roto.posterPaintRecord);
    roto.duotone = When(duotoneOn, roto.duotoneRecord);
    roto.halftone = When(halftoneOn, roto.halftoneRecord);
    roto.soft = When(softOn, roto.softRecord);
    roto.comic = When(comicOn, roto.comicRecord);
    roto.marker = When(markerOn, roto.markerRecord);
    roto.shadow = When(shadowOn, roto.shadowRecord);
    roto.woodcut = When(woodcutOn, roto.woodcutRecord);
    roto.scratchboard = When(scratchboardOn, roto.scratchboardRecord);
    roto.conte = When(conteOn, roto.conteRecord);
    roto.stipple = When(stippleOn, roto.stippleRecord);

    BlacklightEdgesSettings& be = z.blacklightEdges;
    be.edgeColor = r.Colour(P::EdgeColor);
    be.backgroundColor = r.Colour(P::EdgesBackgroundColor);
    be.edgeWidth = r.Scaled1(P::EdgeWidth);
    be.invert = r.Byte(P::Invert);
    index = P::EdgesBlur;
    // Blacklight Edges, Goth and Heat Vision each read their own blur group the same way as the
    // main blur.
    be.edgesBlur = When(ReadBlurGroup(index, be.edgesBlurRecord, scale, width, height), be.edgesBlurRecord);
    be.colorFlow = r.Byte(P::ColorFlow);

    GothSettings& go = z.goth;
    go.type = r.Choice(P::GothType);
    go.lightColor = r.Colour(P::LightColor);
    go.midColor = r.Colour(P::MidColor);
    go.darkColor = r.Colour(P::DarkColor);
    go.level = r.Fraction(P::GothLevel);
    go.colorWidth = r.Fraction(P::ColorWidth);
    go.antialias = r.Fraction(P::Antialias);
    index = P::GothBlur;
    go.gothBlur = When(ReadBlurGroup(index, go.gothBlurRecord, scale, width, height), go.gothBlurRecord);

    HeatVisionSettings& hv = z.heatVision;
    hv.offset = r.Float(P::Offset);
    index = P::HeatVisionBlur;
    hv.heatVisionBlur =
        When(ReadBlurGroup(index, hv.heatVisionBlurRecord, scale, width, height), hv.heatVisionBlurRecord);

    // "Outlines Only" only replaces the Roto style: with Blacklight Edges, Goth
    // or Heat Vision chosen it has no effect.
    if (r.On(P::OutlinesOnly) && z.style == StyleRoto)
        z.style = StyleOutlinesOnly;
    // The Outlines Only record shares Roto's outline colour and overlay pointers, which point at
    // records inside z itself, so it reads the same values as Roto.
    OutlinesOnlySettings& oo = z.outlinesOnly;
    oo.backgroundColor = r.Colour(P::OutlinesBackgroundColor);
    oo.outlineColor = roto.outlineColor;
    // When the outline uses the main blur, this takes the main blur pointer, which is null when
    // that group is inactive.
    oo.outlineBlur = roto.outlineUsesMainBlur ? roto.mainBlur : roto.outlineBlur;
    oo.soft = roto.soft;
    oo.comic = roto.comic;
    oo.marker = roto.marker;
    oo.shadow = roto.shadow;
    oo.woodcut = roto.woodcut;
    oo.scratchboard = roto.scratchboard;
    oo.conte = roto.conte;
    oo.stipple = roto.stipple;

    // Leaves the index just past the effect's parameters.
    index = P::EffectParameterCount;
}

}  // namespace Plugin
