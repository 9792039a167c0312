/*
 * Builds the two hand cursors from character art, one pixel per character. It paints the outline
 * black and the fill white, and gives every other pixel a mask colour that wxImage then makes
 * transparent.
 */
#include "host/viewer/HandCursors.h"

namespace QV::Host::Param {

namespace {

constexpr int kSize = 16;
// The hot spot (7, 7) lies near the middle of the 16-pixel square and is the pixel the cursor's
// position refers to.
constexpr int kHotSpot = 7;

// '#' outline (black), '.' fill (white), ' ' transparent.
constexpr const char* kOpenHand[kSize] = {
    "       ##       ",
    "   ## #..###    ",
    "  #..##..#..#   ",
    "  #..##..#..# # ",
    "   #..#..#..##.#",
    "   #..#..#..#..#",
    " ## #.......#..#",
    "#..##..........#",
    "#...#.........# ",
    " #............# ",
    "  #...........# ",
    "  #..........#  ",
    "   #.........#  ",
    "    #.......#   ",
    "     #......#   ",
    "     ########   ",
};

constexpr const char* kClosedHand[kSize] = {
    "                ",
    "                ",
    "                ",
    "    ## ## ##    ",
    "   #..#..#..##  ",
    "   #........#.# ",
    "    #.........# ",
    "   ##.........# ",
    "  #...........# ",
    "  #...........# ",
    "   #.........#  ",
    "   #.........#  ",
    "    #.......#   ",
    "     #......#   ",
    "     ########   ",
    "                ",
};

// A colour the art does not use, marking the transparent pixels.
constexpr unsigned char kMaskRed = 255, kMaskGreen = 0, kMaskBlue = 255;

}  // namespace

wxImage HandImage(Hand hand)
{
    const char* const* rows = hand == Hand::Open ? kOpenHand : kClosedHand;
    wxImage image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Any character other than '#' or '.', a space included, falls to the default case and
            // becomes the mask colour.
            switch (rows[y][x]) {
            case '#':
                image.SetRGB(x, y, 0, 0, 0);
                break;
            case '.':
                image.SetRGB(x, y, 255, 255, 255);
                break;
            default:
                image.SetRGB(x, y, kMaskRed, kMaskGreen, kMaskBlue);
            }
        }
    }
    // The mask makes every pixel of exactly this colour transparent, so the art must never draw
    // with it.
    image.SetMaskColour(kMaskRed, kMaskGreen, kMaskBlue);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kHotSpot);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kHotSpot);
    return image;
}

// Each call builds a new cursor from a freshly painted image.
wxCursor HandCursor(Hand hand) { return wxCursor(HandImage(hand)); }

}  // namespace QV::Host::Param
