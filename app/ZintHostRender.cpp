// The tile render of the product host: the input rectangle of a region, the
// source split into planes, the style's render, and the result written back,
// with the extra channels and the mix with the source.
#include <malloc.h>

#include <algorithm>
#include <memory>

#include "app/PlanePixels.h"
#include "app/ZintHost.h"
#include "host/app/ParallelRows.h"
#include "host/app/TileGrid.h"
#include "host/system/AlignedBuffer.h"
#include "host/system/LargeBlockCache.h"
#include "plugin/PluginErrors.h"

namespace Zintra {

using Plugin::ZintraPlugin;
using QV::Host::App::HostAdapter;

namespace {

// Plane buffers of the host's aligned storage for an input of `channels`
// channels: red, green and blue for three or more, one grey plane otherwise.
// A picture whose rows already are one packed 8-bit plane is used in place.
struct InputPlanes {
    QV::AlignedBuffer buffers[3];
    PlanarImage planes;

    InputPlanes(QV::Host::App::Host* host, const unsigned char* s, const Image& image, const Rect& rect)
    {
        const std::int64_t w = rect.Width(), h = rect.Height();
        planes.rows = static_cast<int>(h);
        planes.cols = static_cast<int>(w);
        const int n = image.GetChannels();
        const int b = image.GetBits() / 8;
        if (n == 1 && b == 1 && image.GetStride() == w) {
            planes.grey = const_cast<unsigned char*>(s);
            return;
        }
        const std::uint64_t size = static_cast<std::uint64_t>(w * h);
        if (n >= 3) {
            unsigned char** p[3] = {&planes.red, &planes.green, &planes.blue};
            for (int c = 0; c < 3; ++c) {
                buffers[c].Allocate(size);
                *p[c] = static_cast<unsigned char*>(buffers[c].Data());
            }
        } else {
            buffers[0].Allocate(size);
            planes.grey = static_cast<unsigned char*>(buffers[0].Data());
        }
        if (!size)
            return;
        const std::int64_t stride = image.GetStride();
        QV::Host::App::ForRowRanges(host, h, stride, [&](std::int64_t first, std::int64_t end) {
            const Rect rows{rect.x0, static_cast<std::int32_t>(rect.y0 + first), rect.x1,
                            static_cast<std::int32_t>(rect.y0 + end)};
            DeinterleaveToPlanes(s + first * stride, b, image.PixelBytes(), stride, n, rows,
                                 PlaneRows(planes, first, end));
        });
    }
};

// The planes a style returned, given back to the host's memory service on
// every way out, each distinct block once.
class ResultPlanes {
public:
    ResultPlanes(Plugin::Host& host, const PlanarImage& planes) : host_(host), planes_(planes) {}
    ~ResultPlanes()
    {
        unsigned char* blocks[4] = {planes_.red, planes_.green, planes_.blue, planes_.grey};
        for (int i = 0; i < 4; ++i)
            if (blocks[i] && std::find(blocks, blocks + i, blocks[i]) == blocks + i)
                host_.Free(blocks[i]);
    }
    ResultPlanes(const ResultPlanes&) = delete;
    ResultPlanes& operator=(const ResultPlanes&) = delete;
    const PlanarImage& Planes() const { return planes_; }

private:
    Plugin::Host& host_;
    PlanarImage planes_;
};

}  // namespace

Rect ZintHost::GetInputRect(Parameters& set, const Rect& output, const Rect& limits,
                            std::vector<QV::Host::App::ExtraInput>*)
{
    return InputRectAt(set, output, limits, GetPreviewScale());
}

Rect ZintHost::InputRectAt(Parameters& set, const Rect& R, const Rect& L, float scale)
{
    const ZintraPlugin plugin(&set);
    Plugin::ZintraSettings z;
    std::uint64_t index = 0;
    plugin.ReadSettings(z, index, scale, 0, 0);
    // A record read without planes stands for a colour input, which is what
    // every host image is: the margin then covers the painting's reach.
    const std::int64_t c = Plugin::GetStyleMargin(z);
    index = 0;
    const std::int64_t m = plugin.GetMinimumInputSize(index, scale);
    std::int64_t x0 = std::max<std::int64_t>(R.x0 - c, L.x0), x1 = std::min<std::int64_t>(R.x1 + c, L.x1);
    std::int64_t y0 = std::max<std::int64_t>(R.y0 - c, L.y0), y1 = std::min<std::int64_t>(R.y1 + c, L.y1);
    if (x1 - x0 < m)
        x0 = std::max<std::int64_t>(R.x1 - m, L.x0);
    if (x1 - x0 < m)
        x1 = std::min<std::int64_t>(R.x0 + m, L.x1);
    if (y1 - y0 < m)
        y0 = std::max<std::int64_t>(R.y1 - m, L.y0);
    if (y1 - y0 < m)
        y1 = std::min<std::int64_t>(R.y0 + m, L.y1);
    return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1),
                static_cast<std::int32_t>(y1)};
}

std::int64_t ZintHost::MinimumPictureSide(Parameters& set)
{
    const ZintraPlugin plugin(&set);
    std::uint64_t index = 0;
    return plugin.GetMinimumInputSize(index, 1.0f);
}

void ZintHost::RunPrepass(Parameters& set, const Image& image, Plugin::PrepassData& prepass)
{
    HostAdapter adapter(this);
    const ZintraPlugin plugin(&set, &adapter);
    const Rect& rect = image.GetRect();
    const unsigned char* origin = rect.Empty() ? nullptr : image.Origin();
    const InputPlanes input(this, origin, image, origin ? rect : Rect{});
    std::uint64_t index = 0;
    plugin.PrepareStyle(prepass, input.planes, index, image.GetScale());
}

const Plugin::PictureMarkerLines& ZintHost::MarkerLinesFor(Parameters& set, const Plugin::PrepassData& prepass,
                                                           const Image& S, MarkerLinesCache& kept)
{
    const float scale = S.GetScale();
    const Rect& picture = S.GetRect();
    {
        Plugin::ZintraSettings z;
        Read(set, z, scale, 0, 0);
        if (kept.valid && kept.madeAt == kept.serial && kept.scale == scale && kept.rect == picture &&
            kept.bounds == S.GetBounds() && kept.statistics == prepass.head.statistics &&
            Plugin::SameSettingValues(kept.settings, z))
            return kept.lines;
    }
    kept.valid = false;
    if (picture.Empty())
        throw QV::Exception("The picture to find the Marker lines in is empty.");
    const int cols = static_cast<int>(picture.Width()), rows = static_cast<int>(picture.Height());
    MarkerLinesCache::Samples samples(std::size_t(cols) * std::size_t(rows));

    // The plane Marker finds its lines in, tile by tile as the render makes
    // it (each tile from its input rectangle, so every sample is the one the
    // render's own tile would find), then the lines of the whole plane.
    HostAdapter adapter(this);
    const ZintraPlugin plugin(&set, &adapter);
    const int fullWidth = static_cast<int>(S.GetBounds().Width());
    const int fullHeight = static_cast<int>(S.GetBounds().Height());
    QV::Host::App::KeptBlocksPerTile keptBlocks;
    for (const Rect& tile : QV::Host::App::TileGrid(picture, kRenderTileSize, kRenderTileSize)) {
        const Rect I = Rect::Intersect(InputRectAt(set, tile, S.GetBounds(), scale), picture);
        keptBlocks.Before(I);
        const InputPlanes input(this, S.Pixel(I.x0, I.y0), S, I);
        std::uint64_t index = 0;
        const Effect::BytePlane plane = plugin.MarkerPlane(prepass, input.planes, index, scale, I.x0, I.y0, fullWidth,
                                                                   fullHeight);
        if (plane.Rows() != I.Height() || plane.Cols() != I.Width())
            throw QV::Exception("The style made no Marker plane of its tile's size.");
        const std::size_t width = std::size_t(tile.Width());
        QV::Host::App::ForRowRanges(this, tile.Height(), tile.Width(), [&](std::int64_t first, std::int64_t end) {
            for (std::int64_t y = tile.y0 + first; y < tile.y0 + end; ++y)
                std::copy_n(plane.Row(static_cast<int>(y - I.y0)) + (tile.x0 - I.x0), width,
                            samples.data() + std::size_t(y - picture.y0) * std::size_t(cols) +
                                std::size_t(tile.x0 - picture.x0));
        });
    }
    // The tiles' blocks are of no size finding the lines asks for.
    QV::Host::System::ReleaseKeptBlocks();
    malloc_trim(0);
    kept.bits.resize(std::size_t(rows) * Plugin::PictureMarkerLines::RowBytes(cols));
    std::uint64_t index = 0;
    Effect::BytePlane whole = Effect::BytePlane::Borrow(samples.data(), rows, cols);
    plugin.FindMarkerLines(whole, kept.bits.data(), index, scale);

    // The plane and the whole-picture blocks that finding the lines let go
    // are of no size a tile asks for: kept, they would only add to the
    // render's peak.
    MarkerLinesCache::Samples().swap(samples);
    QV::Host::System::ReleaseKeptBlocks();
    malloc_trim(0);
    Read(set, kept.settings, scale, 0, 0);
    kept.statistics = prepass.head.statistics;
    kept.rect = picture;
    kept.bounds = S.GetBounds();
    kept.scale = scale;
    kept.madeAt = kept.serial;
    kept.lines = Plugin::PictureMarkerLines{kept.bits.data(), picture.x0, picture.y0, rows, cols};
    kept.valid = true;
    ++kept.finds;
    return kept.lines;
}

void ZintHost::Render(Parameters& set, const Plugin::PrepassData& prepass, const Image& S, Image& T,
                      MarkerLinesCache& kept, TooSmallPicture tooSmall)
{
    const Rect& target = T.GetRect();
    if (target.Empty())
        return;
    if (!S.Origin() || !T.Origin() || S.GetChannels() != T.GetChannels() || S.GetBits() != 8 || T.GetBits() != 8)
        throw QV::Exception("The picture to render has no 8-bit samples to render from.");
    // A step of the style that refuses an input too small for it: true when
    // the caller lets such a picture through unrendered.
    const auto refusedAsTooSmall = [tooSmall](auto&& step) {
        try {
            step();
            return false;
        } catch (const Plugin::TileTooSmall&) {
            if (tooSmall == TooSmallPicture::Refuse)
                throw;
            return true;
        }
    };
    // The whole picture's Marker lines first: they are found from the source
    // as it stands, before this tile's own buffers are taken.
    const Plugin::PictureMarkerLines* lines = nullptr;
    bool passSource = refusedAsTooSmall([&] {
        Plugin::ZintraSettings z;
        Read(set, z, S.GetScale(), 0, 0);
        if (Plugin::DrawsMarker(z))
            lines = &MarkerLinesFor(set, prepass, S, kept);
    });
    HostAdapter adapter(this);
    const ZintraPlugin plugin(&set, &adapter);

    const Rect I = Rect::Intersect(InputRectAt(set, target, S.GetBounds(), S.GetScale()), S.GetRect());
    if (!Rect::Contains(I, target))
        throw QV::Exception("The source does not hold the region to render.");
    const unsigned char* s = S.Pixel(I.x0, I.y0);
    const InputPlanes input(this, s, S, I);

    PlanarImage rendered;
    if (!passSource)
        passSource = refusedAsTooSmall([&] {
            std::uint64_t index = 0;
            rendered = plugin.RenderStyle(prepass, input.planes, index, S.GetScale(), I.x0, I.y0,
                                          static_cast<int>(S.GetBounds().Width()),
                                          static_cast<int>(S.GetBounds().Height()), lines);
        });
    const ResultPlanes result(adapter, rendered);
    // An empty result is a cancelled render: nothing of it may reach the
    // picture as if it were rendered.
    if (!passSource && (result.Planes().rows <= 0 || result.Planes().cols <= 0))
        throw QV::Interrupted();
    // A picture let through unrendered is written from its own planes, and
    // mixed with itself, as a rendered one would be.
    const PlanarImage& planes = passSource ? input.planes : result.Planes();

    const int n = T.GetChannels();
    const int sb = S.GetBits() / 8, tb = T.GetBits() / 8;
    const float f = static_cast<float>(plugin.GetFraction(kBlendWithOriginal));
    CheckPlanesForImage(planes, n, I, target);
    // Band by band, each band's rows written, given their extra channels and
    // mixed while they are at hand.
    QV::Host::App::ForRowRanges(
        this, target.Height(), target.Width() * T.PixelBytes(), [&](std::int64_t first, std::int64_t end) {
            const Rect rows{target.x0, static_cast<std::int32_t>(target.y0 + first), target.x1,
                            static_cast<std::int32_t>(target.y0 + end)};
            unsigned char* t = T.Pixel(rows.x0, rows.y0);
            WritePlanesToImage(planes, t, tb, T.PixelBytes(), T.GetStride(), n, I, rows);
            CopyExtraChannels(s, sb, S.PixelBytes(), S.GetStride(), t, tb, T.PixelBytes(), T.GetStride(), n, I, rows);
            BlendWithOriginal(s, sb, S.PixelBytes(), S.GetStride(), t, tb, T.PixelBytes(), T.GetStride(), n, I, rows,
                              f);
        });
}

}  // namespace Zintra
