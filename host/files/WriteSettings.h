#pragma once
// How a picture is encoded when written back, so that it keeps the quality
// class of the file it replaces: a JPEG's quality (estimated from its
// quantisation tables), chroma subsampling and progressive coding, a WebP's
// lossless coding, a TIFF's LZW compression, a bitmap's or a Targa's
// run-length coding.
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// What a JPEG file's header says of how it was encoded.
struct JpegCoding {
    bool known = false;  // false when the header cannot be read
    int quality = 0;     // the IJG quality (1 to 100) whose tables come nearest
    int subsampling = 0; // FreeImage's JPEG_SUBSAMPLING_* flag for the factors below
    bool progressive = false;
    // Its JFIF header's density: unit 0 (an aspect ratio only), 1 (dots per
    // inch) or 2 (dots per centimetre); jfif false when it has none.
    bool jfif = false;
    int densityUnit = 0, xDensity = 1, yDensity = 1;
    // The horizontal and vertical sampling factors of the Y, Cb and Cr it is
    // written back with: a picture of three components keeps its own; one of
    // another colour space (grey, CMYK, YCCK) gets chroma no coarser than
    // its finest (see ReadJpegCoding). 0 where not read.
    int horizontal[3] = {0, 0, 0};
    int vertical[3] = {0, 0, 0};
};

JpegCoding ReadJpegCoding(const std::string& path);

// Whether a WebP file holds a lossless (VP8L) picture.
bool IsLosslessWebp(const std::string& path);

// Quality given to a JPEG or lossy WebP when the original's cannot be told.
constexpr int kUnknownQuality = 90;

// FreeImage's save flags for writing over the file at `path` in `format`.
int WriteFlags(FREE_IMAGE_FORMAT format, const std::string& path);

}  // namespace QV::Host::Files
