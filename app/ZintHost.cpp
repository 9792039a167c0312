// The product host: parameters, the prepare-pass cache and its hooks.
#include "app/ZintHost.h"

#include "app/PrepassRules.h"
#include "plugin/FourCharCode.h"

namespace Zintra {

using Plugin::ZintraPlugin;
using QV::Host::App::HostAdapter;

ZintHost::ZintHost() : prepassSource_(this) {}

// Taking the lock first means the prepass source is released only after any hook holding the lock
// has left.
ZintHost::~ZintHost()
{
    const std::lock_guard<std::mutex> lock(cacheLock_);
    prepassSource_.Reset();
}

void ZintHost::DefineParameters(Parameters& set)
{
    HostAdapter adapter(this);
    ZintraPlugin plugin(&set, &adapter, &set);
    plugin.DefineParameters();
    // Appended after the effect's own parameters, at the index kBlendWithOriginal that Render
    // reads the mix fraction from.
    plugin.AddPercent(Plugin::FourCharCode("ZIbl"), "Blend With Original", 0.0);
}

void ZintHost::OnFileSelected()
{
    // All three caches go together: PrepareRender then finds no source and reloads it, SetupRender
    // reruns the pass, and MarkerLinesFor finds the lines anew.
    const std::lock_guard<std::mutex> lock(cacheLock_);
    prepassSource_.Reset();
    prepassValid_ = false;
    markerLines_.Forget();
}

void ZintHost::Read(Parameters& set, Plugin::ZintraSettings& z, float scale, std::int64_t w, std::int64_t h)
{
    std::uint64_t index = 0;
    ZintraPlugin(&set).ReadSettings(z, index, scale, static_cast<int>(w), static_cast<int>(h));
}

float ZintHost::CurrentPrepassScale()
{
    const Rect picture = GetImageRect();
    // e.g. a 4000 x 3000 picture gives sqrt(1048576 / 12000000), about 0.296, or 0.25 when the
    // preview scale is 0.25.
    return PrepassScale(picture.Width(), picture.Height(), GetPreviewScale());
}

void ZintHost::PrepareRender(Parameters& set, const Rect&)
{
    const std::lock_guard<std::mutex> lock(cacheLock_);
    // A final render loads its picture afresh, so lines found on the preview's picture cannot
    // serve it.
    if (!IsPreviewMode())
        markerLines_.Forget();
    const Rect picture = GetImageRect();
    Plugin::ZintraSettings z;
    Read(set, z, 1.0f, picture.Width(), picture.Height());
    if (!SettingsNeedPrepass(z))
        return;
    const float t = PrepassScale(picture.Width(), picture.Height(), GetPreviewScale());
    // A loaded source at exactly this scale is kept, along with the pass computed on it.
    if (prepassSource_.Origin() && prepassSource_.GetScale() == t)
        return;
    prepassValid_ = false;
    prepassSource_.Reset();
    prepassSource_.LoadFile(0, t, true);
}

void ZintHost::SetupRender(Parameters& set, const Rect&)
{
    const std::lock_guard<std::mutex> lock(cacheLock_);
    const Rect picture = GetImageRect();
    {
        Plugin::ZintraSettings z;
        Read(set, z, 1.0f, picture.Width(), picture.Height());
        if (!SettingsNeedPrepass(z))
            return;
    }
    // The pass is computed at the scale of the source it runs on; the
    // preview scale may have moved since PrepareRender loaded it.
    const float t = prepassSource_.Origin() ? prepassSource_.GetScale()
                                            : PrepassScale(picture.Width(), picture.Height(), GetPreviewScale());
    const std::int64_t w = prepassSource_.GetBounds().Width(), h = prepassSource_.GetBounds().Height();
    // The fresh settings are read at the source's scale and size, as the cached ones were, so the
    // comparison matches like with like.
    if (prepassValid_) {
        Plugin::ZintraSettings z;
        Read(set, z, t, w, h);
        if (!SettingsDifferForPrepass(cachedSettings_, z))
            return;
    }
    // Marked invalid before the run, so a run that throws leaves the pass to be rerun at the next
    // SetupRender rather than reused.
    prepassValid_ = false;
    prepass_.ZeroHead();
    RunPrepass(set, prepassSource_, prepass_);
    ++prepassRuns_;
    Read(set, cachedSettings_, t, w, h);
    prepassValid_ = true;
}

void ZintHost::GetTileSize(const Rect& picture, std::int64_t& width, std::int64_t& height)
{
    // The final render's tile size, handed to the base host as its starting values.
    width = kRenderTileSize;
    height = kRenderTileSize;
    Host::GetTileSize(picture, width, height);
}

void ZintHost::RenderTile(Parameters& set, Image& source, Image& target, Image&, Image**)
{
    const std::lock_guard<std::mutex> lock(cacheLock_);
    // Under the lock, so the kept pass, its source and the Marker lines cannot change while a tile
    // reads them.
    Render(set, prepass_, source, target, markerLines_,
           IsPreviewMode() ? TooSmallPicture::PassSource : TooSmallPicture::Refuse);
}

void ZintHost::RenderRegion(Parameters& set, Image& source, Image& target, Image&, Image**)
{
    // A pass of its own over the whole source and an empty Marker cache, so nothing kept is read
    // or changed and no lock is needed.
    Plugin::PrepassData prepass;
    RunPrepass(set, source, prepass);
    MarkerLinesCache lines;
    Render(set, prepass, source, target, lines);
}

}  // namespace Zintra
