#pragma once
// A PNG file's chunks, walked in memory and made with their length and
// checksum, so that chunks of one file can be moved whole into another.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace QV::Host::Files {

struct PngChunk {
    std::size_t at = 0;      // offset of its length field
    std::size_t length = 0;  // of its data
    std::string type;        // four letters
    std::size_t End() const { return at + 12 + length; }
};

// The chunks of `png` up to and with IEND; empty when it is not a PNG or a
// chunk runs past the end.
std::vector<PngChunk> ListPngChunks(std::string_view png);

// A chunk of `type` holding `data`, with its length and checksum.
std::string MakePngChunk(std::string_view type, std::string_view data);

// Whether a whole chunk's stored checksum matches its type and data.
bool PngChunkIntact(std::string_view chunk);

}  // namespace QV::Host::Files
