#pragma once
// Median outline detection: a grey outline image that is 255 wherever a pixel
// is about as bright as the brightest smoothed surroundings within the
// radius, and darker where it is darker than them, so thin dark features and
// the dark side of edges come out as lines.
#include "effect/core/EffectImage.h"

namespace Effect {

enum OutlineQuality : int {
    kOutlineFast = 0,
    kOutlineHigh = 1,  // adds a pass on the picture turned by 45 degrees
};

// Where the plane lies in the picture it was cut from: the picture row and
// column of its first sample, and the whole picture's size (0: the picture
// ends where the plane ends).
struct PictureOrigin {
    int top = 0;
    int left = 0;
    int pictureRows = 0;
    int pictureCols = 0;
};

// An "L" image of the input's size. The input is "L" or "RGB" (its BT.601
// luma is used); radius (at least 0) is half the side of the square median
// and maximum windows. Quality kOutlineHigh averages the result with the
// same chain run on the picture turned by 45 degrees inside a padded square
// and turned back; any other value leaves that pass out. The square is the
// whole picture's (its side from the picture's diagonal, the picture in its
// middle with its edge pixels repeated one pixel out and black beyond), and
// the plane is read as lying at `origin` in the picture, so a tile given its
// origin, the picture's size and MedianOutlineReach(radius, quality) pixels
// of margin around the part it keeps gets that part exactly as from the
// whole picture. Picture rows 0 and 1 keep the single pass.
//
// Checks for cancellation after the luma and after each window filter
// (Plugin::Interrupted, every plane released); the window filters and the
// per-pixel steps run in bands on the current host's threads, and the result
// does not depend on their number.
ByteImage DetectMedianOutlines(int radius, const ByteImage& image, int quality, PictureOrigin origin = {});

// How far (in pixels, along either picture axis) a result pixel reads around
// itself: 2 radius for the single pass. At High the turned pass reads further:
// the read-back's bilinear neighbours, the filters' 2 radius steps of the
// turned square and the forward samples' bilinear neighbours span a turned
// square whose corners lie up to sqrt 2 (2 radius + 2) pixels away along an
// axis (the farthest reach is upward).
int MedianOutlineReach(int radius, int quality);

}  // namespace Effect
