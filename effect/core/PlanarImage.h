#pragma once
// The planes record a style receives its tile in and returns its result in:
// packed 8-bit planes, rows back to back. A colour tile sets red, green and
// blue; a grey tile sets only grey. A cancelled render returns no planes and
// a size of 0 x 0.
namespace Effect {

struct PlanarImage {
    unsigned char* red = nullptr;
    unsigned char* green = nullptr;
    unsigned char* blue = nullptr;
    unsigned char* grey = nullptr;
    int rows = 0;
    int cols = 0;
};

}  // namespace Effect
