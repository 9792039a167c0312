#include "host/files/BmpRunLength.h"

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

constexpr std::uint64_t kFileHeader = 14, kOlderInfo = 40, kHead = kFileHeader + kOlderInfo;
constexpr std::uint64_t kRle8 = 1, kRle4 = 2;

struct RunHeader {
    std::uint64_t infoSize = 0, width = 0, rows = 0;
    unsigned bpp = 0;
    std::uint64_t colours = 0, paletteAt = 0, pixelsAt = 0;
    unsigned char head[kHead] = {};
};

bool ReadRunHeader(FileBytes& file, RunHeader& h)
{
    if (!file.ReadAt(0, h.head, sizeof h.head) || h.head[0] != 'B' || h.head[1] != 'M')
        return false;
    const unsigned char* info = h.head + kFileHeader;
    h.infoSize = LittleEndian(info, 4);
    if (h.infoSize != 40 && h.infoSize != 52 && h.infoSize != 56 && h.infoSize != 108 && h.infoSize != 124)
        return false;
    const std::int64_t width = std::int32_t(std::uint32_t(LittleEndian(info + 4, 4)));
    const std::int64_t height = std::int32_t(std::uint32_t(LittleEndian(info + 8, 4)));
    h.bpp = unsigned(LittleEndian(info + 14, 2));
    const std::uint64_t compression = LittleEndian(info + 16, 4);
    if (!((compression == kRle8 && h.bpp == 8) || (compression == kRle4 && h.bpp == 4)) || width <= 0 ||
        height == 0)
        return false;
    h.width = std::uint64_t(width);
    h.rows = std::uint64_t(height < 0 ? -height : height);
    const std::uint64_t used = LittleEndian(info + 32, 4), most = std::uint64_t(1) << h.bpp;
    h.colours = used == 0 || used > most ? most : used;
    h.paletteAt = kFileHeader + h.infoSize;
    h.pixelsAt = LittleEndian(h.head + 10, 4);
    return true;
}

// Decodes the runs, handing each pixel that lands inside the picture to
// `put` (x, row as stored, colour index); each pixel at most once, since
// no code moves back. True when the runs make a whole picture: an
// end-of-bitmap code, or every row reached.
template <typename Put>
bool DecodeRuns(FileBytes& file, const RunHeader& h, Put put)
{
    if (!file.Seek(h.pixelsAt))
        return false;
    const bool four = h.bpp == 4;
    std::uint64_t x = 0, y = 0;
    auto pixel = [&](unsigned index) {
        if (x < h.width)
            put(x, y, index);
        ++x;
    };
    while (y < h.rows) {
        unsigned char count = 0, code = 0;
        if (!file.Byte(count) || !file.Byte(code))
            return y + 1 == h.rows && x >= h.width;  // the last row whole, without a closing code
        if (count > 0) {
            if (x >= h.width) {
                x += count;
                continue;
            }
            for (unsigned i = 0; i < count; ++i)
                pixel(four ? (i % 2 == 0 ? code >> 4 : code & 0x0F) : code);
            continue;
        }
        if (code == 0) {  // end of line
            x = 0;
            ++y;
        } else if (code == 1) {  // end of bitmap: the rest keeps colour 0
            return true;
        } else if (code == 2) {  // delta: right, then up
            unsigned char right = 0, up = 0;
            if (!file.Byte(right) || !file.Byte(up))
                return false;
            x += right;
            y += up;
        } else {  // absolute: `code` pixels as they are, padded to a word
            const unsigned bytes = four ? (code + 1u) / 2 : code;
            for (unsigned i = 0; i < bytes; ++i) {
                unsigned char b = 0;
                if (!file.Byte(b))
                    return false;
                if (!four) {
                    pixel(b);
                } else {
                    pixel(b >> 4);
                    if (2 * i + 1 < code)
                        pixel(b & 0x0F);
                }
            }
            unsigned char pad = 0;
            if (bytes % 2 == 1 && !file.Byte(pad))
                return y + 1 == h.rows && x >= h.width;
        }
    }
    return true;
}

// Runs may leave pixels unpainted (a delta, an early end of line or of the
// bitmap), which take colour 0: a few bytes of codes can claim a picture of
// gigabytes. Writers paint every pixel, sprites leave some; a picture with
// more unpainted pixels than painted ones and more than this many of them is
// taken as a claim the file cannot back.
constexpr std::uint64_t kMostUnpainted = std::uint64_t(2048) * 2048;

}  // namespace

bool IsRunLengthBmp(FileBytes& file)
{
    RunHeader h;
    return ReadRunHeader(file, h);
}

std::string RunLengthBmpDamage(FileBytes& file)
{
    RunHeader h;
    if (!ReadRunHeader(file, h))
        return {};
    if (h.paletteAt + 4 * h.colours > file.Size())
        return "its colour table is cut short";
    std::uint64_t painted = 0;
    if (!DecodeRuns(file, h, [&](std::uint64_t, std::uint64_t, unsigned) { ++painted; }))
        return "its run-length picture data is cut short";
    const std::uint64_t unpainted = h.width * h.rows - painted;
    if (unpainted > painted && unpainted > kMostUnpainted)
        return "its header claims " + std::to_string(h.width) + " x " + std::to_string(h.rows) +
               " pixels, but its runs paint only " + std::to_string(painted) + " of them";
    return {};
}

bool DecodeRunLengthBmp(FileBytes& file, bool withPixels, std::string& out)
{
    out.clear();
    RunHeader h;
    if (!ReadRunHeader(file, h))
        return false;
    const std::uint64_t palette = 4 * h.colours;
    const std::uint64_t stride = (h.width * h.bpp + 31) / 32 * 4;
    const std::uint64_t data = stride * h.rows;  // below 2^62: both sides below 2^31
    const std::uint64_t pixelsAt = kHead + palette;
    std::string bmp(std::size_t(pixelsAt + (withPixels ? data : 0)), '\0');
    bmp.replace(0, kHead, reinterpret_cast<const char*>(h.head), kHead);
    if (!file.ReadAt(h.paletteAt, reinterpret_cast<unsigned char*>(&bmp[kHead]), std::size_t(palette)))
        return false;
    const auto fits = [](std::uint64_t v) { return v <= 0xFFFFFFFFu ? v : 0; };
    PutLittleEndian(bmp, 2, fits(pixelsAt + data), 4);
    PutLittleEndian(bmp, 10, pixelsAt, 4);
    PutLittleEndian(bmp, kFileHeader, kOlderInfo, 4);
    PutLittleEndian(bmp, kFileHeader + 16, 0, 4);  // uncompressed
    PutLittleEndian(bmp, kFileHeader + 20, fits(data), 4);
    PutLittleEndian(bmp, kFileHeader + 32, h.colours, 4);
    if (withPixels) {
        auto* rows = reinterpret_cast<unsigned char*>(&bmp[std::size_t(pixelsAt)]);
        const bool four = h.bpp == 4;
        const bool whole = DecodeRuns(file, h, [&](std::uint64_t x, std::uint64_t y, unsigned index) {
            if (four)
                rows[y * stride + x / 2] |= static_cast<unsigned char>(x % 2 == 0 ? index << 4 : index);
            else
                rows[y * stride + x] = static_cast<unsigned char>(index);
        });
        if (!whole)
            return false;
    }
    out.swap(bmp);
    return true;
}

void SetRunLengthBmpSizes(std::string& bmp)
{
    if (bmp.size() < kHead || bmp.compare(0, 2, "BM") != 0)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(bmp.data());
    const std::uint64_t compression = LittleEndian(b + kFileHeader + 16, 4), pixelsAt = LittleEndian(b + 10, 4);
    if (LittleEndian(b + kFileHeader, 4) < kOlderInfo || (compression != kRle8 && compression != kRle4) ||
        pixelsAt > bmp.size() || bmp.size() > 0xFFFFFFFFu)
        return;
    PutLittleEndian(bmp, 2, bmp.size(), 4);
    PutLittleEndian(bmp, kFileHeader + 20, bmp.size() - pixelsAt, 4);
}

}  // namespace QV::Host::Files
