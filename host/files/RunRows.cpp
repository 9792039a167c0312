/*
 * Checks run-length picture data before anything is decoded. It walks every code of ByteRun1 or
 * PCX rows, reading onward from where `f` stands, and counts the bytes each code makes. It stops
 * at the first code that runs past its row or past the data, and returns why as a sentence; an
 * empty string means the rows are whole. RawPcxAsRunLength rewrites an uncompressed PCX in memory
 * as a run-length one.
 */
#include "host/files/RunRows.h"

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

constexpr const char* kCutShort = "its picture data is cut short";

std::string Crossing(const char* what, std::uint64_t row, std::uint64_t made, std::uint64_t length,
                     std::uint64_t rowBytes)
{
    return std::string("its picture data is damaged (") + what + " in row " + std::to_string(row + 1) + " makes " +
           std::to_string(length) + " bytes from byte " + std::to_string(made) + " of a row of " +
           std::to_string(rowBytes) + ")";
}

}  // namespace

std::string ByteRunRowsProblem(FileBytes& f, std::uint64_t have, std::uint64_t rowBytes, std::uint64_t rows)
{
    // Bytes taken so far, checked against `have`, the length the data may use, so a code cannot
    // read into whatever follows.
    std::uint64_t used = 0;
    for (std::uint64_t row = 0; row < rows; ++row)
        for (std::uint64_t made = 0; made < rowBytes;) {
            unsigned char op;
            if (used >= have || !f.Byte(op))
                return kCutShort;
            ++used;
            // As a signed byte: 0..127 copies the next n + 1 bytes, and -1..-127 repeats the next
            // byte 1 - n times. For example, 0xFD is -3 and makes four copies of one byte. -128
            // makes nothing.
            const int n = std::int8_t(op);
            if (n == -128)
                continue;
            const std::uint64_t length = n >= 0 ? std::uint64_t(n) + 1 : std::uint64_t(1 - n);
            if (made + length > rowBytes)
                return Crossing("a ByteRun1 packet", row, made, length, rowBytes);
            // A literal packet takes all its bytes from the file, while a repeat takes only the
            // byte it repeats.
            const std::uint64_t read = n >= 0 ? length : 1;
            if (used + read > have || !f.Skip(read))
                return kCutShort;
            used += read;
            made += length;
        }
    return "";
}

std::string PcxRunRowsProblem(FileBytes& f, std::uint64_t rowBytes, std::uint64_t rows)
{
    for (std::uint64_t row = 0; row < rows; ++row)
        for (std::uint64_t made = 0; made < rowBytes;) {
            unsigned char b;
            if (!f.Byte(b))
                return kCutShort;
            std::uint64_t length = 1;
            // With both top bits set the byte is a run: its low six bits count copies of the next
            // byte, so 0xC5 makes five. Any other byte is one pixel byte.
            if ((b & 0xC0) == 0xC0) {
                // The reader counts the run down in a byte: 0 wraps to 256.
                length = (b & 0x3F) == 0 ? 256 : b & 0x3F;
                if (!f.Skip(1))
                    return kCutShort;
            }
            if (made + length > rowBytes)
                return Crossing("a run", row, made, length, rowBytes);
            made += length;
        }
    return "";
}

}  // namespace QV::Host::Files

namespace QV::Host::Files {

bool RawPcxAsRunLength(FileBytes& f, std::string& out)
{
    out.clear();
    unsigned char h[128];
    // The PCX header: 0x0A first, encoding byte 0 (raw), and one or four planes.
    if (!f.ReadAt(0, h, sizeof h) || h[0] != 0x0A || h[2] != 0 || (h[65] != 1 && h[65] != 4))
        return false;
    const std::uint64_t x0 = LittleEndian(h + 4, 2), y0 = LittleEndian(h + 6, 2);
    const std::uint64_t x1 = LittleEndian(h + 8, 2), y1 = LittleEndian(h + 10, 2);
    if (x1 <= x0 || y1 < y0)
        return false;
    const std::uint64_t lineLength = std::uint64_t(h[65]) * LittleEndian(h + 66, 2), rows = y1 - y0 + 1;
    const std::uint64_t total = lineLength * rows;
    if (total == 0 || f.Size() < 128 || total > f.Size() - 128)
        return false;
    std::string data(static_cast<std::size_t>(f.Size() - 128), '\0');
    if (!f.ReadAt(128, reinterpret_cast<unsigned char*>(data.data()), data.size()))
        return false;
    out.assign(reinterpret_cast<const char*>(h), sizeof h);
    // Encoding byte 1 makes readers take the rows as run-length coded.
    out[2] = 1;
    // The worst case doubles every row byte, plus the padding added below.
    out.reserve(out.size() + 2 * total + data.size() - total + 769);
    for (std::uint64_t i = 0; i < total; ++i) {
        const char b = data[static_cast<std::size_t>(i)];
        // A raw byte with both top bits set would read as a run code. Writing 0xC1 before it turns
        // it into a run of one, so 0xD0 becomes C1 D0.
        if ((static_cast<unsigned char>(b) & 0xC0) == 0xC0)
            out += char(0xC1);
        out += b;
    }
    const std::string tail = data.substr(static_cast<std::size_t>(total));
    out += tail;
    // Without a palette after the rows, the bytes 769 from the end must not
    // pass for its marker.
    if (tail.size() < 769 && out.size() >= 769 && out[out.size() - 769] == 0x0C)
        out.append(769, '\0');
    return true;
}

}  // namespace QV::Host::Files
