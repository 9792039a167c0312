#pragma once
// What the image loader and saver share: owned FreeImage bitmaps, FreeImage's
// own error text, format detection from UTF-8 paths, and the checks made on
// a file before its pixels are trusted.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

// Exported by FreeImage for its readers' header-only reads, not declared
// in its public header.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                            int height, int bpp, unsigned red_mask,
                                                            unsigned green_mask, unsigned blue_mask);

namespace QV::Host::Files {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The largest picture a file may claim by default: 2^30 pixels (16 GiB at
// 16 bytes a pixel, the widest working format).
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t(1) << 30;

// FreeImage reports failures through one global callback; the texts it
// gave on this thread since the last clear are kept here. Clear before a
// call, read after.
void ClearFreeImageMessage();
// The last text, taken out with all the others.
std::string TakeFreeImageMessage();
// Every text, oldest first, taken out.
std::vector<std::string> TakeFreeImageMessages();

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

class FileBytes;

// For the readers of ours (TargaReading, PcxReading, IffReading): why the
// file cannot be read, given as FreeImage's message of `format`.
void SayWhyNotRead(FREE_IMAGE_FORMAT format, const std::string& why);

// Whether the file opened as `f` can be read whole, as `problem` (the
// reader's structure check, which walks every code) judges it before
// anything is allocated: a few bytes of header may claim 65535 x 65535
// pixels. When not, why is said (SayWhyNotRead).
bool JudgedWhole(FREE_IMAGE_FORMAT format, FileBytes& f, const std::function<std::string()>& problem);

// A reader's bitmap of `bpp` bits, cleared (a palette at 8 or fewer bits,
// red, green and blue masks above), or its header alone; null, said, when
// there is no memory for it.
Bitmap AllocateForReader(FREE_IMAGE_FORMAT format, bool headerOnly, std::uint64_t width, std::uint64_t height,
                         int bpp);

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

// FreeImage 3.18's Photoshop reader trusts the file's channel count and
// run-length tables and writes past its buffers when they are damaged. Empty
// when the structure it relies on is sound, else what is wrong.
std::string PsdDamage(const std::string& path);

// The colour mode in a Photoshop file's header (0 bitmap, 1 greyscale, 2
// indexed colour, 3 RGB, 4 CMYK, ...); -1 when the file is not one.
int PsdColourMode(const std::string& path);
constexpr int kPsdGreyscale = 1, kPsdCmyk = 4;
// The most channels a Photoshop file's merged picture may have.
constexpr int kPsdMostChannels = 56;

// The channels in a Photoshop file's header; -1 when the file is not one.
int PsdChannelCount(const std::string& path);

// The colour table of an 8-bit indexed-colour Photoshop file, which
// FreeImage 3.18 does not apply (it reads the indices as grey levels).
// False when the file is not one or its table cannot be read.
bool PsdColourTable(const std::string& path, RGBQUAD table[256]);

// One channel of a picture, top row first, in samples of `depth` bits (the
// bits of a float at 32).
struct PsdPlane {
    std::uint32_t width = 0, height = 0;
    int depth = 0;
    std::vector<std::uint32_t> samples;
};

// Channel `channel` (0 first) of a Photoshop file's merged picture of 8, 16
// or 32 bits, raw or run-length coded; a bitmap document's channels of a
// bit a pixel come as 8-bit grey levels (a set bit black). False when the
// file has no such channel or it cannot be read.
bool PsdChannel(const std::string& path, int channel, PsdPlane& plane);

// Whether a Photoshop file's merged picture has transparency: its stored
// layer count is negative, which says that the first channel after the
// colour channels holds it, and it has such a channel. Without that every
// extra channel is a saved selection (an alpha channel in Photoshop's
// sense), and the picture is opaque. FreeImage 3.18 reads an RGB
// document's fourth channel as alpha whatever the count, and drops a
// greyscale or CMYK document's extra channels.
bool PsdMergedTransparency(const std::string& path);

// The merged picture's transparency channel; false when it has none or it
// cannot be read.
bool PsdTransparency(const std::string& path, PsdPlane& plane);

// How many saved selections a Photoshop file's merged picture holds (its
// channels after the colour channels and the transparency); -1 when its
// channels cannot be read one by one (a depth or compression PsdChannel
// does not read), so that PsdSelections would fail.
int PsdSelectionCount(const std::string& path);

// Every channel of a Photoshop file's merged picture after its colour
// channels and its transparency: its saved selections, none for most
// files. False when one cannot be read.
bool PsdSelections(const std::string& path, std::vector<PsdPlane>& planes);

// "<reason>" with FreeImage's own text appended when it said something.
std::string WithFreeImageReason(const std::string& reason);

}  // namespace QV::Host::Files
