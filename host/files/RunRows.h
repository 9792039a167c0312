#pragma once
// Run-length rows as FreeImage's IFF and PCX readers decode them: each row
// on its own, a fresh packet at every row's start. The IFF reader writes a
// packet that runs past its row's end on past it (past the bitmap, for the
// first row it decodes); the PCX reader drops what is left of a run at the
// row's end and goes on reading the next row from there, through a buffer it
// fills ahead from the file and never clears, so that rows whose runs carry
// over reach past the data into bytes no decoder wrote. Such rows are
// refused, by the row and the packet that crosses it.
#include <cstdint>
#include <string>

namespace QV::Host::Files {

class FileBytes;

// Why `rows` rows of `rowBytes` bytes of ByteRun1 (PackBits) data, from the
// current position and within `have` bytes, are not what the IFF reader
// decodes whole: a packet crossing its row's end, or data cut short. Empty
// when every row is filled exactly.
std::string ByteRunRowsProblem(FileBytes& f, std::uint64_t have, std::uint64_t rowBytes, std::uint64_t rows);

// Why `rows` PCX rows of `rowBytes` bytes (every plane's line), run-length
// coded from the current position, are not what the PCX reader decodes
// whole: a run crossing its row's end (a run count of 0 stands for 256 to
// the reader), or data cut short. Empty when every row is filled exactly.
std::string PcxRunRowsProblem(FileBytes& f, std::uint64_t rowBytes, std::uint64_t rows);

}  // namespace QV::Host::Files

namespace QV::Host::Files {

// FreeImage's PCX reader takes each row of an uncompressed file of one or
// four planes, then passes over as many bytes again as if they were left
// over: every row after the first comes from the wrong place (GraphicsMagick
// writes its palette pictures so). Such a file is given here in `out` as the
// same picture run-length coded, each byte a run of its own, which the
// reader decodes as it should: the header with its coding changed, the
// rows, and what followed them in the file (the palette of a picture of 8
// bits a pixel, which the reader takes from the last 769 bytes; a file with
// no room for one after its rows is given none). False for any other file,
// and for one whose rows the file does not hold.
bool RawPcxAsRunLength(FileBytes& f, std::string& out);

}  // namespace QV::Host::Files
