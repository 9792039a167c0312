#pragma once
// Plain (text) PBM files are read here, and none of their bytes reach
// FreeImage 3.18's reader: it takes the digits up to the next separator as
// one pixel, so the bits written without separators ("0101", as netpbm's
// pbmmake -plain and pnmtoplainpnm write them) were one pixel, and the
// picture ran out of data. The binary forms and the grey and colour ones
// stay with FreeImage's reader.
//
// The structure check and the reader are one decode: OK's check and the
// viewer refuse the same files, with the same sentence. A file FreeImage
// read gives the bitmap it gave.
#include <cstdint>
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

class FileBytes;

// Why the plain PBM file cannot be read whole, naming what is wrong (a
// magic number other than P1, a size that is missing, 0 or larger than the
// reader takes, a byte in its picture data that is no bit, separator or
// comment, data that end before the picture); empty when it can be.
// `width` and `height` receive the size its header claims, 0 when it was
// not read. Nothing the size of the picture is allocated.
std::string PlainPbmProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height);

// The plain PBM at `path` as a 1-bit bitmap whose entry 0 is black and 1
// white, a pixel's bit set where the file says 0 (white). Between the
// header's numbers, and between bits or none, may stand whitespace and
// comments (from '#' to the end of the line). Of the load flags only
// FIF_LOAD_NOPIXELS (header and palette alone) is heeded. Null when
// PlainPbmProblem names something, given as a FreeImage message.
FIBITMAP* LoadPlainPbm(const std::string& path, int flags);

}  // namespace QV::Host::Files
