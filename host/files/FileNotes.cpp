// Print size, comments and colour notes outside EXIF, IPTC and XMP: JPEG
// segments walked and put back, and each format's notes read and written.
#include "host/files/FileNotes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/files/FileBytes.h"
#include "host/files/FileMetadata.h"
#include "host/files/PsdSections.h"
#include "host/files/WriteSettings.h"

namespace QV::Host::Files {

namespace {

constexpr std::size_t kJfifUnit = 13;  // after SOI, the APP0 marker, its length and "JFIF\0" with the version

bool FitsJfif(double density) { return density >= 1 && density <= 65535; }

constexpr unsigned char kComment = 0xFE, kStartOfScan = 0xDA, kEndOfImage = 0xD9;

// The segments of a JPEG (a FileBytes or StringBytes) in order, with the
// number of scans before each: `visit` (marker, offset of the marker, bytes
// of the segment with its marker, scans before it) for each, the end of the
// picture included; it answers false to stop. Without `throughScans` the walk
// stops at the first scan; with it, it goes on past each scan's coded data
// (in which a marker byte is followed by a zero or a restart marker) to the
// end of the picture. False when the bytes do not start as a JPEG.
template <typename Bytes, typename Visit>
bool ForEachSegment(Bytes& bytes, bool throughScans, Visit visit)
{
    unsigned char b[4];
    if (!bytes.ReadAt(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    std::uint64_t scans = 0;
    for (std::uint64_t at = 2; at + 2 <= bytes.Size();) {
        if (!bytes.ReadAt(at, b, 2) || b[0] != 0xFF)
            break;
        const unsigned char marker = b[1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == kEndOfImage) {
            visit(marker, at, std::uint64_t(2), scans);
            break;
        }
        if (marker == kStartOfScan && !throughScans)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (!bytes.ReadAt(at + 2, b + 2, 2))
            break;
        const std::uint64_t length = BigEndian(b + 2, 2);
        if (length < 2 || at + 2 + length > bytes.Size())
            break;
        if (!visit(marker, at, 2 + length, scans))
            break;
        at += 2 + length;
        if (marker != kStartOfScan)
            continue;
        ++scans;
        // The coded data end at the first marker byte followed by neither a
        // zero nor a restart marker.
        if (!bytes.Seek(at))
            break;
        for (unsigned char next = 0;;) {
            if (!bytes.SkipPast(0xFF))
                return true;
            do {
                if (!bytes.Byte(next))
                    return true;
            } while (next == 0xFF);
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
                at = bytes.Position() - 2;
                break;
            }
        }
    }
    return true;
}

// The signatures that open the APP1 segment of a JPEG's XMP packet and
// those of the parts of a packet too large for it ("extended XMP": each
// names the part's GUID, full length and offset).
const std::string kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string kExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr unsigned char kApp1 = 0xE1;

// Whether the segment at `at` of `bytes` is an APP1 segment opening with
// `signature`.
template <typename Bytes>
bool IsApp1With(Bytes& bytes, unsigned char marker, std::uint64_t at, std::uint64_t length,
                const std::string& signature)
{
    if (marker != kApp1 || length < 4 + signature.size())
        return false;
    std::string opening(signature.size(), '\0');
    return bytes.ReadAt(at + 4, reinterpret_cast<unsigned char*>(opening.data()), opening.size()) &&
           opening == signature;
}

// A JPEG's comment segments, byte for byte, in order, and whether each
// comes after the last scan; and its extended-XMP segments whole, marker
// and all, in order.
void ReadJpegSegments(const std::string& path, std::vector<JpegComment>& comments,
                      std::vector<std::string>& extendedXmp)
{
    FileBytes file(path);
    std::uint64_t lastScan = 0;
    ForEachSegment(file, true, [&](unsigned char marker, std::uint64_t at, std::uint64_t length, std::uint64_t scans) {
        lastScan = std::max(lastScan, scans);
        if (marker == kComment) {
            JpegComment comment;
            comment.bytes.assign(std::size_t(length - 4), '\0');
            if (!file.ReadAt(at + 4, reinterpret_cast<unsigned char*>(comment.bytes.data()), comment.bytes.size()))
                return false;
            comment.scansBefore = scans;
            comments.push_back(std::move(comment));
        } else if (IsApp1With(file, marker, at, length, kExtendedXmpSignature)) {
            std::string segment(std::size_t(length), '\0');
            if (!file.ReadAt(at, reinterpret_cast<unsigned char*>(segment.data()), segment.size()))
                return false;
            extendedXmp.push_back(std::move(segment));
        }
        return true;
    });
    for (JpegComment& comment : comments)
        comment.afterPicture = comment.scansBefore > 0 && comment.scansBefore == lastScan;
}

std::string CommentSegments(const std::vector<JpegComment>& comments, bool afterPicture)
{
    std::string segments;
    for (const JpegComment& comment : comments) {
        if (comment.afterPicture != afterPicture)
            continue;
        const std::size_t length = comment.bytes.size() + 2;
        segments += "\xFF\xFE";
        segments += char(length >> 8);
        segments += char(length & 0xFF);
        segments += comment.bytes;
    }
    return segments;
}

// The comments as they were, in place of those the writers made: those
// that came after the last scan before the end of the picture again, the
// others after the application segments that follow the start of the
// picture. The writer's scans are not the original's, so a comment between
// two scans goes before the first, after those that were there.
bool PutJpegComments(std::string& jpeg, const std::vector<JpegComment>& comments)
{
    StringBytes bytes(jpeg);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> made;
    if (!ForEachSegment(bytes, false, [&](unsigned char marker, std::uint64_t at, std::uint64_t length, std::uint64_t) {
            if (marker == kComment)
                made.emplace_back(at, length);
            return true;
        }))
        return false;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        jpeg.erase(std::size_t(it->first), std::size_t(it->second));
    // The end of the picture is found past the coded data only when a
    // comment goes before it.
    const std::string after = CommentSegments(comments, true);
    if (!after.empty()) {
        std::uint64_t end = 0;
        ForEachSegment(bytes, true, [&](unsigned char marker, std::uint64_t at, std::uint64_t, std::uint64_t) {
            if (marker == kEndOfImage)
                end = at;
            return true;
        });
        if (end == 0)
            return false;
        jpeg.insert(std::size_t(end), after);
    }
    std::uint64_t insertAt = 2;
    ForEachSegment(bytes, false, [&](unsigned char marker, std::uint64_t at, std::uint64_t length, std::uint64_t) {
        if (marker < 0xE0 || marker > 0xEF)
            return false;
        insertAt = at + length;
        return true;
    });
    jpeg.insert(std::size_t(insertAt), CommentSegments(comments, false));
    return true;
}

// The extended-XMP segments as they were, right after the segment of the
// XMP packet that names them, which FileMetadata writes as the file held
// it; Exiv2 neither reads nor writes them. Without such a segment they go
// after the application segments that follow the start of the picture.
bool PutExtendedXmp(std::string& jpeg, const std::vector<std::string>& segments)
{
    if (segments.empty())
        return true;
    StringBytes bytes(jpeg);
    std::uint64_t afterApplication = 0, afterXmp = 0;
    if (!ForEachSegment(bytes, false, [&](unsigned char marker, std::uint64_t at, std::uint64_t length, std::uint64_t) {
            if (marker < 0xE0 || marker > 0xEF)
                return false;
            afterApplication = at + length;
            if (afterXmp == 0 && IsApp1With(bytes, marker, at, length, kXmpSignature))
                afterXmp = at + length;
            return true;
        }))
        return false;
    std::string all;
    for (const std::string& segment : segments)
        all += segment;
    jpeg.insert(std::size_t(afterXmp ? afterXmp : afterApplication ? afterApplication : 2), all);
    return true;
}

}  // namespace

FileNotes FileNotes::Read(FREE_IMAGE_FORMAT format, const std::string& path, const FileMetadata& metadata)
{
    FileNotes notes;
    switch (format) {
    case FIF_JPEG: {
        // The JFIF header's density as it was, unit and all; without one,
        // the EXIF resolution; without either, an aspect ratio of 1 (no
        // print size), where FreeImage would write 72 dots per inch.
        notes.jfif_ = true;
        ReadJpegSegments(path, notes.comments_, notes.extendedXmp_);
        const JpegCoding coding = ReadJpegCoding(path);
        int unit = 0;
        double x = 0, y = 0;
        if (coding.jfif) {
            notes.densityUnit_ = coding.densityUnit;
            notes.xDensity_ = coding.xDensity;
            notes.yDensity_ = coding.yDensity;
        } else if (metadata.ExifResolution(unit, x, y) && FitsJfif(std::round(x)) && FitsJfif(std::round(y))) {
            notes.densityUnit_ = unit - 1;
            notes.xDensity_ = int(std::lround(x));
            notes.yDensity_ = int(std::lround(y));
        }
        break;
    }
    case FIF_PNG:
        notes.png_ = ReadPngNotes(path);
        break;
    case FIF_TIFF:
        notes.tiff_ = ReadTiffNotes(path);
        break;
    case FIF_PSD:
        notes.psdResolution_ = ReadPsdResolution(path);
        break;
    default:
        break;
    }
    return notes;
}

std::string FileNotes::WriteBeforeMetadata(FREE_IMAGE_FORMAT format, std::string& encoded) const
{
    if (format == FIF_TIFF)
        return WriteTiffNotes(tiff_, encoded);
    // FreeImage writes the resolution it read, which it reads only in
    // whole dots per inch and misses in some writers' files.
    if (format == FIF_PSD && !psdResolution_.empty() && !WritePsdResolution(psdResolution_, encoded))
        return "its resolution could not be placed";
    if (format != FIF_JPEG || !jfif_)
        return {};
    // FreeImage's JPEG writer puts its JFIF header first; without one no
    // density was written, wrong or right.
    if (encoded.size() < kJfifUnit + 5 || encoded.compare(0, 4, "\xFF\xD8\xFF\xE0") != 0 ||
        encoded.compare(6, 5, std::string("JFIF\0", 5)) != 0)
        return {};
    encoded[kJfifUnit] = char(densityUnit_);
    encoded[kJfifUnit + 1] = char(xDensity_ >> 8);
    encoded[kJfifUnit + 2] = char(xDensity_ & 0xFF);
    encoded[kJfifUnit + 3] = char(yDensity_ >> 8);
    encoded[kJfifUnit + 4] = char(yDensity_ & 0xFF);
    return {};
}

std::string FileNotes::WriteAfterMetadata(FREE_IMAGE_FORMAT format, std::string& encoded) const
{
    if (format == FIF_PNG && !WritePngNotes(png_, encoded))
        return "its text and notes could not be placed";
    if (format == FIF_JPEG && !PutExtendedXmp(encoded, extendedXmp_))
        return "its extended XMP could not be placed";
    if (format == FIF_JPEG && !PutJpegComments(encoded, comments_))
        return "its comments could not be placed";
    return {};
}

}  // namespace QV::Host::Files
