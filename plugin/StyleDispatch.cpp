// The two dispatchers: a tile render and a whole-image prepare pass, each
// sent to the chosen style's functions in the style table.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "effect/core/CurrentHost.h"
#include "effect/outlines/MarkerEdges.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/PluginErrors.h"
#include "plugin/RotoDecisions.h"
#include "plugin/ZintraPlugin.h"

namespace Plugin {

namespace {

// The smallest tile the Roto style renders.
constexpr int RotoMinimumTile = 15;

// Gives the style's display name for the error messages built by Need; any value outside the five
// styles yields "unknown".
const char* StyleName(EffectStyle style)
{
    switch (style) {
    case StyleRoto: return "Roto";
    case StyleOutlinesOnly: return "Outlines Only";
    case StyleBlacklightEdges: return "Blacklight Edges";
    case StyleGoth: return "Goth";
    case StyleHeatVision: return "Heat Vision";
    }
    return "unknown";
}

// Returns the function pointer unchanged when it is set, so a caller can call the result directly.
// A null slot throws StyleNotAvailable instead, for example "The render of the Goth style is not
// available in this build."
template <class F>
F Need(F function, EffectStyle style, const char* what)
{
    if (!function)
        throw StyleNotAvailable(std::string("The ") + what + " of the " + StyleName(style) +
                                " style is not available in this build.");
    return function;
}

// Checked before any HostScope is made, so no style function is reached without a host.
Plugin::Host* NeedHost(Plugin::Host* host)
{
    if (!host)
        throw QV::Exception("The effect was called without a host.");
    return host;
}

// The working planes of a call: a grey picture is rendered by Goth as three
// equal colour planes (the same memory, nothing copied). The caller's record
// is never changed.
PlanarImage StylePlanes(const PlanarImage& planes, EffectStyle style)
{
    PlanarImage p = planes;
    // Only Goth gets the grey-to-colour rewrite; every other style receives the grey plane as
    // given.
    if (p.grey && style == StyleGoth) {
        p.red = p.green = p.blue = p.grey;
        p.grey = nullptr;
    }
    return p;
}

// A full width or height of 0 means the tile is the whole picture. The fallback reads the Roto
// block's planes, so the callers run this after SetPlanes. For example, fullWidth 0 on a
// 200-column tile gives pictureCols 200. Only the stipple record receives the full width.
void SetTileOrigin(ZintraSettings& z, int tileLeft, int tileTop, int fullWidth, int fullHeight)
{
    const int cols = fullWidth != 0 ? fullWidth : z.roto.planes.cols;
    const int rows = fullHeight != 0 ? fullHeight : z.roto.planes.rows;
    z.roto.halftoneRecord.tileTop = tileTop;
    z.roto.halftoneRecord.tileLeft = tileLeft;
    z.roto.stippleRecord.tileTop = tileTop;
    z.roto.stippleRecord.tileLeft = tileLeft;
    z.outlinesOnly.tileTop = tileTop;
    z.outlinesOnly.tileLeft = tileLeft;
    z.roto.stippleRecord.fullWidth = cols;
    z.roto.pictureRows = z.outlinesOnly.pictureRows = rows;
    z.roto.pictureCols = z.outlinesOnly.pictureCols = cols;
}

// An entry count from a paint count (paint - 1 for the thresholds), 0 when
// not positive; computed in 64 bits so no stored value overflows.
std::size_t Count(std::int64_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
// For example, paint 5 gives 4 thresholds and paint 0 gives 0. The 64-bit subtraction keeps
// INT32_MIN - 1 from wrapping.
std::size_t Thresholds(std::int32_t paint) { return Count(std::int64_t{paint} - 1); }

// The prepared Poster Paint tables, aimed at the record's own vectors, once
// they are known to hold what these settings will read.
Effect::PosterPaintLevelTables FittingTables(const PrepassData& prepass, const PosterPaintSettings& pp)
{
    // The tables fit only when their prepared stamps equal the current paint1, paint2, blend and
    // contrast, and each vector has its exact length. For example, paint1 = 3 needs 2 thresholds
    // and 3 levels. Any stale prepass throws PrepassMismatch instead of letting the render read
    // tables made for other settings.
    const Effect::PosterPaintLevelTables t = prepass.TablesOverOwnVectors();
    const bool fits = pp.paint1 >= 1 && pp.paint2 >= 1 && t.preparedPaint1 == pp.paint1 &&
                      t.preparedPaint2 == pp.paint2 && t.preparedBlend == pp.blend &&
                      t.preparedContrast == pp.contrast &&
                      prepass.paint1Thresholds.size() == Thresholds(pp.paint1) &&
                      prepass.paint1Levels.size() == Count(pp.paint1) &&
                      prepass.paint2Thresholds.size() == Thresholds(pp.paint2) &&
                      prepass.paint2Levels.size() == Count(pp.paint2);
    if (!fits)
        throw PrepassMismatch("The Poster Paint tables were not prepared for these settings; the picture has to be "
                              "prepared again before it is rendered.");
    return t;
}

// Copies the N floats a pass returns into the front of the statistics. The static_assert rejects a
// pass whose head would not fit. Entries past N keep whatever the working copy already held.
template <std::size_t N>
void TakeHead(PrepassHead& head, const std::array<float, N>& values)
{
    static_assert(N <= PrepassStatisticsCount);
    std::copy(values.begin(), values.end(), head.statistics.begin());
}

// Gives the Marker settings only when they will be drawn: for Roto when RotoDecisions chooses
// Marker, and for Outlines Only when the overlay is active. Every other style gives null.
// DrawsMarker, MarkerPlane and FindMarkerLines all decide through this one test, so they agree.
const MarkerSettings* DrawnMarker(const ZintraSettings& z)
{
    if (z.style == StyleRoto)
        return RotoDecisions(z.roto).marker ? z.roto.marker : nullptr;
    if (z.style == StyleOutlinesOnly)
        return OverlayActive(z.outlinesOnly.marker) ? z.outlinesOnly.marker : nullptr;
    return nullptr;
}

}  // namespace

bool DrawsMarker(const ZintraSettings& settings) { return DrawnMarker(settings) != nullptr; }

// Builds a fresh settings record for this tile from the index and scale. It then sets the working
// planes, then the tile origin (which depends on those planes), then the lent Marker lines, and
// finally calls the chosen style's render inside a host scope.
PlanarImage ZintraPlugin::RenderStyle(const PrepassData& prepass, const PlanarImage& planes, std::uint64_t& index,
                                      float scale, int tileLeft, int tileTop, int fullWidth,
                                      int fullHeight, const PictureMarkerLines* markerLines) const
{
    ZintraSettings z;
    ReadSettings(z, index, scale, planes.cols, planes.rows);
    const PlanarImage work = StylePlanes(planes, z.style);
    z.SetPlanes(work);
    SetTileOrigin(z, tileLeft, tileTop, fullWidth, fullHeight);
    // Both blocks receive the lines; only the block of the active style is read.
    z.roto.markerLines = markerLines;
    z.outlinesOnly.markerLines = markerLines;

    Plugin::Host* host = NeedHost(host_);
    // The scope lives until the style's function returns, covering the whole render.
    const Effect::HostScope scope(host);
    const float* head = prepass.head.statistics.data();
    const StyleTable& s = Styles();
    switch (z.style) {
    case StyleRoto: {
        // Either side below 15 rejects the tile; for example, a 14 x 200 tile throws TileTooSmall.
        if (work.cols < RotoMinimumTile || work.rows < RotoMinimumTile)
            throw TileTooSmall(work.rows, work.cols, RotoMinimumTile);
        const auto render = Need(s.renderRoto, z.style, "render");
        // The palette is passed only for Flat Detailed and the tables only for Poster Paint,
        // matching the Roto render's contract. The tables are checked against these settings
        // first.
        const Effect::FlatDetailedPalette* palette = z.roto.flatDetailed ? &prepass.head.palette : nullptr;
        Effect::PosterPaintLevelTables tables;
        if (z.roto.posterPaint)
            tables = FittingTables(prepass, *z.roto.posterPaint);
        return render(head, palette, z.roto.posterPaint ? &tables : nullptr, &z.roto, host, &prepass.mainBlur);
    }
    case StyleOutlinesOnly:
        return Need(s.outlinesOnly.render, z.style, "render")(head, &z.outlinesOnly, host);
    case StyleBlacklightEdges:
        return Need(s.blacklightEdges.render, z.style, "render")(head, &z.blacklightEdges, host);
    case StyleGoth:
        return Need(s.goth.render, z.style, "render")(head, &z.goth, host);
    case StyleHeatVision:
        return Need(s.heatVision.render, z.style, "render")(head, &z.heatVision, host);
    }
    // Reached only when the style read from the settings is none of the five cases.
    throw StyleNotAvailable("Unknown style.");
}

// When the settings draw no Marker, this returns an empty plane before touching the planes or the
// host.
Effect::BytePlane ZintraPlugin::MarkerPlane(const PrepassData& prepass, const PlanarImage& planes,
                                            std::uint64_t& index, float scale, int tileLeft, int tileTop,
                                            int fullWidth, int fullHeight) const
{
    ZintraSettings z;
    ReadSettings(z, index, scale, planes.cols, planes.rows);
    if (!DrawnMarker(z))
        return Effect::BytePlane();
    const PlanarImage work = StylePlanes(planes, z.style);
    z.SetPlanes(work);
    SetTileOrigin(z, tileLeft, tileTop, fullWidth, fullHeight);

    Plugin::Host* host = NeedHost(host_);
    const Effect::HostScope scope(host);
    const float* head = prepass.head.statistics.data();
    const StyleTable& s = Styles();
    try {
        if (z.style == StyleRoto) {
            if (work.cols < RotoMinimumTile || work.rows < RotoMinimumTile)
                throw TileTooSmall(work.rows, work.cols, RotoMinimumTile);
            // The same 15-pixel floor as the Roto render applies here, so the plane matches the
            // tile the render would accept.
            return Need(s.markerPlaneRoto, z.style, "Marker plane")(head, &z.roto, host, &prepass.mainBlur);
        }
        return Need(s.markerPlaneOutlinesOnly, z.style, "Marker plane")(head, &z.outlinesOnly, host);
    } catch (const Plugin::Interrupted&) {
        throw QV::Interrupted();
    }
}

// Reads the settings at the plane's own size, finds the Marker edges in the plane in place using
// the marker's thickness and minimum difference, and then packs the result into bits.
void ZintraPlugin::FindMarkerLines(Effect::BytePlane& plane, unsigned char* bits, std::uint64_t& index,
                                   float scale) const
{
    ZintraSettings z;
    ReadSettings(z, index, scale, plane.Cols(), plane.Rows());
    const MarkerSettings* marker = DrawnMarker(z);
    if (!marker)
        throw QV::Exception("The settings draw no Marker lines.");
    Plugin::Host* host = NeedHost(host_);
    const Effect::HostScope scope(host);
    try {
        Effect::MarkerEdgesInPlace(marker->thickness, marker->minimumDifference, plane);
        PackMarkerLines(plane, bits);
    } catch (const Plugin::Interrupted&) {
        throw QV::Interrupted();
    }
}

// An image with no rows or columns only zeroes the head; settings, host and style table are never
// read.
void ZintraPlugin::PrepareStyle(PrepassData& prepass, const PlanarImage& planes, std::uint64_t& index,
                                float scale) const
{
    if (planes.cols < 1 || planes.rows < 1) {
        prepass.ZeroHead();
        return;
    }
    ZintraSettings z;
    ReadSettings(z, index, scale, planes.cols, planes.rows);
    z.SetPlanes(StylePlanes(planes, z.style));
    // The prepare pass always sees the whole image, so its origin is 0, 0 and its full size is the
    // planes' own.
    SetTileOrigin(z, 0, 0, planes.cols, planes.rows);

    Plugin::Host* host = NeedHost(host_);
    const Effect::HostScope scope(host);
    const StyleTable& s = Styles();

    // Everything is computed on a working copy; the record changes only in
    // the commit at the end, which cannot fail.
    PrepassHead work = prepass.head;
    // The kept blur's blocks are reused; it holds nothing until the commit.
    MainBlurMemo memo = std::move(prepass.mainBlur);
    memo.Clear();
    std::vector<std::int32_t> t1, l1, t2, l2;
    // Only a Roto pass with Poster Paint rebuilds the paint vectors. The working vectors start as
    // copies of the record's and are resized to the counts these settings need. The pass writes
    // through the data pointers in the working tables.
    const bool posterPass = z.style == StyleRoto && z.roto.posterPaint != nullptr;
    try {
        switch (z.style) {
        case StyleRoto: {
            const auto prepare = Need(s.prepareRoto, z.style, "prepare pass");
            Effect::PosterPaintLevelTables* tables = nullptr;
            if (posterPass) {
                const PosterPaintSettings& pp = *z.roto.posterPaint;
                t1 = prepass.paint1Thresholds;
                l1 = prepass.paint1Levels;
                t2 = prepass.paint2Thresholds;
                l2 = prepass.paint2Levels;
                t1.resize(Thresholds(pp.paint1));
                l1.resize(Count(pp.paint1));
                t2.resize(Thresholds(pp.paint2));
                l2.resize(Count(pp.paint2));
                work.tables.paint1Thresholds = t1.data();
                work.tables.paint1Levels = l1.data();
                work.tables.paint2Thresholds = t2.data();
                work.tables.paint2Levels = l2.data();
                tables = &work.tables;
            }
            // The palette is written into the working head, not into the record.
            Effect::FlatDetailedPalette* palette = z.roto.flatDetailed ? &work.palette : nullptr;
            TakeHead(work, prepare(palette, tables, &z.roto, host, &memo));
            // The prepared stamps are set only after the pass returns. A later FittingTables then
            // accepts exactly these settings.
            if (posterPass) {
                const PosterPaintSettings& pp = *z.roto.posterPaint;
                work.tables.preparedPaint1 = pp.paint1;
                work.tables.preparedPaint2 = pp.paint2;
                work.tables.preparedBlend = pp.blend;
                work.tables.preparedContrast = pp.contrast;
            }
            break;
        }
        case StyleOutlinesOnly:
            TakeHead(work, Need(s.outlinesOnly.prepare, z.style, "prepare pass")(&z.outlinesOnly, host));
            break;
        case StyleBlacklightEdges:
            TakeHead(work, Need(s.blacklightEdges.prepare, z.style, "prepare pass")(&z.blacklightEdges, host));
            break;
        case StyleGoth:
            TakeHead(work, Need(s.goth.prepare, z.style, "prepare pass")(&z.goth, host));
            break;
        case StyleHeatVision:
            TakeHead(work, Need(s.heatVision.prepare, z.style, "prepare pass")(&z.heatVision, host));
            break;
        }
        // A pass that was cancelled returned zeros; this finds the cancellation
        // before they can reach the record.
        host->Tick(nullptr, 0, 0);
    } catch (const Plugin::Interrupted&) {
        // A cancellation caught here leaves the record's head and paint vectors as they were.
        throw QV::Interrupted();
    }

    // The commit only assigns, moves and swaps. After the swaps, the record owns the newly filled
    // vectors. RepointTables then aims the head's table pointers at the record's own vectors
    // instead of the local ones.
    prepass.head = work;
    prepass.mainBlur = std::move(memo);
    if (posterPass) {
        prepass.paint1Thresholds.swap(t1);
        prepass.paint1Levels.swap(l1);
        prepass.paint2Thresholds.swap(t2);
        prepass.paint2Levels.swap(l2);
    }
    prepass.RepointTables();
}

}  // namespace Plugin
