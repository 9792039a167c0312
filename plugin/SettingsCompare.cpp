// Value comparison of two settings records and the planes helper.
#include "plugin/ZintraSettings.h"

namespace Plugin {

// Each style's settings hold their own copy of the planes record. All five are set together so
// that whichever style renders reads the same picture.
void ZintraSettings::SetPlanes(const PlanarImage& planes)
{
    roto.planes = planes;
    blacklightEdges.planes = planes;
    goth.planes = planes;
    heatVision.planes = planes;
    outlinesOnly.planes = planes;
}

namespace {

// Both off, or both on with equal records.
template <class T>
bool Same(const T* a, const T* b)
{
    // Two nulls are equal, and a null never equals a non-null (this is the pointer test). Two
    // non-nulls compare their records by value, not by address.
    if (!a || !b)
        return a == b;
    return *a == *b;
}

// Both the on/off pointers and every stored record are compared, so a change to a record whose
// pointer is null still counts as a difference. Floats compare with ==, so a NaN field never
// matches. The planes are not compared.
bool SameRoto(const RotoStyleSettings& a, const RotoStyleSettings& b)
{
    return Same(a.mainBlur, b.mainBlur) && a.lighterType2 == b.lighterType2 && a.lighter == b.lighter &&
           a.rotoKind == b.rotoKind && Same(a.flatShaded, b.flatShaded) && Same(a.flatDetailed, b.flatDetailed) &&
           Same(a.airbrush, b.airbrush) && Same(a.bristle, b.bristle) && Same(a.crackle, b.crackle) &&
           Same(a.droplet, b.droplet) && Same(a.gouache, b.gouache) && Same(a.posterPaint, b.posterPaint) &&
           Same(a.duotone, b.duotone) && Same(a.halftone, b.halftone) &&
           a.outlineUsesMainBlur == b.outlineUsesMainBlur && a.outlineColor == b.outlineColor &&
           Same(a.outlineBlur, b.outlineBlur) && Same(a.soft, b.soft) && Same(a.comic, b.comic) &&
           Same(a.marker, b.marker) && Same(a.shadow, b.shadow) && Same(a.woodcut, b.woodcut) &&
           Same(a.scratchboard, b.scratchboard) && Same(a.conte, b.conte) && Same(a.stipple, b.stipple) &&
           a.mainBlurRecord == b.mainBlurRecord && a.outlineBlurRecord == b.outlineBlurRecord &&
           a.flatShadedRecord == b.flatShadedRecord && a.flatDetailedRecord == b.flatDetailedRecord &&
           a.halftoneRecord == b.halftoneRecord && a.softRecord == b.softRecord && a.comicRecord == b.comicRecord &&
           a.markerRecord == b.markerRecord && a.shadowRecord == b.shadowRecord &&
           a.woodcutRecord == b.woodcutRecord && a.scratchboardRecord == b.scratchboardRecord &&
           a.conteRecord == b.conteRecord && a.stippleRecord == b.stippleRecord &&
           a.airbrushRecord == b.airbrushRecord && a.bristleRecord == b.bristleRecord &&
           a.crackleRecord == b.crackleRecord && a.dropletRecord == b.dropletRecord &&
           a.gouacheRecord == b.gouacheRecord && a.posterPaintRecord == b.posterPaintRecord &&
           a.duotoneRecord == b.duotoneRecord;
}

// These pointers alias the Roto records, but Same still compares their values.
bool SameOutlinesOnly(const OutlinesOnlySettings& a, const OutlinesOnlySettings& b)
{
    return a.backgroundColor == b.backgroundColor && a.outlineColor == b.outlineColor &&
           Same(a.outlineBlur, b.outlineBlur) && Same(a.soft, b.soft) && Same(a.comic, b.comic) &&
           Same(a.marker, b.marker) && Same(a.shadow, b.shadow) && Same(a.woodcut, b.woodcut) &&
           Same(a.scratchboard, b.scratchboard) && Same(a.conte, b.conte) && Same(a.stipple, b.stipple);
}

}  // namespace

// Two settings count as the same only when the style and every style's values agree. The planes
// are left out, so the same settings on another picture compare equal.
bool SameSettingValues(const ZintraSettings& a, const ZintraSettings& b)
{
    const BlacklightEdgesSettings &ea = a.blacklightEdges, &eb = b.blacklightEdges;
    const GothSettings &ga = a.goth, &gb = b.goth;
    const HeatVisionSettings &ha = a.heatVision, &hb = b.heatVision;
    // Each blur group is compared both by its on pointer and by its stored record, as in SameRoto.
    return a.style == b.style && SameRoto(a.roto, b.roto) && SameOutlinesOnly(a.outlinesOnly, b.outlinesOnly) &&
           ea.edgeColor == eb.edgeColor && ea.backgroundColor == eb.backgroundColor &&
           ea.edgeWidth == eb.edgeWidth && ea.colorFlow == eb.colorFlow && ea.invert == eb.invert &&
           Same(ea.edgesBlur, eb.edgesBlur) && ea.edgesBlurRecord == eb.edgesBlurRecord && ga.type == gb.type &&
           ga.lightColor == gb.lightColor && ga.midColor == gb.midColor && ga.darkColor == gb.darkColor &&
           ga.level == gb.level && ga.colorWidth == gb.colorWidth && ga.antialias == gb.antialias &&
           Same(ga.gothBlur, gb.gothBlur) && ga.gothBlurRecord == gb.gothBlurRecord && ha.offset == hb.offset &&
           Same(ha.heatVisionBlur, hb.heatVisionBlur) && ha.heatVisionBlurRecord == hb.heatVisionBlurRecord;
}

}  // namespace Plugin
