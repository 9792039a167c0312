// GIF files decoded with giflib into FreeImage's bitmap, after a structure
// check that walks every block.
#include "host/files/GifReading.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"

namespace QV::Host::Files {

namespace {

// The sentence shared by every report of a file that ends inside a block.
constexpr const char* kCutShort = "its picture data is cut short";
constexpr unsigned char kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr unsigned char kControl = 0xF9, kComment = 0xFE, kApplication = 0xFF;

// Sub-blocks up to their terminator, counted into `bytes`; appended as
// stored (each with its length byte) to `kept` when given. False when the
// file ends first.
bool SubBlocks(FileBytes& f, std::uint64_t& bytes, std::string* kept)
{
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the run.
    // For example, 03 'a' 'b' 'c' 00 adds 3 to `bytes` and appends "\x03abc" to `kept`. The
    // terminator is never appended here.
    for (unsigned char n;;) {
        if (!f.Byte(n))
            return false;
        if (n == 0)
            return true;
        bytes += n;
        if (!kept) {
            if (!f.Skip(n))
                return false;
            continue;
        }
        kept->push_back(char(n));
        for (unsigned i = 0; i < n; ++i) {
            unsigned char b;
            if (!f.Byte(b))
                return false;
            kept->push_back(char(b));
        }
    }
}

// The packed byte's high bit marks a table, and its low three bits n give 2 << n entries: low bits
// 0 give 2 entries, 7 give 256.
unsigned TableEntries(unsigned char packed) { return packed & 0x80 ? 2u << (packed & 7) : 0u; }

// giflib's input callback: it copies bytes until `n` or the end of the file and returns the count
// it got, which is short at the end of the file.
int ReadInput(GifFileType* gif, GifByteType* out, int n)
{
    auto* f = static_cast<FileBytes*>(gif->UserData);
    int i = 0;
    while (i < n && f->Byte(out[i]))
        ++i;
    return i;
}

// Deleter for unique_ptr that closes the decoder; the close's error code is dropped.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// For example, (3, 10) gives "3 of its 10 rows".
std::string RowsSaid(std::uint32_t done, std::uint32_t rows)
{
    return std::to_string(done) + " of its " + std::to_string(rows) + " rows";
}

// giflib's error while decoding row `done` (0 first, in stored order).
std::string LzwProblem(int error, std::uint32_t done, std::uint32_t rows)
{
    switch (error) {
    case D_GIF_ERR_READ_FAILED:
        return std::string(kCutShort) + ": the file ends after " + RowsSaid(done, rows);
    case D_GIF_ERR_EOF_TOO_SOON:
        return std::string(kCutShort) + ": its LZW data end after " + RowsSaid(done, rows);
    case D_GIF_ERR_IMAGE_DEFECT:
        return "its picture data is damaged: its LZW data break off after " + RowsSaid(done, rows);
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        return "there is not enough memory for its picture";
    default: {
        // GifErrorString may give null for a code it does not know, hence the fallback text.
        const char* said = GifErrorString(error);
        return std::string("its picture data is damaged (") + (said ? said : "an unknown giflib error") + ")";
    }
    }
}

// Decodes the first frame with giflib, handing each row (its place in the
// picture, top first, and its indices) to `put`.
template <typename Put>
std::string DecodeFirstFrame(FileBytes& f, const GifLayout& l, Put put)
{
    // The layout walk leaves the position elsewhere, and giflib reads onward from the current
    // position through ReadInput, so it must start at byte 0.
    if (!f.Seek(0))
        return kCutShort;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&f, &ReadInput, &error));
    if (!gif)
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? "there is not enough memory for its picture"
                                                 : "its GIF structure is damaged";
    // Extension records are read through and skipped until the first image descriptor. Any other
    // record before it, such as the terminator, counts as damage.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return "its GIF structure is damaged";
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
        if (type != EXTENSION_RECORD_TYPE)
            return "its GIF structure is damaged";
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
            return "its GIF structure is damaged";
        // giflib sets `block` to null after the last sub-block of the extension.
        while (block)
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                return "its GIF structure is damaged";
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return "its GIF structure is damaged";
    const std::uint32_t width = l.width, height = l.height;
    // giflib's sizes must agree with the layout walk, so that `row` holds a whole line and every y
    // passed to `put` lies inside the picture.
    if (std::uint32_t(gif->Image.Width) != width || std::uint32_t(gif->Image.Height) != height)
        return "its GIF structure is damaged";
    std::vector<GifPixelType> row(width);
    std::uint32_t done = 0;
    // Rows are decoded in stored order, and y gives each row's place in the picture. `done` counts
    // the whole rows so far for the report.
    for (const std::uint32_t y : GifRowOrder(height, l.interlaced)) {
        if (DGifGetLine(gif.get(), row.data(), int(width)) == GIF_ERROR)
            return LzwProblem(gif->Error, done, height);
        put(y, row.data());
        ++done;
    }
    // An empty string means the whole frame decoded.
    return "";
}

}  // namespace

// For example, height 10 interlaced gives 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9; height 3 gives 0, 2, 1.
// The passes split the rows between them, so each row appears exactly once.
std::vector<std::uint32_t> GifRowOrder(std::uint32_t height, bool interlaced)
{
    struct Pass {
        std::uint32_t start, step;
    };
    static const Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    static const Pass kInOrder[] = {{0, 1}};
    std::vector<std::uint32_t> rows;
    rows.reserve(height);
    for (const Pass& p : interlaced ? std::vector<Pass>(std::begin(kInterlaced), std::end(kInterlaced))
                                    : std::vector<Pass>(std::begin(kInOrder), std::end(kInOrder)))
        for (std::uint32_t y = p.start; y < height; y += p.step)
            rows.push_back(y);
    return rows;
}

std::string ReadGifLayout(FileBytes& f, GifLayout& l, bool keepBlocks)
{
    // Reset first, so that a failed walk leaves only what was read before the problem.
    l = GifLayout{};
    unsigned char h[13];
    if (!f.ReadAt(0, h, sizeof h))
        return "its GIF header is cut short";
    if (std::memcmp(h, "GIF", 3) != 0)
        return "it is not a GIF file";
    // Any version other than 89a leaves `gif89` false.
    l.gif89 = std::memcmp(h + 3, "89a", 3) == 0;
    l.screenWidth = std::uint32_t(LittleEndian(h + 6, 2));
    l.screenHeight = std::uint32_t(LittleEndian(h + 8, 2));
    l.background = h[11];
    l.aspect = h[12];
    const unsigned global = TableEntries(h[10]);
    // The colour is read only when the index lies inside the global table, which starts at byte 13
    // with 3 bytes an entry (index 5 is at byte 28). A failed read leaves -1.
    if (unsigned char c[3]; l.background < global && f.ReadAt(13 + 3u * l.background, c, 3))
        l.backgroundColour = std::int32_t(c[0]) << 16 | std::int32_t(c[1]) << 8 | c[2];
    if (!f.Seek(13) || !f.Skip(3u * global))
        return "its GIF colour table is cut short";
    for (;;) {
        unsigned char kind;
        if (!f.Byte(kind))
            return l.frames == 0 ? kCutShort : "it is cut short before its GIF trailer";
        if (kind == kExtension) {
            unsigned char label;
            if (!f.Byte(label))
                return kCutShort;
            std::uint64_t bytes = 0;
            std::string data;
            // Only control blocks before the first frame are parsed, and each later one overwrites
            // the one before. Later frames' control blocks are skipped.
            const bool control = label == kControl && l.frames == 0;
            const bool kept = keepBlocks && (label == kComment || label == kApplication);
            // Kept blocks go to `before` or `after` by whether a frame has been seen. A control
            // block's sub-blocks go to `data`, and anything else is only skipped.
            std::string* into = kept ? (l.frames == 0 ? &l.before : &l.after) : control ? &data : nullptr;
            if (kept)
                *into += {char(kExtension), char(label)};
            if (!SubBlocks(f, bytes, into))
                return kCutShort;
            // SubBlocks does not keep the terminator, so it is appended here to make the block
            // whole as stored.
            if (kept)
                into->push_back('\0');
            // The last control block before the first frame is the one
            // that applies to it.
            if (control && data.size() >= 5 && static_cast<unsigned char>(data[0]) >= 4) {
                const auto* c = reinterpret_cast<const unsigned char*>(data.data()) + 1;
                l.control = true;
                l.disposal = (c[0] >> 2) & 7;
                l.userInput = (c[0] & 2) != 0;
                l.delay = unsigned(LittleEndian(c + 1, 2));
                l.transparent = c[0] & 1 ? int(c[3]) : -1;
            }
        } else if (kind == kImage) {
            // The nine bytes after the image separator are left, top, width and height (two bytes
            // each, little-endian) and the packed flags.
            unsigned char d[9];
            for (unsigned char& b : d)
                if (!f.Byte(b))
                    return kCutShort;
            const unsigned local = TableEntries(d[8]);
            if (l.frames == 0) {
                l.left = std::uint32_t(LittleEndian(d, 2));
                l.top = std::uint32_t(LittleEndian(d + 2, 2));
                l.width = std::uint32_t(LittleEndian(d + 4, 2));
                l.height = std::uint32_t(LittleEndian(d + 6, 2));
                l.interlaced = (d[8] & 0x40) != 0;
                l.localTable = local > 0;
                l.tableEntries = local > 0 ? local : global;
                // A local table begins straight after the descriptor, at the current position.
                // Otherwise the global one is used at byte 13, and 0 stands for neither.
                l.tableAt = local > 0 ? f.Position() : global > 0 ? 13 : 0;
                // Reading entry 0 moves the position, so it is put back to `resume` before the
                // walk goes on.
                if (const std::uint64_t resume = f.Position(); l.tableEntries > 0) {
                    if (unsigned char c[3]; f.ReadAt(l.tableAt, c, 3))
                        l.firstColour = std::int32_t(c[0]) << 16 | std::int32_t(c[1]) << 8 | c[2];
                    if (!f.Seek(resume))
                        return kCutShort;
                }
                if (l.width == 0 || l.height == 0)
                    return "its first frame holds no pixels (" + std::to_string(l.width) + " x " +
                           std::to_string(l.height) + ")";
            }
            unsigned char codeSize = 0;
            // The local table is skipped for every frame, and then the LZW minimum code size byte
            // is read.
            if (!f.Skip(3u * local) || !f.Byte(codeSize))
                return kCutShort;
            // Only the first frame's code size is checked; later frames are only walked.
            if (l.frames == 0 && (codeSize < 2 || codeSize > 8))
                return "its picture data is damaged (its LZW minimum code size is " + std::to_string(codeSize) +
                       ", where GIF allows 2 to 8)";
            std::uint64_t data = 0;
            if (!SubBlocks(f, data, nullptr))
                return l.frames == 0 ? kCutShort : "it is cut short before its GIF trailer";
            // Counts the payload bytes only, not the sub-blocks' length bytes.
            if (l.frames == 0)
                l.dataBytes = data;
            ++l.frames;
        } else if (kind == kTrailer || l.frames > 0) {
            // Bytes that are no block after a whole frame end the file as
            // its trailer does, as other readers take them.
            return l.frames > 0 ? "" : "its GIF structure is damaged (it holds no picture)";
        } else {
            return "its GIF structure is damaged";  // garbage before any picture
        }
    }
}

std::string GifPictureProblem(FileBytes& f, const GifLayout& l)
{
    // Decodes with a `put` that drops every row, so the check and LoadGif refuse the same files
    // with the same sentence.
    return DecodeFirstFrame(f, l, [](std::uint32_t, const GifPixelType*) {});
}

int GifFrameCount(const std::string& path)
{
    FileBytes f(path);
    GifLayout l;
    if (!f.IsOpen())
        return 0;
    // The walk's problem is ignored: the count covers the frames walked before any problem.
    ReadGifLayout(f, l, false);
    return int(l.frames);
}

FIBITMAP* LoadGif(const std::string& path, int flags)
{
    // Every refusal is reported through FreeImage's message callback under FIF_GIF.
    const auto say = [](const std::string& why) { FreeImage_OutputMessageProc(FIF_GIF, "%s", why.c_str()); };
    FileBytes f(path);
    if (!f.IsOpen()) {
        say("it cannot be opened");
        return nullptr;
    }
    GifLayout l;
    if (const std::string problem = ReadGifLayout(f, l, false); !problem.empty()) {
        say(problem);
        return nullptr;
    }
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    // The bitmap has the first frame's size, not the screen's, with 8 bits a pixel.
    Bitmap dib(
        FreeImage_AllocateHeaderT(headerOnly ? TRUE : FALSE, FIT_BITMAP, int(l.width), int(l.height), 8, 0, 0, 0));
    if (!dib) {
        say("there is not enough memory for its picture");
        return nullptr;
    }
    // The frame's table, else the screen's; a file with neither is shown
    // in grey levels, as other readers show it.
    RGBQUAD* palette = FreeImage_GetPalette(dib.get());
    std::vector<unsigned char> table(std::size_t(l.tableEntries) * 3);
    if (!table.empty() && !f.ReadAt(l.tableAt, table.data(), table.size())) {
        say("its GIF colour table is cut short");
        return nullptr;
    }
    // For example, with 4 table entries, palette entries 0 to 3 come from the table and 4 to 255
    // are black. With no table, entry i is grey level i.
    for (unsigned i = 0; i < 256; ++i) {
        const bool inTable = i < l.tableEntries;
        const BYTE grey = l.tableEntries == 0 ? BYTE(i) : BYTE(0);
        palette[i].rgbRed = inTable ? table[i * 3] : grey;
        palette[i].rgbGreen = inTable ? table[i * 3 + 1] : grey;
        palette[i].rgbBlue = inTable ? table[i * 3 + 2] : grey;
        palette[i].rgbReserved = 0;
    }
    // `transparent` came from one byte, so it always indexes inside the 256-entry table. Every
    // other entry stays opaque.
    if (l.transparent >= 0) {
        BYTE alpha[256];
        std::fill(std::begin(alpha), std::end(alpha), BYTE(0xFF));
        alpha[l.transparent] = 0;
        FreeImage_SetTransparencyTable(dib.get(), alpha, 256);
    }
    // The palette and transparency are set before this return, so a header-only load still carries
    // them.
    if (headerOnly)
        return dib.release();
    FIBITMAP* out = dib.get();
    const std::uint32_t height = l.height, width = l.width;
    const std::string problem = DecodeFirstFrame(f, l, [&](std::uint32_t y, const GifPixelType* row) {
        // FreeImage stores scanlines bottom-up, so picture row y goes to scanline height - 1 - y:
        // with height 10, row 0 goes to scanline 9.
        std::memcpy(FreeImage_GetScanLine(out, int(height - 1 - y)), row, width);
    });
    // Any decode problem returns null, so no partly decoded picture is handed on.
    if (!problem.empty()) {
        say(problem);
        return nullptr;
    }
    return dib.release();
}

}  // namespace QV::Host::Files
