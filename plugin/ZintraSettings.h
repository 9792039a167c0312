#pragma once
// The settings of one prepare or render call, read from the parameter set at
// the call's scale: pixel sizes already scaled and rounded, percentages as
// fractions, choices as numbers, and every optional part of the effect a
// pointer that is null when the part is off. The style pipelines read nothing
// else.
//
// The optional parts point at records inside the same ZintraSettings, so the
// record is filled in place and is neither copied nor moved (a copy would
// point into its source). To tell whether settings changed, compare values
// with SameSettingValues, never pointers or bytes.
#include <cstddef>
#include <cstdint>

#include "effect/core/PlanarImage.h"

namespace Plugin {

using Effect::PlanarImage;

enum EffectStyle : std::int32_t {
    StyleRoto = 0,
    StyleOutlinesOnly = 1,
    StyleBlacklightEdges = 2,
    StyleGoth = 3,
    StyleHeatVision = 4,
};
inline constexpr int EffectStyleCount = 5;

enum RotoKind : std::int32_t {
    KindFlatShaded = 0,
    KindFlatDetailed = 1,
    KindAirbrush = 2,
    KindBristle = 3,
    KindCrackle = 4,
    KindDroplet = 5,
    KindGouache = 6,
    KindPosterPaint = 7,
    KindNone = 8,
};

// Blur-group types and qualities as stored in BlurGroupSettings.
enum BlurType : std::int32_t { BlurGaussian = 0, BlurBox = 1, BlurSupersmart = 2, BlurNone = 3 };
enum Quality : std::int32_t { QualityFast = 0, QualityHigh = 1 };

struct ColorF {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    bool operator==(const ColorF&) const = default;
};

struct BlurGroupSettings {
    std::int32_t type = 0;
    std::int32_t radius = 0;      // scaled, at least 0
    std::int32_t thresh = 0;
    std::int32_t quality = 0;
    float blurring = 0.0f;        // fraction
    std::int32_t testRadius = 0;  // scaled, at least 1
    std::int32_t blurRadius = 0;  // scaled, at least 1
    bool operator==(const BlurGroupSettings&) const = default;
};

struct FlatShadedSettings {
    std::int32_t flatness = 0;  // scaled, at least 0
    std::int32_t simplicity = 0;
    float strength = 0.0f;
    std::int32_t quality = 0;
    bool operator==(const FlatShadedSettings&) const = default;
};

struct FlatDetailedSettings {
    float strength = 0.0f;
    float level = 0.0f;
    std::uint8_t temporalFix = 0;
    bool operator==(const FlatDetailedSettings&) const = default;
};

struct HalftoneSettings {
    std::int32_t dotSize = 0;  // scaled, at least 1
    float redAngle = 0.0f;     // degrees
    float greenAngle = 0.0f;
    float blueAngle = 0.0f;
    float greyAngle = 0.0f;    // the red angle
    std::int32_t dotQuality = 0;
    float transparency = 0.0f;
    std::int32_t tileTop = 0;   // set by the dispatchers
    std::int32_t tileLeft = 0;  // set by the dispatchers
    bool operator==(const HalftoneSettings&) const = default;
};

struct SoftOutlineSettings {
    float strength = 0.0f;
    std::int32_t thickness = 0;  // scaled, at least 1
    float transparency = 0.0f;
    std::int32_t quality = 0;
    bool operator==(const SoftOutlineSettings&) const = default;
};

struct ComicOutlineSettings {
    float sensitivity = 0.0f;
    float strength = 0.0f;
    std::int32_t thickness = 0;  // scaled, at least 1
    float antialias = 0.0f;
    float transparency = 0.0f;
    std::int32_t quality = 0;
    bool operator==(const ComicOutlineSettings&) const = default;
};

struct MarkerSettings {
    std::uint8_t reuseCrackle = 0;  // "Reuse Crackle" on and the kind is Crackle
    std::int32_t flatness = 0;      // scaled, at least 0
    std::int32_t simplicity = 0;
    std::int32_t crackSize = 0;     // not scaled
    std::int32_t thickness = 0;     // scaled, at least 1
    std::int32_t minimumDifference = 0;
    float antialias = 0.0f;
    float transparency = 0.0f;
    bool operator==(const MarkerSettings&) const = default;
};

struct ShadowSettings {
    float threshold = 0.0f;
    float antialias = 0.0f;
    std::uint8_t tintForeground = 0;
    float transparency = 0.0f;
    bool operator==(const ShadowSettings&) const = default;
};

struct WoodcutSettings {
    float threshold = 0.0f;
    float sensitivity = 0.0f;
    float strength = 0.0f;
    std::int32_t thickness = 0;  // scaled, at least 1
    float antialias = 0.0f;
    std::uint8_t tintForeground = 0;
    float transparency = 0.0f;
    std::int32_t quality = 0;
    bool operator==(const WoodcutSettings&) const = default;
};

struct ScratchboardSettings {
    float threshold = 0.0f;
    std::int32_t style = 0;  // 0 Rough, 1 Smooth
    float detail = 0.0f;
    std::int32_t focus = 0;  // scaled, at least 1
    float antialias = 0.0f;
    std::uint8_t tintForeground = 0;
    float transparency = 0.0f;
    bool operator==(const ScratchboardSettings&) const = default;
};

struct ConteSettings {
    ColorF lightColor;
    float lightStrength = 0.0f;
    std::int32_t lightThickness = 0;  // scaled, at least 1
    float darkStrength = 0.0f;
    std::int32_t darkThickness = 0;   // scaled, at least 1
    float transparency = 0.0f;
    std::int32_t quality = 0;
    bool operator==(const ConteSettings&) const = default;
};

struct StippleSettings {
    float density = 0.0f;        // fraction times the scale, not rounded
    float thresh = 0.0f;
    std::int32_t dotSize = 0;    // scaled, at least 1
    float transparency = 0.0f;
    std::uint32_t seed = 0;      // always StippleSeed
    std::int32_t tileTop = 0;    // set by the dispatchers
    std::int32_t tileLeft = 0;   // set by the dispatchers
    std::int32_t fullWidth = 0;  // set by the dispatchers
    bool operator==(const StippleSettings&) const = default;
};
inline constexpr std::uint32_t StippleSeed = 0x77777777u;

struct AirbrushSettings {
    std::int32_t brushSize = 0;  // scaled, at least 1
    float lightMix = 0.0f;
    float strength = 0.0f;
    bool operator==(const AirbrushSettings&) const = default;
};

struct BristleSettings {
    float presharpen = 0.0f;
    std::int32_t brushSize = 0;  // scaled, at least 1
    float postsharpen = 0.0f;
    std::int32_t quality = 0;
    bool operator==(const BristleSettings&) const = default;
};

struct CrackleSettings {
    std::int32_t flatness = 0;  // scaled, at least 0
    std::int32_t simplicity = 0;
    std::int32_t crackSize = 0;  // not scaled
    float strength = 0.0f;
    bool operator==(const CrackleSettings&) const = default;
};

struct DropletSettings {
    std::int32_t brushSize = 0;  // scaled, at least 1
    float strength = 0.0f;
    bool operator==(const DropletSettings&) const = default;
};

struct GouacheSettings {
    std::int32_t preblur = 0;    // scaled, at least 1
    float presharpen = 0.0f;
    std::int32_t brushSize = 0;  // scaled, at least 1
    float postsharpen = 0.0f;
    std::int32_t quality = 0;
    bool operator==(const GouacheSettings&) const = default;
};

struct PosterPaintSettings {
    std::int32_t paint1 = 0;
    std::int32_t paint2 = 0;
    float blend = 0.0f;
    float foreground = 0.0f;
    std::int32_t radius = 0;  // scaled, at least 1
    float contrast = 0.0f;
    bool operator==(const PosterPaintSettings&) const = default;
};

struct DuotoneSettings {
    ColorF lightestColor;
    ColorF darkestColor;
    bool operator==(const DuotoneSettings&) const = default;
};

// The Marker lines of the whole picture (0 line, 255 none) that a tile
// reads in place of finding its own: thinning and pruning can take a line
// away over any distance, and a tile's edge would keep lines that the
// picture's own edge does not, so no tile margin is enough. One bit a
// pixel, set on a line: rows x cols pixels, the first at picture position
// (left, top), each row in its own (cols + 7) / 8 bytes, pixel x in bit x % 8
// of byte x / 8. The bits are the caller's, lent for the call. Not a
// setting: set by the dispatchers.
struct PictureMarkerLines {
    const unsigned char* bits = nullptr;
    int left = 0;
    int top = 0;
    int rows = 0;
    int cols = 0;

    static std::size_t RowBytes(int cols) { return (std::size_t(cols) + 7) / 8; }
};

// Style 0. Each pointer is null or points at its record below.
struct RotoStyleSettings {
    PlanarImage planes;
    const PictureMarkerLines* markerLines = nullptr;  // null: the tile finds its own
    BlurGroupSettings* mainBlur = nullptr;
    std::int32_t lighterType2 = 0;
    float lighter = 0.0f;
    RotoKind rotoKind = KindNone;
    FlatShadedSettings* flatShaded = nullptr;
    FlatDetailedSettings* flatDetailed = nullptr;
    AirbrushSettings* airbrush = nullptr;
    BristleSettings* bristle = nullptr;
    CrackleSettings* crackle = nullptr;
    DropletSettings* droplet = nullptr;
    GouacheSettings* gouache = nullptr;
    PosterPaintSettings* posterPaint = nullptr;
    DuotoneSettings* duotone = nullptr;
    HalftoneSettings* halftone = nullptr;
    std::uint8_t outlineUsesMainBlur = 0;
    ColorF outlineColor;
    BlurGroupSettings* outlineBlur = nullptr;
    SoftOutlineSettings* soft = nullptr;
    ComicOutlineSettings* comic = nullptr;
    MarkerSettings* marker = nullptr;
    ShadowSettings* shadow = nullptr;
    WoodcutSettings* woodcut = nullptr;
    ScratchboardSettings* scratchboard = nullptr;
    ConteSettings* conte = nullptr;
    StippleSettings* stipple = nullptr;
    std::int32_t pictureRows = 0;  // the whole picture's size, set by the dispatchers
    std::int32_t pictureCols = 0;

    BlurGroupSettings mainBlurRecord;
    BlurGroupSettings outlineBlurRecord;
    FlatShadedSettings flatShadedRecord;
    FlatDetailedSettings flatDetailedRecord;
    HalftoneSettings halftoneRecord;
    SoftOutlineSettings softRecord;
    ComicOutlineSettings comicRecord;
    MarkerSettings markerRecord;
    ShadowSettings shadowRecord;
    WoodcutSettings woodcutRecord;
    ScratchboardSettings scratchboardRecord;
    ConteSettings conteRecord;
    StippleSettings stippleRecord;
    AirbrushSettings airbrushRecord;
    BristleSettings bristleRecord;
    CrackleSettings crackleRecord;
    DropletSettings dropletRecord;
    GouacheSettings gouacheRecord;
    PosterPaintSettings posterPaintRecord;
    DuotoneSettings duotoneRecord;
};

// Style 2.
struct BlacklightEdgesSettings {
    PlanarImage planes;
    ColorF edgeColor;
    ColorF backgroundColor;
    std::int32_t edgeWidth = 0;  // scaled, at least 1
    std::uint8_t colorFlow = 0;
    std::uint8_t invert = 0;
    BlurGroupSettings* edgesBlur = nullptr;
    BlurGroupSettings edgesBlurRecord;
};

// Style 3.
struct GothSettings {
    PlanarImage planes;
    std::int32_t type = 0;  // 0 Goth1, 1 Goth2
    ColorF lightColor;
    ColorF midColor;
    ColorF darkColor;
    float level = 0.0f;
    float colorWidth = 0.0f;
    float antialias = 0.0f;
    BlurGroupSettings* gothBlur = nullptr;
    BlurGroupSettings gothBlurRecord;
};

// Style 4.
struct HeatVisionSettings {
    PlanarImage planes;
    float offset = 0.0f;  // degrees
    BlurGroupSettings* heatVisionBlur = nullptr;
    BlurGroupSettings heatVisionBlurRecord;
};

// Style 1. Every pointer points into the Roto block of the same record.
struct OutlinesOnlySettings {
    PlanarImage planes;
    const PictureMarkerLines* markerLines = nullptr;  // null: the tile finds its own
    ColorF backgroundColor;
    ColorF outlineColor;  // the Roto block's
    BlurGroupSettings* outlineBlur = nullptr;
    SoftOutlineSettings* soft = nullptr;
    ComicOutlineSettings* comic = nullptr;
    MarkerSettings* marker = nullptr;
    ShadowSettings* shadow = nullptr;
    WoodcutSettings* woodcut = nullptr;
    ScratchboardSettings* scratchboard = nullptr;
    ConteSettings* conte = nullptr;
    StippleSettings* stipple = nullptr;
    std::int32_t tileTop = 0;      // set by the dispatchers
    std::int32_t tileLeft = 0;     // set by the dispatchers
    std::int32_t pictureRows = 0;  // the whole picture's size, set by the dispatchers
    std::int32_t pictureCols = 0;
};

struct ZintraSettings {
    EffectStyle style = StyleRoto;
    RotoStyleSettings roto;
    BlacklightEdgesSettings blacklightEdges;
    GothSettings goth;
    HeatVisionSettings heatVision;
    OutlinesOnlySettings outlinesOnly;

    ZintraSettings() = default;
    ZintraSettings(const ZintraSettings&) = delete;
    ZintraSettings& operator=(const ZintraSettings&) = delete;
    ZintraSettings(ZintraSettings&&) = delete;
    ZintraSettings& operator=(ZintraSettings&&) = delete;

    // Sets the planes record of all five blocks.
    void SetPlanes(const PlanarImage& planes);
};

// Whether two records hold the same settings: every value and every on/off
// decision (a pointer set or null) alike, the records pointed at compared by
// value. The planes records are not settings and are left out.
bool SameSettingValues(const ZintraSettings& a, const ZintraSettings& b);

}  // namespace Plugin
