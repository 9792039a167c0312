#pragma once
// Four-character codes: parameter keys, choice types and choice values are
// 32-bit integers holding four characters, the first in the top byte
// (FourCharCode("ZIro")). A key with a blank keeps it: "Rds ".
#include <cstdint>

namespace Plugin {

constexpr std::uint32_t FourCharCode(const char* text)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

}  // namespace Plugin
