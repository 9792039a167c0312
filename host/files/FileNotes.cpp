#include "host/files/FileNotes.h"

#include <cmath>
#include <cstring>

#include "host/files/FileMetadata.h"
#include "host/files/WriteSettings.h"

namespace QV::Host::Files {

namespace {

constexpr std::size_t kJfifUnit = 13;  // after SOI, the APP0 marker, its length and "JFIF\0" with the version

bool FitsJfif(double density) { return density >= 1 && density <= 65535; }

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
    default:
        break;
    }
    return notes;
}

std::string FileNotes::WriteBeforeMetadata(FREE_IMAGE_FORMAT format, std::string& encoded) const
{
    if (format == FIF_TIFF)
        return WriteTiffNotes(tiff_, encoded);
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
    return {};
}

}  // namespace QV::Host::Files
