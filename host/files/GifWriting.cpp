// GIF files encoded with giflib from a palette bitmap, with the original's
// screen, comments and frame settings.
#include "host/files/GifWriting.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace QV::Host::Files {

namespace {

int WriteOutput(GifFileType* gif, const GifByteType* bytes, int n)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), std::size_t(n));
    return n;
}

struct EncoderCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// The palette index of pixel x of a scanline of `bpp` bits.
unsigned IndexAt(const BYTE* line, unsigned x, unsigned bpp)
{
    if (bpp == 8)
        return line[x];
    if (bpp == 4)
        return (line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    return (line[x / 8] >> (7 - x % 8)) & 1;
}

// The entry of `colours` (those written; the first `transparent` when not
// -1) that the background index of a GIF laid out as `kept` names after
// write-back: the colour it named in the original's global table, in an
// entry of the same part (transparent or not), else in one added for it
// while the table has room, else in any entry, else the nearest. -1 when
// the original's index named no colour.
int BackgroundEntry(std::vector<GifColorType>& colours, int transparent, const GifLayout& kept)
{
    if (kept.backgroundColour < 0)
        return -1;
    const GifColorType wanted{GifByteType(kept.backgroundColour >> 16), GifByteType(kept.backgroundColour >> 8),
                              GifByteType(kept.backgroundColour)};
    const bool wasTransparent =
        transparent >= 0 && kept.transparent >= 0 && kept.background == unsigned(kept.transparent);
    auto distance = [&](const GifColorType& c) {
        const int r = c.Red - wanted.Red, g = c.Green - wanted.Green, b = c.Blue - wanted.Blue;
        return r * r + g * g + b * b;
    };
    int sameColour = -1, nearest = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (distance(colours[i]) == 0 && (int(i) == transparent) == wasTransparent)
            return int(i);
        if (distance(colours[i]) == 0 && sameColour < 0)
            sameColour = int(i);
        if (distance(colours[i]) < distance(colours[std::size_t(nearest)]))
            nearest = int(i);
    }
    if (colours.size() < 256) {
        colours.push_back(wanted);
        return int(colours.size() - 1);
    }
    return sameColour >= 0 ? sameColour : nearest;
}

// Puts an entry of colour `rgb` (0xRRGGBB) first among `colours`, the
// pixels' `indices` following their entries: the entry of that colour
// swapped with the first, else one added before them while the table has
// room.
void PutFirst(std::vector<GifColorType>& colours, std::vector<GifPixelType>& indices, std::int32_t rgb)
{
    const GifColorType wanted{GifByteType(rgb >> 16), GifByteType(rgb >> 8), GifByteType(rgb)};
    const auto same = std::find_if(colours.begin(), colours.end(), [&](const GifColorType& c) {
        return c.Red == wanted.Red && c.Green == wanted.Green && c.Blue == wanted.Blue;
    });
    if (same == colours.begin())
        return;
    if (same != colours.end()) {
        const auto i = GifPixelType(same - colours.begin());
        std::swap(colours.front(), *same);
        for (GifPixelType& p : indices)
            p = p == 0 ? i : p == i ? GifPixelType(0) : p;
    } else if (colours.size() < 256) {
        colours.insert(colours.begin(), wanted);
        for (GifPixelType& p : indices)
            ++p;
    }
}

}  // namespace

std::string EncodeGif(FIBITMAP* picture, const GifLayout* kept, std::string& problem)
{
    const unsigned bpp = FreeImage_GetBPP(picture);
    if (FreeImage_GetImageType(picture) != FIT_BITMAP || (bpp != 1 && bpp != 4 && bpp != 8)) {
        problem = "a GIF holds palette pictures alone";
        return {};
    }
    const unsigned width = FreeImage_GetWidth(picture), height = FreeImage_GetHeight(picture);
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {
        problem = "a GIF holds no picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return {};
    }
    // The transparent entry, as FreeImage's writer takes it: the first
    // that is fully transparent.
    int transparent = -1;
    if (FreeImage_IsTransparent(picture)) {
        const BYTE* alpha = FreeImage_GetTransparencyTable(picture);
        const unsigned count = std::min(FreeImage_GetTransparencyCount(picture), 1u << bpp);
        for (unsigned i = 0; alpha && i < count && transparent < 0; ++i)
            if (alpha[i] == 0)
                transparent = int(i);
    }
    // Rows top first, as indices.
    std::vector<GifPixelType> indices(std::size_t(width) * height);
    unsigned entries = std::max(2u, unsigned(transparent + 1));
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* line = FreeImage_GetScanLine(picture, int(height - 1 - y));
        GifPixelType* row = indices.data() + std::size_t(y) * width;
        for (unsigned x = 0; x < width; ++x) {
            row[x] = GifPixelType(IndexAt(line, x, bpp));
            entries = std::max(entries, unsigned(row[x]) + 1);
        }
    }
    // The screen and the frame's place stay as stored while the frame keeps
    // its size, though the frame reach past the screen: readers clip it to
    // the screen (browsers) or grow their picture to hold it (Pillow), from
    // the original as from the written file.
    const bool sameFrame = kept && kept->width == width && kept->height == height &&
                           kept->left + width <= 65535 && kept->top + height <= 65535;
    const unsigned left = sameFrame ? kept->left : 0, top = sameFrame ? kept->top : 0;
    const unsigned screenWidth = sameFrame ? kept->screenWidth : width;
    const unsigned screenHeight = sameFrame ? kept->screenHeight : height;
    // The entries written, the one the background index names added when
    // it is none of them.
    const RGBQUAD* palette = FreeImage_GetPalette(picture);
    std::vector<GifColorType> colours;
    for (unsigned i = 0; i < entries; ++i)
        colours.push_back(GifColorType{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue});
    // Pillow fills what of the screen the frame leaves with entry 0 where
    // there is no transparent entry: it keeps the original's colour.
    const bool uncovered = left > 0 || top > 0 || left + width < screenWidth || top + height < screenHeight;
    if (sameFrame && uncovered && transparent < 0 && kept->firstColour >= 0)
        PutFirst(colours, indices, kept->firstColour);
    const int named = kept ? BackgroundEntry(colours, transparent, *kept) : -1;
    int bits = 1;
    while ((1u << bits) < colours.size())
        ++bits;
    for (std::size_t i = colours.size(); i < std::size_t(1) << bits; ++i)
        colours.push_back(i < 1u << bpp ? GifColorType{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue}
                                        : GifColorType{0, 0, 0});
    const unsigned background = named >= 0 ? unsigned(named)
                                : kept && kept->background < colours.size() ? kept->background
                                                                            : 0;
    std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(int(colours.size()), colours.data()));
    if (!map) {
        problem = "there is not enough memory for the GIF's colour table";
        return {};
    }

    const bool control = transparent >= 0 || (kept && kept->control);
    const bool interlaced = kept && kept->interlaced;
    const bool blocks = kept && (!kept->before.empty() || !kept->after.empty());

    std::string out;
    int error = 0;
    std::unique_ptr<GifFileType, EncoderCloser> gif(EGifOpen(&out, &WriteOutput, &error));
    if (!gif) {
        problem = "the GIF could not be started";
        return {};
    }
    const auto failed = [&](const char* what) {
        const char* said = GifErrorString(gif->Error);
        problem = std::string("giflib could not write its ") + what + " (" + (said ? said : "unknown error") + ")";
        return std::string();
    };
    EGifSetGifVersion(gif.get(), control || blocks);
    gif->AspectByte = GifByteType(kept ? kept->aspect : 0);
    if (EGifPutScreenDesc(gif.get(), int(screenWidth), int(screenHeight), bits, int(background), map.get()) ==
        GIF_ERROR)
        return failed("screen");
    // giflib has written every record whole when its call returns: the
    // kept blocks go between them as they were stored.
    if (kept)
        out += kept->before;
    if (control) {
        const unsigned disposal = kept ? kept->disposal : 0, delay = kept ? kept->delay : 0;
        const GifByteType c[4] = {
            GifByteType((disposal & 7) << 2 | (kept && kept->userInput ? 2 : 0) | (transparent >= 0 ? 1 : 0)),
            GifByteType(delay & 0xFF), GifByteType(delay >> 8), GifByteType(transparent >= 0 ? transparent : 0)};
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, c) == GIF_ERROR)
            return failed("graphic control block");
    }
    if (EGifPutImageDesc(gif.get(), int(left), int(top), int(width), int(height), interlaced, nullptr) == GIF_ERROR)
        return failed("picture");
    for (const std::uint32_t y : GifRowOrder(height, interlaced))
        if (EGifPutLine(gif.get(), indices.data() + std::size_t(y) * width, int(width)) == GIF_ERROR)
            return failed("picture");
    if (kept)
        out += kept->after;
    GifFileType* done = gif.release();
    if (EGifCloseFile(done, &error) == GIF_ERROR) {
        const char* said = GifErrorString(error);
        problem = std::string("giflib could not end the GIF (") + (said ? said : "unknown error") + ")";
        return {};
    }
    return out;
}

}  // namespace QV::Host::Files
