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
    std::uint64_t used = 0;
    for (std::uint64_t row = 0; row < rows; ++row)
        for (std::uint64_t made = 0; made < rowBytes;) {
            unsigned char op;
            if (used >= have || !f.Byte(op))
                return kCutShort;
            ++used;
            const int n = std::int8_t(op);
            if (n == -128)
                continue;
            const std::uint64_t length = n >= 0 ? std::uint64_t(n) + 1 : std::uint64_t(1 - n);
            if (made + length > rowBytes)
                return Crossing("a ByteRun1 packet", row, made, length, rowBytes);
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
