// Run-length bitmaps (RLE8, RLE4): their runs checked and decoded into an
// uncompressed bitmap, and the sizes and padding of one written set right.
#include "host/files/BmpRunLength.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "host/files/BmpHeader.h"
#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

constexpr std::uint64_t kFileHeader = 14, kOlderInfo = 40, kHead = kFileHeader + kOlderInfo;
constexpr std::uint64_t kRle8 = 1, kRle4 = 2;
constexpr std::size_t kMostPending = 16;

struct RunHeader {
    std::uint64_t infoSize = 0, width = 0, rows = 0;
    unsigned bpp = 0;
    std::uint64_t colours = 0, paletteAt = 0, pixelsAt = 0;
    unsigned char head[kHead] = {};
};

bool ReadRunHeader(FileBytes& file, RunHeader& h)
{
    BmpInfo info;
    if (!ReadBmpInfo(file, info) ||
        !((info.compression == kRle8 && info.bpp == 8) || (info.compression == kRle4 && info.bpp == 4)))
        return false;
    std::copy(std::begin(info.head), std::end(info.head), h.head);
    h.infoSize = info.infoSize;
    h.bpp = info.bpp;
    h.width = std::uint64_t(info.width);
    h.rows = info.Rows();
    const std::uint64_t used = LittleEndian(info.Info() + 32, 4), most = std::uint64_t(1) << h.bpp;
    h.colours = used == 0 || used > most ? most : used;
    h.paletteAt = kFileHeader + h.infoSize;
    h.pixelsAt = info.pixelsAt;
    return true;
}

// How the runs of a bitmap end.
enum class Runs {
    Whole,        // an end-of-bitmap code, or every row reached
    CutShort,     // the codes end before the last row
    PlacedApart,  // codes that other readers put in different places
    RestLeft,     // a run's rest past its row's end, which other readers keep or drop
};

// Decodes the runs, handing each pixel that lands inside the picture to
// `put` (x, row as stored, colour index); each pixel at most once, since
// no code moves back.
//
// Codes are placed along the rows one after another: an absolute run or a
// delta that passes its row's end carries on into the rows after it, as
// ImageMagick and Pillow both read it. After such a carry the two part ways
// on an end of line (ImageMagick goes back to the start of the row after the
// one the codes were in, Pillow on to the row after the one the carry
// reached) and on a run of one colour that Pillow cuts short (it cuts each
// at the end of the row it counts, ImageMagick carries it on): such codes
// are refused.
//
// Elsewhere a run of one colour that reaches past its row's end is cut
// there, as Pillow does, and so are the runs of one colour straight after
// it. ImageMagick (and GraphicsMagick) carry their rest on into the start
// of the rows after it, and stop once it reaches the picture's end: the two
// read alike when an end of line follows, the rest stops short of the
// picture's end, and the codes after the end of line paint every pixel of
// it again before they pass over it. That is how both write their rows:
// each row's pixels, then runs filling the row out to a 4-byte boundary,
// then an end of line. Runs that start at the end of a row its codes filled
// exactly are such padding when an end of line follows them. Other
// codes after a cut run are refused: ImageMagick places them after the
// rest, Pillow an absolute run or a delta from the row's end.
//
// Codes that fill their row exactly and go on without an end of line start
// the next row, as ImageMagick reads them (Pillow drops every run of one
// colour past its row's end and refuses the file for want of pixels); from
// there on the codes count as carried past their row.
template <typename Put>
Runs DecodeRuns(FileBytes& file, const RunHeader& h, Put put)
{
    if (!file.Seek(h.pixelsAt))
        return Runs::CutShort;
    const bool four = h.bpp == 4;
    const std::uint64_t width = h.width, pixels = width * h.rows;
    // The next pixel's place along the rows; the row of the last end of line
    // or delta, from whose start ImageMagick counts; the column Pillow counts
    // (past the row's end after an absolute run carried on); the pixels of
    // runs cut at the row's end that ImageMagick placed from `at` on; and
    // how far such rests reach, which the codes after them paint again.
    std::uint64_t at = 0, line = 0, column = 0, rest = 0, restEnd = 0;
    bool runOn = false;  // codes went on past a full row without an end of line
    // Runs of one colour from the end of a row filled exactly: its padding
    // when an end of line follows them, else the start of the next row. A
    // row's padding is a few pixels: past kMostPending runs they are taken
    // for the next row's at once.
    std::array<std::pair<unsigned char, unsigned char>, kMostPending> pending{};
    std::size_t pendingRuns = 0;
    const auto carried = [&] { return runOn || at - line * width > width; };
    const auto startNextRow = [&] {
        runOn = true;
        column = 0;
    };
    const auto place = [&](unsigned index) {
        if (at < pixels)
            put(at % width, at / width, index);
        ++at;
        ++column;
    };
    // Adds to the rest; false when it reaches the picture's end before the
    // last row, where ImageMagick stops with it in place.
    const auto addRest = [&](std::uint64_t more) {
        rest += more;
        return at >= pixels || rest < pixels - at;
    };
    // A run of one colour from `column`, cut at the row's end.
    const auto encoded = [&](unsigned count, unsigned char code) {
        const unsigned inRow = column < width ? unsigned(std::min<std::uint64_t>(count, width - column)) : 0u;
        if (inRow < count && carried())
            return Runs::PlacedApart;
        for (unsigned i = 0; i < inRow; ++i)
            place(four ? (i % 2 == 0 ? code >> 4 : code & 0x0F) : code);
        return addRest(count - inRow) ? Runs::Whole : Runs::RestLeft;
    };
    // Whether moving the next pixel's place to `to` passes over a rest.
    const auto leavesRest = [&](std::uint64_t to) { return restEnd > at && to > at; };
    // The pending runs as the start of the next row, up to the picture's end.
    const auto runOnPending = [&] {
        const std::size_t runs = std::exchange(pendingRuns, 0);
        for (std::size_t i = 0; i < runs && at < pixels; ++i) {
            if (column == width)
                startNextRow();
            if (const Runs r = encoded(pending[i].first, pending[i].second); r != Runs::Whole)
                return r;
        }
        return Runs::Whole;
    };
    while (at < pixels) {
        unsigned char count = 0, code = 0;
        if (!file.Byte(count) || !file.Byte(code))
            return Runs::CutShort;
        if (pendingRuns > 0 && (count == 0 || pendingRuns == kMostPending)) {
            if (count == 0 && code == 0) {
                const std::size_t runs = std::exchange(pendingRuns, 0);
                for (std::size_t i = 0; i < runs; ++i)
                    if (!addRest(pending[i].first))
                        return Runs::RestLeft;
            } else if (const Runs r = runOnPending(); r != Runs::Whole || at >= pixels) {
                return r;  // codes past the picture's end are not read
            }
        }
        if (count > 0) {
            if (rest > 0) {
                if (!addRest(count))
                    return Runs::RestLeft;
                continue;
            }
            if (column == width) {
                if (!carried()) {
                    pending[pendingRuns++] = {count, code};
                    continue;
                }
                startNextRow();
            }
            if (const Runs r = encoded(count, code); r != Runs::Whole)
                return r;
            continue;
        }
        if (code == 0) {  // end of line
            if (carried())
                return Runs::PlacedApart;
            restEnd = std::max(restEnd, at + std::exchange(rest, 0));
            if (leavesRest((line + 1) * width))
                return Runs::RestLeft;
            at = ++line * width;
            column = 0;
        } else if (code == 1) {  // end of bitmap: the rest keeps colour 0
            return rest > 0 || restEnd > at ? Runs::RestLeft : Runs::Whole;
        } else if (code == 2) {  // delta: right, then up
            unsigned char right = 0, up = 0;
            if (!file.Byte(right) || !file.Byte(up))
                return Runs::CutShort;
            if (rest > 0 || leavesRest(at + right + std::uint64_t(up) * width))
                return Runs::RestLeft;
            at += right + std::uint64_t(up) * width;
            line += up;
            column = at % width;
        } else {  // absolute: `code` pixels as they are, padded to a word
            if (rest > 0)
                return Runs::RestLeft;
            if (column == width)
                startNextRow();
            const unsigned bytes = four ? (code + 1u) / 2 : code;
            for (unsigned i = 0; i < bytes; ++i) {
                unsigned char b = 0;
                if (!file.Byte(b))
                    return Runs::CutShort;
                if (!four) {
                    place(b);
                } else {
                    place(b >> 4);
                    if (2 * i + 1 < code)
                        place(b & 0x0F);
                }
            }
            unsigned char pad = 0;
            if (bytes % 2 == 1 && !file.Byte(pad))
                return at >= pixels ? Runs::Whole : Runs::CutShort;
        }
    }
    return Runs::Whole;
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
    switch (DecodeRuns(file, h, [&](std::uint64_t, std::uint64_t, unsigned) { ++painted; })) {
    case Runs::CutShort:
        return "its run-length picture data is cut short";
    case Runs::PlacedApart:
        return "after a run carried past the end of its row, its run-length codes go on with an end of line or "
               "a run of one colour, which other programs place in different rows";
    case Runs::RestLeft:
        return "a run of one colour reaches past the end of its row into pixels that the codes after it do not paint "
               "again, which other programs show in the run's colour or not";
    case Runs::Whole:
        break;
    }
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
        const Runs runs = DecodeRuns(file, h, [&](std::uint64_t x, std::uint64_t y, unsigned index) {
            if (four)
                rows[y * stride + x / 2] |= static_cast<unsigned char>(x % 2 == 0 ? index << 4 : index);
            else
                rows[y * stride + x] = static_cast<unsigned char>(index);
        });
        if (runs != Runs::Whole)
            return false;
    }
    out.swap(bmp);
    return true;
}

namespace {

// Zeroes the byte after each absolute run of an odd number of bytes, which
// only aligns the next code: FreeImage's encoder leaves there whatever its
// buffer held.
void ClearRunPadding(std::string& bmp, std::uint64_t pixelsAt, bool four)
{
    auto* b = reinterpret_cast<unsigned char*>(bmp.data());
    std::uint64_t at = pixelsAt;
    while (at + 2 <= bmp.size()) {
        const unsigned count = b[at], code = b[at + 1];
        at += 2;
        if (count != 0 || code == 0)
            continue;
        if (code == 1)
            return;
        if (code == 2) {
            at += 2;
            continue;
        }
        const std::uint64_t data = four ? (code + 1) / 2 : code;
        at += data;
        if (data % 2 == 1) {
            if (at >= bmp.size())
                return;
            b[at++] = 0;
        }
    }
}

}  // namespace

void FinishRunLengthBmp(std::string& bmp)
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
    ClearRunPadding(bmp, pixelsAt, compression == kRle4);
}

}  // namespace QV::Host::Files
