// Plain (text) PBM files decoded into FreeImage's bitmap; the structure check
// is the same decode.
#include "host/files/PbmReading.h"

#include <limits>

#include "host/files/ClaimedSize.h"
#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"

namespace QV::Host::Files {

namespace {

struct Header {
    std::uint64_t width = 0, height = 0;
};

bool IsSeparator(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next byte that is neither a separator nor in a comment; false at
// the end of the file.
bool NextMark(FileBytes& f, unsigned char& c)
{
    while (f.Byte(c)) {
        if (c == '#') {
            while (c != '\n' && c != '\r')
                if (!f.Byte(c))
                    return false;
        } else if (!IsSeparator(c)) {
            return true;
        }
    }
    return false;
}

// One of the header's numbers, ending at a separator, a comment or the end
// of the file (a "0101" right after the height is the picture's).
std::string Number(FileBytes& f, std::uint64_t& value, const char* what)
{
    const std::string damaged = std::string("its PBM header is damaged (its ") + what;
    unsigned char c;
    if (!NextMark(f, c))
        return damaged + " is missing)";
    if (c < '0' || c > '9')
        return damaged + " is no number)";
    value = 0;
    bool more = true;
    while (more && c >= '0' && c <= '9') {
        value = value * 10 + std::uint64_t(c - '0');
        // Beyond what a bitmap's side can be.
        if (value > std::uint64_t(std::numeric_limits<int>::max()))
            return damaged + " is larger than the reader takes)";
        more = f.Byte(c);
    }
    if (more && c == '#')
        f.Seek(f.Position() - 1);  // the comment is the next mark's to pass over
    else if (more && !IsSeparator(c))
        return damaged + " is no number)";
    return value == 0 ? damaged + " is 0)" : "";
}

std::string ReadHeader(FileBytes& f, Header& h, bool& claimed)
{
    claimed = false;
    unsigned char magic[2];
    if (!f.Seek(0) || !f.Byte(magic[0]) || !f.Byte(magic[1]) || magic[0] != 'P' || magic[1] != '1')
        return "its PBM header is damaged (it does not start with P1, a plain PBM's magic number)";
    if (std::string problem = Number(f, h.width, "width"); !problem.empty())
        return problem;
    if (std::string problem = Number(f, h.height, "height"); !problem.empty())
        return problem;
    claimed = true;
    return "";
}

// Reads every bit of the picture after the header, top row first, handing
// each to `put` (x, y, whether it is white) when given.
template <typename Put>
std::string ReadBits(FileBytes& f, const Header& h, Put put)
{
    for (std::uint64_t y = 0; y < h.height; ++y)
        for (std::uint64_t x = 0; x < h.width; ++x) {
            unsigned char c;
            if (!NextMark(f, c))
                return "its picture data is cut short: its plain PBM bits end after " +
                       std::to_string(y * h.width + x) + " of its " + std::to_string(h.width) + " x " +
                       std::to_string(h.height) + " pixels";
            if (c != '0' && c != '1')
                return "its plain PBM picture data is damaged (byte " + std::to_string(f.Position() - 1) +
                       " is no bit, separator or comment)";
            put(x, y, c == '0');
        }
    return "";
}

std::string Problem(FileBytes& f, Header& h, std::uint64_t& width, std::uint64_t& height)
{
    std::string problem = ReadClaimingSize(f, h, ReadHeader, width, height);
    if (!problem.empty())
        return problem;
    // A bit takes a byte at the least: a header claiming more pixels than
    // the file has bytes left is refused before its bits are walked.
    const std::uint64_t left = f.Size() - f.Position();
    if (h.width > left || h.height > left / h.width)
        return "its picture data is cut short: its header claims " + std::to_string(h.width) + " x " +
               std::to_string(h.height) + " pixels, more bits than its " + std::to_string(left) +
               " bytes of picture data hold";
    return ReadBits(f, h, [](std::uint64_t, std::uint64_t, bool) {});
}

}  // namespace

std::string PlainPbmProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height)
{
    Header h;
    return Problem(file, h, width, height);
}

FIBITMAP* LoadPlainPbm(const std::string& path, int flags)
{
    FileBytes f(path);
    Header h;
    std::uint64_t width = 0, height = 0;
    if (!JudgedWhole(FIF_PBM, f, [&] { return Problem(f, h, width, height); }))
        return nullptr;
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    Bitmap dib = AllocateForReader(FIF_PBM, headerOnly, h.width, h.height, 1);
    if (!dib)
        return nullptr;
    RGBQUAD* palette = FreeImage_GetPalette(dib.get());
    palette[0] = RGBQUAD{0, 0, 0, 0};
    palette[1] = RGBQUAD{255, 255, 255, 0};
    if (headerOnly)
        return dib.release();
    // The bitmap starts cleared (black); white bits are set. The walk above
    // found every bit, so this one ends where it did.
    FIBITMAP* out = dib.get();
    bool claimed = false;
    if (!ReadHeader(f, h, claimed).empty())
        return nullptr;
    const std::string problem = ReadBits(f, h, [out, &h](std::uint64_t x, std::uint64_t y, bool white) {
        if (white)
            FreeImage_GetScanLine(out, int(h.height - 1 - y))[x / 8] |= BYTE(0x80 >> (x % 8));
    });
    if (!problem.empty()) {
        SayWhyNotRead(FIF_PBM, problem);
        return nullptr;
    }
    return dib.release();
}

}  // namespace QV::Host::Files
