#pragma once
// GIF files written with giflib. FreeImage 3.18's writer finds each comment
// by walking its metadata from the start (the time grows with the square of
// their number), drops the screen and the frame's place on it, and takes
// the loop count, delay and disposal from metadata no conversion carries.
#include <string>

#include "host/files/GifReading.h"
#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// The palette bitmap `picture` (1, 4 or 8 bits) as a GIF: a global colour
// table of its entries up to the highest its pixels or its transparent
// entry use (the first entry whose alpha is 0), and of `kept` (the
// original's layout, when there is one): the logical screen as stored and
// the frame's place on it while the frame keeps its size, a background
// index that names the colour the original's named (in an entry added for
// it when no entry written has it), entry 0 in the colour of the
// original's where the frame leaves part of the screen and no entry is
// transparent (Pillow fills that part with it), the delay, disposal and
// interlacing, and the comment and application blocks before and after the
// frame, in their order. GIF87a when no extension block is written. Empty
// with `problem` set on failure.
std::string EncodeGif(FIBITMAP* picture, const GifLayout* kept, std::string& problem);

}  // namespace QV::Host::Files
