#pragma once
// A preset's thumbnail: the sample picture rendered with the preset's
// settings through the product host, at most about a megapixel, stretched to
// 138 x 89; and the stored thumbnail read back for display.
#include <wx/image.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/ZintHost.h"

namespace Zintra {

inline constexpr int kThumbnailWidth = 138;
inline constexpr int kThumbnailHeight = 89;
// The size the preset column shows a thumbnail at.
inline constexpr int kThumbnailShownWidth = 130;
inline constexpr int kThumbnailShownHeight = 98;

// The longest sample, as a multiple of its shorter side, made into a thumbnail.
inline constexpr int kMaxSampleAspect = 64;

// The file name of the sample picture, in the sample folder.
inline constexpr char kSampleFileName[] = "sample.jpg";

// The most pixels a stored thumbnail, or the sample, may claim: far above
// the 138 x 89 a thumbnail is written at and any sample shipped, far below a
// picture whose decode would hold the start-up for seconds and gigabytes.
inline constexpr std::uint64_t kMaxThumbnailPixels = std::uint64_t(1) << 24;

// Reads a PNG or JPEG file through a byte stream, so that any path (UTF-8,
// whatever the locale) works and a special file is never waited on. None
// when the file is missing, unreadable, not a PNG or JPEG, or claims more
// than `maxPixels` pixels (found from its header, before any decoding).
std::optional<wxImage> LoadImageFile(const std::filesystem::path& path,
                                     std::uint64_t maxPixels = kMaxThumbnailPixels);

// The picture reduced, keeping its aspect, to at most 1,048,576 pixels (the
// prepare pass's budget, which bounds the time a thumbnail takes whatever
// the sample's size); `scale` receives the factor, 1 when it was small enough.
// For pictures at most 64 times as long as wide (see RenderThumbnailImage).
wxImage ReduceToBudget(const wxImage& picture, float& scale);

// Renders the sample (reduced to the budget, rendered at that scale) with the
// set through the host's self-contained region render and stretches the
// result to 138 x 89, RGB without alpha. Throws what the render throws
// (QV::Exception when the style cannot render a picture so small, among
// others); an empty sample, or one more than 64 times as long as it is
// wide, is refused with QV::Exception.
wxImage RenderThumbnailImage(ZintHost& host, QV::Host::Param::Parameters& set, const wxImage& sample);

// The image as PNG file bytes; empty when the encoder fails.
std::string EncodePng(const wxImage& image);

}  // namespace Zintra
