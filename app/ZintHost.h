#pragma once
// The product's host: fills the application host's hooks with the effect.
// Besides defining the parameters and rendering tiles it keeps the prepare
// pass of the current file: a copy of the file reduced to about a megapixel
// (the prepass source), the style's prepare pass over it, and the settings
// it was computed with, reused by every tile of the preview and of the final
// render until a setting the pass reads changes or another file is chosen.
//
// It also keeps the Marker lines of the picture its tiles render from
// (MarkerLinesCache.h).
//
// Threads: the caches are guarded by one lock taken by every hook that reads
// or changes them (PrepareRender, SetupRender, RenderTile, OnFileSelected),
// so a file change never releases the prepass source under a render that
// reads it. RenderRegion works on its own prepare pass and Marker lines and
// takes no lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/MarkerLinesCache.h"
#include "host/app/Host.h"
#include "plugin/PrepassData.h"
#include "plugin/ZintraPlugin.h"
#include "plugin/ZintraSettings.h"

namespace Zintra {

using QV::Host::App::Image;
using QV::Host::App::Rect;
using QV::Host::Param::Parameters;

// The index of "Blend With Original", after the effect's own parameters.
inline constexpr std::uint64_t kBlendWithOriginal = 152;
// The tile size of a final render.
inline constexpr std::int64_t kRenderTileSize = 1024;

// What a render does with a picture smaller than its style renders (a Roto
// picture under 15 pixels): a final render refuses it, so that nothing
// unrendered is written to a file; a preview shows it as it is.
enum class TooSmallPicture { Refuse, PassSource };

class ZintHost : public QV::Host::App::Host {
public:
    ZintHost();
    ~ZintHost() override;

    // The effect's parameters, then "Blend With Original" (percent, 0).
    void DefineParameters(Parameters& set) override;
    // Forgets the prepass source, the pass computed on it and the Marker
    // lines.
    void OnFileSelected() override;
    // Loads the prepass source when the settings need a prepare pass and it
    // is missing or at another scale. Outside preview mode (a final render,
    // which loads its picture afresh) the kept Marker lines are forgotten.
    void PrepareRender(Parameters& set, const Rect& rect) override;
    // Brings the prepare pass up to date for these settings.
    void SetupRender(Parameters& set, const Rect& rect) override;
    // Renders the target view from the source with the kept prepare pass; in
    // preview mode a picture too small for the style passes unrendered.
    void RenderTile(Parameters& set, Image& source, Image& target, Image& scratch, Image** extraInputs) override;
    // A render with a prepare pass of its own over `source`; the cache is
    // left alone.
    void RenderRegion(Parameters& set, Image& source, Image& target, Image& scratch, Image** extraInputs) override;
    // The output grown by the style's margin at the preview scale, kept
    // inside `limits` and widened to the style's minimum size.
    Rect GetInputRect(Parameters& set, const Rect& output, const Rect& limits,
                      std::vector<QV::Host::App::ExtraInput>* extraInputs) override;
    // Every picture is worked on in 8 bits per channel.
    bool KeepHighBitDepth() override { return false; }
    // The style's smallest input at full size.
    std::int64_t MinimumPictureSide(Parameters& set) override;
    void GetTileSize(const Rect& picture, std::int64_t& width, std::int64_t& height) override;

    // Renders the part of the picture covered by target's rectangle from the
    // source (which holds all of it) with the given prepare pass. Throws
    // QV::Interrupted when cancelled and QV::Exception when the style cannot
    // render the region: the target then holds no rendered result for the
    // region. An input too small for the style throws Plugin::TileTooSmall,
    // or with PassSource gives the target the source, as the style's empty
    // result does in the preview. A style that draws Marker
    // reads the lines of the whole source from `lines`, found there first
    // when they are not those of this source, settings and pass.
    void Render(Parameters& set, const Plugin::PrepassData& prepass, const Image& source, Image& target,
                MarkerLinesCache& lines, TooSmallPicture tooSmall = TooSmallPicture::Refuse);
    // The Marker lines of the whole source (what it holds) for these
    // settings and pass: the kept ones when they came from the same, found
    // anew otherwise.
    const Plugin::PictureMarkerLines& MarkerLinesFor(Parameters& set, const Plugin::PrepassData& prepass,
                                                     const Image& source, MarkerLinesCache& lines);
    // The style's prepare pass over a whole image.
    void RunPrepass(Parameters& set, const Image& image, Plugin::PrepassData& prepass);
    // GetInputRect at an explicit scale.
    Rect InputRectAt(Parameters& set, const Rect& output, const Rect& limits, float scale);

    // The prepass scale of the current file at the preview scale.
    float CurrentPrepassScale();

    // ---- About box (ZintHostAbout.cpp) ----
    // The product line, the makers, then the host's notices.
    std::string AboutText();
    // Shows the about text in a box titled "Zintra!" with an OK button.
    void ShowAbout();
    // Appends the notices of the libraries the program ships with; none here.
    virtual void AppendAboutNotes(std::string& text);
    // An information box with an OK button, owned by the main window.
    int ShowMessageBox(const std::string& text, const std::string& title);

    // For tests: the cache as it stands.
    const Image& PrepassSource() const { return prepassSource_; }
    const Plugin::PrepassData& Prepass() const { return prepass_; }
    bool PrepassValid() const { return prepassValid_; }
    // How many prepare passes the cache has run.
    std::uint64_t PrepassRuns() const { return prepassRuns_; }
    // How many times the kept Marker lines were found.
    std::uint64_t MarkerLineFinds() const { return markerLines_.finds; }

private:
    // Settings of the set read at a scale for a picture size.
    void Read(Parameters& set, Plugin::ZintraSettings& z, float scale, std::int64_t w, std::int64_t h);

    std::mutex cacheLock_;
    Plugin::PrepassData prepass_;
    Image prepassSource_;
    Plugin::ZintraSettings cachedSettings_;
    bool prepassValid_ = false;
    std::uint64_t prepassRuns_ = 0;
    MarkerLinesCache markerLines_;
};

// The host the application creates: the product host with the image
// library's notice in its about box.
class ZintraPluginApp : public ZintHost {
public:
    void AppendAboutNotes(std::string& text) override;
};

}  // namespace Zintra
