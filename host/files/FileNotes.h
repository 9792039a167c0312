#pragma once
// What a picture file says of its print size, and the text and colour notes
// it carries outside its EXIF, IPTC and XMP, read from the original before
// a write-back and put into the written file: a JPEG's JFIF density,
// comments and extended-XMP segments, a PNG's text, time, physical size, chromaticities and
// background, a TIFF's resolution, white point and primaries, a Photoshop
// file's resolution. FreeImage's writers put 72 dots per inch and none of
// the rest.
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/PngNotes.h"
#include "host/files/TiffNotes.h"
#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

class FileMetadata;

// A comment segment of a JPEG, byte for byte, and where it was: after how
// many scans, and whether after the last one (before the end of the
// picture).
struct JpegComment {
    std::string bytes;
    std::uint64_t scansBefore = 0;
    bool afterPicture = false;
};

class FileNotes {
public:
    // The notes of the file at `path`, of `format`; `metadata` gives a
    // JPEG without a JFIF header its EXIF resolution.
    static FileNotes Read(FREE_IMAGE_FORMAT format, const std::string& path, const FileMetadata& metadata);

    // Into `encoded`, the picture as FreeImage encoded it: the notes that
    // live in the picture's own structure (a JPEG's JFIF header, a TIFF's
    // first directory, a Photoshop file's resources), which Exiv2 then
    // keeps as they are.
    std::string WriteBeforeMetadata(FREE_IMAGE_FORMAT format, std::string& encoded) const;
    // Into `encoded` once Exiv2 has written the metadata: a PNG's chunks
    // and a JPEG's comments, which Exiv2 would otherwise rewrite in its own
    // form (it ends a comment with a zero byte), and a JPEG's extended-XMP
    // segments, which it drops.
    std::string WriteAfterMetadata(FREE_IMAGE_FORMAT format, std::string& encoded) const;

    // A PNG's notes, whose background a written palette makes room for.
    const PngNotes& Png() const { return png_; }

private:
    bool jfif_ = false;  // a density to write into the JFIF header
    int densityUnit_ = 0, xDensity_ = 1, yDensity_ = 1;
    std::vector<JpegComment> comments_;  // a JPEG's comment segments, in order
    std::vector<std::string> extendedXmp_;  // a JPEG's extended-XMP segments, whole, in order
    PngNotes png_;
    TiffNotes tiff_;
    std::string psdResolution_;  // its resource's data as the file holds them
};

}  // namespace QV::Host::Files
