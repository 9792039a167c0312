// Photoshop files FreeImage wrote, mended in memory: their resolution,
// transparency layer and saved selections; and the resources its reader is shown.
#include "host/files/PsdSections.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

constexpr std::uint64_t kHeader = 26;
constexpr std::uint64_t kResolutionId = 0x03ED, kResolutionBytes = 16;
constexpr std::uint64_t kGreyscale = 1, kRgb = 3;

std::string Be(std::uint64_t value, int n)
{
    std::string out(std::size_t(n), '\0');
    for (int i = 0; i < n; ++i)
        out[std::size_t(n - 1 - i)] = char((value >> (8 * i)) & 0xFF);
    return out;
}

// One image resource: where its block starts and ends (its padding
// included), its id (Photoshop's own when `photoshop`, another program's
// otherwise) and where its data are.
struct Resource {
    std::uint64_t start = 0, end = 0;
    bool photoshop = false;
    std::uint64_t id = 0;
    std::uint64_t data = 0, size = 0;
};

// The resource whose block starts at `at` in `bytes` (a FileBytes or
// StringBytes), within a section ending at `end`. None when the block does
// not fit.
template <typename Bytes>
std::optional<Resource> ResourceAt(Bytes& bytes, std::uint64_t at, std::uint64_t end)
{
    unsigned char head[7];
    if (at + sizeof head > end || !bytes.ReadAt(at, head, sizeof head))
        return std::nullopt;
    Resource r;
    r.start = at;
    r.photoshop = std::string_view(reinterpret_cast<const char*>(head), 4) == "8BIM";
    r.id = BigEndian(head + 4, 2);
    // A Pascal name, padded to an even length with its length byte.
    const std::uint64_t name = (1 + std::uint64_t(head[6]) + 1) & ~std::uint64_t(1);
    unsigned char size[4];
    if (at + 6 + name + 4 > end || !bytes.ReadAt(at + 6 + name, size, 4))
        return std::nullopt;
    r.data = at + 6 + name + 4;
    r.size = BigEndian(size, 4);
    r.end = r.data + r.size + (r.size & 1);
    if (r.data + r.size > end)
        return std::nullopt;
    r.end = std::min(r.end, end);
    return r;
}

// Where the image resources section's data start and end; none when the
// bytes are not a Photoshop file or the section runs past them.
template <typename Bytes>
std::optional<std::pair<std::uint64_t, std::uint64_t>> ResourceSection(Bytes& bytes)
{
    unsigned char head[kHeader];
    if (!bytes.ReadAt(0, head, sizeof head) || std::string_view(reinterpret_cast<const char*>(head), 4) != "8BPS")
        return std::nullopt;
    unsigned char length[4];
    if (!bytes.ReadAt(kHeader, length, 4))
        return std::nullopt;
    const std::uint64_t resources = kHeader + 4 + BigEndian(length, 4);
    if (!bytes.ReadAt(resources, length, 4))
        return std::nullopt;
    const std::uint64_t end = resources + 4 + BigEndian(length, 4);
    if (end > bytes.Size())
        return std::nullopt;
    return std::make_pair(resources + 4, end);
}

// A sample of `from` bits as one of `to` bits: 16 to 8 by the high byte, 8
// to 16 as v * 257, a float (32) clamped to 0..1 and rounded, and the other
// way divided by the largest sample.
std::uint32_t Converted(std::uint32_t v, int from, int to)
{
    if (from == to)
        return v;
    if (from == 32) {
        float f;
        std::memcpy(&f, &v, 4);
        const float max = to == 16 ? 65535.0f : 255.0f;
        return !(f > 0.0f) ? 0u : f >= 1.0f ? std::uint32_t(max) : std::uint32_t(f * max + 0.5f);
    }
    if (to == 32) {
        const float f = float(v) / (from == 16 ? 65535.0f : 255.0f);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    return to == 8 ? v >> 8 : v * 257;
}

// One row in PackBits: runs of two or more equal bytes, else literal bytes,
// at most 128 of either a code.
std::string PackBits(const unsigned char* row, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n;) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out += char(257 - run);
            out += char(row[i]);
            i += run;
            continue;
        }
        // Literal bytes up to where three equal ones begin.
        const std::size_t start = i;
        while (i < n && i - start < 128 && !(i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]))
            ++i;
        out += char(i - start - 1);
        out.append(reinterpret_cast<const char*>(row + start), i - start);
    }
    return out;
}

// Reads a file forward, seeking only where it does not follow on.
struct ForwardReader {
    std::FILE* f;
    std::uint64_t position = ~std::uint64_t(0);

    bool Read(std::uint64_t at, unsigned char* out, std::size_t n)
    {
        if (at != position && (at > std::uint64_t(LONG_MAX) || std::fseek(f, long(at), SEEK_SET) != 0))
            return false;
        const std::size_t got = std::fread(out, 1, n, f);
        position = at + got;
        return got == n;
    }
};

// The image resources FreeImage's Photoshop reader takes for the picture:
// the resolution it gives the bitmap, the colour count without which an
// indexed document gets a grey palette, and the profile its colours are
// in; each with the size the reader reads it at (the profile at any size).
struct NeededResource {
    std::uint64_t id, size;
};
constexpr NeededResource kNeededResources[] = {{kResolutionId, kResolutionBytes}, {1046, 2}, {1039, 0}};

}  // namespace

// FreeImage's Photoshop reader reads each image resource as it meets it,
// before the picture and in a header-only read too, and trusts what it
// holds: IPTC, EXIF (its EXIF 3 stops Debian's build at an assertion) and
// XMP are parsed, thumbnails decoded, a few others read at a fixed size
// whatever their own says. The program takes none of that from FreeImage,
// so the reader sees only what the picture needs. The walk is the reader's
// own: a signature other than "8BIM" is taken for four bytes of padding, a
// name's length byte and padding as it counts them, the section's length
// and each size as signed 32-bit numbers (a size taken as 0 or less is not
// read at all), and a hidden resource skipped by its size up to the
// section's end.
std::vector<std::uint64_t> HiddenPsdResources(std::FILE* f, std::uint64_t fileSize)
{
    std::vector<std::uint64_t> hidden;
    ForwardReader in{f};
    unsigned char word[4];
    if (!in.Read(0, word, 4) || std::memcmp(word, "8BPS", 4) != 0 || !in.Read(26, word, 4))
        return hidden;
    const std::uint64_t colours = BigEndian(word, 4);
    if (colours > fileSize - 30)
        return hidden;
    std::uint64_t at = 30 + colours;
    if (!in.Read(at, word, 4))
        return hidden;
    at += 4;
    const std::uint64_t total = BigEndian(word, 4);
    if (total > 0x7FFFFFFF)
        return hidden;
    std::uint64_t used = 0;
    while (used < total) {
        if (!in.Read(at, word, 4))
            break;
        at += 4, used += 4;
        if (std::memcmp(word, "8BIM", 4) != 0)
            continue;
        unsigned char idName[3];
        if (!in.Read(at, idName, 3))
            break;
        const std::uint64_t idAt = at;
        const std::uint64_t id = BigEndian(idName, 2);
        const std::uint64_t name = idName[2] + (idName[2] % 2 == 0 ? 1 : 0);
        at += 3 + name, used += 3 + name;
        if (!in.Read(at, word, 4))
            break;
        at += 4, used += 4;
        std::uint64_t size = BigEndian(word, 4);
        size += size & 1;
        if (size == 0 || size > 0x7FFFFFFF)
            continue;
        const std::uint64_t left = total - std::min(total, used);
        const bool whole = size <= left && at <= fileSize && size <= fileSize - at;
        const bool needed = std::any_of(std::begin(kNeededResources), std::end(kNeededResources),
                                        [&](const NeededResource& r) {
                                            return r.id == id && (r.size == 0 || r.size == size);
                                        });
        if (!(needed && whole))
            hidden.push_back(idAt);
        const std::uint64_t taken = std::min(size, left);
        at += taken, used += taken;
        // Past the section's end the reader's count of what is left is
        // negative, and it skips as far as that wraps: the walk stops.
        if (used > total)
            break;
    }
    return hidden;
}

std::string ReadPsdResolution(const std::string& path)
{
    FileBytes file(path);
    const auto section = ResourceSection(file);
    if (!section)
        return {};
    for (std::uint64_t at = section->first; at < section->second;) {
        const std::optional<Resource> r = ResourceAt(file, at, section->second);
        if (!r)
            return {};
        if (r->photoshop && r->id == kResolutionId && r->size == kResolutionBytes) {
            std::string data(kResolutionBytes, '\0');
            if (!file.ReadAt(r->data, reinterpret_cast<unsigned char*>(data.data()), data.size()))
                return {};
            return data;
        }
        at = r->end;
    }
    return {};
}

bool WritePsdResolution(const std::string& resolution, std::string& psd)
{
    if (resolution.size() != kResolutionBytes)
        return false;
    const StringBytes bytes(psd);
    const auto section = ResourceSection(bytes);
    if (!section)
        return false;
    // The section again without any resolution resource; ours where the
    // first one was, else first.
    const std::string block = "8BIM" + Be(kResolutionId, 2) + Be(0, 2) + Be(kResolutionBytes, 4) + resolution;
    std::string resources;
    bool placed = false;
    for (std::uint64_t at = section->first; at < section->second;) {
        const std::optional<Resource> r = ResourceAt(bytes, at, section->second);
        if (!r)
            return false;
        if (r->photoshop && r->id == kResolutionId) {
            if (!placed)
                resources += block;
            placed = true;
        } else {
            resources += psd.substr(std::size_t(r->start), std::size_t(r->end - r->start));
        }
        at = r->end;
    }
    if (!placed)
        resources.insert(0, block);
    const std::size_t lengthAt = std::size_t(section->first - 4);
    psd = psd.substr(0, lengthAt) + Be(resources.size(), 4) + resources + psd.substr(std::size_t(section->second));
    return true;
}

bool PsdSectionsAt(const std::string& psd, std::size_t& layers, std::size_t& merged)
{
    const StringBytes bytes(psd);
    unsigned char head[kHeader], length[8];
    if (!bytes.ReadAt(0, head, sizeof head) || std::string_view(reinterpret_cast<const char*>(head), 4) != "8BPS")
        return false;
    const std::uint64_t version = BigEndian(head + 4, 2);
    if (version != 1 && version != 2)
        return false;
    std::uint64_t at = kHeader;
    for (int section = 0; section < 3; ++section) {  // colour mode data, image resources, layers
        const int n = section == 2 && version == 2 ? 8 : 4;
        if (section == 2)
            layers = std::size_t(at);
        if (!bytes.ReadAt(at, length, std::size_t(n)))
            return false;
        const std::uint64_t size = BigEndian(length, n);
        if (size > psd.size())
            return false;
        at += std::uint64_t(n) + size;
    }
    if (at + 2 > psd.size())
        return false;
    merged = std::size_t(at);
    return true;
}

bool AddTransparencyLayer(std::string& psd)
{
    if (psd.size() < kHeader || psd.compare(0, 4, "8BPS") != 0)
        return false;
    const std::uint64_t channels = BigEndianAt(psd, 12, 2), mode = BigEndianAt(psd, 24, 2);
    if (!(mode == kGreyscale && channels == 2) && !(mode == kRgb && channels == 4))
        return false;
    const std::uint64_t version = BigEndianAt(psd, 4, 2), height = BigEndianAt(psd, 14, 4);
    const std::uint64_t width = BigEndianAt(psd, 18, 4);
    if ((version != 1 && version != 2) || height == 0 || width == 0)
        return false;
    // Lengths of the layer sections, of a layer's channel data and of each
    // run-length row: wider in a large document.
    const int lengthBytes = version == 2 ? 8 : 4, countBytes = version == 2 ? 4 : 2;
    std::size_t layers = 0, merged = 0;
    if (!PsdSectionsAt(psd, layers, merged))
        return false;
    // Each channel of the layer as the merged picture codes it: raw planes,
    // or run-length rows with their lengths first.
    const std::uint64_t compression = BigEndianAt(psd, merged, 2);
    std::vector<std::string> planes(channels);
    if (compression == 0) {
        const std::uint64_t plane = height * ((width * BigEndianAt(psd, 22, 2) + 7) / 8);
        const std::size_t data = merged + 2;
        if (data + channels * plane > psd.size())
            return false;
        for (std::uint64_t c = 0; c < channels; ++c)
            planes[c] = Be(0, 2) + psd.substr(data + std::size_t(c * plane), std::size_t(plane));
    } else if (compression == 1) {
        const std::size_t table = merged + 2, tableBytes = std::size_t(height) * std::size_t(countBytes);
        if (table + channels * tableBytes > psd.size())
            return false;
        std::vector<std::uint64_t> planeBytes(channels, 0);
        for (std::uint64_t row = 0; row < channels * height; ++row)
            planeBytes[row / height] +=
                BigEndianAt(psd, table + std::size_t(row) * std::size_t(countBytes), countBytes);
        std::size_t data = table + std::size_t(channels) * tableBytes;
        for (std::uint64_t c = 0; c < channels; ++c) {
            if (data + planeBytes[c] > psd.size())
                return false;
            planes[c] = Be(1, 2) + psd.substr(table + std::size_t(c) * tableBytes, tableBytes) +
                        psd.substr(data, std::size_t(planeBytes[c]));
            data += std::size_t(planeBytes[c]);
        }
    } else {
        return false;
    }

    // The transparency (the merged picture's last channel) first, then the
    // colour channels.
    std::string records = Be(channels, 2) + Be(0xFFFF, 2) + Be(planes.back().size(), lengthBytes);
    std::string data = planes.back();
    for (std::uint64_t c = 0; c + 1 < channels; ++c) {
        records += Be(c, 2) + Be(planes[c].size(), lengthBytes);
        data += planes[c];
    }
    const std::string name = "\x07Layer 1";  // a Pascal string, padded to four bytes
    const std::string extra = Be(0, 4) + Be(0, 4) + name;  // no mask, no blending ranges
    std::string info = Be(0xFFFF, 2);  // one layer; the merged picture's alpha is its transparency
    info += Be(0, 4) + Be(0, 4) + Be(height, 4) + Be(width, 4) + records;
    info += "8BIMnorm";
    info += std::string{char(0xFF), 0, 0, 0};  // opaque, not clipped, visible
    info += Be(extra.size(), 4) + extra;
    info += data;
    if (info.size() % 2)
        info += '\0';
    const std::string section = Be(info.size(), lengthBytes) + info + Be(0, 4);  // no global mask
    psd = psd.substr(0, layers) + Be(section.size(), lengthBytes) + section + psd.substr(merged);
    return true;
}

bool AppendPsdChannels(const std::vector<PsdPlane>& planes, std::string& psd)
{
    if (planes.empty())
        return true;
    if (psd.size() < kHeader || psd.compare(0, 4, "8BPS") != 0)
        return false;
    const std::uint64_t version = BigEndianAt(psd, 4, 2), channels = BigEndianAt(psd, 12, 2);
    const std::uint64_t height = BigEndianAt(psd, 14, 4);
    const std::uint64_t width = BigEndianAt(psd, 18, 4), depth = BigEndianAt(psd, 22, 2);
    if ((version != 1 && version != 2) || (depth != 8 && depth != 16 && depth != 32) || height == 0 ||
        width == 0 || channels + planes.size() > std::uint64_t(kPsdMostChannels))
        return false;
    for (const PsdPlane& plane : planes)
        if (plane.width != width || plane.height != height || plane.samples.size() != width * height ||
            (plane.depth != 8 && plane.depth != 16 && plane.depth != 32))
            return false;
    std::size_t layers = 0, at = 0;
    if (!PsdSectionsAt(psd, layers, at))
        return false;
    const std::uint64_t compression = BigEndianAt(psd, at, 2);
    if (compression != 0 && compression != 1)
        return false;
    const int sampleBytes = int(depth / 8), countBytes = version == 2 ? 4 : 2;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(sampleBytes);
    // Where the table of row lengths ends, and where the data end.
    const std::size_t table = at + 2;
    std::size_t tableEnd = table, end = table + std::size_t(channels * height) * rowBytes;
    if (compression == 1) {
        tableEnd = table + std::size_t(channels * height) * std::size_t(countBytes);
        if (tableEnd > psd.size())
            return false;
        end = tableEnd;
        for (std::uint64_t row = 0; row < channels * height; ++row)
            end += std::size_t(BigEndianAt(psd, table + std::size_t(row) * std::size_t(countBytes), countBytes));
    }
    if (end > psd.size())
        return false;

    std::string lengths, data;
    std::vector<unsigned char> row(rowBytes);
    for (const PsdPlane& plane : planes)
        for (std::uint64_t y = 0; y < height; ++y) {
            for (std::uint64_t x = 0; x < width; ++x) {
                const std::uint32_t v = Converted(plane.samples[std::size_t(y * width + x)], plane.depth, int(depth));
                for (int b = 0; b < sampleBytes; ++b)
                    row[std::size_t(x) * std::size_t(sampleBytes) + std::size_t(b)] =
                        static_cast<unsigned char>(v >> (8 * (sampleBytes - 1 - b)));
            }
            if (compression == 0) {
                data.append(reinterpret_cast<const char*>(row.data()), row.size());
            } else {
                const std::string packed = PackBits(row.data(), row.size());
                if (packed.size() >> (8 * countBytes))
                    return false;
                lengths += Be(packed.size(), countBytes);
                data += packed;
            }
        }
    psd.insert(end, data);
    psd.insert(tableEnd, lengths);
    psd.replace(12, 2, Be(channels + planes.size(), 2));
    return true;
}

}  // namespace QV::Host::Files
