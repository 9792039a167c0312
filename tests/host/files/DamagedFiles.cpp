/*
 * Builds the byte strings behind the damaged-file tests and runs the loader on them. Be and Le
 * write integers in file byte order, and the format builders (PNG chunk, EXIF block, run-length
 * BMP, IFF, PCX, TIFF) join those pieces into whole files, each offset computed from the sizes of
 * the pieces before it. LoadFailure runs the application's image loader on one file and returns
 * its exception text. Watchdog runs each body on the caller's thread. A background thread shares a
 * mutex, a generation counter and a busy flag with it, and aborts the process when one body
 * outlasts the limit.
 */
#include "DamagedFiles.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <zlib.h>

#include "FileFixtures.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/app/TestAppHost.h"

namespace ZintraTest {

std::string LoadFailure(const std::filesystem::path& path, bool withPixels)
{
    AppTestHost host;
    host.AddFile(path.string());
    QV::Host::App::Image image(&host);
    // Only QV::Exception is caught; any other exception reaches the caller.
    try {
        image.LoadFile(1, 1.0f, withPixels);
    } catch (const QV::Exception& e) {
        return e.what();
    }
    return "";
}

std::string Be(std::uint64_t v, int n)
{
    std::string s;
    // Bits above the low n bytes are dropped: Be(0x0102, 4) gives 00 00 01 02, and Le(0x0102, 4)
    // gives 02 01 00 00.
    for (int i = n - 1; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Le(std::uint64_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string PngChunk(const std::string& typeAndData)
{
    const auto* bytes = reinterpret_cast<const Bytef*>(typeAndData.data());
    // The length field counts the data only, hence the size minus the four type bytes; the CRC
    // covers type and data but not the length.
    return Be(typeAndData.size() - 4, 4) + typeAndData + Be(crc32(0, bytes, uInt(typeAndData.size())), 4);
}

std::string ExifEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::string& value)
{
    // The value is zero-padded to the entry's four-byte field, so it must hold at most four bytes.
    return Le(tag, 2) + Le(type, 2) + Le(count, 4) + value + std::string(4 - value.size(), '\0');
}

std::string ExifWithMakerNote(const std::string& make, const std::string& note, std::size_t filler)
{
    // IFD0 at 8 takes 2 + 2 × 12 + 4 = 38 bytes, so the EXIF directory starts at 38; its one entry
    // takes 18 bytes, so the Make text starts at 56.
    const std::size_t ifd0 = 8, exif = ifd0 + 2 + 2 * 12 + 4, text = exif + 2 + 12 + 4;
    const std::string makeText = make + std::string(1, '\0');
    // For example, make "Ab" (3 bytes with its NUL) and filler 5 put the note at 56 + 3 + 5 = 64.
    const std::size_t noteAt = text + makeText.size() + filler;
    std::string b = std::string("II*\0", 4) + Le(ifd0, 4);
    // Make is ASCII (type 2) whose count includes the NUL, and it is always stored by offset, even
    // when short; 0x8769 points to the EXIF directory.
    b += Le(2, 2) + ExifEntry(0x010F, 2, std::uint32_t(makeText.size()), Le(text, 4)) +
         ExifEntry(0x8769, 4, 1, Le(exif, 4)) + Le(0, 4);
    // The note is type 7 (undefined bytes) and ends the block, so its count reaches exactly to the
    // end.
    b += Le(1, 2) + ExifEntry(0x927C, 7, std::uint32_t(note.size()), Le(noteAt, 4)) + Le(0, 4);
    b += makeText + std::string(filler, '\0') + note;
    return b;
}

RunLengthBmp MakeRunLengthBmp(int bpp)
{
    RunLengthBmp made;
    auto bytes = [](std::initializer_list<int> list) {
        std::string s;
        for (int b : list)
            s += char(b);
        return s;
    };
    std::string data;
    // BMP stores rows bottom-up, so each run's row is pushed in file order and reversed into
    // entries below.
    std::vector<std::vector<int>> stored;  // rows as stored, bottom first
    if (bpp == 8) {
        made.width = 7, made.height = 4;
        made.colours = {{{10, 20, 30}}, {{200, 30, 40}}, {{30, 200, 40}}, {{40, 30, 200}}, {{250, 250, 120}}};
        // A run of 3, an absolute run of 3 (padded), a run of 1, end of line.
        data += bytes({3, 1, 0, 3, 2, 3, 4, 0, 1, 2, 0, 0});
        stored.push_back({1, 1, 1, 2, 3, 4, 2});
        // A delta 3 to the right, a run of 4, end of line.
        data += bytes({0, 2, 3, 0, 4, 3, 0, 0});
        stored.push_back({0, 0, 0, 3, 3, 3, 3});
        // An absolute run of 4 (not padded), a delta 1 right and 1 up.
        data += bytes({0, 4, 1, 2, 3, 4, 0, 2, 1, 1});
        stored.push_back({1, 2, 3, 4, 0, 0, 0});
        // lastRow is where the top row's codes begin, just after the delta that moved there.
        made.lastRow = data.size();
        // After the delta the position is x 5 on the top row, so a run of 2 of entry 4 fills its
        // last two pixels with no end-of-line before end-of-bitmap.
        data += bytes({2, 4});
        stored.push_back({0, 0, 0, 0, 0, 4, 4});
    } else {
        made.width = 9, made.height = 3;
        made.colours = {{{5, 5, 5}},     {{220, 20, 20}}, {{20, 220, 20}},
                        {{20, 20, 220}}, {{240, 240, 0}}, {{0, 200, 200}}};
        // A run of 5 alternating two entries, an absolute run of 3 in two
        // bytes (not padded), a run of 1, end of line.
        data += bytes({5, 0x12, 0, 3, 0x34, 0x50, 1, 0x20, 0, 0});
        stored.push_back({1, 2, 1, 2, 1, 3, 4, 5, 2});
        // An absolute run of 5 in three bytes (padded), a delta 2 right and
        // 1 up.
        data += bytes({0, 5, 0x12, 0x34, 0x50, 0, 0, 2, 2, 1});
        stored.push_back({1, 2, 3, 4, 5, 0, 0, 0, 0});
        made.lastRow = data.size();
        // The delta left x at 7, so this run of 2 of entry 3 fills pixels 7 and 8.
        data += bytes({2, 0x33});
        stored.push_back({0, 0, 0, 0, 0, 0, 0, 3, 3});
    }
    made.endOfBitmap = data.size();
    data += bytes({0, 1});
    // Reversed here so that entries lists the top row first.
    made.entries.assign(stored.rbegin(), stored.rend());
    std::string table;
    for (const auto& c : made.colours)
        table += std::string{char(c[2]), char(c[1]), char(c[0]), 0};
    // The pixel data follows the 14-byte file header, the 40-byte info header and the table: 14 +
    // 40 + 5 × 4 = 74 for bpp 8.
    const std::uint64_t offset = 14 + 40 + table.size();
    // Compression 1 is RLE8 and 2 is RLE4; the image size is the encoded data's length.
    const std::string info = Le(40, 4) + Le(std::uint64_t(made.width), 4) + Le(std::uint64_t(made.height), 4) +
                             Le(1, 2) + Le(std::uint64_t(bpp), 2) + Le(bpp == 8 ? 1 : 2, 4) + Le(data.size(), 4) +
                             Le(2835, 4) + Le(2835, 4) + Le(made.colours.size(), 4) + Le(0, 4);
    made.bytes = "BM" + Le(offset + data.size(), 4) + Le(0, 4) + Le(offset, 4) + info + table + data;
    // endOfBitmap and lastRow were counted within the data and become file positions here.
    made.endOfBitmap += std::size_t(offset);
    made.lastRow += std::size_t(offset);
    return made;
}

std::string MakeIff(int width, int height, bool byteRun)
{
    // BMHD: size, origin 0, 8 planes, no masking, the compression flag, padding, transparent
    // colour 0, aspect 1:1, page size.
    const std::string header = Be(std::uint64_t(width), 2) + Be(std::uint64_t(height), 2) + Be(0, 4) +
                               std::string{8, 0, char(byteRun ? 1 : 0), 0} + Be(0, 2) + std::string{1, 1} +
                               Be(std::uint64_t(width), 2) + Be(std::uint64_t(height), 2);
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += std::string{char(i), char(255 - i), char(i * 7)};
    // Each plane row is padded to whole 16-bit words: width 24 gives 4 bytes.
    const int rowBytes = (width + 15) / 16 * 2;
    std::string body;
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < 8; ++plane) {
            const std::string row(std::size_t(rowBytes), char((y * 31 + plane * 17) & 0xFF));
            // A ByteRun1 control byte n from -127 to -1 repeats the next byte 1 − n times, so 1 −
            // rowBytes yields a whole row (4 bytes: n = −3).
            if (byteRun)
                body += char(1 - rowBytes) + row.substr(0, 1);  // one repeat run per row
            else
                body += row;
        }
    auto chunk = [](const std::string& type, const std::string& data) {
        // Chunks with an odd length get a pad byte that their size field does not count.
        return type + Be(data.size(), 4) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
    };
    const std::string form = "ILBM" + chunk("BMHD", header) + chunk("CMAP", palette) + chunk("BODY", body);
    return "FORM" + Be(form.size(), 4) + form;
}

std::string MakePcx(int width, int height, bool runLength)
{
    std::string pcx(128, '\0');
    // Manufacturer 0x0A, version 5, the encoding flag and 8 bits per plane.
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = char(runLength ? 1 : 0), pcx[3] = 8;
    // The window's end coordinates are inclusive, hence width − 1 and height − 1.
    pcx.replace(8, 4, Le(std::uint64_t(width - 1), 2) + Le(std::uint64_t(height - 1), 2));
    pcx.replace(12, 4, Le(72, 2) + Le(72, 2));
    pcx[65] = 3;
    // Three planes (set above), each row of `width` bytes, and palette info 1.
    pcx.replace(66, 4, Le(std::uint64_t(width), 2) + Le(1, 2));
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < width; ++x) {
                // Values are masked to 0x3F so that no literal byte has its top two bits set,
                // which PCX would read as a run count.
                const char value = char((x * 5 + y * 3 + plane * 40) & 0x3F);
                // 0xC1 is a run count of 1 followed by the value.
                pcx += runLength && x % 2 ? std::string{char(0xC1), value} : std::string(1, value);
            }
    return pcx;
}

std::string MakeTiffDirectoryFirst(int width, int height)
{
    const int entries = 9, strips = 4;
    // Header 8, count 2, 9 entries of 12 bytes and the next pointer 4 put the strip offsets at
    // 122, the counts at 138 and the pixels at 154.
    const std::uint64_t tables = 8 + 2 + 12 * entries + 4;
    const std::uint64_t offsetsAt = tables, countsAt = tables + 4 * strips, data = countsAt + 4 * strips;
    // Rounded up: height 10 gives 3 rows a strip, and min below leaves 1 row for the last strip.
    const int rowsPerStrip = (height + strips - 1) / strips;
    // A single SHORT goes in the first two bytes of the four-byte value field; anything else is
    // written as four bytes.
    auto entry = [](int tag, int type, std::uint64_t count, std::uint64_t value) {
        return Le(std::uint64_t(tag), 2) + Le(std::uint64_t(type), 2) + Le(count, 4) +
               (type == 3 && count == 1 ? Le(value, 2) + Le(0, 2) : Le(value, 4));
    };
    std::string tiff = "II" + Le(42, 2) + Le(8, 4) + Le(std::uint64_t(entries), 2);
    tiff += entry(256, 4, 1, std::uint64_t(width)) + entry(257, 4, 1, std::uint64_t(height)) + entry(258, 3, 1, 8) +
            entry(259, 3, 1, 1) + entry(262, 3, 1, 1) + entry(273, 4, strips, offsetsAt) + entry(277, 3, 1, 1) +
            entry(278, 4, 1, std::uint64_t(rowsPerStrip)) + entry(279, 4, strips, countsAt);
    tiff += Le(0, 4);
    std::string offsets, counts;
    std::uint64_t at = data;
    for (int s = 0; s < strips; ++s) {
        const int rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
        offsets += Le(at, 4);
        counts += Le(std::uint64_t(rows * width), 4);
        at += std::uint64_t(rows * width);
    }
    tiff += offsets + counts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tiff += char((x * 9 + y * 5) & 0xFF);
    return tiff;
}

std::string TiffDirectory(const std::vector<TiffEntry>& entries, std::uint64_t at, std::uint64_t next)
{
    std::string table = Le(entries.size(), 2), values;
    // Values too big for an entry follow the next pointer: 3 entries at offset 8 put them at 8 + 2
    // + 36 + 4 = 50.
    const std::uint64_t valuesAt = at + 2 + 12 * entries.size() + 4;
    for (const TiffEntry& e : entries) {
        const bool two = e.type == 3 || e.type == 8, four = e.type == 4 || e.type == 9 || e.type == 11 || e.type == 13;
        const bool eight = e.type == 5 || e.type == 10 || e.type == 12 || e.type >= 16;
        const int size = two ? 2 : four ? 4 : eight ? 8 : 1;
        std::string bytes;
        for (const std::uint64_t v : e.values)
            bytes += e.type == 5 || e.type == 10 ? Le(v, 4) + Le(1, 4) : Le(v, size);
        table += Le(e.tag, 2) + Le(e.type, 2) + Le(e.values.size(), 4);
        if (bytes.size() <= 4) {
            table += bytes + std::string(4 - bytes.size(), '\0');
        } else {
            table += Le(valuesAt + values.size(), 4);
            // Odd-sized values are padded so that the next one starts on an even offset.
            values += bytes + std::string(bytes.size() & 1, '\0');
        }
    }
    return table + Le(next, 4) + values;
}

std::string TiffByHand(const std::vector<TiffEntry>& entries, const std::string& data)
{
    // The directory follows the data, rounded up to even: 5 data bytes put it at 14.
    const std::uint64_t directory = 8 + data.size() + (data.size() & 1);
    return "II" + Le(42, 2) + Le(directory, 4) + data + std::string(data.size() & 1, '\0') +
           TiffDirectory(entries, directory);
}

std::string MakePsd(const std::filesystem::path& scratch)
{
    // The scratch file is overwritten and read back.
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PSD, scratch);
    return ReadAll(scratch);
}

Watchdog::Watchdog(std::chrono::seconds limit) : limit_(limit)
{
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!stop_) {
            // While idle, the thread sleeps until Run or the destructor notifies it.
            if (!busy_) {
                wake_.wait(hold);
                continue;
            }
            // The generation tells one Run from the next, so each body gets the full limit.
            const std::uint64_t watched = generation_;
            // With a predicate, wait_for returns false only when the limit passed with the same
            // body still busy and no stop requested.
            if (!wake_.wait_for(hold, limit_, [&] { return stop_ || generation_ != watched || !busy_; })) {
                std::fprintf(stderr, "FAILED: %s did not finish within %lld seconds\n", running_.c_str(),
                             static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                // The stuck body cannot be stopped from here, so the whole process ends.
                std::abort();
            }
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the lock so that the thread's predicate sees it after the notify, before join
        // waits for it.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::Run(const std::string& what, const std::function<void()>& body)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // running_ and generation_ hold one value, so one watchdog watches one body at a time.
        running_ = what;
        ++generation_;
        busy_ = true;
    }
    wake_.notify_all();
    // Its destructor clears busy_ even when body throws, so an exception never looks like a hang.
    struct Done {
        Watchdog* dog;
        ~Done()
        {
            {
                std::lock_guard<std::mutex> hold(dog->mutex_);
                dog->busy_ = false;
            }
            dog->wake_.notify_all();
        }
    } done{this};
    body();
}

}  // namespace ZintraTest
