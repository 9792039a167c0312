#pragma once
// Run-length bitmaps (RLE8 at 8 bits a pixel, as ImageMagick and
// GraphicsMagick write palette bitmaps by default, and RLE4 at 4). FreeImage
// 3.18 refuses every one as damaged (its own included); they are decoded here
// into the uncompressed bitmap with the same header and colour table, which
// FreeImage is shown instead.
//
// Codes are read as ImageMagick and Pillow read them where the two agree,
// and rows filled exactly without end-of-line codes, which Pillow refuses,
// as ImageMagick reads them (see DecodeRuns); pixels no code reaches take
// colour 0 of the table.
#include <cstdint>
#include <string>

namespace QV::Host::Files {

class FileBytes;

// Whether the file is a bitmap of 8 bits a pixel with RLE8 coding or of 4
// bits with RLE4 (an information header of 40 bytes or a newer one).
bool IsRunLengthBmp(FileBytes& file);

// Why the file's runs do not make a whole picture (they end before its last
// row without an end-of-bitmap code, its colour table is cut short, they
// paint too little of a large picture to back its size, or they go on after
// a run carried past its row's end, or leave the rest of a run past its
// row's end unpainted, in ways other readers place apart);
// empty when they do, and for a file that is not a run-length bitmap.
// Reads the codes only: nothing the size of the picture is allocated.
std::string RunLengthBmpDamage(FileBytes& file);

// The file as an uncompressed bitmap of the same depth: file header,
// 40-byte information header, colour table and, `withPixels`, the decoded
// rows in the order they are stored. False, `out` empty, when the file is not
// a run-length bitmap or its runs do not make a whole picture.
bool DecodeRunLengthBmp(FileBytes& file, bool withPixels, std::string& out);

// FreeImage writes a run-length bitmap with the file size of the
// uncompressed one and no data size, which ImageMagick calls a mismatch:
// both are set to what was written. It also leaves the byte that pads an
// absolute run of odd length as its buffer held it, which is set to zero.
// Other bitmaps are left as they are.
void FinishRunLengthBmp(std::string& bmp);

}  // namespace QV::Host::Files
