#pragma once
// WebP files are decoded here through libwebp, their container walked by
// its demux, and no WebP file's bytes reach FreeImage 3.18's reader: it
// hands the EXIF chunk to its own EXIF parser, which trusts offsets and
// camera makers' notes that lie past the chunk. The program reads metadata
// through Exiv2, so only the picture and its colour profile are read here.
//
// The picture comes in the bitmap FreeImage's reader gives: 24-bit BGR, or
// 32-bit BGRA when the picture has alpha; an animation's first frame as it
// is stored (its own size, not composed on the canvas); the ICCP chunk as
// the colour profile when the container's header says it holds one. Bytes
// after the RIFF container's end (some writers put a still copy of an
// animation's first frame there) are not read.
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// The WebP file at `path` as described above. Of the load flags only
// FIF_LOAD_NOPIXELS (the size and the profile alone) is heeded. Null when
// the container or the picture cannot be read whole, the reason given as a
// FreeImage message.
FIBITMAP* LoadWebp(const std::string& path, int flags);

}  // namespace QV::Host::Files
