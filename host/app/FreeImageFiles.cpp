/*
 * Helpers around FreeImage. A handler, installed once for the process, stores its messages per
 * thread, so a caller clears the message before a FreeImage call and takes it afterwards. The
 * format is found by content, then by file name. The file also gives CMYK load flags, counts the
 * pictures in a file, reading a PSD's layer count and a GIF's screen size straight from their
 * headers.
 */
#include "host/app/FreeImageFiles.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace QV::Host::App {

namespace {

// thread_local: each thread sees only the message FreeImage last reported while that thread called
// it; a later message replaces an earlier one.
thread_local std::string lastMessage;

void StoreMessage(FREE_IMAGE_FORMAT, const char* message)
{
    if (message)
        lastMessage = message;
}

void InstallMessageHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_SetOutputMessage(&StoreMessage); });
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadAt(std::FILE* f, long offset, unsigned char* out, std::size_t n)
{
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Reads n bytes as a big-endian unsigned number, e.g. bytes 00 01 02 with n = 3 give 258.
std::uint64_t BigEndian(const unsigned char* p, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Layers of a PSD (or PSB) file: the count in its layer information, whose
// sign only says whether the first alpha channel is the merged transparency.
int PsdLayerCount(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return 0;
    unsigned char header[26];
    if (!ReadAt(f.get(), 0, header, sizeof header) || std::memcmp(header, "8BPS", 4) != 0)
        return 0;
    // A version of 2 in the two bytes after the signature marks the large format, whose layer
    // section lengths take 8 bytes instead of 4.
    const bool large = BigEndian(header + 4, 2) == 2;
    std::uint64_t offset = 26;
    unsigned char word[8];
    // Each section is a 4-byte length followed by that many bytes, so offset moves past both.
    for (int section = 0; section < 2; ++section) {  // colour mode data, image resources
        if (!ReadAt(f.get(), long(offset), word, 4))
            return 0;
        offset += 4 + BigEndian(word, 4);
    }
    // A failed read or a zero length of either section counts the file as one picture, while a
    // failure before this point gives 0.
    const int lengthBytes = large ? 8 : 4;
    // Layer and mask information, then layer information: both lengths.
    if (!ReadAt(f.get(), long(offset), word, std::size_t(lengthBytes)) || BigEndian(word, lengthBytes) == 0)
        return 1;
    offset += std::uint64_t(lengthBytes);
    if (!ReadAt(f.get(), long(offset), word, std::size_t(lengthBytes)) || BigEndian(word, lengthBytes) == 0)
        return 1;
    offset += std::uint64_t(lengthBytes);
    if (!ReadAt(f.get(), long(offset), word, 2))
        return 0;
    // The count is a signed 16-bit number whose magnitude is the layer count, e.g. 0xFFFD reads as
    // -3 and gives 3; a count of 0 gives 1.
    const int count = std::int16_t(std::uint16_t(BigEndian(word, 2)));
    return count < 0 ? -count : (count == 0 ? 1 : count);
}

}  // namespace

void ClearFreeImageMessage()
{
    InstallMessageHandler();
    // Clearing also installs the handler, so the first clear on any thread sets it up for all
    // threads.
    lastMessage.clear();
}

std::string TakeFreeImageMessage()
{
    std::string message;
    // Swapping hands the message over and leaves it empty, so each message is taken once.
    message.swap(lastMessage);
    return message;
}

std::string WithFreeImageReason(const std::string& reason)
{
    const std::string said = TakeFreeImageMessage();
    return said.empty() ? reason : reason + " (" + said + ")";
}

FREE_IMAGE_FORMAT DetectFormat(const std::string& path)
{
    InstallMessageHandler();
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    // Content that FreeImage does not recognise falls back to the file's extension.
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path.c_str());
    return format;
}

int CmykLoadFlags(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_JPEG:
        return JPEG_CMYK;
    case FIF_TIFF:
        return TIFF_CMYK;
    case FIF_PSD:
        return PSD_CMYK;
    default:
        return 0;
    }
}

int PictureCount(FREE_IMAGE_FORMAT format, const std::string& path)
{
    if (format == FIF_PSD)
        return PsdLayerCount(path);
    // Formats other than PSD and these multi-page ones always count as one picture.
    if (format != FIF_TIFF && format != FIF_GIF && format != FIF_ICO && format != FIF_WEBP)
        return 1;
    // Opened read-only and without creating a new file; 0 is returned when FreeImage cannot open
    // the pages.
    FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(format, path.c_str(), FALSE, TRUE, FALSE, 0);
    if (!pages)
        return 0;
    const int count = FreeImage_GetPageCount(pages);
    FreeImage_CloseMultiBitmap(pages, 0);
    return count;
}

bool GifScreenSize(const std::string& path, std::uint32_t& width, std::uint32_t& height)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char header[10];
    if (!f || !ReadAt(f.get(), 0, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0)
        return false;
    // The logical screen width and height are little-endian 16-bit numbers at bytes 6 to 9 of the
    // header.
    width = std::uint32_t(header[6]) | (std::uint32_t(header[7]) << 8);
    height = std::uint32_t(header[8]) | (std::uint32_t(header[9]) << 8);
    return true;
}

}  // namespace QV::Host::App
