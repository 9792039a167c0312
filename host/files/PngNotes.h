#pragma once
// A PNG's notes that FreeImage's writer drops or changes: text (tEXt, zTXt,
// iTXt), the time of last change (tIME), the physical pixel size (pHYs,
// unit-less aspect ratios included), the colour description chunks (cHRM,
// gAMA, sRGB) and the background colour (bKGD). They are taken whole, with
// their own checksums, from the original into the written file; only the
// background is stated anew, in the written file's colour type and depth.
#include <lcms2.h>

#include <string>
#include <vector>

namespace QV::Host::Files {

struct PngNotes {
    std::vector<std::string> colour;  // whole chunks that go before any palette
    std::vector<std::string> placed;  // whole chunks that go before the picture data
    bool background = false;
    unsigned backgroundRgb[3] = {0, 0, 0};  // 0 to 65535
    bool Empty() const { return colour.empty() && placed.empty() && !background; }
};

// The notes of the PNG at `path`; empty when it has none or cannot be read.
// Text that Exiv2 writes from the file's metadata (XMP, raw profiles) is
// left to it.
PngNotes ReadPngNotes(const std::string& path);

// The colours a viewer applying the gAMA of a PNG without a profile shows,
// as a profile of its samples: sRGB's primaries with the tone curve that
// gAMA gives, where the notes hold no sRGB chunk and a gAMA that a display
// of gamma 2.2 would correct (by libpng's threshold of 5%, as FreeImage's
// reader did on load). Null otherwise (the samples are shown as they are);
// the caller closes it.
cmsHPROFILE PngGammaProfile(const PngNotes& notes);

// Puts `notes` into `png`, in place of any such chunks it has; a pHYs the
// original did not have goes. False when `png` is no PNG.
bool WritePngNotes(const PngNotes& notes, std::string& png);

}  // namespace QV::Host::Files
