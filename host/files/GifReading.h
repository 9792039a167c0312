#pragma once
// GIF files are read here, with giflib, and no GIF file's bytes reach
// FreeImage 3.18's reader: its interlace passes step past a picture 2 to 4
// rows high once only (rows 1 and after came as entry 0), it fills what LZW
// data that end early leave with entry 0 without a word, and it reads every
// comment into metadata that its writer then walks from the start for each
// one.
//
// The structure check and the reader share one decode: OK's check and the
// viewer refuse the same files, with the same sentence. The picture comes as
// FreeImage's reader gave a sound one (the first frame, in an 8-bit palette
// bitmap), so that nothing downstream asks which reader read it.
#include <cstdint>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

class FileBytes;

// What a GIF holds around its first picture: the logical screen, the
// frame's place on it and how it is shown, and the other extension blocks
// (comments, application blocks such as the loop count) before and after
// it, which a write-back keeps as they were.
struct GifLayout {
    bool gif89 = false;
    std::uint32_t screenWidth = 0, screenHeight = 0;
    unsigned background = 0, aspect = 0;  // the screen's background index and pixel aspect byte
    // The colour the background index names in the global colour table, as
    // 0xRRGGBB; -1 when the file has no such entry.
    std::int32_t backgroundColour = -1;
    std::uint32_t left = 0, top = 0, width = 0, height = 0;  // the first frame
    bool interlaced = false;
    bool localTable = false;
    unsigned tableEntries = 0;  // of the table the first frame uses; 0 for none
    // The colour of that table's entry 0 (0xRRGGBB), with which Pillow fills
    // the screen around a frame without a transparent entry; -1 for none.
    std::int32_t firstColour = -1;
    // The graphic control extension before the first frame.
    bool control = false;
    unsigned disposal = 0, delay = 0;  // delay in hundredths of a second
    bool userInput = false;
    int transparent = -1;
    unsigned frames = 0;
    std::uint64_t tableAt = 0;    // where the colour table the first frame uses lies
    std::uint64_t dataBytes = 0;  // of the first frame's LZW data
    // The comment and application blocks before and after the first frame,
    // each whole as stored (introducer, label, sub-blocks, terminator), one
    // after another; kept only when asked for.
    std::string before, after;
};

// The rows of a frame `height` rows high in the order they are stored:
// interlaced, in four passes (every eighth row from 0, every eighth from 4,
// every fourth from 2, every second from 1), each from its own start.
std::vector<std::uint32_t> GifRowOrder(std::uint32_t height, bool interlaced);

// Walks the GIF's blocks up to its trailer, without decoding any picture:
// the problem (a header or block cut short, a minimum code size GIF does
// not allow, a first frame of no pixels), empty when there is none; the
// layout as far as it was read. `keepBlocks` fills `before` and `after`.
std::string ReadGifLayout(FileBytes& file, GifLayout& layout, bool keepBlocks);

// Why the first frame of a GIF whose blocks ReadGifLayout walked cannot be
// decoded whole: its LZW data end before its last row, or break off. The
// reader's own decode, into one row.
std::string GifPictureProblem(FileBytes& file, const GifLayout& layout);

// The frames (image descriptors) of the GIF at `path`; 0 when it cannot be
// walked.
int GifFrameCount(const std::string& path);

// The first frame of the GIF at `path`, as FreeImage's reader gives a sound
// one: an 8-bit palette bitmap of the frame's size (not the screen's), the
// frame's colour table (else the global one, else a grey ramp) as its
// first palette entries, the others black; the transparent index of its
// graphic control extension as a transparency table of 256 entries.
// Interlaced rows are put in their places. Of the load flags only
// FIF_LOAD_NOPIXELS is heeded. Null when ReadGifLayout or GifPictureProblem
// names something, given as a FreeImage message.
FIBITMAP* LoadGif(const std::string& path, int flags);

}  // namespace QV::Host::Files
