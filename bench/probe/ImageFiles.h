#pragma once
// Reading and writing the probe's image files through FreeImage.
#include <string>

#include "effect/core/EffectImage.h"

namespace Probe {

// An "RGB" image, or an "L" image for a one-channel (greyscale) file.
// Throws std::runtime_error when the file cannot be read.
Effect::ByteImage LoadImage(const std::string& path);

// Byte results as PNG (grey or RGB); float results as 32-bit float TIFF
// (one channel, or three as one RGB float image). Throws on failure.
void SavePlane(const Effect::BytePlane& plane, const std::string& path);
void SaveImage(const Effect::ByteImage& image, const std::string& path);
void SaveFloatPlane(const Effect::FloatPlane& plane, const std::string& path);
void SaveFloatImage(const Effect::FloatImage& image, const std::string& path);

}  // namespace Probe
