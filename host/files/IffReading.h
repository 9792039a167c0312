#pragma once
// IFF pictures (ILBM and PBM forms) are read here, and no IFF file's bytes
// reach FreeImage 3.18's reader: it takes a mask plane for one more colour
// bit (and refuses eight planes and a mask), ignores the display mode, so
// that hold-and-modify (HAM) and Extra-Half-Brite pictures come as plain
// palette indices, writes a ByteRun1 packet that runs past its row's end on
// past its bitmap, and allocates a picture for every bitmap header it
// meets.
//
// The structure check and the reader are one decode: OK's check and the
// viewer refuse the same files, with the same sentence.
#include <cstdint>
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

class FileBytes;

// Why the IFF file cannot be read whole, naming what is wrong (a chunk
// past the form's end, no bitmap header or body, two bitmap headers before
// the body, a depth, compression or display mode this program does not
// read, a ByteRun1 packet crossing the end of its row, picture data cut
// short); empty when it can be. `width` and `height` receive the size its
// header claims, 0 when it was not read. Every packet is walked; nothing
// the size of the picture is allocated.
std::string IffProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height);

// The IFF picture at `path`, as its display mode says: 1 to 8 planes (or a
// PBM's bytes) as an 8-bit palette bitmap with the CMAP's colours (the grey
// ramp of its depth without one), Extra-Half-Brite's 64 colours (the last
// 32 the first at half brightness); HAM6 and HAM8 (hold-and-modify) and 24
// planes as a 24-bit bitmap. A mask plane (BMHD masking 1) is the picture's
// alpha, in a 32-bit bitmap. Only the first bitmap header and body are read.
// Null when IffProblem names something, given as a FreeImage message.
FIBITMAP* LoadIff(const std::string& path, int flags);

}  // namespace QV::Host::Files
