#pragma once
// What a picture's coded data can make: the most bytes each codec makes of a
// byte of its data, and the refusal of a header claiming more pixels than
// its data can hold.
#include <cstdint>
#include <string>

namespace QV::Host::Files {

// a * b, held at the largest value instead of wrapping.
std::uint64_t Times(std::uint64_t a, std::uint64_t b);

// The refusal of a header claiming more pixels than `bytes` of coded data
// can hold.
std::string MoreThanDataHolds(std::uint64_t w, std::uint64_t h, std::uint64_t bytes);

// The most bytes a codec can make of one byte of its data, with a margin on
// the side of the file:
// - deflate codes at best a 258-byte match in two bits (one-bit codes for
//   the length and the distance), 1032 bytes from a byte;
// - PackBits repeats a byte at most 128 times from two bytes;
// - LZW codes are 9 bits at the least and none stands for more than the
//   4096 bytes of the longest string its table can hold;
// - Zstandard repeats a byte over a whole block, 128 KiB at the most, from
//   a 3-byte block header and the byte: 32768 bytes from a byte;
// - LZMA codes a repeat of its last match, 273 bytes at the longest, in 14
//   binary decisions, none of which costs less than the 0.022 bits of its
//   likeliest probability (2017 / 2048): about 7091 bytes from a byte.
// - PixarLog deflates 16-bit differences: its bound is deflate's over two
//   bytes a sample, whatever depth the samples are given in;
// - SGILog codes each byte plane of its 32-bit (LogLuv) or 16-bit (LogL)
//   pixels in runs of at most 129 bytes from two bytes; SGILog24 stores
//   three bytes a pixel as they are;
// - NeXT codes at least a byte a row and at most 63 two-bit pixels a byte,
//   ThunderScan 63 four-bit pixels a byte.
constexpr std::uint64_t kDeflateMost = 1040, kPackBitsMost = 65, kLzwMost = 8 * 4096 / 9 + 1;
constexpr std::uint64_t kZstdMost = 33000, kLzmaMost = 7200;
constexpr std::uint64_t kSgiLogMost = 65, kNextMost = 16, kThunderMost = 32;

// Whether `made` bytes can come from `data` bytes of a codec making at
// most `most` of each (a few whole codes of slack for the stream's start).
bool CodecHolds(std::uint64_t made, std::uint64_t data, std::uint64_t most);

// The refusal of PackBits (ByteRun1) data of `bytes` bytes that cannot
// make the `made` bytes of a picture of width x height; empty when they can,
// or when the picture is beyond what the program holds at all (the
// loader's size check names that).
std::string PackBitsCannotMake(std::uint64_t width, std::uint64_t height, std::uint64_t made, std::uint64_t bytes);

}  // namespace QV::Host::Files
