#pragma once
// The structure checks of the formats read by readers of ours give the
// picture's size its header claims even when the header is refused, so that
// a message can name it.
#include <cstdint>
#include <string>

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

// Reads header `h` with `read(f, h, claimed)`, which sets `claimed` once it
// has read the picture's size; that size goes to `width` and `height` (0
// when it was not reached). Returns what `read` found wrong, empty for none.
template <typename Header, typename Read>
std::string ReadClaimingSize(FileBytes& f, Header& h, Read read, std::uint64_t& width, std::uint64_t& height)
{
    width = height = 0;
    bool claimed = false;
    std::string problem = read(f, h, claimed);
    if (claimed) {
        width = h.width;
        height = h.height;
    }
    return problem;
}

}  // namespace QV::Host::Files
