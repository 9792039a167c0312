#include "host/files/ExifBlocks.h"

#include "host/files/FreeImageFiles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace QV::Host::Files {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadAt(std::FILE* f, std::uint64_t offset, unsigned char* out, std::size_t n)
{
    return offset <= std::uint64_t(LONG_MAX) && std::fseek(f, long(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, n, f) == n;
}

// Whether the segment of `marker` whose length field starts at `segment`
// (`left` bytes to the data's end) is a JFXX extension holding a JPEG
// thumbnail, which FreeImage's JPEG reader decodes whole.
bool IsJfxxThumbnail(int marker, std::size_t length, const unsigned char* segment, std::size_t left)
{
    return marker == 0xE0 && length >= 8 && left >= 8 && std::memcmp(segment + 2, "JFXX\0", 5) == 0 &&
           segment[7] == 0x10;
}

// FreeImage's JPEG reader parses every EXIF segment (APP1 "Exif\0\0") before
// the first scan and trusts its structure: it reads the next-directory
// pointer after the first directory's entries as their count says, the
// thumbnail directory's entries and the directories the EXIF, GPS and
// interoperability pointers lead to, wherever they lie, and decodes the
// thumbnail JPEG whose offset and size add up (in 32 bits) to no more
// than the segment, itself whole or not. The program reads
// metadata through Exiv2 and takes nothing from that parse, so a segment
// whose structure is not wholly inside it is hidden from FreeImage (its
// signature changed); a sound one is left as it is.
constexpr std::size_t kMostExifDirectories = 32;
constexpr int kExifThumbnailDepth = 2;

}  // namespace

bool ExifBlockSound(const unsigned char* tiff, std::uint64_t length, int depth)
{
    if (length < 8)
        return false;
    const bool little = std::memcmp(tiff, "II*\0", 4) == 0;
    if (!little && std::memcmp(tiff, "MM\0*", 4) != 0)
        return false;
    auto number = [&](std::uint64_t at, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | tiff[at + std::uint64_t(little ? n - 1 - i : i)];
        return v;
    };
    // Bytes per value of the types FreeImage knows (1 to 12). It stops
    // reading a directory at an entry of any other type, but not the
    // thumbnail's: every entry is checked.
    constexpr unsigned kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    std::vector<std::uint64_t> pending{number(4, 4)}, seen;
    bool first = true;
    while (!pending.empty()) {
        const std::uint64_t at = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), at) != seen.end() || seen.size() >= kMostExifDirectories)
            return false;
        seen.push_back(at);
        if (at > length || length - at < 2)
            return false;
        const std::uint64_t entries = number(at, 2);
        // The first directory's next pointer is read too: it leads to the
        // thumbnail's directory.
        const std::uint64_t end = at + 2 + 12 * entries + (first ? 4 : 0);
        if (end > length)
            return false;
        // The thumbnail's offset and size, read as four bytes whatever
        // their type, and as two.
        std::uint64_t thumbnail[2] = {}, thumbnailSize[2] = {};
        for (std::uint64_t e = 0; e < entries; ++e) {
            const std::uint64_t entry = at + 2 + 12 * e;
            const std::uint64_t tag = number(entry, 2), type = number(entry + 2, 2);
            if (tag == 0x0201 || tag == 0x0202) {
                std::uint64_t* into = tag == 0x0201 ? thumbnail : thumbnailSize;
                into[0] = number(entry + 8, 4);
                into[1] = number(entry + 8, 2);
            }
            if (type == 0 || type >= std::size(kTypeSize))
                continue;
            const std::uint64_t bytes = number(entry + 4, 4) * kTypeSize[type];
            std::uint64_t value = entry + 8;
            if (bytes > 4) {
                value = number(entry + 8, 4);
                if (value > length || length - value < bytes)
                    return false;
            }
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005) {
                if (value > length - 4)
                    return false;
                pending.push_back(number(value, 4));
            }
        }
        if (first) {
            const std::uint64_t next = number(end - 4, 4);
            if (next != 0)
                pending.push_back(next);
            first = false;
            continue;
        }
        // FreeImage decodes the thumbnail JPEG, EXIF and all.
        for (int i = 0; i < 2; ++i) {
            if (thumbnail[i] == 0 || thumbnailSize[i] == 0)
                continue;
            if (thumbnail[i] > length || length - thumbnail[i] < thumbnailSize[i])
                return false;
            if (depth >= kExifThumbnailDepth ||
                !ExifSegmentsSound(tiff + thumbnail[i], std::size_t(thumbnailSize[i]), depth + 1))
                return false;
        }
    }
    return true;
}

// Whether libjpeg, as FreeImage drives it, reads a length after `marker`.
// Restart markers, TEM and a second SOI have none; nor do the markers
// libjpeg does not know (DHP, EXP, JPGn and the reserved ones): it reports
// them, FreeImage's error handler lets the read go on, and libjpeg then
// looks for the next marker from the byte after this one, whatever a
// length there would have said.
namespace {
bool JpegMarkerHasLength(int marker)
{
    return !(marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) ||
             (marker >= 0x02 && marker <= 0xBF) || marker == 0xDE || marker == 0xDF ||
             (marker >= 0xF0 && marker <= 0xFD));
}

// FreeImage compares the start of every APP0 segment with "JFIF" and "JFXX"
// (5 bytes) and of every APP1 segment with "Exif\0\0" (6), then reads the
// TIFF header after it, whatever the segment's length: a shorter segment is
// compared with the heap after it, and one whose stale bytes spell the
// signature has its length taken as less than zero, the whole heap as its
// EXIF. No segment that short carries anything.
bool TooShortForFreeImage(int marker, std::uint64_t length)
{
    return (marker == 0xE0 && length < 2 + 5) || (marker == 0xE1 && length < 2 + 6 + 8);
}
}  // namespace

// The segments are walked up to the first scan, as libjpeg reads them for
// FreeImage.
bool ExifSegmentsSound(const unsigned char* data, std::size_t size, int depth)
{
    bool sound = true;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return true;
    std::size_t at = 2;
    while (at < size) {
        if (data[at] != 0xFF) {  // libjpeg skips what lies between segments
            ++at;
            continue;
        }
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const unsigned char marker = data[at++];
        if (marker == 0xDA || marker == 0xD9)
            break;
        if (!JpegMarkerHasLength(marker))
            continue;
        if (size - at < 2)
            break;
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        // A thumbnail is decoded whole: only a baseline or extended one (as
        // EXIF has them), whose every 8 x 8 block of luma takes two bits at
        // least, so that what it claims is bounded by its size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (depth > 0 && frame) {
            if (marker > 0xC1 || length < 7 || size - at < 7)
                return false;
            const std::uint64_t height = std::uint64_t(data[at + 3]) << 8 | data[at + 4];
            const std::uint64_t width = std::uint64_t(data[at + 5]) << 8 | data[at + 6];
            if (width * height > 256 * std::uint64_t(size))
                return false;
        }
        if (TooShortForFreeImage(marker, length))
            sound = false;
        if (marker == 0xE1 && length >= 8 && size - at >= 8 && std::memcmp(data + at + 2, "Exif\0\0", 6) == 0) {
            // A segment that runs past the file's end is filled up by the
            // reader: it is not one to trust.
            const bool whole = size - at >= length;
            if (!whole || !ExifBlockSound(data + at + 8, length - 8, depth))
                sound = false;
        }
        if (IsJfxxThumbnail(marker, length, data + at, size - at)) {
            const bool whole = size - at >= length;
            if (!whole || depth >= kExifThumbnailDepth || !ExifSegmentsSound(data + at + 8, length - 8, depth + 1))
                sound = false;
        }
        if (length < 2)
            break;
        at += length;
    }
    return sound;
}

// The segments before the first scan are walked in the file, wherever they
// lie (other segments, a profile or XMP, may come before the EXIF one), as
// libjpeg walks them for FreeImage; each EXIF segment and JFXX thumbnail, at
// most 64 KB, is read and checked as one inside a thumbnail is.
std::vector<ViewPatch> HiddenUnsoundJpegExif(std::FILE* f, std::uint64_t fileSize)
{
    std::vector<ViewPatch> patches;
    unsigned char soi[2];
    if (fileSize < 4 || !ReadAt(f, 0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return patches;
    std::uint64_t at = 2;  // where the next byte read lies
    auto next = [&](int& c) {
        c = std::getc(f);
        at += c != EOF;
        return c != EOF;
    };
    std::vector<unsigned char> segment;
    for (int c = 0;;) {
        if (!next(c))
            break;
        if (c != 0xFF)  // libjpeg skips what lies between segments
            continue;
        do {
            if (!next(c))
                return patches;
        } while (c == 0xFF);
        const int marker = c;
        if (marker == 0xDA || marker == 0xD9)
            break;
        if (!JpegMarkerHasLength(marker))
            continue;
        int high = 0, low = 0;
        if (!next(high) || !next(low))
            break;
        const std::uint64_t start = at - 2;  // the segment's length, which counts itself
        const std::uint64_t length = std::uint64_t(high) << 8 | std::uint64_t(low);
        if (length < 2)
            break;
        // Shown to FreeImage as an APP15 segment, which it passes over.
        if (TooShortForFreeImage(marker, length))
            patches.push_back(ViewPatch{start - 2, {0xFF, 0xEF}});
        if ((marker == 0xE1 || marker == 0xE0) && length >= 8) {
            segment.resize(std::size_t(length - 2));
            const std::size_t got = std::fread(segment.data(), 1, segment.size(), f);
            // A segment that runs past the file's end is filled up by the
            // reader: it is not one to trust.
            const bool whole = got == segment.size();
            if (marker == 0xE1 && got >= 6 && std::memcmp(segment.data(), "Exif\0\0", 6) == 0 &&
                (!whole || !ExifBlockSound(segment.data() + 6, segment.size() - 6, 0)))
                patches.push_back(ViewPatch{start + 2, {'X', 'X'}});
            // A JFXX thumbnail is decoded whole, EXIF and all.
            if (marker == 0xE0 && got >= 6 && std::memcmp(segment.data(), "JFXX\0", 5) == 0 && segment[5] == 0x10 &&
                (!whole || !ExifSegmentsSound(segment.data() + 6, segment.size() - 6, 1)))
                patches.push_back(ViewPatch{start + 2, {'X', 'X'}});
        }
        at = start + length;
        if (at >= fileSize || std::fseek(f, long(at), SEEK_SET) != 0)
            break;
    }
    return patches;
}

// FreeImage's WebP reader hands the EXIF chunk to its JPEG reader's EXIF
// parse, which reads it only after an "Exif\0\0" signature (the container
// itself holds the TIFF structure bare, as most writers store it: that is
// left unread). libwebp refuses a container whose VP8X flags and chunks
// disagree, so a hidden chunk's flag is cleared with it; without the flag
// the container is refused already, and nothing is hidden.
std::vector<ViewPatch> HiddenUnsoundWebpExif(std::FILE* f, std::uint64_t end)
{
    std::vector<ViewPatch> patches;
    unsigned char head[21];
    if (end < sizeof head || !ReadAt(f, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WEBPVP8X", 8) != 0 || !(head[20] & 0x08))
        return patches;
    std::uint64_t at = 12;
    std::vector<unsigned char> chunk;
    while (end - at >= 8) {
        unsigned char h[8];
        if (!ReadAt(f, at, h, sizeof h))
            break;
        const std::uint64_t size = std::uint64_t(h[4]) | std::uint64_t(h[5]) << 8 | std::uint64_t(h[6]) << 16 |
                                   std::uint64_t(h[7]) << 24;
        const std::uint64_t data = at + 8;
        // Compared with what is left, never added first.
        if (size > end - data || (size & 1) > end - data - size)
            break;
        if (std::memcmp(h, "EXIF", 4) == 0) {
            // The signature is compared whatever the chunk's size.
            bool sound = size >= 6;
            chunk.resize(std::size_t(size));
            if (sound && !ReadAt(f, data, chunk.data(), chunk.size()))
                sound = false;
            if (sound && std::memcmp(chunk.data(), "Exif\0\0", 6) == 0)
                sound = ExifBlockSound(chunk.data() + 6, size - 6, 0);
            if (!sound) {
                patches.push_back(ViewPatch{at, {'X', 'X'}});
                patches.push_back(ViewPatch{20, {static_cast<unsigned char>(head[20] & ~0x08), 0}});
                if (!ReadAt(f, 21, patches.back().bytes + 1, 1))
                    patches.pop_back();
            }
        }
        at = data + size + (size & 1);
    }
    return patches;
}

void HideUnsoundExif(std::string& jpeg)
{
    if (jpeg.empty())
        return;
    std::unique_ptr<std::FILE, FileCloser> file(fmemopen(jpeg.data(), jpeg.size(), "rb"));
    if (!file)
        return;
    for (const ViewPatch& patch : HiddenUnsoundJpegExif(file.get(), jpeg.size()))
        std::memcpy(jpeg.data() + patch.offset, patch.bytes, 2);
}

}  // namespace QV::Host::Files
