#pragma once
// Damaged picture files made from small whole ones, for the loader's
// refusal tests and its fuzz run, and a watchdog that turns a load that never
// ends into a failure naming its input.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZintraTest {

// `v`'s low `n` bytes, most significant first (Be) or least significant
// first (Le), as file headers store their numbers.
std::string Be(std::uint64_t v, int n);
std::string Le(std::uint64_t v, int n);
// A PNG chunk: length, `typeAndData` (the four-letter type, then the data),
// CRC.
std::string PngChunk(const std::string& typeAndData);
// An entry of a little-endian TIFF directory whose value (at most four
// bytes, padded) is stored in the entry: tag, type, count, value.
std::string ExifEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::string& value);
// A little-endian EXIF block whose EXIF directory holds a maker note
// (0x927C) as its last bytes: IFD0 with the Make and the EXIF pointer, the
// EXIF directory with the note, the Make's text, `filler` bytes, the note.
std::string ExifWithMakerNote(const std::string& make, const std::string& note, std::size_t filler);

// Whole pictures in the formats FreeImage cannot write, built byte by byte.
std::string MakeIff(int width, int height, bool byteRun);
std::string MakePcx(int width, int height, bool runLength);
// An 8-bit grey TIFF whose directory comes before its strips (as cameras and
// most editors write them; FreeImage writes its directory last).
std::string MakeTiffDirectoryFirst(int width, int height);
// An entry of a TIFF directory made by hand: its tag, type (1 BYTE, 3 SHORT,
// 4 LONG, 5 RATIONAL, 8 SSHORT, 9 SLONG, 10 SRATIONAL, 13 IFD, 16 LONG8...) and its
// values, each stored in the type's size (a rational as the value over 1).
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint64_t> values;
};
// A little-endian TIFF whose first directory holds `entries` in the order
// given (libtiff reads them in any order, and the first of a tag given
// twice), after `data`, which starts at byte 8.
std::string TiffByHand(const std::vector<TiffEntry>& entries, const std::string& data);
// The bytes of a directory of `entries` (as TiffByHand stores them) that
// starts at offset `at` of its file, its values after it, the next
// directory at `next` (0 for none).
std::string TiffDirectory(const std::vector<TiffEntry>& entries, std::uint64_t at, std::uint64_t next = 0);
// A Photoshop file with run-length rows, from FreeImage's writer.
std::string MakePsd(const std::filesystem::path& scratch);

// What loading the file at `path` (with its pixels or without) said when it
// failed; "" when it did not fail.
std::string LoadFailure(const std::filesystem::path& path, bool withPixels);

// A run-length bitmap (FreeImage reads none) built byte by byte: RLE8 of
// 7 x 4 pixels (bpp 8) or RLE4 of 9 x 3 (bpp 4), with encoded runs,
// absolute runs of odd and even length (the odd ones padded), end-of-line
// and delta codes, pixels only a delta passes over (entry 0), and an
// end-of-bitmap code, in a 40-byte header with a colour table of 5 or 6
// entries.
struct RunLengthBmp {
    std::string bytes;
    int width = 0, height = 0;
    std::vector<std::vector<int>> entries;    // each pixel's table entry, top row first
    std::vector<std::array<int, 3>> colours;  // the table's red, green and blue
    std::size_t endOfBitmap = 0;              // where the closing code starts
    std::size_t lastRow = 0;                  // where the codes of the top row start
};
RunLengthBmp MakeRunLengthBmp(int bpp);

// Runs `body`; when it has not returned after `limit`, prints what was
// running and aborts the test program: a load that never ends would
// otherwise hold the whole run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();
    void Run(const std::string& what, const std::function<void()>& body);

private:
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string running_;
    std::uint64_t generation_ = 0;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace ZintraTest
