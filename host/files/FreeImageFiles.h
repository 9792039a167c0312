#pragma once
// The loader's choice of reader for each format (a reader of ours, else
// FreeImage's through a view of the file), format detection from UTF-8
// paths, which formats this program reads, and how many pictures a file
// holds.
#include <cstdint>
#include <string>

#include "host/files/ReaderBitmap.h"
#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// The format by content, else by the name's extension; FIF_UNKNOWN when
// neither is known. The path is UTF-8 (FreeImage's narrow functions take the
// bytes as they are; its wide ones do nothing on this platform).
FREE_IMAGE_FORMAT DetectFormat(const std::string& path);

// FreeImage_Load through a UTF-8 path, or the program's own reader of the
// format (the table in FreeImageFiles.cpp: Targa, TIFF through libtiff as
// its tags say, JPEG, WebP, GIF, PCX and IFF), which gives the same bitmap
// and says why it fails as FreeImage's message. Metadata are read with
// Exiv2 instead (FileMetadata).
FIBITMAP* LoadBitmap(FREE_IMAGE_FORMAT format, const std::string& path, int flags);

// Whether the format's files are all read by a reader of ours (Targa, GIF,
// PCX, IFF) whose header-only read is its structure check, the reader's own
// decode of every code.
bool HeaderReadDecodesEveryCode(FREE_IMAGE_FORMAT format);

// The formats this program reads: BMP, GIF, IFF, JPEG, PCX, PNM, PNG,
// PSD/PSB, Targa, TIFF and WebP. FreeImage's readers of the others (icons,
// EXR, PICT, XBM, WBMP, camera raw files and more) crash or never finish on
// some damaged files, and none of them is offered in the file dialog.
bool IsAcceptedFormat(FREE_IMAGE_FORMAT format);

// The format of the picture file at `path`, when this program reads it:
// by content, else, when the content is not recognised, by an extension of
// an accepted format. FIF_UNKNOWN otherwise, with `refusal` saying why.
// Nothing is decoded.
FREE_IMAGE_FORMAT AcceptedFormat(const std::string& path, std::string& refusal);

// FreeImage_Load through a handle that notes whether the reader asked for
// bytes past the end of the file (`shortRead`); LoadBitmap for a format
// read here, whose reader refuses a picture cut short itself.
FIBITMAP* LoadNotingShortReads(FREE_IMAGE_FORMAT format, const std::string& path, int flags, bool& shortRead);

// The format's load flags: CMYK kept as CMYK for JPEG, TIFF and PSD.
int CmykLoadFlags(FREE_IMAGE_FORMAT format);

// Pages, frames, pictures or layers a file holds (a multi-page TIFF, an
// animated GIF, PNG or WebP, a JPEG with further pictures after it, a layered
// PSD, a TIFF with pictures in sub-directories of its first page, as a
// pyramid); 1 for a single picture, 0 when it cannot be told.
int PictureCount(FREE_IMAGE_FORMAT format, const std::string& path);

// Width and height a GIF's header claims (its logical screen), read before
// FreeImage allocates for it; false when the file is not a GIF.
bool GifScreenSize(const std::string& path, std::uint32_t& width, std::uint32_t& height);

}  // namespace QV::Host::Files
