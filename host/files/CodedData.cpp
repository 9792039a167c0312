// The refusals of coded data too small for the picture its header claims.
#include "host/files/CodedData.h"

#include "host/files/ReaderBitmap.h"

namespace QV::Host::Files {

std::uint64_t Times(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 p = (unsigned __int128)a * b;
    return p > ~std::uint64_t(0) ? ~std::uint64_t(0) : std::uint64_t(p);
}

std::string MoreThanDataHolds(std::uint64_t w, std::uint64_t h, std::uint64_t bytes)
{
    // A claim beyond what the program can hold at all is refused for that,
    // by the loader's size check.
    if (Times(w, h) > kMaxPicturePixels)
        return "";
    return "its header claims " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than its " +
           std::to_string(bytes) + " bytes of picture data can hold";
}

bool CodecHolds(std::uint64_t made, std::uint64_t data, std::uint64_t most)
{
    return made <= Times(data, most) + 4 * most;
}

std::string PackBitsCannotMake(std::uint64_t width, std::uint64_t height, std::uint64_t made, std::uint64_t bytes)
{
    return CodecHolds(made, bytes, kPackBitsMost) ? "" : MoreThanDataHolds(width, height, bytes);
}

}  // namespace QV::Host::Files
