// Each format's structure check before its pixels are decoded: the data a
// header's claim needs, and whether the file holds it.
#include "host/files/PictureData.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

#include <tiffio.h>

#include "host/files/BmpBitFields.h"
#include "host/files/BmpRunLength.h"
#include "host/files/CodedData.h"
#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"
#include "host/files/GifReading.h"
#include "host/files/IffReading.h"
#include "host/files/PbmReading.h"
#include "host/files/PcxReading.h"
#include "host/files/TargaReading.h"
#include "host/files/TiffReading.h"

namespace QV::Host::Files {

namespace {

constexpr const char* kCutShort = "its picture data is cut short";

struct Claim {
    std::uint64_t* width;
    std::uint64_t* height;
    void Set(std::uint64_t w, std::uint64_t h) const
    {
        *width = w;
        *height = h;
    }
};

// The most scans a JPEG may hold: a progressive picture has about ten, and
// every scan is a pass over the blocks it covers, however few bytes it
// takes. libjpeg-turbo's own tools write at most 100 from a scan script,
// and refuse to read more than a limit given them.
constexpr std::uint64_t kMostScans = 100;

// The bytes an uncompressed picture of w x h needs from `offset` on.
std::string Needs(const FileBytes& f, std::uint64_t offset, std::uint64_t need, std::uint64_t w, std::uint64_t h)
{
    const std::uint64_t have = offset < f.Size() ? f.Size() - offset : 0;
    if (need <= have)
        return "";
    return "its picture data is incomplete: its header claims " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, which need " + std::to_string(need) + " bytes of data, and the file holds " +
           std::to_string(have);
}

std::string Bmp(FileBytes& f, const Claim& claim)
{
    unsigned char h[54];
    if (!f.ReadAt(0, h, 18))
        return kCutShort;
    const std::uint64_t infoSize = LittleEndian(h + 14, 4);
    std::int64_t width = 0, height = 0;
    std::uint64_t bpp = 0, compression = 0;
    if (infoSize == 12) {
        if (!f.ReadAt(0, h, 26))
            return kCutShort;
        width = std::int64_t(LittleEndian(h + 18, 2));
        height = std::int64_t(LittleEndian(h + 20, 2));
        bpp = LittleEndian(h + 24, 2);
    } else if (infoSize >= 40) {
        if (!f.ReadAt(0, h, 54))
            return kCutShort;
        width = std::int32_t(std::uint32_t(LittleEndian(h + 18, 4)));
        height = std::int32_t(std::uint32_t(LittleEndian(h + 22, 4)));
        bpp = LittleEndian(h + 28, 2);
        compression = LittleEndian(h + 30, 4);
    } else {
        return "";  // not a header the reader takes
    }
    if (width <= 0 || height == 0)
        return "";
    const std::uint64_t w = std::uint64_t(width), rows = std::uint64_t(height < 0 ? -height : height);
    claim.Set(w, rows);
    // Run-length pictures may end early by design (an end-of-bitmap code
    // leaves the rest in the background colour); runs that stop before it
    // are a picture cut short.
    if (compression == 1 || compression == 2) {
        // FreeImage reads no runs at all, and would allocate the picture
        // before it says so: runs of the other depth are refused here.
        const std::uint64_t runBits = compression == 1 ? 8 : 4;
        if (bpp != runBits)
            return "its run-length coding (" + std::string(compression == 1 ? "RLE8" : "RLE4") + ") is not that of its " +
                   std::to_string(bpp) + " bits a pixel";
        return RunLengthBmpDamage(f);
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return "";
    if (const std::string masks = BmpMasksProblem(f); !masks.empty())
        return masks;
    const std::uint64_t stride = (Times(w, bpp) + 31) / 32 * 4;
    const std::uint64_t offset = std::max<std::uint64_t>(LittleEndian(h + 10, 4), 14 + infoSize);
    return Needs(f, offset, Times(stride, rows), w, rows);
}

// The next number of a PNM header as FreeImage's reader takes it: every
// byte before its first digit is passed over (a comment from '#' to the
// next line feed), and the byte after its last digit goes with it. The
// reader keeps it in an int, which a longer number wraps to another size
// (32 nines or more make -1, a bitmap one pixel wide whose rows it reads
// past the end of its memory).
enum class PnmRead { Number, End, TooLarge };

PnmRead PnmNumber(FileBytes& f, std::uint64_t& value)
{
    unsigned char c;
    if (!f.Byte(c))
        return PnmRead::End;
    while (!std::isdigit(c)) {
        if (c == '#')
            while (c != '\n')
                if (!f.Byte(c))
                    return PnmRead::End;
        if (!f.Byte(c))
            return PnmRead::End;
    }
    value = 0;
    while (std::isdigit(c)) {
        value = value * 10 + std::uint64_t(c - '0');
        if (value > std::uint64_t(std::numeric_limits<int>::max()))
            return PnmRead::TooLarge;
        if (!f.Byte(c))
            break;  // the data start at the end of the file: none
    }
    return PnmRead::Number;
}

std::string Pnm(FileBytes& f, const Claim& claim)
{
    unsigned char magic[2];
    if (!f.Seek(0) || !f.Byte(magic[0]) || !f.Byte(magic[1]) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return "";
    const int kind = magic[1] - '0';
    // Width, height and (but for bitmaps) the largest sample.
    std::uint64_t numbers[3] = {0, 0, 1};
    for (int i = 0; i < (kind == 1 || kind == 4 ? 2 : 3); ++i) {
        const PnmRead read = PnmNumber(f, numbers[i]);
        if (read == PnmRead::TooLarge)
            return "its PNM header is damaged (it holds a number larger than the reader takes)";
        if (read == PnmRead::End)
            return "";  // the reader refuses a header that ends early
    }
    const std::uint64_t w = numbers[0], rows = numbers[1], maximum = numbers[2];
    claim.Set(w, rows);
    const std::uint64_t pixels = Times(w, rows), sample = maximum > 255 ? 2 : 1;
    std::uint64_t need = 0;
    switch (kind) {
    case 1:
        need = pixels;  // at least a digit each
        break;
    case 2:
        need = pixels > 0 ? Times(pixels, 2) - 1 : 0;  // a digit and a space each
        break;
    case 3:
        need = pixels > 0 ? Times(pixels, 6) - 1 : 0;
        break;
    case 4:
        need = (w + 7) / 8 * rows;
        break;
    case 5:
        need = Times(pixels, sample);
        break;
    default:
        need = Times(pixels, 3 * sample);
        break;
    }
    return Needs(f, f.Position(), need, w, rows);
}

std::string Gif(FileBytes& f, const Claim& claim)
{
    GifLayout layout;
    const std::string problem = ReadGifLayout(f, layout, false);
    claim.Set(layout.width, layout.height);
    if (!problem.empty())
        return problem;
    // Codes take 3 bits at the least, and none stands for more than the
    // 4096 pixels of the longest string the table can hold.
    const std::uint64_t most = Times(layout.dataBytes * 8 / 3 + 1, 4096);
    if (Times(layout.width, layout.height) > most)
        return MoreThanDataHolds(layout.width, layout.height, layout.dataBytes);
    return GifPictureProblem(f, layout);  // the reader's own decode, without its pixels
}

// What a JPEG's frame header says, and the coded data of its scans.
struct JpegFrame {
    int kind = -1;  // the start-of-frame marker's low nibble; -1 before it
    std::uint64_t width = 0, height = 0;
    std::vector<std::pair<int, int>> sampling;  // horizontal, vertical
    std::uint64_t data = 0;  // bytes after the scan headers, up to the marker ending each scan
    std::uint64_t scans = 0;
};

// The least Huffman-coded bits a JPEG picture of width x height takes,
// with its components' sampling (horizontal, vertical); 0 for a coding with
// no such bound. Every 8 x 8 block of every component has a code of at
// least one bit for its DC difference: a sequential scan adds at least one
// for the end of its block, a progressive file codes its DC in scans of
// their own (its AC scans may cover whole runs of blocks with one code).
// Arithmetic coding has no such bound. `kind` is the start-of-frame
// marker's low nibble.
std::uint64_t JpegLeastBits(int kind, std::uint64_t width, std::uint64_t height,
                            const std::vector<std::pair<int, int>>& sampling)
{
    const bool sequential = kind == 0 || kind == 1;
    if ((!sequential && kind != 2) || width == 0 || height == 0 || sampling.empty())
        return 0;
    int most[2] = {1, 1};
    for (const auto& [h, v] : sampling) {
        most[0] = std::max(most[0], h);
        most[1] = std::max(most[1], v);
    }
    std::uint64_t blocks = 0;
    for (const auto& [h, v] : sampling) {
        const std::uint64_t w = (width * std::uint64_t(h) + std::uint64_t(most[0]) - 1) / std::uint64_t(most[0]);
        const std::uint64_t rows = (height * std::uint64_t(v) + std::uint64_t(most[1]) - 1) / std::uint64_t(most[1]);
        blocks += Times((w + 7) / 8, (rows + 7) / 8);
    }
    return Times(blocks, sequential ? 2 : 1);
}

// Whether `data` bytes hold the least bits, a quarter of them left as
// margin.
bool JpegDataHolds(std::uint64_t data, std::uint64_t leastBits)
{
    return Times(data, 8) >= leastBits / 4 * 3;
}

// The frame header of the JPEG stream of `size` bytes at `at` (segments
// follow each other by their lengths up to it): its kind and its
// components' sampling; a kind of -1 when none comes before the first scan.
JpegFrame JpegFrameAt(FileBytes& f, std::uint64_t at, std::uint64_t size)
{
    JpegFrame frame;
    unsigned char m[10];
    if (size < 4 || !f.ReadAt(at, m, 2) || m[0] != 0xFF || m[1] != 0xD8)
        return frame;
    for (std::uint64_t p = at + 2; p + 4 <= at + size;) {
        if (!f.ReadAt(p, m, 4) || m[0] != 0xFF)
            return frame;
        const unsigned char marker = m[1];
        const std::uint64_t length = BigEndian(m + 2, 2);
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return frame;
        if ((marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 8 || !f.ReadAt(p + 4, m, 6))
                return frame;
            for (int c = 0; c < m[5] && std::uint64_t(8 + 3 * c + 3) <= length; ++c) {
                unsigned char component[3];
                if (!f.ReadAt(p + 10 + 3 * std::uint64_t(c), component, 3))
                    return frame;
                frame.sampling.emplace_back(component[1] >> 4, component[1] & 0x0F);
            }
            frame.kind = marker & 0x0F;
            return frame;
        }
        p += 2 + length;
    }
    return frame;
}

// Whether the first directory of a TIFF holds the byte counts of its strips
// or tiles (libtiff takes either tag for either): without them libtiff works
// counts out from the picture's size, which the file need not hold. Only
// their presence is read here; libtiff reads their values.
bool TiffByteCountsStored(FileBytes& f)
{
    unsigned char h[16];
    if (!f.ReadAt(0, h, 8))
        return false;
    const bool little = h[0] == 'I' && h[1] == 'I';
    auto number = [little](const unsigned char* p, int n) { return little ? LittleEndian(p, n) : BigEndian(p, n); };
    const bool big = number(h + 2, 2) == 43;
    if (big && !f.ReadAt(0, h, 16))
        return false;
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    const std::uint64_t directory = big ? number(h + 8, 8) : number(h + 4, 4);
    unsigned char word[8];
    if (!f.ReadAt(directory, word, std::size_t(countBytes)))
        return false;
    const std::uint64_t entries = std::min<std::uint64_t>(number(word, countBytes), 65535);
    for (std::uint64_t i = 0; i < entries; ++i) {
        unsigned char tag[2];
        if (!f.ReadAt(directory + std::uint64_t(countBytes) + i * std::uint64_t(entryBytes), tag, 2))
            return false;
        if (number(tag, 2) == 279 || number(tag, 2) == 325)
            return true;
    }
    return false;
}

// The first image directory of a TIFF, its tags read by libtiff as its
// reader reads them: its strips or tiles must lie inside the file, and
// uncompressed ones must hold the picture.
std::string Tiff(FileBytes& f, const std::string& path, const Claim& claim)
{
    TiffData data;
    if (!ReadTiffData(path, data))
        return "";  // the reader says what is wrong with the directory itself
    const TiffLayout& l = data.layout;
    const std::uint64_t w = l.width, rows = l.height;
    claim.Set(w, rows);
    if (w == 0 || rows == 0)
        return "";
    const std::uint64_t compression = l.compression, bits = l.bits, samples = l.samples;
    const std::uint64_t photometric = l.photometric;
    // Subsampled YCbCr: a luma sample for every pixel and two chroma
    // samples for every block of h x v pixels (2 x 2 unless said; a value
    // the reader cannot take counts as the largest, 4).
    std::uint64_t across = 1, down = 1;
    if (photometric == PHOTOMETRIC_YCBCR && samples == 3) {
        auto factor = [](std::uint64_t v) -> std::uint64_t { return v == 1 || v == 2 ? v : 4; };
        across = factor(data.subsampling[0]), down = factor(data.subsampling[1]);
    }
    // An old-style JPEG may keep its stream outside any strip: all the
    // file's bytes are taken as its data, for a bit a block of one
    // component at the least.
    if (compression == 6)
        return JpegDataHolds(f.Size(), JpegLeastBits(2, w, rows, {{1, 1}})) ? ""
                                                                             : MoreThanDataHolds(w, rows, f.Size());
    // A codec libtiff was not built with decodes nothing: the file is
    // refused before the reader allocates its picture.
    if (!TIFFIsCODECConfigured(std::uint16_t(compression)))
        return "it is compressed with TIFF compression " + std::to_string(compression) +
               ", which this program cannot decode";
    if (const std::string tiles = TiffTilesProblem(l); !tiles.empty())
        return tiles;
    const bool tiled = l.tiled;
    std::vector<std::uint64_t>& offsets = data.offsets;
    std::vector<std::uint64_t>& counts = data.counts;
    if (offsets.empty())
        return "";  // the reader refuses a directory without them
    std::uint64_t sum = 0;
    if (TiffByteCountsStored(f)) {
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] > f.Size() || counts[i] > f.Size() - offsets[i])
                return kCutShort;
            sum += counts[i];
        }
        // Strips or tiles that overlap hold no more than the file does.
        sum = std::min(sum, f.Size() - *std::min_element(offsets.begin(), offsets.end()));
    } else {
        // Without byte counts, the reader works them out from the offsets
        // and the picture's size: the data are at most what the file holds
        // from the first of them on.
        const std::uint64_t first = *std::min_element(offsets.begin(), offsets.end());
        if (first > f.Size())
            return kCutShort;
        sum = f.Size() - first;
        counts.assign(offsets.size(), 0);
        counts[0] = offsets[0] <= f.Size() ? f.Size() - offsets[0] : 0;
    }
    // Each strip or tile of a JPEG-compressed TIFF is a JPEG stream of its
    // own, coded and sampled as its first strip's frame says; without a
    // frame, at least a progressive file's bit for each luma block.
    if (compression == 7) {
        JpegFrame frame = JpegFrameAt(f, offsets[0], counts[0]);
        if (frame.kind < 0 || frame.sampling.empty())
            frame.kind = 2, frame.sampling = {{1, 1}};
        return JpegDataHolds(sum, JpegLeastBits(frame.kind, w, rows, frame.sampling))
                   ? ""
                   : MoreThanDataHolds(w, rows, sum);
    }
    // Fax coding takes a bit for every row at the least (a row coded as
    // like the one above it, or a lone end of line), whatever its width.
    if (compression == 2 || compression == 3 || compression == 4 || compression == 32771)
        return rows <= Times(sum, 8) + 64 ? "" : MoreThanDataHolds(w, rows, sum);
    std::uint64_t need = l.planar == PLANARCONFIG_SEPARATE
                             ? Times((Times(w, bits) + 7) / 8, Times(rows, samples))
                             : Times((Times(w, Times(bits, samples)) + 7) / 8, rows);
    if (across > 1 || down > 1) {
        const std::uint64_t blocks = Times((w + across - 1) / across, (rows + down - 1) / down);
        need = Times(Times(w, rows) + Times(blocks, 2), bits) / 8;
    }
    // The bytes the log codecs code, whatever depth the tags give.
    const std::uint64_t pixels = Times(w, rows);
    if (compression == 32909)
        need = Times(Times(pixels, samples), 2);
    else if (compression == 34676)
        need = Times(pixels, photometric == 32844 ? 2 : 4);
    else if (compression == 34677)
        need = Times(pixels, 3);
    if (compression != 1) {
        // Tiles cover at least the picture. JBIG, WebP and LERC data have
        // no bound worth taking.
        const std::uint64_t most = compression == 32773                    ? kPackBitsMost
                                   : compression == 8 || compression == 32946 ? kDeflateMost
                                   : compression == 5                          ? kLzwMost
                                   : compression == 50000                      ? kZstdMost
                                   : compression == 34925                      ? kLzmaMost
                                   : compression == 32909                      ? kDeflateMost
                                   : compression == 34676                      ? kSgiLogMost
                                   : compression == 34677                      ? 1
                                   : compression == 32766                      ? kNextMost
                                   : compression == 32809                      ? kThunderMost
                                                                               : 0;
        // NeXT and ThunderScan code every row in a byte at the least.
        if ((compression == 32766 || compression == 32809) && rows > sum)
            return MoreThanDataHolds(w, rows, sum);
        if (most == 0 || CodecHolds(need, sum, most))
            return "";
        return MoreThanDataHolds(w, rows, sum);
    }
    // Tiles cover at least the picture, edge tiles padded.
    if (sum >= need)
        return "";
    return "its picture data is incomplete: its header claims " + std::to_string(w) + " x " + std::to_string(rows) +
           " pixels, which need " + std::to_string(need) + " bytes of data, and its " +
           (tiled ? "tiles" : "strips") + " hold " + std::to_string(sum);
}

// The least coded data a picture of the frame's size takes.
std::string JpegDataProblem(const JpegFrame& frame)
{
    const std::uint64_t least = JpegLeastBits(frame.kind, frame.width, frame.height, frame.sampling);
    return JpegDataHolds(frame.data, least) ? "" : MoreThanDataHolds(frame.width, frame.height, frame.data);
}

// A JPEG ends with its end-of-image marker after the last scan; one cut
// short has none. Segments are skipped by their lengths, so the end marker
// of a thumbnail inside the metadata does not count. The frame's size must
// be one its coded data can hold.
std::string Jpeg(FileBytes& f)
{
    unsigned char a, b;
    if (!f.Seek(0) || !f.Byte(a) || !f.Byte(b) || a != 0xFF || b != 0xD8)
        return "";
    JpegFrame frame;
    int pending = -1;
    for (;;) {
        unsigned char marker;
        if (pending >= 0) {
            marker = static_cast<unsigned char>(pending);
            pending = -1;
        } else {
            // Bytes between segments are skipped, as the decoder does.
            if (!f.SkipPast(0xFF))
                return kCutShort;
            do {
                if (!f.Byte(marker))
                    return kCutShort;
            } while (marker == 0xFF);
        }
        if (marker == 0xD9) {
            if (frame.scans > kMostScans)
                return "its picture is coded in " + std::to_string(frame.scans) + " scans, more than the " +
                       std::to_string(kMostScans) + " this program reads (a progressive picture takes about ten)";
            return JpegDataProblem(frame);
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        unsigned char length[2];
        if (!f.Byte(length[0]) || !f.Byte(length[1]))
            return kCutShort;
        const std::uint64_t size = BigEndian(length, 2);
        if (size < 2)
            return kCutShort;
        // Start of frame (not DHT, JPG or DAC, which share the high nibble):
        // precision, height, width, components with their sampling.
        const bool startOfFrame = (marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && frame.kind < 0 && size >= 8) {
            unsigned char h[6];
            for (unsigned char& byte : h)
                if (!f.Byte(byte))
                    return kCutShort;
            frame.kind = marker & 0x0F;
            frame.height = BigEndian(h + 1, 2);
            frame.width = BigEndian(h + 3, 2);
            std::uint64_t left = size - 8;
            for (int c = 0; c < h[5] && left >= 3; ++c, left -= 3) {
                unsigned char component[3];
                for (unsigned char& byte : component)
                    if (!f.Byte(byte))
                        return kCutShort;
                frame.sampling.emplace_back(component[1] >> 4, component[1] & 0x0F);
            }
            if (!f.Skip(left))
                return kCutShort;
        } else if (!f.Skip(size - 2)) {
            return kCutShort;
        }
        if (marker != 0xDA)
            continue;
        ++frame.scans;
        // Entropy-coded data: 0xFF is followed by 0 or a restart marker
        // inside it; any other marker ends it.
        const std::uint64_t scan = f.Position();
        while (pending < 0) {
            if (!f.SkipPast(0xFF))
                return kCutShort;
            unsigned char next;
            do {
                if (!f.Byte(next))
                    return kCutShort;
            } while (next == 0xFF);
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
                pending = next;
                frame.data += f.Position() - scan - 2;
            }
        }
    }
}

// A PNG's picture comes inflated from its IDAT chunks: the filtered rows
// (a filter byte before each row, in every pass of an interlaced picture)
// must be something its deflate data can make.
std::string Png(FileBytes& f)
{
    unsigned char h[29];
    if (!f.ReadAt(0, h, 8) || std::memcmp(h, "\x89PNG\r\n\x1A\n", 8) != 0)
        return "";
    // One walk over the chunks: none may claim more bytes than the file
    // holds after it (FreeImage's reader allocates a chunk's length before
    // it finds that the file ends, and takes no limits of libpng's from this
    // program), and the IDAT chunks' data are counted.
    std::uint64_t data = 0;
    for (std::uint64_t at = 8; at + 8 <= f.Size();) {
        unsigned char chunk[8];
        if (!f.ReadAt(at, chunk, sizeof chunk))
            break;
        const std::uint64_t length = BigEndian(chunk, 4), left = f.Size() - at - 8;
        const bool idat = std::memcmp(chunk + 4, "IDAT", 4) == 0;
        if (length + 4 > left) {
            // The picture's own data cut short, or a chunk claiming what no
            // file holds.
            if (length <= left || idat)
                return kCutShort;
            std::string type;
            for (const unsigned char c : {chunk[4], chunk[5], chunk[6], chunk[7]})
                type += std::isalpha(c) ? char(c) : '?';
            return "its " + type + " chunk claims " + std::to_string(length) + " bytes, more than the " +
                   std::to_string(left) + " left in the file";
        }
        if (idat)
            data += length;
        else if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    if (!f.ReadAt(0, h, sizeof h) || std::memcmp(h + 12, "IHDR", 4) != 0)
        return "";
    const std::uint64_t w = BigEndian(h + 16, 4), rows = BigEndian(h + 20, 4), depth = h[24];
    const std::uint64_t samples = h[25] == 0 || h[25] == 3 ? 1 : h[25] == 4 ? 2 : h[25] == 2 ? 3 : h[25] == 6 ? 4 : 0;
    if (w == 0 || rows == 0 || samples == 0 || depth == 0)
        return "";
    const std::uint64_t bits = Times(w, samples * depth);
    const std::uint64_t made = h[28] == 0 ? Times(rows, (bits + 7) / 8 + 1) : (Times(bits, rows) + 7) / 8;
    return CodecHolds(made, data, kDeflateMost) ? "" : MoreThanDataHolds(w, rows, data);
}

// A WebP picture's coded data: its bitstream chunk (VP8 or VP8L) and the
// ALPH chunk before it, from the chunks in [from, end). A lossy picture
// codes every 16 x 16 macroblock's prediction modes in its first partition
// at the fixed probabilities of a key frame: a luma mode (2.57 bits for the
// likeliest, DC) and a chroma one (0.85 bits) at the least, some 3.4 bits a
// macroblock, of which under a third is asked here, a bit. Uncompressed
// alpha holds a byte a pixel. A lossless picture, or lossless alpha, may
// code a picture of one colour in no bits a pixel, and is bounded only by
// its 16384-pixel sides. An animation frame's bitstream is of the frame's
// size (`frameWidth` x `frameHeight`; 0 for a still picture).
std::string WebPPicture(FileBytes& f, std::uint64_t from, std::uint64_t end, const Claim& claim,
                        std::uint64_t frameWidth, std::uint64_t frameHeight)
{
    std::uint64_t alphaAt = 0, alphaBytes = 0;
    for (std::uint64_t at = from; at + 8 <= end;) {
        unsigned char chunk[8], b[10];
        if (!f.ReadAt(at, chunk, sizeof chunk))
            return "";
        const std::uint64_t length = LittleEndian(chunk + 4, 4), data = at + 8, held = std::min(length, end - data);
        if (std::memcmp(chunk, "ALPH", 4) == 0) {
            alphaAt = data;
            alphaBytes = held;
        } else if (std::memcmp(chunk, "VP8 ", 4) == 0 || std::memcmp(chunk, "VP8L", 4) == 0) {
            // A bitstream whose header the decoder cannot read is refused by it.
            const bool lossy = chunk[3] == ' ';
            std::uint64_t w = 0, h = 0;
            if (lossy) {
                if (held < 10 || !f.ReadAt(data, b, 10) || (b[0] & 1) != 0 || b[3] != 0x9D || b[4] != 0x01 ||
                    b[5] != 0x2A)
                    return "";
                w = LittleEndian(b + 6, 2) & 0x3FFF, h = LittleEndian(b + 8, 2) & 0x3FFF;
            } else {
                if (held < 5 || !f.ReadAt(data, b, 5) || b[0] != 0x2F)
                    return "";
                w = (LittleEndian(b + 1, 4) & 0x3FFF) + 1, h = (LittleEndian(b + 1, 4) >> 14 & 0x3FFF) + 1;
            }
            claim.Set(w, h);
            if (frameWidth > 0 && (w != frameWidth || h != frameHeight))
                return "its first animation frame holds a picture of " + std::to_string(w) + " x " +
                       std::to_string(h) + " pixels where its frame is of " + std::to_string(frameWidth) + " x " +
                       std::to_string(frameHeight);
            if (!lossy)
                return "";
            const std::uint64_t firstPartition = LittleEndian(b, 3) >> 5;
            if (firstPartition > held - 10)
                return kCutShort;
            const std::uint64_t macroblocks = ((w + 15) / 16) * ((h + 15) / 16);
            if (macroblocks > Times(firstPartition, 8))
                return MoreThanDataHolds(w, h, firstPartition);
            unsigned char method = 0;
            if (alphaBytes > 0 && f.ReadAt(alphaAt, &method, 1) && (method & 3) == 0 && alphaBytes - 1 < Times(w, h))
                return MoreThanDataHolds(w, h, alphaBytes - 1);
            return "";
        }
        at = data + length + (length & 1);
    }
    return "";
}

// The picture read is the first: a still one's, or an animation's first
// frame, which lies inside its canvas.
std::string WebP(FileBytes& f, const Claim& claim)
{
    unsigned char h[12];
    if (!f.ReadAt(0, h, sizeof h) || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0)
        return "";
    std::uint64_t canvasWidth = 0, canvasHeight = 0;
    for (std::uint64_t at = 12; at + 8 <= f.Size();) {
        unsigned char chunk[24];
        if (!f.ReadAt(at, chunk, 8))
            return "";
        const std::uint64_t length = LittleEndian(chunk + 4, 4);
        if (std::memcmp(chunk, "VP8X", 4) == 0 && length >= 10 && f.ReadAt(at + 8, chunk + 8, 10)) {
            canvasWidth = LittleEndian(chunk + 12, 3) + 1;
            canvasHeight = LittleEndian(chunk + 15, 3) + 1;
        } else if (std::memcmp(chunk, "ANMF", 4) == 0) {
            if (length < 16 || !f.ReadAt(at + 8, chunk + 8, 16))
                return kCutShort;
            const std::uint64_t x = 2 * LittleEndian(chunk + 8, 3), y = 2 * LittleEndian(chunk + 11, 3);
            const std::uint64_t w = LittleEndian(chunk + 14, 3) + 1, rows = LittleEndian(chunk + 17, 3) + 1;
            // Without a canvas (VP8X) the demuxer refuses it.
            if (canvasWidth > 0 && (x + w > canvasWidth || y + rows > canvasHeight))
                return "its first animation frame of " + std::to_string(w) + " x " + std::to_string(rows) +
                       " pixels at (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") lies outside its canvas of " + std::to_string(canvasWidth) + " x " +
                       std::to_string(canvasHeight);
            return WebPPicture(f, at + 24, std::min(at + 8 + length, f.Size()), claim, w, rows);
        } else if (std::memcmp(chunk, "ALPH", 4) == 0 || std::memcmp(chunk, "VP8 ", 4) == 0 ||
                   std::memcmp(chunk, "VP8L", 4) == 0) {
            return WebPPicture(f, at, f.Size(), claim, 0, 0);
        }
        at += 8 + length + (length & 1);
    }
    return "";
}

}  // namespace

std::string PictureDataProblem(FREE_IMAGE_FORMAT format, const std::string& path, std::uint64_t& width,
                               std::uint64_t& height)
{
    width = height = 0;
    FileBytes f(path);
    if (!f.IsOpen())
        return "it cannot be opened";
    const Claim claim{&width, &height};
    switch (format) {
    case FIF_BMP:
        return Bmp(f, claim);
    case FIF_TARGA:
        return TargaProblem(f, width, height);  // the reader's own decode, without its pixels
    case FIF_PCX:
        return PcxProblem(f, width, height);  // the reader's own decode, without its pixels
    case FIF_PBM:
        return PlainPbmProblem(f, width, height);  // the reader's own decode, without its pixels
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return Pnm(f, claim);
    case FIF_IFF:
        return IffProblem(f, width, height);  // the reader's own decode, without its pixels
    case FIF_GIF:
        return Gif(f, claim);
    case FIF_TIFF:
        return Tiff(f, path, claim);
    case FIF_JPEG:
        return Jpeg(f);
    case FIF_PNG:
        return Png(f);
    case FIF_WEBP:
        return WebP(f, claim);
    default:
        return "";
    }
}

}  // namespace QV::Host::Files
