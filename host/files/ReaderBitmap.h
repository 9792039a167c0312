#pragma once
// What every reader of ours shares with the loader: the owned FreeImage
// bitmap and its allocation, why a file is not read, said as FreeImage's own
// message, and the messages FreeImage gave.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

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

// FreeImage's message callback set to keep the texts above (once), and
// libtiff's sent to the log; made before any reader runs.
void InstallMessageHandler();

// "<reason>" with FreeImage's own text appended when it said something.
std::string WithFreeImageReason(const std::string& reason);

// Whether a decoder's message says the picture it gave back is not whole
// (libjpeg's warnings about missing or corrupt data, libtiff's and
// FreeImage's reports of incomplete strips).
bool MessageMeansIncomplete(const std::string& message);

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

}  // namespace QV::Host::Files
