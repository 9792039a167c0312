#pragma once
// Targa files are read here, and no Targa file's bytes reach FreeImage
// 3.18's reader: it bounds a run-length packet by its pixels' bytes, not by
// the bitmap's padded rows, and writes past the bitmap; it sizes its read
// cache from the bytes after the header over the rows, and with fewer bytes
// than rows decodes stale heap memory; it reads a colour map of any type and
// returns a bitmap it has freed when the map is claimed past the end of the
// file; and it copies a TGA 2.0 postage stamp of the size its two bytes
// claim out of however few bytes the file holds.
//
// The structure check and the reader are one decode: OK's check and the
// viewer refuse the same files, with the same sentence. Pictures read as
// Pillow and GraphicsMagick read them, in the bitmap FreeImage's reader
// gives for sound files, so that nothing downstream (the viewer, the check,
// write-back through FreeImage's writer) asks which reader read them.
#include <cstdint>
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

class FileBytes;

// Why the Targa file cannot be read whole, naming what is wrong (a header
// cut short, a colour-map type or image type Targa does not define, depths
// it does not have, a colour map past the end of the file, picture data cut
// short, run-length packets past the end of the picture); empty when it can
// be. `width` and `height` receive the size its header claims, 0 when it was
// not read. Every packet is walked; nothing the size of the picture is
// allocated.
std::string TargaProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height);

// The Targa file at `path` as FreeImage's reader gives a sound one:
// pixels of 8 bits (colour-mapped or grey) as an 8-bit palette bitmap, its
// colour map as the palette (entries of 32 bits give a transparency table of
// 256 entries), grey levels without a map as the grey palette; 15- and
// 16-bit pixels as a 16-bit 5-5-5 bitmap (the attribute bit dropped); 24 and
// 32 bits as 24- and 32-bit bitmaps (the fourth byte alpha). Grey levels with
// alpha (16 bits, as Pillow writes them), which FreeImage does not read, come
// as a 32-bit bitmap. Either origin and right-to-left rows are turned to
// FreeImage's order; the image ID is passed over; a TGA 2.0 footer, its
// extension area and postage stamp are not read. Of the load flags only
// FIF_LOAD_NOPIXELS (header and palette alone) is heeded. Null when
// TargaProblem names something, given as a FreeImage message.
FIBITMAP* LoadTarga(const std::string& path, int flags);

}  // namespace QV::Host::Files
