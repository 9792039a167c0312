#pragma once
// The effect plug-in object: a small value built around each call into the
// effect. It defines the effect's parameters in a set (the definer role, while
// a definition target is set), reads a call's ZintraSettings at a scale, and
// dispatches the prepare pass, the tile render, the tile margin and the
// minimum input size by style.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "effect/core/PluginHost.h"
#include "host/param/Parameters.h"
#include "plugin/PrepassData.h"
#include "plugin/StyleTable.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

class ZintraPlugin;

// The nine codes of one blur group, in order: type key, blur-type choice type,
// radius key, thresh key, quality key, quality choice type, blurring key,
// test radius key, blur radius key.
struct BlurGroupKeys {
    std::uint32_t typeKey;
    std::uint32_t typeChoiceType;
    std::uint32_t radiusKey;
    std::uint32_t threshKey;
    std::uint32_t qualityKey;
    std::uint32_t qualityChoiceType;
    std::uint32_t blurringKey;
    std::uint32_t testRadiusKey;
    std::uint32_t blurRadiusKey;

    // Appends the group's seven entries (" Type", " Radius", " Thresh",
    // " Quality", " Blurring", " Test Radius", " Blur Radius") through the
    // definer. blurTypeCodes holds the four type codes in label order,
    // qualityCodes the two quality codes.
    void Define(const std::int32_t* blurTypeCodes, const std::int32_t* qualityCodes, ZintraPlugin& definer,
                const std::string& groupName, std::int32_t defaultType, std::int32_t defaultRadius,
                std::int32_t defaultThresh) const;
};

class ZintraPlugin {
public:
    using Parameters = QV::Host::Param::Parameters;

    // parameters: the set the accessors read. host: the Plugin::Host handed to
    // every prepare pass and style render (may be null for define and read
    // calls). definitionTarget: the set the Add operations append to, or null.
    explicit ZintraPlugin(const Parameters* parameters, Plugin::Host* host = nullptr,
                          Parameters* definitionTarget = nullptr);

    // When false, every colour parameter reads as grey (3r + 6g + b) / 10.
    void SetColorAllowed(bool allowed) { colorAllowed_ = allowed; }
    // The styles the dispatchers call; the build's own by default.
    void UseStyles(const StyleTable& styles) { styles_ = &styles; }

    // ---- Definer. Each Add appends one entry to the definition target and
    // throws ParameterError when there is none.
    void AddInt(std::uint32_t key, const std::string& name, std::int32_t value, std::int32_t sliderMin,
                std::int32_t sliderMax, std::int32_t hardMin, std::int32_t hardMax);
    void AddDouble(std::uint32_t key, const std::string& name, double value, double sliderMin, double sliderMax,
                   double hardMin, double hardMax);
    // A percent from a fraction (0.25 stores 25), range 0 to 100, NotScaled.
    void AddPercent(std::uint32_t key, const std::string& name, double fraction);
    void AddBool(std::uint32_t key, const std::string& name, bool value);
    void AddColor(std::uint32_t key, const std::string& name, double r, double g, double b);
    // labels: a list ended by a null pointer. codes: one per label, or null; a
    // 0 code ends the codes (that label and every later one get code 0).
    // Returns false, appending nothing, when there is no definition target.
    bool AddChoiceV(std::uint32_t key, std::int32_t choiceType, const std::int32_t* codes,
                    const std::string& name, std::int32_t defaultIndex, const char* const* labels);
    // The same with the labels listed; throws ParameterError without a target.
    void AddChoice(std::uint32_t key, std::int32_t choiceType, const std::int32_t* codes, const std::string& name,
                   std::int32_t defaultIndex, std::initializer_list<const char*> labels);
    // Appends the effect's 152 entries in index order (ParameterTable.cpp).
    void DefineParameters();

    // ---- Typed accessors. An index beyond the set throws ParameterError.
    std::int32_t GetInt(std::uint64_t index) const;
    // A choice index clamped to 0 .. labels - 1, whatever the set holds.
    std::int32_t GetChoice(std::uint64_t index) const;
    bool GetBool(std::uint64_t index) const;
    double GetDouble(std::uint64_t index) const;
    double GetFraction(std::uint64_t index) const;
    void GetColor(std::uint64_t index, double& r, double& g, double& b) const;
    void GetColorF(std::uint64_t index, float& r, float& g, float& b) const;

    // ---- Reader (SettingsReader.cpp).
    // Reads the seven entries of a blur group from index on, advancing it by
    // seven; returns whether the group is active. With width and height above
    // 0 the radii are limited to (min(width, height) - 1) / 2.
    bool ReadBlurGroup(std::uint64_t& index, BlurGroupSettings& record, float scale, int width, int height) const;
    // Reads all 152 entries into the record (its planes records are left as
    // they were) and leaves index at 152, where the host's own entries begin.
    void ReadSettings(ZintraSettings& record, std::uint64_t& index, float scale, int width, int height) const;

    // ---- Dispatchers (StyleDispatch.cpp).
    // Renders one tile: planes is the tile's input rectangle (never changed
    // here), tileLeft and tileTop its origin in the image, fullWidth and
    // fullHeight the image's size (0: the planes' cols and rows). Returns the style's result, which is
    // the empty record only when the render was cancelled. A Roto tile below
    // 15 x 15 throws TileTooSmall; Poster Paint tables that do not fit the
    // settings throw PrepassMismatch; a style not built throws
    // StyleNotAvailable.
    // markerLines, when given, lends the whole picture's Marker lines
    // (FindMarkerLines), which the tile then reads instead of finding its
    // own; they must cover the tile (std::invalid_argument otherwise).
    PlanarImage RenderStyle(const PrepassData& prepass, const PlanarImage& planes, std::uint64_t& index, float scale,
                            int tileLeft, int tileTop, int fullWidth, int fullHeight,
                            const PictureMarkerLines* markerLines = nullptr) const;
    // The plane the tile's Marker would find its edges in, for the arguments
    // of RenderStyle; empty when the style draws no Marker. Throws
    // QV::Interrupted when cancelled.
    Effect::BytePlane MarkerPlane(const PrepassData& prepass, const PlanarImage& planes, std::uint64_t& index,
                                  float scale, int tileLeft, int tileTop, int fullWidth, int fullHeight) const;
    // Finds the Marker lines of a whole picture in its Marker plane (each
    // sample as MarkerPlane gives it for a tile holding it): MarkerEdges with
    // the settings' thickness and minimum difference, packed into `bits` as
    // PictureMarkerLines holds them (rows x RowBytes(cols) bytes). The lines
    // are found in the plane itself, which is left holding them unpacked (a
    // whole picture's plane is large). Throws QV::Interrupted when cancelled.
    void FindMarkerLines(Effect::BytePlane& plane, unsigned char* bits, std::uint64_t& index, float scale) const;
    // Runs the chosen style's prepare pass over a whole image. Commits all or
    // nothing: on cancellation (thrown on as QV::Interrupted), out of memory
    // or any other failure the PrepassData is left byte for byte as it was.
    void PrepareStyle(PrepassData& prepass, const PlanarImage& planes, std::uint64_t& index, float scale) const;

    // ---- Sizes (TileMargins.cpp). The smallest width and height an input
    // rectangle must have at this scale.
    int GetMinimumInputSize(std::uint64_t& index, float scale) const;

private:
    Parameters& Target() const;
    const QV::Host::Param::ParameterEntry& EntryAt(std::uint64_t index) const;
    const StyleTable& Styles() const { return *styles_; }

    bool colorAllowed_ = true;
    const Parameters* parameters_;
    Parameters* definitionTarget_;
    Plugin::Host* host_;
    const StyleTable* styles_;
};

// Whether the record's style draws Marker: an active Marker of the Roto
// style or of Outlines Only.
bool DrawsMarker(const ZintraSettings& settings);

// The input margin of a tile: the margin function of the record's style
// (TileMargins.h), for a record read with width and height 0.
int GetStyleMargin(const ZintraSettings& settings);

}  // namespace Plugin
