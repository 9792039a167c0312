#include "host/files/ExifBlocks.h"

#include "host/files/FileBytes.h"
#include "host/files/FreeImageFiles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace QV::Host::Files {

namespace {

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

namespace {

// Image resources of a Photoshop file that FreeImage's reader parses.
constexpr std::uint64_t kPsdThumbnailOld = 1033, kPsdThumbnail = 1036, kPsdExif = 1058, kPsdExifSecond = 1059;
constexpr std::uint64_t kPsdIptc = 1028, kPsdProfile = 1039, kPsdXmp = 1060;

// The bytes FreeImage's Photoshop reader takes for a resource of `id` and
// a `size` above 0: a fixed count for the few whose fields it reads,
// whatever the size says, the size for those it keeps or decodes, and the
// size up to the section's end (`left`) for those it skips.
std::uint64_t PsdResourceTaken(std::uint64_t id, std::uint64_t size, std::uint64_t left)
{
    switch (id) {
    case 1000:  // resolution (Photoshop 2.0)
        return 10;
    case 1005:  // resolution
        return 16;
    case 1007:  // display information
        return 14;
    case 1034:  // copyright flag
    case 1046:  // colour count
    case 1047:  // transparent index
        return 2;
    case 1037:  // global angle
        return 4;
    case kPsdIptc:
    case kPsdProfile:
    case kPsdXmp:
    case kPsdThumbnailOld:
    case kPsdThumbnail:
    case kPsdExif:
    case kPsdExifSecond:
        return size;
    default:
        return std::min(size, left);
    }
}

// Reads a file forward, seeking only where it does not follow on.
struct ForwardReader {
    std::FILE* f;
    std::uint64_t position = ~std::uint64_t(0);

    bool Read(std::uint64_t at, unsigned char* out, std::size_t n)
    {
        if (at != position && (at > std::uint64_t(LONG_MAX) || std::fseek(f, long(at), SEEK_SET) != 0))
            return false;
        const std::size_t got = std::fread(out, 1, n, f);
        position = at + got;
        return got == n;
    }
};

}  // namespace

// FreeImage's Photoshop reader reads its image resources as it meets them,
// before the picture, in a header-only read too:
// - a thumbnail (1033, 1036): a JPEG one is decoded whole, EXIF and all,
//   from the file as it runs on; a raw one is copied a row at a time, each
//   row its width x bits / 8 out of a buffer of the row bytes it claims,
//   into a bitmap of the size and bits it claims, its 28-byte header read
//   from whatever follows when the resource is shorter;
// - an EXIF resource (1058) is parsed as FreeImage's JPEG reader parses an
//   EXIF segment, trusting its structure;
// - the second EXIF resource (1059) is used only without the first, and
//   then stops Debian's build at an assertion.
// The program takes its metadata through Exiv2 and no thumbnail from
// FreeImage (nor does the Photoshop writer ever get one back), so every
// thumbnail and second EXIF resource is hidden, and an EXIF resource that
// is not sound or not whole in the file. Hidden, a resource is skipped by
// its size. The walk is the reader's own: it takes fixed counts for some
// resources whatever their size says, and a signature other than "8BIM"
// for four bytes of padding.
std::vector<ViewPatch> HiddenPsdResources(std::FILE* f, std::uint64_t fileSize)
{
    std::vector<ViewPatch> patches;
    ForwardReader in{f};
    unsigned char word[4];
    if (!in.Read(0, word, 4) || std::memcmp(word, "8BPS", 4) != 0 || !in.Read(26, word, 4))
        return patches;
    const std::uint64_t colours = BigEndian(word, 4);
    if (colours > fileSize - 30)
        return patches;
    std::uint64_t at = 30 + colours;
    if (!in.Read(at, word, 4))
        return patches;
    at += 4;
    // The reader counts the section's bytes as a signed 32-bit number.
    const std::uint64_t total = BigEndian(word, 4);
    if (total > 0x7FFFFFFF)
        return patches;
    std::vector<unsigned char> exif;
    std::uint64_t used = 0;
    while (used < total) {
        if (!in.Read(at, word, 4))
            break;
        at += 4, used += 4;
        if (std::memcmp(word, "8BIM", 4) != 0)
            continue;
        unsigned char idName[3];
        if (!in.Read(at, idName, 3))
            break;
        const std::uint64_t idAt = at;
        const std::uint64_t id = BigEndian(idName, 2);
        // A Pascal name, padded to an even length with its length byte.
        const std::uint64_t name = idName[2] + (idName[2] % 2 == 0 ? 1 : 0);
        at += 3 + name, used += 3 + name;
        if (!in.Read(at, word, 4))
            break;
        at += 4, used += 4;
        std::uint64_t size = BigEndian(word, 4);
        size += size & 1;
        // A size the reader's signed count takes as 0 or less is not read.
        if (size == 0 || size > 0x7FFFFFFF)
            continue;
        bool hide = id == kPsdThumbnailOld || id == kPsdThumbnail || id == kPsdExifSecond;
        // IPTC, a profile and XMP are allocated at the size they claim
        // before they are read: one claiming more than is left of the
        // section (a few bytes claiming gigabytes) is skipped to its end.
        if ((id == kPsdIptc || id == kPsdProfile || id == kPsdXmp) && size > total - std::min(total, used))
            hide = true;
        if (id == kPsdExif) {
            // Read at its padded size; one that runs past the file's end
            // is filled up from the heap.
            hide = size > fileSize || at > fileSize - size;
            if (!hide) {
                exif.resize(std::size_t(size));
                hide = !in.Read(at, exif.data(), exif.size()) || !ExifBlockSound(exif.data(), size, 0);
            }
        }
        if (hide)
            patches.push_back(ViewPatch{idAt, {0, 0}});
        // A hidden resource is skipped up to the section's end at most.
        const std::uint64_t taken = hide ? std::min(size, total - std::min(total, used))
                                         : PsdResourceTaken(id, size, total - std::min(total, used));
        at += taken, used += taken;
        // Past the section's end the reader's count of what is left is
        // negative, and it skips as far as that wraps: the walk stops.
        if (used > total)
            break;
    }
    return patches;
}

}  // namespace QV::Host::Files
