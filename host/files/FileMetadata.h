#pragma once
// What a picture file carries besides its pixels, read with Exiv2 before a
// write-back and put into the written file: EXIF (orientation, GPS, camera
// and author tags), IPTC, XMP and the colour profile (a JPEG's comments are
// FileNotes'). FreeImage's writers keep none of these reliably, and its TIFF
// reader is not safe with a profile beside EXIF, so the profile is read here
// too.
#include <memory>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

class FileMetadata {
public:
    FileMetadata();
    ~FileMetadata();
    FileMetadata(FileMetadata&&) noexcept;
    FileMetadata& operator=(FileMetadata&&) noexcept;

    // The metadata of the file at `path`; empty when it has none or Exiv2
    // cannot read its format. Never throws for a damaged file.
    static FileMetadata Read(const std::string& path);

    // The embedded ICC profile's bytes; empty when there is none.
    const std::vector<unsigned char>& Profile() const;

    // The EXIF orientation (1 to 8); 1 when the file has none or a value out
    // of range.
    int Orientation() const;

    // Whether the file's pixels are CMYK as its TIFF tags say (Photometric
    // 5), read without FreeImage.
    bool TiffCmyk() const;

    // The EXIF print resolution: its unit (1 none, 2 inch, 3 centimetre)
    // and dots per unit across and down. False when the file has none.
    bool ExifResolution(int& unit, double& x, double& y) const;

    // FreeImage's writers take these for the formats whose metadata only
    // FreeImage writes (WebP): the EXIF block (thumbnail made anew from
    // `picture` to fit what the block has left, or removed) as FIMD_EXIF_RAW
    // and the XMP packet.
    void AttachTo(FIBITMAP* target, FIBITMAP* picture) const;

    // Puts the metadata into `encoded`, a picture of `format` just encoded
    // by FreeImage with its colour profile, for the formats Exiv2 writes
    // (JPEG, PNG, TIFF, PSD); the EXIF thumbnail is made anew from `picture`
    // (a 24-bit rendering of the written pixels), smaller and coarser where
    // a JPEG's 64 KB segment has little room left, or removed; the EXIF
    // itself, maker note and all, is never cut. Empty on success, else why
    // not (WriteProblem's reasons among them).
    std::string WriteInto(FREE_IMAGE_FORMAT format, std::string& encoded, FIBITMAP* picture) const;

    // Why the metadata cannot come back whole in a file of `format` (an EXIF
    // block over what the format's block holds, even with no thumbnail);
    // empty when it can. WriteInto refuses what this names; AttachTo, which
    // cannot refuse, is called only once this has passed.
    std::string WriteProblem(FREE_IMAGE_FORMAT format) const;

    // Formats whose metadata WriteInto or AttachTo carry.
    static bool Keeps(FREE_IMAGE_FORMAT format);

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

}  // namespace QV::Host::Files
