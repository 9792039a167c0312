#pragma once
// The word tables of the stipple noise hash (generated once, committed).
#include <cstdint>

namespace Effect {

// Indexed by one byte of the hashed index.
extern const std::uint32_t kStippleByteTable[256];
// Indexed by the top 7 bits of the running hash value.
extern const std::uint32_t kStippleMixTable[128];
inline constexpr std::uint32_t kStippleHashAdd = 0x6a54b7c4u;

}  // namespace Effect
