#pragma once
// PCX files are read here, and no PCX file's bytes reach FreeImage 3.18's
// reader: it refuses pictures of four 8-bit planes (red, green, blue and
// alpha, as ImageMagick and GraphicsMagick write a picture with
// transparency) for "DIB allocation failed"; of four 1-bit planes it never
// writes the last pixel of a row of odd width; it takes each row of an
// uncompressed file of one or four planes and then passes over as many
// bytes again; it drops what is left of a run at a row's end and goes on
// from there, through a buffer it fills ahead from the file and never
// clears; and it refuses pictures a pixel wide or high.
//
// The structure check and the reader are one decode: OK's check and the
// viewer refuse the same files, with the same sentence. Sound files of the
// layouts FreeImage read give the bitmap it gave.
#include <cstdint>
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

class FileBytes;

// Why the PCX file cannot be read whole, naming what is wrong (a header cut
// short or damaged, a layout of planes and bits PCX does not have, rows
// narrower than the picture, a run crossing the end of its row, picture
// data cut short, a palette marker in a file too short for the palette);
// empty when it can be. `width` and `height` receive the size its header
// claims, 0 when it was not read. Every run is walked; nothing the size of
// the picture is allocated.
std::string PcxProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height);

// The PCX file at `path`: one 1-bit plane as a 1-bit bitmap, black and
// white; two to four 1-bit planes, or one plane of 2 or 4 bits, as a 4-bit
// bitmap with the header's 16-colour palette; one 8-bit plane as an 8-bit
// bitmap with the 256-colour palette that ends the file (its marker 0x0C
// 769 bytes from the end), else the grey ramp; three 8-bit planes as a
// 24-bit bitmap, four (the last alpha) as a 32-bit one. Its resolution is
// the bitmap's. Of the load flags only FIF_LOAD_NOPIXELS (header and
// palette alone) is heeded. Null when PcxProblem names something, given as
// a FreeImage message.
FIBITMAP* LoadPcx(const std::string& path, int flags);

}  // namespace QV::Host::Files
