#pragma once
// JPEG files are decoded here through libjpeg, and no JPEG file's bytes
// reach FreeImage 3.18's reader: besides the picture it parses every APP
// segment it meets (EXIF with each camera maker's note, IPTC, XMP, JFXX
// thumbnails, which it decodes with itself), trusting offsets and lengths
// that lie past the segment. The program reads metadata through Exiv2 and
// takes none of that parse, so nothing here looks at any segment but the
// colour profile's.
//
// The picture comes in the bitmap FreeImage's reader gives, with the same
// samples (libjpeg's fast integer transform and no smooth chroma
// upsampling unless JPEG_ACCURATE is asked for), so that the viewer, OK's
// check and write-back never ask which reader read it. libjpeg's warnings
// reach FreeImage's message callback, every one of them: a picture whose
// data end early or are damaged is filled in by libjpeg and said in a
// warning, which the loader refuses (MessageMeansIncomplete).
#include <cstdint>
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// The JPEG file at `path` as FreeImage's reader gives it: 8-bit grey with
// the grey palette, 24-bit BGR, or for a CMYK or YCCK picture 32-bit CMYK
// (Adobe's inverted samples turned upright, the profile marked as CMYK)
// with JPEG_CMYK and 24 bits (each of C, M, Y times K) without; the colour
// profile gathered from its APP2 segments; the JFIF density as dots per
// metre. Of the load flags, FIF_LOAD_NOPIXELS (the header alone: nothing
// past the frame header is decoded), JPEG_CMYK, JPEG_ACCURATE,
// JPEG_GREYSCALE and a requested size in the upper 16 bits (the picture
// reduced by 2, 4 or 8 as long as it stays at least that size) are heeded.
// Null when libjpeg refuses the file, its reason given as a FreeImage
// message.
FIBITMAP* LoadJpeg(const std::string& path, int flags);

// The size the JPEG in `bytes` claims in its frame header; false when it is
// no JPEG or its header cannot be read. Nothing is decoded.
bool JpegSize(const std::string& bytes, std::uint32_t& width, std::uint32_t& height);

}  // namespace QV::Host::Files
