// Frame and picture counts of the formats whose extra frames FreeImage reads
// past without a word.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/files/FileBytes.h"
#include "host/files/PictureData.h"

namespace QV::Host::Files {

namespace {

// An animated PNG says how many frames it has in its animation control
// chunk, before the image data.
int PngFrames(FileBytes& f)
{
    std::uint64_t at = 8;
    unsigned char chunk[12];
    while (f.ReadAt(at, chunk, 12)) {
        const std::uint64_t size = BigEndian(chunk, 4);
        if (std::memcmp(chunk + 4, "acTL", 4) == 0)
            return int(std::min<std::uint64_t>(BigEndian(chunk + 8, 4), 1u << 30));
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        at += 12 + size;
    }
    return 1;
}

// A WebP's animation frames (its ANMF chunks), at least 1; the first one's
// place and size on the canvas (left, top, width, height) into `first` when
// given and there is one.
int WebpFrames(FileBytes& f, std::uint64_t* first = nullptr)
{
    unsigned char head[12];
    if (!f.ReadAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
        return 1;
    int frames = 0;
    std::uint64_t at = 12;
    unsigned char chunk[20];
    while (f.ReadAt(at, chunk, 8)) {
        const std::uint64_t size = LittleEndian(chunk + 4, 4);
        if (std::memcmp(chunk, "ANMF", 4) == 0) {
            if (frames == 0 && first && size >= 16 && f.ReadAt(at + 8, chunk + 8, 12)) {
                first[0] = 2 * LittleEndian(chunk + 8, 3);
                first[1] = 2 * LittleEndian(chunk + 11, 3);
                first[2] = LittleEndian(chunk + 14, 3) + 1;
                first[3] = LittleEndian(chunk + 17, 3) + 1;
            }
            ++frames;
        }
        at += 8 + size + (size & 1);
    }
    return frames > 1 ? frames : 1;
}

// The number of pictures in a JPEG's multi-picture index (an APP2 segment
// "MPF" holding a TIFF-style directory, tag 0xB001).
int JpegPictures(FileBytes& f)
{
    unsigned char b[4];
    if (!f.ReadAt(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return 1;
    std::uint64_t at = 2;
    while (f.ReadAt(at, b, 4) && b[0] == 0xFF) {
        const int marker = b[1];
        const std::uint64_t size = BigEndian(b + 2, 2);
        if (marker == 0xDA || marker == 0xD9 || size < 2)
            break;
        if (marker == 0xE2 && size >= 16) {
            std::vector<unsigned char> data(std::size_t(size - 2));
            if (!f.ReadAt(at + 4, data.data(), data.size()))
                break;
            if (std::memcmp(data.data(), "MPF\0", 4) == 0) {
                const unsigned char* tiff = data.data() + 4;
                const std::uint64_t length = data.size() - 4;
                const bool little = tiff[0] == 'I';
                auto number = [little](const unsigned char* p, int n) {
                    return little ? LittleEndian(p, n) : BigEndian(p, n);
                };
                const std::uint64_t directory = number(tiff + 4, 4);
                if (directory + 2 > length)
                    return 1;
                const std::uint64_t entries = number(tiff + directory, 2);
                for (std::uint64_t i = 0; i < entries && directory + 2 + (i + 1) * 12 <= length; ++i) {
                    const unsigned char* e = tiff + directory + 2 + i * 12;
                    if (number(e, 2) == 0xB001) {
                        const std::uint64_t count = number(e + 8, 4);
                        return count > 1 ? int(std::min<std::uint64_t>(count, 1u << 30)) : 1;
                    }
                }
                return 1;
            }
        }
        at += 2 + size;
    }
    return 1;
}

}  // namespace

int FramesInFile(FREE_IMAGE_FORMAT format, const std::string& path)
{
    FileBytes f(path);
    if (!f.IsOpen())
        return 0;
    switch (format) {
    case FIF_PNG:
        return PngFrames(f);
    case FIF_WEBP:
        return WebpFrames(f);
    case FIF_JPEG:
        return JpegPictures(f);
    default:
        return 1;
    }
}

std::string WebpFrameOffCanvas(const std::string& path)
{
    FileBytes f(path);
    // The canvas of an animation (VP8X with the animation flag).
    unsigned char head[30];
    if (!f.IsOpen() || !f.ReadAt(0, head, 30) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WEBPVP8X", 8) != 0 || !(head[20] & 0x02))
        return {};
    const std::uint64_t canvas[2] = {LittleEndian(head + 24, 3) + 1, LittleEndian(head + 27, 3) + 1};
    std::uint64_t frame[4] = {0, 0, 0, 0};
    if (WebpFrames(f, frame) != 1 || frame[2] == 0)
        return {};
    if (frame[0] == 0 && frame[1] == 0 && frame[2] == canvas[0] && frame[3] == canvas[1])
        return {};
    const auto size = [](std::uint64_t w, std::uint64_t h) { return std::to_string(w) + " x " + std::to_string(h); };
    return "its one animation frame of " + size(frame[2], frame[3]) + " pixels lies at (" + std::to_string(frame[0]) +
           ", " + std::to_string(frame[1]) + ") on a canvas of " + size(canvas[0], canvas[1]) +
           ", and only the frame would be written back";
}

}  // namespace QV::Host::Files
