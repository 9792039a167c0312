#pragma once
// Bitmaps of 16 or 32 bits a pixel whose channels FreeImage 3.18 reads
// wrong. It knows only the 5-5-5 and 5-6-5 masks of 16 bits (any other masks
// read as 5-5-5), reads 32 bits as blue, green, red and alpha bytes whatever
// masks the file gives, takes the fourth byte of every 32-bit pixel for
// alpha, and refuses alpha bit fields (compression 6) outright. Such pixels
// are decoded here through their own masks into the uncompressed bitmap
// FreeImage reads right, which it is shown instead: 24 bits a pixel for a
// picture without alpha, 32 with.
//
// The channels are read each through its mask, scaled to the full 8 bits
// from however many bits the mask has (ImageMagick 6.9 shifts some instead:
// 4-bit white is 240 there, a 1-bit alpha 128); a mask without bits is a
// channel the file does not have: black, or opaque for alpha. Alpha is read
// where ImageMagick reads it: a 32-bit picture has alpha
// - when its pixels are bit fields with an alpha mask (in a header of 56
//   bytes or more, or after the 40-byte header with compression 6);
// - uncompressed behind the 40-byte header, when any pixel's fourth byte is
//   not zero (writers that mean no alpha leave it zero);
// and never uncompressed behind a newer header, whose masks do not apply to
// uncompressed pixels.
#include <cstdint>
#include <string>

namespace QV::Host::Files {

class FileBytes;

// Why the bit-field masks of a 16- or 32-bit bitmap cannot be read as
// channels (a mask whose bits are not one run, masks that share bits, or a
// mask reaching past the pixel's bits), naming the masks; empty when they can,
// and for a file that is not such a bitmap.
std::string BmpMasksProblem(FileBytes& file);

// Whether FreeImage would read the file's pixels wrong, so that they are
// decoded here (DecodeBmpChannels). Reads a 32-bit uncompressed picture's
// pixels to tell whether their fourth bytes are all zero.
bool BmpChannelsDecodedHere(FileBytes& file);

// The file as an uncompressed bitmap of 24 bits a pixel (no alpha) or 32
// (alpha): file header, 40-byte information header with the original's size
// and resolution, and, `withPixels`, the decoded rows in the order they are
// stored. False, `out` empty, when the file is not a bitmap of 16 or 32 bits
// whose masks can be read, or its pixels cannot be read whole.
bool DecodeBmpChannels(FileBytes& file, bool withPixels, std::string& out);

// The size of the information header a write-back puts an alpha mask in, for
// a bitmap read with alpha through its alpha mask: the original header's
// when it had room for one (56, 108 or 124 bytes), else the V4 header's
// (108; the 52-byte one has none, and Pillow reads no 56-byte header); 0 for
// any other bitmap.
std::uint32_t BmpAlphaMaskHeaderSize(FileBytes& file);

}  // namespace QV::Host::Files
