// Photoshop's merged channels and layer count, read from the file's
// sections with stdio.
#include "host/files/PsdChannels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

// Where a PSD (or PSB) file's layer and mask information lies: its data
// (`start` to `end`, after its length) and the length of the layer
// information at its start, 0 when either is missing or cannot be read.
// None when the file is not one or its earlier sections cannot be walked.
struct LayerSection {
    bool large = false;
    std::uint64_t start = 0, end = 0, info = 0;
};

std::optional<LayerSection> PsdLayerSection(std::FILE* f)
{
    unsigned char header[26];
    if (!ReadAt(f, 0, header, sizeof header) || std::memcmp(header, "8BPS", 4) != 0)
        return std::nullopt;
    LayerSection s;
    s.large = BigEndian(header + 4, 2) == 2;
    std::uint64_t offset = 26;
    unsigned char word[8];
    for (int section = 0; section < 2; ++section) {  // colour mode data, image resources
        if (!ReadAt(f, long(offset), word, 4))
            return std::nullopt;
        offset += 4 + BigEndian(word, 4);
    }
    const std::size_t lengthBytes = s.large ? 8 : 4;
    if (!ReadAt(f, long(offset), word, lengthBytes))
        return s;
    s.start = s.end = offset + lengthBytes;
    // An eight-byte length may claim more than any offset holds.
    s.end += std::min(BigEndian(word, int(lengthBytes)), ~std::uint64_t(0) - s.start);
    if (s.end > s.start && ReadAt(f, long(s.start), word, lengthBytes))
        s.info = BigEndian(word, int(lengthBytes));
    return s;
}

// The layer count at `at`, as stored: negative when the merged picture's
// first extra channel is its transparency.
std::optional<int> StoredCount(std::FILE* f, std::uint64_t at)
{
    unsigned char word[2];
    if (!ReadAt(f, long(at), word, 2))
        return std::nullopt;
    return int(std::int16_t(std::uint16_t(BigEndian(word, 2))));
}

// The layer count a Photoshop file stores, from its layer information or,
// when that is empty, from an "Lr16" or "Lr32" block among the tagged blocks
// after the global layer mask information: Photoshop keeps the layers of a
// 16- or 32-bit document there, in the same form. 0 when it stores none.
int StoredLayerCount(std::FILE* f)
{
    const std::optional<LayerSection> s = PsdLayerSection(f);
    if (!s || s->end <= s->start)
        return 0;
    const std::uint64_t lengthBytes = s->large ? 8 : 4;
    if (s->info > 0)
        return StoredCount(f, s->start + lengthBytes).value_or(0);
    unsigned char word[8];
    std::uint64_t at = s->start + lengthBytes;  // the global layer mask information
    if (!ReadAt(f, long(at), word, 4))
        return 0;
    at += 4 + BigEndian(word, 4);
    while (at <= s->end && s->end - at >= 12) {
        unsigned char head[8];
        if (!ReadAt(f, long(at), head, sizeof head) ||
            (std::memcmp(head, "8BIM", 4) != 0 && std::memcmp(head, "8B64", 4) != 0))
            return 0;
        const std::string key(reinterpret_cast<const char*>(head + 4), 4);
        const bool layers = key == "Lr16" || key == "Lr32";
        // A large document gives these blocks a length of 8 bytes.
        static const char* const kWide[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                            "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
        const bool wide = s->large && std::any_of(std::begin(kWide), std::end(kWide),
                                                  [&](const char* k) { return key == k; });
        const std::size_t n = wide ? 8 : 4;
        if (!ReadAt(f, long(at + 8), word, n))
            return 0;
        // Lengths are compared with what is left of the section, never
        // added to an offset first: a block whose length field itself runs
        // past the section's end ends the walk, and so does one claiming
        // more than is left (a sum would wrap and send the walk back).
        const std::uint64_t data = at + 8 + n;
        if (data > s->end)
            return 0;
        if (layers)
            return StoredCount(f, data).value_or(0);
        const std::uint64_t length = BigEndian(word, int(n));
        if (length > s->end - data || (length & 1) > s->end - data - length)
            return 0;
        at = data + length + (length & 1);
    }
    return 0;
}

// Channels before the extra ones in each colour mode: one in bitmap,
// greyscale, indexed-colour and duotone documents, three in RGB and Lab
// ones, four in CMYK ones; every channel of a multichannel document.
int ColourChannels(std::uint64_t mode, std::uint64_t channels)
{
    switch (mode) {
    case 0:
    case 1:
    case 2:
    case 8:
        return 1;
    case 3:
    case 9:
        return 3;
    case 4:
        return 4;
    default:
        return int(channels);
    }
}

// Sequential reads through a buffer, for the run-length check.
class Reader {
public:
    explicit Reader(std::FILE* f) : f_(f) {}
    bool Byte(unsigned char& b)
    {
        if (at_ == size_) {
            size_ = std::fread(buffer_, 1, sizeof buffer_, f_);
            at_ = 0;
            if (size_ == 0)
                return false;
        }
        b = buffer_[at_++];
        return true;
    }
    bool Skip(std::uint64_t n)
    {
        for (unsigned char b; n > 0; --n)
            if (!Byte(b))
                return false;
        return true;
    }

private:
    std::FILE* f_;
    unsigned char buffer_[65536];
    std::size_t size_ = 0, at_ = 0;
};

// One PackBits row of `count` bytes must give exactly rowBytes bytes, no run
// reaching past the row and no run left over once it is full: the reader
// goes on decoding the rest of the count past the row's end. Decoded into
// `out` when given, else only checked.
bool PackBitsRow(Reader& in, std::uint64_t count, std::uint64_t rowBytes, unsigned char* out)
{
    std::uint64_t used = 0, made = 0;
    while (used < count) {
        unsigned char op;
        if (!in.Byte(op))
            return false;
        ++used;
        const int n = std::int8_t(op);
        if (n == -128)
            continue;
        const std::uint64_t length = n >= 0 ? std::uint64_t(n) + 1 : std::uint64_t(1 - n);
        const std::uint64_t read = n >= 0 ? length : 1;
        if (made + length > rowBytes || used + read > count)
            return false;
        if (!out) {
            if (!in.Skip(read))
                return false;
        } else if (n >= 0) {
            for (std::uint64_t i = 0; i < length; ++i)
                if (!in.Byte(out[made + i]))
                    return false;
        } else {
            unsigned char b;
            if (!in.Byte(b))
                return false;
            std::fill_n(out + made, length, b);
        }
        used += read;
        made += length;
    }
    return made == rowBytes;
}

}  // namespace

int PsdLayerCount(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return 0;
    const std::optional<LayerSection> s = PsdLayerSection(f.get());
    if (!s)
        return 0;
    if (s->info == 0)
        return 1;
    const std::optional<int> count = StoredCount(f.get(), s->start + (s->large ? 8 : 4));
    if (!count)
        return 0;
    return *count < 0 ? -*count : (*count == 0 ? 1 : *count);
}

namespace {

// The 16-bit number at `at` in a Photoshop file's header; -1 when the file
// is not one.
int PsdHeaderNumber(const std::string& path, int at)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char h[26];
    if (!f || !ReadAt(f.get(), 0, h, sizeof h) || std::memcmp(h, "8BPS", 4) != 0)
        return -1;
    return int(BigEndian(h + at, 2));
}

}  // namespace

int PsdColourMode(const std::string& path) { return PsdHeaderNumber(path, 24); }

int PsdChannelCount(const std::string& path) { return PsdHeaderNumber(path, 12); }

bool PsdColourTable(const std::string& path, RGBQUAD table[256])
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char h[30];
    if (!f || !ReadAt(f.get(), 0, h, sizeof h) || std::memcmp(h, "8BPS", 4) != 0 || BigEndian(h + 22, 2) != 8 ||
        BigEndian(h + 24, 2) != 2 || BigEndian(h + 26, 4) != 768)
        return false;
    // Red, green and blue planes of 256 entries each.
    unsigned char planes[768];
    if (!ReadAt(f.get(), 30, planes, sizeof planes))
        return false;
    for (int i = 0; i < 256; ++i) {
        table[i].rgbRed = planes[i];
        table[i].rgbGreen = planes[256 + i];
        table[i].rgbBlue = planes[512 + i];
        table[i].rgbReserved = 0;
    }
    return true;
}

std::string PsdDamage(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return "it cannot be opened";
    if (std::fseek(f.get(), 0, SEEK_END) != 0)
        return "it cannot be read";
    const std::uint64_t fileSize = std::uint64_t(std::ftell(f.get()));
    unsigned char h[26];
    if (!ReadAt(f.get(), 0, h, sizeof h) || std::memcmp(h, "8BPS", 4) != 0)
        return "its Photoshop header is damaged";
    const std::uint64_t version = BigEndian(h + 4, 2), channels = BigEndian(h + 12, 2);
    const std::uint64_t height = BigEndian(h + 14, 4), width = BigEndian(h + 18, 4), depth = BigEndian(h + 22, 2);
    const std::uint64_t mode = BigEndian(h + 24, 2);
    const std::uint64_t maxSide = version == 2 ? 300000 : 30000;
    if ((version != 1 && version != 2) || channels < 1 || channels > std::uint64_t(kPsdMostChannels) ||
        height < 1 || width < 1 || height > maxSide || width > maxSide ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32) || mode > 9)
        return "its Photoshop header is damaged";

    // Colour mode data, image resources, layer and mask information: each a
    // length and that many bytes, inside the file.
    std::uint64_t offset = 26;
    unsigned char word[8];
    for (int section = 0; section < 3; ++section) {
        const int n = section == 2 && version == 2 ? 8 : 4;
        if (!ReadAt(f.get(), long(offset), word, std::size_t(n)))
            return "it ends inside its Photoshop sections";
        offset += std::uint64_t(n);
        // A large document's eight-byte length could wrap an offset sum.
        if (BigEndian(word, n) > fileSize - offset)
            return "a Photoshop section runs past the end of the file";
        offset += BigEndian(word, n);
    }
    if (!ReadAt(f.get(), long(offset), word, 2))
        return "it has no Photoshop image data";
    offset += 2;
    const std::uint64_t compression = BigEndian(word, 2);
    const std::uint64_t rowBytes = (width * depth + 7) / 8;
    const std::uint64_t rows = channels * height;
    if (compression == 0)
        return offset + rows * rowBytes <= fileSize ? "" : "its Photoshop image data is cut short";
    if (compression != 1)
        return "";  // other compressions are refused by the reader itself
    const int countBytes = version == 2 ? 4 : 2;
    if (offset + rows * std::uint64_t(countBytes) > fileSize)
        return "its Photoshop image data is cut short";
    std::vector<std::uint32_t> counts(rows);
    if (std::fseek(f.get(), long(offset), SEEK_SET) != 0)
        return "it cannot be read";
    Reader in(f.get());
    for (std::uint32_t& count : counts) {
        std::uint32_t v = 0;
        for (int i = 0; i < countBytes; ++i) {
            unsigned char b;
            if (!in.Byte(b))
                return "its Photoshop image data is cut short";
            v = (v << 8) | b;
        }
        count = v;
    }
    for (std::uint32_t count : counts)
        if (!PackBitsRow(in, count, rowBytes, nullptr))
            return "its Photoshop image data is damaged";
    return "";
}

namespace {

// A Photoshop file's merged picture as its channels are read one by one:
// where its compression field is, and what the header says of it. None
// when its channels cannot be read here: a depth other than 1, 8, 16 or 32
// bits, a compression other than raw or run-length rows, or sections that
// cannot be walked.
struct MergedPicture {
    std::uint64_t version = 0, channels = 0, width = 0, height = 0, depth = 0, mode = 0;
    std::uint64_t at = 0, compression = 0;
};

std::optional<MergedPicture> PsdMergedPicture(std::FILE* f)
{
    unsigned char h[26];
    if (!ReadAt(f, 0, h, sizeof h) || std::memcmp(h, "8BPS", 4) != 0)
        return std::nullopt;
    MergedPicture m;
    m.version = BigEndian(h + 4, 2), m.channels = BigEndian(h + 12, 2);
    m.height = BigEndian(h + 14, 4), m.width = BigEndian(h + 18, 4), m.depth = BigEndian(h + 22, 2);
    m.mode = BigEndian(h + 24, 2);
    if ((m.depth != 1 && m.depth != 8 && m.depth != 16 && m.depth != 32) || m.width < 1 || m.height < 1 ||
        (m.version != 1 && m.version != 2))
        return std::nullopt;
    // The merged picture follows the layer and mask information.
    const std::optional<LayerSection> layers = PsdLayerSection(f);
    unsigned char word[2];
    if (!layers || layers->end == 0 || !ReadAt(f, long(layers->end), word, 2))
        return std::nullopt;
    m.at = layers->end;
    m.compression = BigEndian(word, 2);
    if (m.compression != 0 && m.compression != 1)
        return std::nullopt;
    return m;
}

}  // namespace

bool PsdChannel(const std::string& path, int channel, PsdPlane& plane)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    const std::optional<MergedPicture> m = PsdMergedPicture(f.get());
    if (!m || channel < 0 || std::uint64_t(channel) >= m->channels)
        return false;
    const std::uint64_t version = m->version, channels = m->channels, height = m->height, width = m->width;
    const std::uint64_t depth = m->depth, compression = m->compression;
    std::uint64_t offset = m->at + 2;
    // A bitmap document's channels hold a bit a pixel, set for black: they
    // are read as the grey levels the document itself is read in.
    const bool bits = depth == 1;
    const std::uint64_t sampleBytes = bits ? 1 : depth / 8, rowBytes = bits ? (width + 7) / 8 : width * sampleBytes;
    const std::uint64_t before = std::uint64_t(channel) * height;  // rows of the channels before it
    std::vector<std::uint32_t> counts;
    if (compression == 1) {
        // Every channel's row lengths, then the rows: those of the channels
        // before this one are skipped.
        const int countBytes = version == 2 ? 4 : 2;
        std::vector<unsigned char> table(std::size_t((before + height) * std::uint64_t(countBytes)));
        if (!ReadAt(f.get(), long(offset), table.data(), table.size()))
            return false;
        std::uint64_t skipped = 0;
        for (std::uint64_t row = 0; row < before + height; ++row) {
            const std::uint32_t count = std::uint32_t(BigEndian(table.data() + row * countBytes, countBytes));
            if (row < before)
                skipped += count;
            else
                counts.push_back(count);
        }
        offset += channels * height * std::uint64_t(countBytes) + skipped;
    } else {
        offset += before * rowBytes;
    }
    if (std::fseek(f.get(), long(offset), SEEK_SET) != 0)
        return false;
    plane.width = std::uint32_t(width);
    plane.height = std::uint32_t(height);
    plane.depth = bits ? 8 : int(depth);
    plane.samples.assign(std::size_t(width * height), 0);
    Reader in(f.get());
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    for (std::uint64_t y = 0; y < height; ++y) {
        if (compression == 0) {
            for (std::uint64_t made = 0; made < rowBytes; ++made)
                if (!in.Byte(row[made]))
                    return false;
        } else {
            if (!PackBitsRow(in, counts[y], rowBytes, row.data()))
                return false;
        }
        for (std::uint64_t x = 0; x < width; ++x)
            plane.samples[y * width + x] =
                bits ? (row[x / 8] >> (7 - x % 8) & 1 ? 0u : 255u)
                     : std::uint32_t(BigEndian(row.data() + x * sampleBytes, int(sampleBytes)));
    }
    return true;
}

bool PsdMergedTransparency(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char h[26];
    if (!f || !ReadAt(f.get(), 0, h, sizeof h) || std::memcmp(h, "8BPS", 4) != 0)
        return false;
    const std::uint64_t channels = BigEndian(h + 12, 2);
    return std::uint64_t(ColourChannels(BigEndian(h + 24, 2), channels)) < channels && StoredLayerCount(f.get()) < 0;
}

bool PsdTransparency(const std::string& path, PsdPlane& plane)
{
    const int mode = PsdColourMode(path), channels = PsdChannelCount(path);
    return mode >= 0 && channels >= 0 && PsdMergedTransparency(path) &&
           PsdChannel(path, ColourChannels(std::uint64_t(mode), std::uint64_t(channels)), plane);
}

int PsdSelectionCount(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return -1;
    const std::optional<MergedPicture> m = PsdMergedPicture(f.get());
    if (!m)
        return -1;
    const std::uint64_t first = std::uint64_t(ColourChannels(m->mode, m->channels)) +
                                (PsdMergedTransparency(path) ? 1 : 0);
    return first < m->channels ? int(m->channels - first) : 0;
}

bool PsdSelections(const std::string& path, std::vector<PsdPlane>& planes)
{
    planes.clear();
    const int count = PsdSelectionCount(path), channels = PsdChannelCount(path);
    if (count < 0 || channels < 0)
        return false;
    for (int c = channels - count; c < channels; ++c) {
        planes.emplace_back();
        if (!PsdChannel(path, c, planes.back()))
            return false;
    }
    return true;
}

}  // namespace QV::Host::Files
