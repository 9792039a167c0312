#pragma once
// Checks of a picture file's own structure, made before FreeImage decodes it:
// several of FreeImage's readers allocate whatever a header claims and carry
// on over data that is missing (filling the rest with black or grey, or, for
// some damage, never finishing). A file whose data cannot hold the picture it
// claims, or that ends before its picture does, is refused here.
#include <cstdint>
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// Why the first picture of the file cannot be whole; empty when its
// structure holds it (which does not promise that it decodes). `width` and
// `height` receive the size its header claims, 0 when it was not read.
std::string PictureDataProblem(FREE_IMAGE_FORMAT format, const std::string& path, std::uint64_t& width,
                               std::uint64_t& height);

// Frames or pictures of a PNG (an animation's frame count), a WebP (its
// animation frames) or a JPEG (the pictures its multi-picture index lists);
// 1 for a single picture or another format.
int FramesInFile(FREE_IMAGE_FORMAT format, const std::string& path);

// Why a WebP animation of one frame that does not fill its canvas cannot be
// written back: the frame is read at its own size, so the canvas and the
// frame's place on it would be lost. Empty for any other file.
std::string WebpFrameOffCanvas(const std::string& path);

}  // namespace QV::Host::Files
