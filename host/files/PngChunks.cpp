// A PNG's chunks listed and made, with their lengths and checksums.
#include "host/files/PngChunks.h"

#include <zlib.h>

#include <cstdint>

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

// Walks a PNG held in memory chunk by chunk, using each chunk's big-endian length and stopping at
// IEND. It also builds and checks chunks whose closing CRC-32 covers the type and data but not the
// length field.
constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

std::uint32_t Crc(std::string_view typeAndData)
{
    return std::uint32_t(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typeAndData.data()),
                                 uInt(typeAndData.size())));
}

void PutBigEndian(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (24 - 8 * i)));
}

}  // namespace

std::vector<PngChunk> ListPngChunks(std::string_view png)
{
    std::vector<PngChunk> chunks;
    if (png.substr(0, 8) != kSignature)
        return chunks;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
        PngChunk chunk;
        chunk.at = at;
        chunk.length = std::size_t(BigEndian(p, 4));
        chunk.type.assign(png.data() + at + 4, 4);
        // Checks the length against the bytes left rather than computing at + 12 + length, so a
        // huge claimed length cannot overflow. For example, 100 bytes left from `at` allows at
        // most 88 bytes of data.
        if (chunk.length > png.size() - at - 12)
            return {};
        chunks.push_back(chunk);
        if (chunk.type == "IEND")
            return chunks;
        at = chunk.End();
    }
    // Running out of bytes before IEND is refused, the same as a chunk that runs past the end.
    return {};
}

std::string MakePngChunk(std::string_view type, std::string_view data)
{
    std::string chunk;
    chunk.reserve(12 + data.size());
    PutBigEndian(chunk, std::uint32_t(data.size()));
    chunk.append(type);
    chunk.append(data);
    PutBigEndian(chunk, Crc(std::string_view(chunk).substr(4)));
    return chunk;
}

bool PngChunkIntact(std::string_view chunk)
{
    if (chunk.size() < 12)
        return false;
    const auto* crc = reinterpret_cast<const unsigned char*>(chunk.data() + chunk.size() - 4);
    // Skips the 4-byte length field and the stored CRC itself.
    return BigEndian(crc, 4) == Crc(chunk.substr(4, chunk.size() - 8));
}

}  // namespace QV::Host::Files
