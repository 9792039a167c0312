#pragma once
// A TIFF's print resolution (XResolution, YResolution, ResolutionUnit) and
// colour description (WhitePoint, PrimaryChromaticities), which FreeImage's
// writer sets to 72 dots per inch and drops, and which Exiv2 leaves as the
// written file's own. They are read from the original and set in the
// written file with libtiff, before Exiv2 adds the metadata.
#include <string>

namespace QV::Host::Files {

struct TiffNotes {
    bool read = false;  // the original's first directory could be read
    bool resolution = false;
    unsigned short unit = 2;  // 1 none, 2 inch, 3 centimetre
    float x = 0, y = 0;
    bool whitePoint = false;
    float white[2] = {0, 0};
    bool primaries = false;
    float chromaticities[6] = {0, 0, 0, 0, 0, 0};
};

TiffNotes ReadTiffNotes(const std::string& path);

// Sets `notes` in the first directory of `tiff`; the resolution tags go when
// the original had none. Empty on success, else why not.
std::string WriteTiffNotes(const TiffNotes& notes, std::string& tiff);

}  // namespace QV::Host::Files
