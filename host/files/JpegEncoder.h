#pragma once
// A JPEG encoder for the chroma sampling factors FreeImage's writer cannot
// give (it knows 4:1:1, 4:2:0, 4:2:2 and 4:4:4 only): a file with others
// (4:4:0, luma sampled 4 x 4 and the like) is written back with its own
// factors.
#include <string>

#include "host/files/WriteSettings.h"
#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// Whether the blocks of one MCU of all three components fit an interleaved
// scan (libjpeg allows 10); when they do not (luma sampled 3 x 3 or 4 x 4
// against chroma 1 x 1), the file is written with one scan per component,
// as such files are.
bool BlocksFitOneScan(const JpegCoding& coding);

// Whether FreeImage's writer reproduces the file's sampling factors.
bool FreeImageWritesSampling(const JpegCoding& coding);

// `bitmap` (24-bit colour) encoded as a JPEG with the coding's quality,
// sampling factors and progressive scans, its print resolution, comments and
// colour profile, as FreeImage's writer puts them. Empty on failure, with
// `problem` saying why.
std::string EncodeJpeg(FIBITMAP* bitmap, const JpegCoding& coding, std::string& problem);

}  // namespace QV::Host::Files
