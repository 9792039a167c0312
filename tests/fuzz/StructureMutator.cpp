// The loader target's mutations: libFuzzer's own byte mutations, and edits
// of each format's structure that byte mutations seldom make whole, fields
// set against each other (sizes against the data they count, counts,
// offsets, types). One function a format, chosen from a small table by the
// file's signature:
// - TIFF (either byte order, classic or BigTIFF): its first directory's
//   entries: a tag's type (SSHORT, SLONG, RATIONAL, LONG8 and the rest, which
//   libtiff reads as the number they hold), its count or value, a tag
//   repeated with another type or value or left out, and the picture's
//   geometry (size, samples, bits, strip and tile sizes) set against each
//   other to small odd or large values, in tag order or not, a strip's or
//   tile's byte count emptied (a file missing one); the Photoshop
//   tag's image resources (its thumbnails) as a Photoshop file's are; the
//   SubIFDs' offsets, and their own tags as the first directory's are;
// - EXIF blocks wherever they sit (a JPEG's APP1, a WebP chunk, a Photoshop
//   resource, a nested thumbnail): the same directory edits on the first or
//   second directory, and the thumbnail's offset and length, the
//   next-directory pointers and entry counts set at or past the block's end
//   or wrapping past 32 bits, the block cut short; a maker note's signature
//   and the Make FreeImage tells its maker by, its size and place against
//   the block, its directory's count, offset (Fujifilm's) and entries, the
//   block cut inside or just short of that directory; or a new block added,
//   with a maker note or a thumbnail;
// - JPEG: APP segments' lengths, EXIF, Photoshop resources (APP13) and JFXX
//   thumbnails, the file itself nested as a JFXX thumbnail;
// - WebP: RIFF chunk sizes, VP8X flags and canvas, EXIF chunks;
// - Photoshop: the header's fields, image resources (their ids, sizes, EXIF,
//   raw and JPEG thumbnails);
// - GIF: the screen and image descriptors, colour table sizes, LZW code
//   sizes, sub-block lengths;
// - IFF: chunk sizes, BMHD's fields, a second BMHD after the BODY, ByteRun1
//   runs longer than their row;
// - PCX: the header's fields, runs across a row's end, a short file with a
//   palette marker;
// - Targa (no signature, tried last): the header's type, depth, size and
//   descriptor, the colour map's type, first entry, length and entry size
//   (past the file's end), run-length packets made to cross rows or the
//   picture's end or the data cut short, and a TGA 2.0 footer whose
//   extension area, postage stamp and developer area claim more than the
//   file holds.
// Every choice comes from libFuzzer's seed, so a run of fixed seed goes the
// same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// splitmix64: small, and the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1
    std::size_t Below(std::size_t n) { return n ? std::size_t(Next() % n) : 0; }
    bool OneIn(std::size_t n) { return Below(n) == 0; }
    template <typename T, std::size_t N>
    T Pick(const T (&values)[N])
    {
        return values[Below(N)];
    }

private:
    std::uint64_t state_;
};

enum Type : std::uint16_t {
    kByte = 1, kAscii, kShort, kLong, kRational, kSByte, kUndefined, kSShort, kSLong, kSRational, kFloat, kDouble,
    kIfd, kLong8 = 16, kSLong8, kIfd8
};

std::size_t TypeSize(std::uint16_t type)
{
    switch (type) {
    case kByte: case kAscii: case kSByte: case kUndefined: return 1;
    case kShort: case kSShort: return 2;
    case kLong: case kSLong: case kFloat: case kIfd: return 4;
    case kRational: case kSRational: case kDouble: case kLong8: case kSLong8: case kIfd8: return 8;
    default: return 0;
    }
}

struct Entry {
    std::uint16_t tag = 0, type = 0;
    std::uint64_t count = 0;
    std::uint8_t value[8] = {};  // the value field as stored (inline data or an offset)
    std::size_t at = 0;          // where its value field lies in the file (0: an entry added)
};

using Bytes = std::vector<std::uint8_t>;

// A TIFF structure being edited (a file, or an EXIF block): its bytes, byte
// order and form, one of its directories (the first, the one after it, or
// one another points to: a SubIFD, the EXIF directory).
class Tiff {
public:
    Tiff(Bytes& bytes, std::size_t maxSize) : bytes_(bytes), maxSize_(maxSize) {}

    bool Parse(int which = 0)
    {
        if (!Header())
            return false;
        const std::size_t countSize = bigTiff_ ? 8 : 2;
        link_ = HeaderSize() / 2;
        for (int d = 0;; ++d) {
            if (ifd_ < HeaderSize() || ifd_ > bytes_.size() || bytes_.size() - ifd_ < countSize)
                return false;
            if (d == which)
                break;
            const std::uint64_t n = Get(std::size_t(ifd_), countSize);
            const std::uint64_t next = ifd_ + countSize + n * EntrySize();
            if (n > 512 || next > bytes_.size() || bytes_.size() - next < ValueSize())
                return false;
            link_ = std::size_t(next);
            ifd_ = Get(link_, ValueSize());
        }
        return ReadDirectory();
    }

    // The directory at `ifd` (a SubIFD), whose offset is stored at `link`.
    bool ParseAt(std::uint64_t ifd, std::size_t link)
    {
        if (!Header() || ifd < HeaderSize() || ifd > bytes_.size() || bytes_.size() - ifd < (bigTiff_ ? 8u : 2u) ||
            link > bytes_.size() || bytes_.size() - link < ValueSize())
            return false;
        ifd_ = ifd, link_ = link;
        return ReadDirectory();
    }

private:
    bool Header()
    {
        if (bytes_.size() < 8)
            return false;
        if (bytes_[0] == 'I' && bytes_[1] == 'I')
            bigEndian_ = false;
        else if (bytes_[0] == 'M' && bytes_[1] == 'M')
            bigEndian_ = true;
        else
            return false;
        const std::uint64_t version = Get(2, 2);
        if (version == 43) {
            if (bytes_.size() < 16 || Get(4, 2) != 8)
                return false;
            bigTiff_ = true;
            ifd_ = Get(8, 8);
        } else if (version == 42) {
            ifd_ = Get(4, 4);
        } else {
            return false;
        }
        return true;
    }

    bool ReadDirectory()
    {
        const std::size_t countSize = bigTiff_ ? 8 : 2;
        const std::uint64_t count = Get(std::size_t(ifd_), countSize);
        if (count == 0 || count > 512 || (bytes_.size() - ifd_ - countSize) / EntrySize() < count)
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t(ifd_ + countSize + i * EntrySize());
            Entry e;
            e.tag = std::uint16_t(Get(at, 2));
            e.type = std::uint16_t(Get(at + 2, 2));
            e.count = Get(at + 4, bigTiff_ ? 8 : 4);
            e.at = at + (bigTiff_ ? 12 : 8);
            std::memcpy(e.value, &bytes_[e.at], ValueSize());
            entries_.push_back(e);
        }
        const std::size_t next = std::size_t(ifd_ + countSize + count * EntrySize());
        next_ = bytes_.size() - next >= ValueSize() ? Get(next, ValueSize()) : 0;
        oldCount_ = std::size_t(count);
        return true;
    }

public:
    // Where an entry's data lie in the file (its value field when they fit
    // there) and how many bytes they take; none for a type of no size or
    // data past the file's end.
    bool Data(const Entry& e, std::size_t& at, std::size_t& n) const
    {
        const std::size_t size = TypeSize(e.type);
        if (size == 0 || e.count > bytes_.size() / size)
            return false;
        n = std::size_t(e.count) * size;
        if (n <= ValueSize()) {
            at = e.at;
            return e.at != 0;
        }
        const std::uint64_t offset = FieldNumber(e);
        if (offset > bytes_.size() || bytes_.size() - offset < n)
            return false;
        at = std::size_t(offset);
        return true;
    }

    // Gives the entry `data` as its bytes (of a type of one byte), inline
    // where they fit, else appended to the file.
    bool SetBytes(Entry& e, std::uint16_t type, const Bytes& data)
    {
        return TypeSize(type) == 1 && !data.empty() && Place(e, type, data.size(), data);
    }

    std::uint64_t Number(std::size_t at, std::size_t n) const
    {
        return at <= bytes_.size() && bytes_.size() - at >= n ? Get(at, n) : 0;
    }
    bool BigTiff() const { return bigTiff_; }

    std::vector<Entry>& Entries() { return entries_; }
    std::size_t ValueSize() const { return bigTiff_ ? 8 : 4; }
    std::size_t Size() const { return bytes_.size(); }
    std::uint64_t Next() const { return next_; }
    void SetNext(std::uint64_t next) { next_ = next; }
    // Where the directory's entry count lies, and where its next pointer.
    std::uint64_t At() const { return ifd_; }
    std::uint64_t NextAt() const { return ifd_ + (bigTiff_ ? 8 : 2) + oldCount_ * EntrySize(); }

    Entry* Find(std::uint16_t tag)
    {
        for (Entry& e : entries_)
            if (e.tag == tag)
                return &e;
        return nullptr;
    }

    // The first value of an entry, as a number (0 where it cannot be read).
    std::uint64_t First(const Entry& e) const
    {
        const std::size_t size = TypeSize(e.type);
        if (size == 0 || e.count == 0)
            return 0;
        std::size_t at;
        const std::uint8_t* from;
        if (size * e.count <= ValueSize()) {
            from = e.value, at = 0;
        } else {
            const std::uint64_t offset = FieldNumber(e);
            if (offset > bytes_.size() || bytes_.size() - offset < size)
                return 0;
            from = bytes_.data(), at = std::size_t(offset);
        }
        if (e.type == kRational || e.type == kSRational) {
            const std::uint64_t num = Read(from + at, 4), den = Read(from + at + 4, 4);
            return den ? num / den : 0;
        }
        if (e.type == kFloat) {
            const std::uint32_t bits = std::uint32_t(Read(from + at, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return f >= 0 && f < 1e19f ? std::uint64_t(f) : 0;
        }
        if (e.type == kDouble) {
            const std::uint64_t bits = Read(from + at, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            return d >= 0 && d < 1e19 ? std::uint64_t(d) : 0;
        }
        return Read(from + at, size);
    }

    // Gives the entry `count` values of `type`, each `v` (as that type
    // holds it), inline where they fit, else appended to the file.
    bool SetValue(Entry& e, std::uint16_t type, std::uint64_t count, std::uint64_t v)
    {
        const std::size_t size = TypeSize(type);
        if (size == 0 || count == 0 || count > 64)
            return false;
        std::vector<std::uint8_t> data;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint8_t one[8] = {};
            if (type == kRational || type == kSRational) {
                Write(one, v & 0xFFFFFFFF, 4);
                Write(one + 4, 1, 4);
            } else if (type == kFloat) {
                const float f = float(v);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Write(one, bits, 4);
            } else if (type == kDouble) {
                const double d = double(v);
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                Write(one, bits, 8);
            } else {
                Write(one, v, size);
            }
            data.insert(data.end(), one, one + size);
        }
        return Place(e, type, count, data);
    }

    // Writes the directory back, false when the bytes would pass the
    // largest size asked: in place while it is no longer than it was, else
    // at the end, the header or the directory before pointing at it.
    bool Store(bool sorted)
    {
        if (sorted)
            std::stable_sort(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const std::size_t countSize = bigTiff_ ? 8 : 2;
        std::vector<std::uint8_t> ifd(countSize + entries_.size() * EntrySize() + ValueSize());
        Write(ifd.data(), entries_.size(), countSize);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::uint8_t* at = ifd.data() + countSize + i * EntrySize();
            Write(at, entries_[i].tag, 2);
            Write(at + 2, entries_[i].type, 2);
            Write(at + 4, entries_[i].count, bigTiff_ ? 8 : 4);
            std::memcpy(at + (bigTiff_ ? 12 : 8), entries_[i].value, ValueSize());
        }
        Write(ifd.data() + ifd.size() - ValueSize(), next_, ValueSize());
        if (entries_.size() <= oldCount_ && bytes_.size() - ifd_ >= ifd.size()) {
            std::copy(ifd.begin(), ifd.end(), bytes_.begin() + std::ptrdiff_t(ifd_));
        } else {
            const std::uint64_t at = Append(ifd);
            if (at == 0)
                return false;
            Write(&bytes_[link_], at, ValueSize());
        }
        return bytes_.size() <= maxSize_;
    }

    void Put(std::size_t at, std::uint64_t v, std::size_t n)
    {
        if (at <= bytes_.size() && bytes_.size() - at >= n)
            Write(&bytes_[at], v, n);
    }

private:
    std::size_t HeaderSize() const { return bigTiff_ ? 16 : 8; }
    std::size_t EntrySize() const { return bigTiff_ ? 20 : 12; }

    std::uint64_t Read(const std::uint8_t* p, std::size_t n) const
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t(p[bigEndian_ ? n - 1 - i : i]) << (8 * i);
        return v;
    }
    std::uint64_t Get(std::size_t at, std::size_t n) const { return Read(&bytes_[at], n); }
    void Write(std::uint8_t* p, std::uint64_t v, std::size_t n) const
    {
        for (std::size_t i = 0; i < n; ++i)
            p[bigEndian_ ? n - 1 - i : i] = std::uint8_t(v >> (8 * i));
    }
    std::uint64_t FieldNumber(const Entry& e) const { return Read(e.value, ValueSize()); }

    // Gives the entry `data` as its `count` values of `type`: inline where
    // they fit, else appended to the file.
    bool Place(Entry& e, std::uint16_t type, std::uint64_t count, const Bytes& data)
    {
        e.type = type, e.count = count;
        std::memset(e.value, 0, sizeof e.value);
        if (data.size() <= ValueSize()) {
            std::memcpy(e.value, data.data(), data.size());
            return true;
        }
        const std::uint64_t at = Append(data);
        if (at == 0)
            return false;
        Write(e.value, at, ValueSize());
        return true;
    }

    // Appends at an even offset; 0 when the file would grow too large.
    std::uint64_t Append(const std::vector<std::uint8_t>& data)
    {
        const std::size_t at = bytes_.size() + (bytes_.size() & 1);
        if (at + data.size() > maxSize_)
            return 0;
        bytes_.resize(at, 0);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return at;
    }

    Bytes& bytes_;
    std::size_t maxSize_;
    bool bigEndian_ = false, bigTiff_ = false;
    std::uint64_t ifd_ = 0, next_ = 0;
    std::size_t link_ = 4;
    std::size_t oldCount_ = 0;
    std::vector<Entry> entries_;
};

// The tags that set the picture's geometry and sample layout.
constexpr std::uint16_t kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259,
                        kPhotometric = 262, kSamplesPerPixel = 277, kRowsPerStrip = 278, kPlanarConfig = 284,
                        kTileWidth = 322, kTileLength = 323, kExtraSamples = 338, kSampleFormat = 339,
                        kStripByteCounts = 279, kTileByteCounts = 325;
const std::uint16_t kGeometry[] = {kImageWidth,  kImageLength,  kBitsPerSample, kSamplesPerPixel, kRowsPerStrip,
                                   kTileWidth,   kTileLength,   kPlanarConfig,  kPhotometric,     kExtraSamples,
                                   kSampleFormat, kCompression};
// Small odd values, the usual ones, and large ones.
const std::uint64_t kValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 48, 63, 64, 65,
                                 127, 128, 255, 256, 257, 1000, 4095, 4096, 20000, 32767, 32768, 40000, 65535,
                                 65536, 65537, 100000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000ULL};
const std::uint16_t kTypes[] = {kByte, kAscii, kShort, kLong, kRational, kSByte, kUndefined, kSShort, kSLong,
                                kSRational, kFloat, kDouble, kIfd, kLong8, kSLong8, kIfd8, 0, 19, 0xFFFF};
// The types libtiff converts to the number a size tag asks for.
const std::uint16_t kNumberTypes[] = {kByte, kShort, kLong, kSShort, kSLong, kRational, kSRational, kFloat, kDouble,
                                      kLong8, kSLong8, kSByte};

std::uint64_t NearValue(Random& r, std::uint64_t v)
{
    switch (r.Below(6)) {
    case 0: return v + 1;
    case 1: return v - 1;
    case 2: return v * 2;
    case 3: return v / 2;
    case 4: return v + 1 + r.Below(16);
    default: return r.Pick(kValues);
    }
}

// One edit of the directory; false when it did not apply.
bool EditDirectory(Tiff& tiff, Random& r)
{
    std::vector<Entry>& entries = tiff.Entries();
    switch (r.Below(10)) {
    case 0: {  // retype, keeping the number where the new type holds it
        Entry& e = entries[r.Below(entries.size())];
        if (r.OneIn(3)) {
            e.type = r.Pick(kTypes);
            return true;
        }
        return tiff.SetValue(e, r.Pick(kNumberTypes), std::max<std::uint64_t>(1, std::min<std::uint64_t>(e.count, 4)),
                             tiff.First(e));
    }
    case 1: {  // count
        Entry& e = entries[r.Below(entries.size())];
        const std::uint64_t counts[] = {0, 1, 2, 3, 4, e.count + 1, e.count - 1, e.count * 2, 0xFFFF, 0x10000,
                                        0x40000000, 0xFFFFFFFF};
        e.count = r.Pick(counts);
        return true;
    }
    case 2: {  // value
        Entry& e = entries[r.Below(entries.size())];
        const std::uint16_t type = TypeSize(e.type) ? e.type : kLong;
        return tiff.SetValue(e, type, 1, NearValue(r, tiff.First(e)));
    }
    case 3: {  // a repeat with another type or value, beside its first or last
        Entry copy = entries[r.Below(entries.size())];
        const std::uint64_t v = r.OneIn(2) ? NearValue(r, tiff.First(copy)) : r.Pick(kValues);
        if (!tiff.SetValue(copy, r.Pick(kNumberTypes), 1, v))
            return false;
        if (r.OneIn(2))
            entries.push_back(copy);
        else
            entries.insert(entries.begin() + std::ptrdiff_t(r.Below(entries.size() + 1)), copy);
        return true;
    }
    case 4: {  // drop
        if (entries.size() < 2)
            return false;
        entries.erase(entries.begin() + std::ptrdiff_t(r.Below(entries.size())));
        return true;
    }
    case 5: {  // a tile or strip size with the picture's size set to keep the count of tiles or strips
        const bool across = r.OneIn(2);
        Entry* piece = tiff.Find(across ? kTileWidth : r.OneIn(2) ? kTileLength : kRowsPerStrip);
        Entry* whole = tiff.Find(across ? kImageWidth : kImageLength);
        if (!piece || !whole)
            return false;
        const std::uint64_t oldPiece = tiff.First(*piece), oldWhole = tiff.First(*whole);
        if (oldPiece == 0 || oldWhole == 0)
            return false;
        const std::uint64_t count = oldWhole / oldPiece + (oldWhole % oldPiece != 0);
        const std::uint64_t small[] = {1, 2, 3, 5, 7, 17, 33};
        const std::uint64_t size = r.OneIn(4) ? r.Pick(kValues) | 1 : r.Pick(small);
        const std::uint64_t picture = std::max<std::uint64_t>(1, count * size - r.Below(std::size_t(size)));
        const auto type = [](const Entry& e, std::uint64_t v) {
            return v > 0xFFFF || e.type == kLong ? kLong : kShort;
        };
        return tiff.SetValue(*piece, type(*piece, size), 1, size) &&
               tiff.SetValue(*whole, type(*whole, picture), 1, picture);
    }
    case 9: {  // a strip's or tile's byte count emptied, as in a file missing it
        Entry* e = tiff.Find(kStripByteCounts);
        if (!e)
            e = tiff.Find(kTileByteCounts);
        std::size_t at = 0, n = 0;
        if (!e || e->count == 0 || !tiff.Data(*e, at, n))
            return false;
        const std::size_t size = TypeSize(e->type), index = r.Below(std::size_t(e->count));
        if (n <= tiff.ValueSize())
            std::memset(e->value + index * size, 0, size);  // written back with the entry
        else
            tiff.Put(at + index * size, 0, size);
        return true;
    }
    default: {  // geometry: one size tag set to a value, or to another's
        const std::uint16_t tag = r.Pick(kGeometry);
        Entry* e = tiff.Find(tag);
        if (!e) {
            if (entries.size() >= 512)
                return false;
            Entry added;
            added.tag = tag;
            entries.push_back(added);
            e = &entries.back();
        }
        std::uint64_t v = r.Pick(kValues);
        if (r.OneIn(3)) {
            const Entry* other = tiff.Find(r.Pick(kGeometry));
            if (other)
                v = NearValue(r, tiff.First(*other));
        } else if (r.OneIn(3) && (tag == kSamplesPerPixel || tag == kBitsPerSample)) {
            v = NearValue(r, tiff.First(*e));
        }
        std::uint16_t type = r.OneIn(4) ? r.Pick(kNumberTypes) : v > 0xFFFF ? kLong : kShort;
        // BitsPerSample and SampleFormat hold one value a sample, most often.
        std::uint64_t count = 1;
        if ((tag == kBitsPerSample || tag == kSampleFormat) && !r.OneIn(4))
            count = std::max<std::uint64_t>(1, std::min<std::uint64_t>(e->count ? e->count : 1, 8));
        if (!TypeSize(type))
            type = kShort;
        return tiff.SetValue(*e, type, count, v);
    }
    }
}


// ---- Bytes of either order ----

std::uint64_t Be(const Bytes& b, std::size_t at, std::size_t n)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n && at + i < b.size(); ++i)
        v = v << 8 | b[at + i];
    return v;
}
std::uint64_t Le(const Bytes& b, std::size_t at, std::size_t n)
{
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;)
        v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
    return v;
}
void PutBe(Bytes& b, std::size_t at, std::uint64_t v, std::size_t n)
{
    for (std::size_t i = 0; i < n && at + i < b.size(); ++i)
        b[at + i] = std::uint8_t(v >> (8 * (n - 1 - i)));
}
void PutLe(Bytes& b, std::size_t at, std::uint64_t v, std::size_t n)
{
    for (std::size_t i = 0; i < n && at + i < b.size(); ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}
Bytes BeBytes(std::uint64_t v, std::size_t n)
{
    Bytes b(n);
    PutBe(b, 0, v, n);
    return b;
}
Bytes LeBytes(std::uint64_t v, std::size_t n)
{
    Bytes b(n);
    PutLe(b, 0, v, n);
    return b;
}
bool StartsWith(const Bytes& b, std::size_t at, const char* text)
{
    const std::size_t n = std::strlen(text);
    return at <= b.size() && b.size() - at >= n && std::memcmp(&b[at], text, n) == 0;
}
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }
Bytes Slice(const Bytes& b, std::size_t at, std::size_t n)
{
    at = std::min(at, b.size());
    return Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + std::min(n, b.size() - at)));
}
void Replace(Bytes& b, std::size_t at, std::size_t n, const Bytes& with)
{
    at = std::min(at, b.size());
    n = std::min(n, b.size() - at);
    b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
    b.insert(b.begin() + std::ptrdiff_t(at), with.begin(), with.end());
}

// A size near `v`, or one that runs just past `room` (what is left), or a
// far one.
std::uint64_t SizeAgainst(Random& r, std::uint64_t v, std::uint64_t room)
{
    switch (r.Below(5)) {
    case 0: return room + 1 + r.Below(4);
    case 1: return room ? room - 1 : 0;
    case 2: return NearValue(r, v);
    case 3: return v + 2 * (1 + r.Below(8));
    default: return r.Pick(kValues);
    }
}

constexpr std::size_t kMostBytes = 1 << 20;

// ---- EXIF blocks (a TIFF structure inside another file) ----

constexpr std::uint16_t kThumbnailOffset = 0x201, kThumbnailLength = 0x202, kExifDirectory = 0x8769,
                        kGpsDirectory = 0x8825;

// A small EXIF block of either byte order: a first directory naming the
// camera, and a second holding a JPEG thumbnail (`thumbnail`, or a
// marker-only JPEG).
Bytes MakeExifWithMakerNote(Random& r);

Bytes MakeExif(Random& r, const Bytes& thumbnail)
{
    if (r.OneIn(3))
        return MakeExifWithMakerNote(r);
    const bool be = r.OneIn(2);
    const auto num = [be](std::uint64_t v, std::size_t n) { return be ? BeBytes(v, n) : LeBytes(v, n); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        Bytes e = Concat({num(tag, 2), num(type, 2), num(count, 4)});
        const Bytes v = type == kShort && count == 1 ? Concat({num(value, 2), Bytes(2)}) : num(value, 4);
        return Concat({e, v});
    };
    const Bytes thumb = thumbnail.empty() ? Bytes{0xFF, 0xD8, 0xFF, 0xD9} : thumbnail;
    // Header 8, first directory 2 + 12 + 4 at 8, second 2 + 3 * 12 + 4 at 26, thumbnail at 68.
    Bytes exif = Concat({Text(be ? "MM" : "II"), num(42, 2), num(8, 4), num(1, 2),
                         entry(0x10F, kAscii, 4, be ? 0x5A696E00 : 0x006E695A), num(26, 4), num(3, 2),
                         entry(0x103, kShort, 1, 6), entry(kThumbnailOffset, kLong, 1, 68),
                         entry(kThumbnailLength, kLong, 1, std::uint32_t(thumb.size())), num(0, 4), thumb});
    return exif;
}

// ---- Maker notes (the EXIF directory's 0x927C) ----

constexpr std::uint16_t kMakerNoteTag = 0x927C, kMakeTag = 0x10F;

// The signatures that open each maker's note, and where its directory
// starts after them (Fujifilm's: at the offset its bytes 8 to 11 hold);
// the makers told by the Make alone (Canon, Nikon's second form, Minolta,
// Pentax's first, Casio's first) start it at once.
struct MakerSignature {
    const char* bytes;
    std::size_t size, directory;
};
const MakerSignature kMakerSignatures[] = {
    {"Nikon\0\x01\0", 8, 8},
    {"Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08", 18, 18},
    {"Nikon\0\x02\x10\0\0II*\0\x08\0\0\0", 18, 18},
    {"OLYMP\0\x01\0", 8, 8},
    {"OLYMP\0\x02\0", 8, 8},
    {"EPSON\0\x01\0", 8, 8},
    {"FUJIFILM\x0C\0\0\0", 12, 12},
    {"SONY DSC \0\0\0", 12, 12},
    {"SONY CAM \0\0\0", 12, 12},
    {"Panasonic\0\0\0", 12, 12},
    {"AOC\0MM", 6, 6},
    {"QVC\0\0\0", 6, 6},
    {"KYOCERA            \0\0\0", 22, 22},
    {"SIGMA\0\0\0\x01\0", 10, 10},
};
const char* const kMakes[] = {"Canon", "NIKON", "CASIO", "FUJIFILM", "Minolta", "PENTAX", "Asahi", "LEICA",
                              "OLYMPUS", "SONY"};

// A maker note: its signature and a directory of three entries (two
// numbers, a text after the directory whose offset counts from the
// block's header at `at`).
Bytes MakeMakerNote(Random& r, bool be, std::uint64_t at)
{
    const auto num = [be](std::uint64_t v, std::size_t n) { return be ? BeBytes(v, n) : LeBytes(v, n); };
    const MakerSignature& sig = r.OneIn(5) ? MakerSignature{"", 0, 0} : r.Pick(kMakerSignatures);
    const std::uint64_t text = at + sig.directory + 2 + 3 * 12 + 4;
    return Concat({Bytes(sig.bytes, sig.bytes + sig.size), num(3, 2), num(1, 2), num(kShort, 2), num(1, 4),
                   num(1, 2), Bytes(2), num(2, 2), num(kLong, 2), num(1, 4), num(0x100, 4), num(3, 2), num(kAscii, 2),
                   num(8, 4), num(text, 4), num(0, 4), Text("Zintra"), Bytes(2)});
}

// An EXIF block with a maker note: IFD0 with the Make and the EXIF
// directory's pointer, the EXIF directory with the note.
Bytes MakeExifWithMakerNote(Random& r)
{
    const bool be = r.OneIn(2);
    const auto num = [be](std::uint64_t v, std::size_t n) { return be ? BeBytes(v, n) : LeBytes(v, n); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint64_t count, std::uint64_t value) {
        return Concat({num(tag, 2), num(type, 2), num(count, 4), num(value, 4)});
    };
    Bytes make = Text(r.Pick(kMakes));
    make.resize(16, 0);
    // Header 8, IFD0 (2 + 2 * 12 + 4) at 8, the EXIF directory (2 + 12 + 4) at 38, the Make at 56, the note at 72.
    const Bytes note = MakeMakerNote(r, be, 72);
    return Concat({Text(be ? "MM" : "II"), num(42, 2), num(8, 4), num(2, 2), entry(kMakeTag, kAscii, 16, 56),
                   entry(kExifDirectory, kLong, 1, 38), num(0, 4), num(1, 2),
                   entry(kMakerNoteTag, kUndefined, note.size(), 72), num(0, 4), make, note});
}

// Where an EXIF block's maker note lies: its entry in the EXIF directory,
// its data, and where its own directory starts.
struct MakerNoteAt {
    std::size_t entry = 0;
    std::uint64_t at = 0, size = 0, directory = 0;
};

bool FindMakerNote(Bytes& exif, MakerNoteAt& found)
{
    Tiff ifd0(exif, exif.size());
    if (!ifd0.Parse(0) || ifd0.BigTiff())
        return false;
    const Entry* pointer = ifd0.Find(kExifDirectory);
    if (!pointer)
        return false;
    Tiff directory(exif, exif.size());
    if (!directory.ParseAt(ifd0.First(*pointer), pointer->at))
        return false;
    const Entry* note = directory.Find(kMakerNoteTag);
    std::size_t at = 0, n = 0;
    if (!note || !directory.Data(*note, at, n) || n < 4)
        return false;
    found.entry = note->at - 8;
    found.at = at, found.size = n;
    found.directory = at;
    for (const MakerSignature& sig : kMakerSignatures)
        if (n >= sig.size && std::memcmp(&exif[at], sig.bytes, sig.size) == 0)
            found.directory = at + sig.directory;
    if (StartsWith(exif, at, "FUJIFILM") && n >= 12)
        found.directory = at + Le(exif, at + 8, 4);
    return true;
}

// One edit of the maker note in an EXIF block: its signature and Make, its
// size and place against the block, its directory's entry count, offset and
// entries, the block cut inside or just short of that directory.
bool EditMakerNote(Bytes& exif, Random& r)
{
    MakerNoteAt note;
    if (!FindMakerNote(exif, note))
        return false;
    Tiff tiff(exif, exif.size());
    if (!tiff.Parse(0))
        return false;
    const std::uint64_t size = exif.size();
    switch (r.Below(6)) {
    case 0: {  // another maker's signature over its start, or another Make
        if (r.OneIn(3)) {
            Entry* make = tiff.Find(kMakeTag);
            std::size_t at = 0, n = 0;
            if (!make || !tiff.Data(*make, at, n))
                return false;
            const char* name = r.Pick(kMakes);
            for (std::size_t i = 0; i < n; ++i)
                exif[at + i] = i < std::strlen(name) ? std::uint8_t(name[i]) : 0;
            return true;
        }
        const MakerSignature& sig = r.Pick(kMakerSignatures);
        for (std::size_t i = 0; i < sig.size && note.at + i < size; ++i)
            exif[note.at + i] = std::uint8_t(sig.bytes[i]);
        return true;
    }
    case 1: {  // the note's size: shorter than a signature, only its signature, or past the block
        const std::uint64_t sizes[] = {1, 4, 5, 7, 8, 11, 12, 17, 21, 22, note.directory - note.at,
                                       note.directory - note.at + 2, note.size - 2, size - note.at + 1,
                                       0xFFFFFFFF};
        tiff.Put(note.entry + 4, r.Pick(sizes), 4);
        return true;
    }
    case 2: {  // the note moved to the block's end, so that only part of it, or its header, is left
        const std::uint64_t places[] = {size - 8, size - 12, size - 18, size - 2, size, note.at + 2};
        tiff.Put(note.entry + 8, r.Pick(places), 4);
        return true;
    }
    case 3: {  // its directory's entry count past the block, or Fujifilm's offset to it
        if (StartsWith(exif, std::size_t(note.at), "FUJIFILM") && r.OneIn(2)) {
            const std::uint64_t offsets[] = {size - note.at, size - note.at - 2, size - note.at + 16, 0xFFFFFFF0,
                                             note.size, 0};
            PutLe(exif, std::size_t(note.at + 8), r.Pick(offsets), 4);
            return true;
        }
        if (note.directory + 2 > size)
            return false;
        const std::uint64_t count = tiff.Number(std::size_t(note.directory), 2);
        const std::uint64_t counts[] = {count + 1, (size - note.directory) / 12 + 1, (size - note.directory) / 12,
                                        0xFFFF, 0, 0x100};
        tiff.Put(std::size_t(note.directory), r.Pick(counts), 2);
        return true;
    }
    case 4: {  // an entry of its directory: its offset, count or type
        const std::uint64_t count = tiff.Number(std::size_t(note.directory), 2);
        if (count == 0 || note.directory + 2 + 12 * count > size)
            return false;
        const std::size_t entry = std::size_t(note.directory + 2 + 12 * r.Below(std::size_t(count)));
        switch (r.Below(3)) {
        case 0: tiff.Put(entry + 8, SizeAgainst(r, tiff.Number(entry + 8, 4), size), 4); break;
        case 1: tiff.Put(entry + 4, r.Pick(kValues), 4); break;
        default: tiff.Put(entry + 2, r.Pick(kTypes), 2); break;
        }
        return true;
    }
    default: {  // the block cut: its end inside the directory, or two bytes short of the directory's end
        const std::uint64_t count = tiff.Number(std::size_t(note.directory), 2);
        const std::uint64_t cuts[] = {note.directory + 12 * count, note.directory + 2 + 12 * count - 2,
                                      note.directory + 1, note.at + 4, note.directory + 2 + 12 * count};
        const std::uint64_t cut = r.Pick(cuts);
        if (cut == 0 || cut >= size)
            return false;
        exif.resize(std::size_t(cut));
        return true;
    }
    }
}

// One edit of an EXIF block that is a TIFF structure; false when it is
// none or the edit did not apply.
bool EditExif(Bytes& exif, Random& r)
{
    // A maker note's structure, where the block holds one, a third of the time.
    if (r.OneIn(3) && EditMakerNote(exif, r))
        return true;
    Bytes before = exif;
    const int which = r.OneIn(2) ? 1 : 0;
    Tiff tiff(exif, exif.size() + 4096);
    if (!tiff.Parse(which) && !(which == 1 && tiff.Parse(0)))
        return false;
    const std::uint64_t size = exif.size();
    bool done = false;
    switch (r.Below(7)) {
    case 0: {  // the thumbnail's offset and length against the block
        Entry* offset = tiff.Find(kThumbnailOffset);
        Entry* length = tiff.Find(kThumbnailLength);
        if (!offset || !length)
            return false;
        const std::uint64_t at = tiff.First(*offset), n = tiff.First(*length);
        const std::uint64_t wraps = 0x100000000ULL - 16 * (1 + r.Below(4));
        switch (r.Below(4)) {
        case 0:
            done = tiff.SetValue(*offset, kLong, 1, wraps) && tiff.SetValue(*length, kLong, 1, 0x20 + r.Below(64));
            break;
        case 1: done = tiff.SetValue(*length, kLong, 1, SizeAgainst(r, n, size > at ? size - at : 0)); break;
        case 2: done = tiff.SetValue(*offset, kLong, 1, SizeAgainst(r, at, size > n ? size - n : 0)); break;
        default: done = tiff.SetValue(*length, kLong, 1, r.Pick(kValues)); break;
        }
        break;
    }
    case 1: {  // the next directory at or past the end, or the directory itself
        const std::uint64_t nexts[] = {size, size - 1, size - 2, size - 4, size + 8, tiff.At(), 0xFFFFFFFF, 8};
        tiff.SetNext(r.Pick(nexts));
        done = true;
        break;
    }
    case 2: {  // a directory pointer (EXIF, GPS) at or past the end
        Entry* e = tiff.Find(r.OneIn(2) ? kExifDirectory : kGpsDirectory);
        if (!e)
            return false;
        const std::uint64_t at[] = {size, size - 2, size - 6, tiff.At(), 0xFFFFFFF0};
        done = tiff.SetValue(*e, r.OneIn(4) ? kIfd : kLong, 1, r.Pick(at));
        break;
    }
    case 3: {  // cut short: inside the directory, before its next pointer, or near the end
        const std::uint64_t cuts[] = {tiff.NextAt(), tiff.NextAt() + 2, tiff.At() + 2 + 12 * r.Below(3),
                                      size - 1 - r.Below(8), 8 + r.Below(8)};
        const std::uint64_t cut = r.Pick(cuts);
        if (cut >= size || cut == 0)
            return false;
        exif.resize(std::size_t(cut));
        return true;
    }
    case 4: {  // the entry count running past the end
        const std::uint64_t counts[] = {tiff.Entries().size() + 1, (size - tiff.At()) / 12 + 1, 0xFFFF, 0};
        tiff.Put(std::size_t(tiff.At()), r.Pick(counts), 2);
        return exif != before;
    }
    default:
        done = EditDirectory(tiff, r);
        break;
    }
    if (done && tiff.Store(!r.OneIn(4)))
        return true;
    exif = before;
    return false;
}

// EXIF inside a container: after "Exif\0\0" where it has that prefix.
bool EditExifPayload(Bytes& payload, Random& r)
{
    const std::size_t skip = StartsWith(payload, 0, "Exif") ? 6 : 0;
    if (payload.size() <= skip)
        return false;
    Bytes exif = Slice(payload, skip, payload.size());
    if (!EditExif(exif, r))
        return false;
    Replace(payload, skip, payload.size(), exif);
    return true;
}

// ---- JPEG ----

struct Segment {
    std::size_t at;   // its marker
    std::uint8_t marker;
    std::size_t size; // of its data, after the length
};

// The segments before the first scan (or the end).
std::vector<Segment> JpegSegments(const Bytes& b)
{
    std::vector<Segment> segments;
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF && segments.size() < 64) {
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xDA || marker == 0xD9)
            break;
        const std::size_t length = std::size_t(Be(b, at + 2, 2));
        if (length < 2 || at + 2 + length > b.size())
            break;
        segments.push_back({at, marker, length - 2});
        at += 2 + length;
    }
    return segments;
}

Bytes JpegSegment(std::uint8_t marker, const Bytes& data)
{
    return Concat({Bytes{0xFF, marker}, BeBytes(data.size() + 2, 2), data});
}

bool EditPsdResources(Bytes& resources, Random& r, int depth);
bool MutateJpegAt(Bytes& b, Random& r, int depth);

// One edit of a JPEG's segment data (EXIF, JFXX, Photoshop resources).
bool EditJpegSegment(Bytes& data, std::uint8_t marker, Random& r, int depth)
{
    if (marker == 0xE1 && StartsWith(data, 0, "Exif"))
        return EditExifPayload(data, r);
    if (marker == 0xED && StartsWith(data, 0, "Photoshop 3.0")) {
        Bytes resources = Slice(data, 14, data.size());
        if (!EditPsdResources(resources, r, depth))
            return false;
        Replace(data, 14, data.size(), resources);
        return true;
    }
    if (marker == 0xE0 && StartsWith(data, 0, "JFXX") && data.size() > 6) {
        if (data[5] == 0x10) {  // a JPEG thumbnail
            Bytes nested = Slice(data, 6, data.size());
            if (!MutateJpegAt(nested, r, depth + 1))
                return false;
            Replace(data, 6, data.size(), nested);
            return true;
        }
        // One byte a pixel (0x11) or RGB (0x13): the size against the pixels,
        // or another kind.
        if (r.OneIn(3))
            data[5] = std::uint8_t(r.Pick({0x10, 0x11, 0x13, 0x12}));
        else if (data.size() >= 8)
            data[6 + r.Below(2)] = std::uint8_t(r.Pick({0, 1, 2, 3, 5, 8, 16, 64, 127, 128, 255}));
        return true;
    }
    return false;
}

bool MutateJpegAt(Bytes& b, Random& r, int depth)
{
    if (depth > 2 || b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    std::vector<Segment> segments = JpegSegments(b);
    const std::size_t firstAfter = segments.empty() ? 2 : segments[0].at + 4 + segments[0].size;
    switch (r.Below(8)) {
    case 0: {  // a new EXIF segment with a thumbnail: the file itself where it is small
        const Bytes exif = Concat({Text("Exif"), Bytes(2), MakeExif(r, b.size() < 30000 && r.OneIn(2) ? b : Bytes())});
        if (exif.size() > 65533)
            return false;
        Replace(b, firstAfter, 0, JpegSegment(0xE1, exif));
        return true;
    }
    case 1: {  // the file nested as its own JFXX thumbnail, EXIF and all
        if (b.size() > 65000)
            return false;
        Bytes thumb = b;
        if (r.OneIn(2))
            MutateJpegAt(thumb, r, depth + 1);
        const Bytes data = Concat({Text("JFXX"), Bytes{0, 0x10}, thumb});
        if (data.size() > 65533)
            return false;
        Replace(b, firstAfter, 0, JpegSegment(0xE0, data));
        return true;
    }
    case 2: {  // a segment's length against its data
        if (segments.empty())
            return false;
        const Segment& s = segments[r.Below(segments.size())];
        PutBe(b, s.at + 2, SizeAgainst(r, s.size + 2, b.size() - s.at - 2) & 0xFFFF, 2);
        return true;
    }
    case 3: {  // a segment dropped or repeated
        if (segments.empty())
            return false;
        const Segment& s = segments[r.Below(segments.size())];
        const Bytes whole = Slice(b, s.at, s.size + 4);
        if (r.OneIn(2))
            Replace(b, s.at, s.size + 4, {});
        else
            Replace(b, r.OneIn(2) ? s.at : 2, 0, whole);
        return true;
    }
    default: {  // inside an EXIF, JFXX or Photoshop segment
        std::vector<Segment> inner;
        for (const Segment& s : segments)
            if (s.marker == 0xE0 || s.marker == 0xE1 || s.marker == 0xED)
                inner.push_back(s);
        for (std::size_t tries = 0; tries < 3 && !inner.empty(); ++tries) {
            const Segment& s = inner[r.Below(inner.size())];
            Bytes data = Slice(b, s.at + 4, s.size);
            if (!EditJpegSegment(data, s.marker, r, depth))
                continue;
            if (data.size() > 65533)
                return false;
            Replace(b, s.at, s.size + 4, JpegSegment(s.marker, data));
            return true;
        }
        return false;
    }
    }
}

bool IsJpeg(const Bytes& b) { return b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
bool MutateJpeg(Bytes& b, Random& r) { return MutateJpegAt(b, r, 0); }

// ---- Photoshop ----

struct Resource {
    std::size_t at;     // its "8BIM"
    std::uint16_t id;
    std::size_t data;   // where its data starts
    std::size_t size;   // of its data as stored
};

std::vector<Resource> PsdResources(const Bytes& b)
{
    std::vector<Resource> list;
    std::size_t at = 0;
    while (at + 12 <= b.size() && StartsWith(b, at, "8BIM") && list.size() < 64) {
        const std::size_t name = 1 + b[at + 6];
        const std::size_t sizeAt = at + 6 + name + (name & 1);
        if (sizeAt + 4 > b.size())
            break;
        const std::size_t size = std::size_t(Be(b, sizeAt, 4));
        if (size > b.size() - sizeAt - 4)
            break;
        list.push_back({at, std::uint16_t(Be(b, at + 4, 2)), sizeAt + 4, size});
        at = sizeAt + 4 + size + (size & 1);
    }
    return list;
}

Bytes PsdResource(std::uint16_t id, const Bytes& data)
{
    Bytes r = Concat({Text("8BIM"), BeBytes(id, 2), Bytes(2), BeBytes(data.size(), 4), data});
    if (data.size() & 1)
        r.push_back(0);
    return r;
}

constexpr std::uint16_t kExif1 = 1058, kExif3 = 1059, kThumbnail = 1036, kThumbnailOld = 1033;

// A thumbnail resource's data: a 28-byte header (format, width, height,
// row bytes, total, compressed size, bits, planes), then a JPEG or rows.
Bytes ThumbnailData(Random& r, const Bytes* jpeg)
{
    const std::uint32_t w = std::uint32_t(r.Pick({1, 2, 3, 7, 16, 160})), h = std::uint32_t(r.Pick({1, 2, 5, 120}));
    const std::uint32_t bits = r.OneIn(4) ? std::uint32_t(r.Pick({1, 8, 32})) : 24;
    const std::uint32_t rowBytes = (w * bits + 31) / 32 * 4;
    Bytes pixels = jpeg ? *jpeg : Bytes(std::min<std::size_t>(std::size_t(rowBytes) * h, 4096), 0x80);
    if (!jpeg && r.OneIn(2))
        pixels.resize(r.Below(pixels.size() + 1));
    const std::uint32_t claimedRowBytes = r.OneIn(3) ? w * bits / 8 : rowBytes;
    return Concat({BeBytes(jpeg ? 1 : 0, 4), BeBytes(w, 4), BeBytes(h, 4), BeBytes(claimedRowBytes, 4),
                   BeBytes(rowBytes * h, 4), BeBytes(pixels.size(), 4), BeBytes(bits, 2), BeBytes(1, 2), pixels});
}

// One edit of a resource list (a Photoshop file's, or a JPEG's APP13).
bool EditPsdResources(Bytes& b, Random& r, int depth)
{
    const std::vector<Resource> list = PsdResources(b);
    const std::uint16_t ids[] = {kExif1, kExif3, kThumbnail, kThumbnailOld, 1028, 1039, 1060, 1005, 1032, 1010};
    switch (r.Below(7)) {
    case 0: {  // a new resource: EXIF 1 or 3, a raw or JPEG thumbnail
        const std::size_t at = list.empty() || r.OneIn(2) ? 0 : list[r.Below(list.size())].at;
        Bytes data;
        std::uint16_t id = kExif1;
        switch (r.Below(4)) {
        case 0: data = MakeExif(r, Bytes()); break;
        case 1: id = kExif3, data = MakeExif(r, Bytes()); break;
        case 2: id = r.OneIn(2) ? kThumbnail : kThumbnailOld, data = ThumbnailData(r, nullptr); break;
        default: {
            const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x4C, 'E', 'x', 'i', 'f', 0, 0};
            Bytes nested = Concat({jpeg, MakeExif(r, Bytes())});
            nested.resize(jpeg.size() + 0x4A, 0);
            nested.insert(nested.end(), {0xFF, 0xD9});
            id = kThumbnail, data = ThumbnailData(r, &nested);
        }
        }
        Replace(b, at, 0, PsdResource(id, data));
        return true;
    }
    case 1: {  // another id (EXIF 3 where EXIF 1 was, a thumbnail where other data was)
        if (list.empty())
            return false;
        PutBe(b, list[r.Below(list.size())].at + 4, r.Pick(ids), 2);
        return true;
    }
    case 2: {  // a size against the data
        if (list.empty())
            return false;
        const Resource& res = list[r.Below(list.size())];
        PutBe(b, res.data - 4, SizeAgainst(r, res.size, b.size() - res.data), 4);
        return true;
    }
    case 3: {  // a resource dropped or cut short
        if (list.empty())
            return false;
        const Resource& res = list[r.Below(list.size())];
        if (r.OneIn(2))
            Replace(b, res.at, res.data + res.size + (res.size & 1) - res.at, {});
        else
            b.resize(res.data + r.Below(res.size + 1));
        return true;
    }
    default: {  // inside an EXIF resource or a thumbnail
        std::vector<Resource> inner;
        for (const Resource& res : list)
            if (res.id == kExif1 || res.id == kExif3 || res.id == kThumbnail || res.id == kThumbnailOld)
                inner.push_back(res);
        if (inner.empty())
            return false;
        const Resource& res = inner[r.Below(inner.size())];
        Bytes data = Slice(b, res.data, res.size);
        if (res.id == kExif1 || res.id == kExif3) {
            if (!EditExif(data, r))
                return false;
        } else if (data.size() >= 28 && Be(data, 0, 4) == 1 && !r.OneIn(3)) {
            Bytes nested = Slice(data, 28, data.size());
            if (!MutateJpegAt(nested, r, depth + 1))
                return false;
            Replace(data, 28, data.size(), nested);
            PutBe(data, 20, nested.size(), 4);
        } else if (data.size() >= 28) {  // the header's fields against each other
            const std::size_t field = r.Below(8);
            const std::uint64_t v = field < 6 ? Be(data, field * 4, 4) : Be(data, 24 + (field - 6) * 2, 2);
            const std::uint64_t nv = field == 0   ? r.Below(3)
                                     : field == 6 ? r.Pick({1, 8, 24, 32, 0, 7})
                                                  : NearValue(r, v);
            if (field < 6)
                PutBe(data, field * 4, nv, 4);
            else
                PutBe(data, 24 + (field - 6) * 2, nv, 2);
        } else {
            return false;
        }
        Replace(b, res.data - 4, res.size + 4 + (res.size & 1), {});
        Bytes stored = Concat({BeBytes(data.size(), 4), data});
        if (data.size() & 1)
            stored.push_back(0);
        Replace(b, res.data - 4, 0, stored);
        return true;
    }
    }
}

bool IsPsd(const Bytes& b) { return b.size() >= 34 && StartsWith(b, 0, "8BPS"); }

bool MutatePsd(Bytes& b, Random& r)
{
    const std::size_t modeData = 26, resourcesAt = modeData + 4 + std::size_t(Be(b, modeData, 4));
    if (resourcesAt + 4 > b.size())
        return false;
    const std::size_t length = std::size_t(Be(b, resourcesAt, 4));
    if (length > b.size() - resourcesAt - 4)
        return false;
    if (r.OneIn(4)) {  // the header: channels, height, width, depth, mode
        const std::size_t fields[][2] = {{12, 2}, {14, 4}, {18, 4}, {22, 2}, {24, 2}};
        const auto& f = fields[r.Below(5)];
        const std::uint64_t v = Be(b, f[0], f[1]);
        const std::uint64_t nv = f[0] == 22   ? r.Pick({1, 8, 16, 32, 2})
                                 : f[0] == 24 ? r.Pick({0, 1, 2, 3, 4, 7, 8, 9})
                                              : NearValue(r, v);
        PutBe(b, f[0], nv, f[1]);
        return true;
    }
    if (r.OneIn(6)) {  // the section's length against its resources
        PutBe(b, resourcesAt, SizeAgainst(r, length, b.size() - resourcesAt - 4), 4);
        return true;
    }
    Bytes resources = Slice(b, resourcesAt + 4, length);
    if (!EditPsdResources(resources, r, 0))
        return false;
    Replace(b, resourcesAt, length + 4, Concat({BeBytes(resources.size(), 4), resources}));
    return true;
}

// ---- WebP ----

struct Chunk {
    std::size_t at;  // its four-character code
    std::size_t size;
};

// RIFF chunks (WebP: little-endian sizes) or IFF chunks (big-endian) from `at`.
std::vector<Chunk> Chunks(const Bytes& b, std::size_t at, bool bigEndian)
{
    std::vector<Chunk> list;
    while (at + 8 <= b.size() && list.size() < 64) {
        const std::size_t size = std::size_t(bigEndian ? Be(b, at + 4, 4) : Le(b, at + 4, 4));
        if (size > b.size() - at - 8)
            break;
        list.push_back({at, size});
        at += 8 + size + (size & 1);
    }
    return list;
}

bool IsWebp(const Bytes& b) { return b.size() >= 20 && StartsWith(b, 0, "RIFF") && StartsWith(b, 8, "WEBP"); }

bool MutateWebp(Bytes& b, Random& r)
{
    std::vector<Chunk> chunks = Chunks(b, 12, false);
    if (chunks.empty())
        return false;
    const auto fixRiff = [&] { PutLe(b, 4, b.size() - 8, 4); };
    switch (r.Below(7)) {
    case 0: {  // an EXIF chunk, with VP8X saying so
        const std::size_t last = chunks.back().at + 8 + chunks.back().size + (chunks.back().size & 1);
        Bytes exif = MakeExif(r, Bytes());
        if (r.OneIn(3))
            exif = Concat({Text("Exif"), Bytes(2), exif});
        const Bytes chunk = Concat({Text("EXIF"), LeBytes(exif.size(), 4), exif, Bytes(exif.size() & 1)});
        Replace(b, last, 0, chunk);
        if (StartsWith(b, 12, "VP8X")) {
            b[20] |= 0x08;
        } else {
            // The canvas from the picture's own header where it can be read.
            std::uint64_t w = 16, h = 16;
            if (StartsWith(b, 12, "VP8 ") && b.size() > 30)
                w = Le(b, 26, 2) & 0x3FFF, h = Le(b, 28, 2) & 0x3FFF;
            else if (StartsWith(b, 12, "VP8L") && b.size() > 25)
                w = (Le(b, 21, 4) & 0x3FFF) + 1, h = ((Le(b, 21, 4) >> 14) & 0x3FFF) + 1;
            const Bytes vp8x = Concat({Text("VP8X"), LeBytes(10, 4), Bytes{0x08, 0, 0, 0}, LeBytes(w - 1, 3),
                                       LeBytes(h - 1, 3)});
            Replace(b, 12, 0, vp8x);
        }
        fixRiff();
        return true;
    }
    case 1: {  // VP8X's flags or canvas
        if (!StartsWith(b, 12, "VP8X") || b.size() < 30)
            return false;
        if (r.OneIn(2))
            b[20] ^= std::uint8_t(r.Pick({0x02, 0x04, 0x08, 0x10, 0x20}));
        else
            PutLe(b, r.OneIn(2) ? 24 : 27, NearValue(r, Le(b, 24, 3)) & 0xFFFFFF, 3);
        return true;
    }
    case 2: {  // a chunk's size against its data, or the RIFF size
        const Chunk& c = chunks[r.Below(chunks.size())];
        if (r.OneIn(4))
            PutLe(b, 4, SizeAgainst(r, b.size() - 8, b.size() - 8), 4);
        else
            PutLe(b, c.at + 4, SizeAgainst(r, c.size, b.size() - c.at - 8), 4);
        return true;
    }
    case 3: {  // a chunk dropped, repeated or cut
        const Chunk& c = chunks[r.Below(chunks.size())];
        const Bytes whole = Slice(b, c.at, 8 + c.size + (c.size & 1));
        switch (r.Below(3)) {
        case 0: Replace(b, c.at, whole.size(), {}); break;
        case 1: Replace(b, c.at, 0, whole); break;
        default: b.resize(c.at + 8 + r.Below(c.size + 1)); break;
        }
        if (!r.OneIn(3))
            fixRiff();
        return true;
    }
    default: {  // inside an EXIF chunk
        for (const Chunk& c : chunks)
            if (StartsWith(b, c.at, "EXIF")) {
                Bytes exif = Slice(b, c.at + 8, c.size);
                if (!EditExifPayload(exif, r))
                    return false;
                Replace(b, c.at, 8 + c.size + (c.size & 1),
                        Concat({Text("EXIF"), LeBytes(exif.size(), 4), exif, Bytes(exif.size() & 1)}));
                fixRiff();
                return true;
            }
        return false;
    }
    }
}

// ---- GIF ----

struct GifBlock {
    std::size_t at;       // the introducer (0x21, 0x2C)
    std::size_t codeSize; // an image's LZW code size byte (0 for an extension)
    std::size_t data;     // its first sub-block
};

std::vector<GifBlock> GifBlocks(const Bytes& b)
{
    std::vector<GifBlock> list;
    if (b.size() < 13)
        return list;
    std::size_t at = 13 + (b[10] & 0x80 ? 3u << ((b[10] & 7) + 1) : 0);
    while (at < b.size() && list.size() < 64) {
        GifBlock block{at, 0, 0};
        if (b[at] == 0x21) {
            block.data = at + 2;
        } else if (b[at] == 0x2C && at + 10 <= b.size()) {
            block.codeSize = at + 10 + (b[at + 9] & 0x80 ? 3u << ((b[at + 9] & 7) + 1) : 0);
            block.data = block.codeSize + 1;
        } else {
            break;
        }
        std::size_t sub = block.data;
        while (sub < b.size() && b[sub] != 0)
            sub += 1 + b[sub];
        if (sub >= b.size())
            break;
        list.push_back(block);
        at = sub + 1;
    }
    return list;
}

bool IsGif(const Bytes& b) { return b.size() >= 13 && StartsWith(b, 0, "GIF8"); }

bool MutateGif(Bytes& b, Random& r)
{
    const std::vector<GifBlock> blocks = GifBlocks(b);
    std::vector<GifBlock> images;
    for (const GifBlock& g : blocks)
        if (g.codeSize)
            images.push_back(g);
    switch (r.Below(6)) {
    case 0: {  // an image's LZW code size: 2 to 8 allowed
        if (images.empty())
            return false;
        b[images[r.Below(images.size())].codeSize] = std::uint8_t(r.Pick({0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 255}));
        return true;
    }
    case 1: {  // an image's place and size against the screen, its flags
        if (images.empty())
            return false;
        const std::size_t at = images[r.Below(images.size())].at;
        if (r.OneIn(3)) {
            b[at + 9] ^= std::uint8_t(r.Pick({0x40, 0x80, 0x07, 0x01}));
        } else {
            const std::size_t field = at + 1 + 2 * r.Below(4);
            PutLe(b, field, r.OneIn(2) ? NearValue(r, Le(b, field, 2)) & 0xFFFF : Le(b, 6 + 2 * r.Below(2), 2), 2);
        }
        return true;
    }
    case 2: {  // the screen's size or its colour table's size
        if (r.OneIn(2))
            b[10] ^= std::uint8_t(r.Pick({0x80, 0x07, 0x01, 0x04}));
        else
            PutLe(b, 6 + 2 * r.Below(2), r.Pick({0, 1, 3, 255, 4096, 65535}), 2);
        return true;
    }
    case 3: {  // a sub-block's length, or the data cut inside one
        if (blocks.empty())
            return false;
        const GifBlock& g = blocks[r.Below(blocks.size())];
        if (g.data >= b.size())
            return false;
        if (r.OneIn(3))
            b.resize(g.data + 1 + r.Below(std::size_t(b[g.data]) + 1));
        else
            b[g.data] = std::uint8_t(r.Pick({0, 1, 2, 254, 255}) + (r.OneIn(2) ? 0 : b[g.data]));
        return true;
    }
    case 4: {  // a graphic control extension: transparency, disposal
        for (const GifBlock& g : blocks)
            if (g.at + 7 < b.size() && b[g.at + 1] == 0xF9 && b[g.at + 2] == 4) {
                if (r.OneIn(2))
                    b[g.at + 3] ^= std::uint8_t(r.Pick({0x01, 0x1C, 0x0C, 0x02}));
                else
                    b[g.at + 6] = std::uint8_t(r.Pick({0, 1, 3, 15, 255}));
                return true;
            }
        return false;
    }
    default: {  // a block repeated (another frame) or dropped
        if (blocks.empty())
            return false;
        const std::size_t i = r.Below(blocks.size());
        const std::size_t end = i + 1 < blocks.size() ? blocks[i + 1].at : b.size() - 1;
        const Bytes whole = Slice(b, blocks[i].at, end - blocks[i].at);
        if (r.OneIn(2))
            Replace(b, blocks[i].at, whole.size(), {});
        else
            Replace(b, end, 0, whole);
        return true;
    }
    }
}

// ---- IFF ----

bool IsIff(const Bytes& b) { return b.size() >= 12 && StartsWith(b, 0, "FORM"); }

// A ByteRun1 body's rows: a control byte n < 128 copies n + 1 bytes, n > 128
// repeats one 257 - n times.
void EditByteRun(Bytes& b, std::size_t at, std::size_t end, Random& r)
{
    std::vector<std::size_t> controls;
    while (at < end && controls.size() < 4096) {
        controls.push_back(at);
        at += b[at] < 128 ? 2u + b[at] : b[at] > 128 ? 2 : 1;
    }
    if (controls.empty())
        return;
    b[controls[r.Below(controls.size())]] = std::uint8_t(r.Pick({0x81, 0x80, 0x7F, 0xFF, 0xC0, 0x40, 0xFE}));
}

bool MutateIff(Bytes& b, Random& r)
{
    const std::vector<Chunk> chunks = Chunks(b, 12, true);
    const Chunk* bmhd = nullptr;
    const Chunk* body = nullptr;
    for (const Chunk& c : chunks) {
        if (StartsWith(b, c.at, "BMHD") && c.size >= 20 && !bmhd)
            bmhd = &c;
        if (StartsWith(b, c.at, "BODY"))
            body = &c;
    }
    const auto fixForm = [&] { PutBe(b, 4, b.size() - 8, 4); };
    switch (r.Below(6)) {
    case 0: {  // BMHD's fields: size, planes, masking, compression, page
        if (!bmhd)
            return false;
        const std::size_t h = bmhd->at + 8;
        switch (r.Below(5)) {
        case 0: PutBe(b, h + 2 * r.Below(2), r.Pick({0, 1, 2, 3, 13, 97, 101, 321, 20000, 65535}), 2); break;
        case 1: b[h + 8] = std::uint8_t(r.Pick({0, 1, 2, 4, 5, 6, 8, 9, 24, 25, 32})); break;
        case 2: b[h + 9] = std::uint8_t(r.Below(4)); break;
        case 3: b[h + 10] = std::uint8_t(r.Pick({0, 1, 2, 255})); break;
        default: PutBe(b, h + 16 + 2 * r.Below(2), NearValue(r, Be(b, h + 16, 2)) & 0xFFFF, 2); break;
        }
        return true;
    }
    case 1: {  // a second BMHD after the BODY: of another size and depth, or the
               // first's while the first grows
        if (!bmhd || !body)
            return false;
        const std::size_t first = bmhd->at;
        Bytes second = Slice(b, first, 28);
        Bytes& grown = r.OneIn(2) ? second : b;
        const std::size_t at = &grown == &b ? first : 0;
        PutBe(grown, at + 8, r.Pick({20000, 2, 3, 4096}), 2);
        PutBe(grown, at + 10, r.Pick({20000, 2, 1, 4096}), 2);
        grown[at + 16] = std::uint8_t(r.Pick({24, 8, 1, 32}));
        const std::size_t end = std::min(b.size(), body->at + 8 + body->size + (body->size & 1));
        Replace(b, r.OneIn(4) ? first : end, 0, second);
        fixForm();
        return true;
    }
    case 2: {  // a chunk's size against its data, or the FORM's
        if (chunks.empty())
            return false;
        if (r.OneIn(4)) {
            PutBe(b, 4, SizeAgainst(r, b.size() - 8, b.size() - 8), 4);
        } else {
            const Chunk& c = chunks[r.Below(chunks.size())];
            PutBe(b, c.at + 4, SizeAgainst(r, c.size, b.size() - c.at - 8), 4);
        }
        return true;
    }
    case 3: {  // a chunk dropped or the body cut short
        if (chunks.empty())
            return false;
        const Chunk& c = body && r.OneIn(2) ? *body : chunks[r.Below(chunks.size())];
        if (&c == body)
            b.resize(c.at + 8 + r.Below(c.size + 1));
        else
            Replace(b, c.at, 8 + c.size + (c.size & 1), {});
        if (!r.OneIn(3))
            fixForm();
        return true;
    }
    default: {  // ByteRun1 runs longer than their row, compression switched on
        if (!bmhd || !body)
            return false;
        if (r.OneIn(3) || b[bmhd->at + 8 + 10] != 1) {
            b[bmhd->at + 8 + 10] = 1;
            return true;
        }
        EditByteRun(b, body->at + 8, std::min(b.size(), body->at + 8 + body->size), r);
        return true;
    }
    }
}

// ---- PCX ----

bool IsPcx(const Bytes& b) { return b.size() > 128 && b[0] == 0x0A && b[2] <= 1 && b[1] <= 5; }

bool MutatePcx(Bytes& b, Random& r)
{
    switch (r.Below(5)) {
    case 0: {  // depth, planes, encoding, version
        switch (r.Below(4)) {
        case 0: b[3] = std::uint8_t(r.Pick({1, 2, 4, 8, 24, 0, 16})); break;
        case 1: b[65] = std::uint8_t(r.Pick({1, 2, 3, 4, 0, 5})); break;
        case 2: b[2] ^= 1; break;
        default: b[1] = std::uint8_t(r.Pick({0, 2, 3, 4, 5})); break;
        }
        return true;
    }
    case 1: {  // the window and the row bytes against each other
        const std::size_t fields[] = {4, 6, 8, 10, 66};
        const std::size_t f = r.Pick(fields);
        const std::uint64_t width = Le(b, 8, 2) - Le(b, 4, 2) + 1;
        const std::uint64_t v =
            f == 66 && r.OneIn(2) ? (width * b[3] + 7) / 8 + r.Below(3) - 1 : NearValue(r, Le(b, f, 2));
        PutLe(b, f, v & 0xFFFF, 2);
        return true;
    }
    case 2:
    case 3: {  // a run made longer, crossing its row's end, or the data cut
        std::vector<std::size_t> runs;
        const std::size_t end = b.size() >= 769 + 128 && b[b.size() - 769] == 0x0C ? b.size() - 769 : b.size();
        for (std::size_t at = 128; at < end && runs.size() < 4096; at += b[at] >= 0xC0 ? 2 : 1)
            if (b[at] >= 0xC0)
                runs.push_back(at);
        if (runs.empty() || r.OneIn(4)) {
            b.resize(128 + r.Below(end - 128));
            return true;
        }
        b[runs[r.Below(runs.size())]] = std::uint8_t(0xC0 | r.Pick({63, 62, 2, 9, 33}));
        return true;
    }
    default: {  // a short file with a palette marker (8 bits, version 5)
        b[1] = 5, b[3] = 8, b[65] = 1;
        if (b.size() >= 769)
            b.resize(128 + r.Below(640));
        if (b.size() > 128)
            b[r.OneIn(2) ? b.size() - 1 : 128 + r.Below(b.size() - 128)] = 0x0C;
        return true;
    }
    }
}

// ---- Targa ----

constexpr char kTargaSignature[] = "TRUEVISION-XFILE.";

bool IsTarga(const Bytes& b)
{
    if (b.size() < 18)
        return false;
    const std::uint8_t kind = b[2] & 0xF7, bits = b[16];
    return (kind >= 1 && kind <= 3 && b[1] <= 1 && (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32 ||
                                                    bits == 1)) ||
           (b.size() >= 26 && StartsWith(b, b.size() - 18, kTargaSignature));
}

// Where a Targa's pixel data starts: after the header, ID and colour map.
std::size_t TargaData(const Bytes& b)
{
    return 18 + b[0] + (b[1] ? std::size_t(Le(b, 5, 2)) * ((b[7] + 7) / 8) : 0);
}

bool MutateTarga(Bytes& b, Random& r)
{
    const bool footer = b.size() >= 44 && StartsWith(b, b.size() - 18, kTargaSignature);
    switch (r.Below(7)) {
    case 0: {  // the size: small and odd, or swapped with the data kept
        const std::uint64_t w = Le(b, 12, 2), h = Le(b, 14, 2);
        switch (r.Below(3)) {
        case 0: PutLe(b, 12 + 2 * r.Below(2), r.Pick({1, 2, 3, 5, 97, 101, 255, 4096, 65535}), 2); break;
        case 1: PutLe(b, 12, h, 2), PutLe(b, 14, w, 2); break;
        default: PutLe(b, 12, w * h, 2), PutLe(b, 14, 1, 2); break;
        }
        return true;
    }
    case 1: {  // the type, depth and descriptor (alpha bits, origin)
        switch (r.Below(3)) {
        case 0: b[2] = std::uint8_t(r.Pick({1, 2, 3, 9, 10, 11, 0, 32, 33})); break;
        case 1: b[16] = std::uint8_t(r.Pick({8, 15, 16, 24, 32, 1, 4, 0})); break;
        default: b[17] = std::uint8_t(r.Pick({0, 1, 8, 0x10, 0x20, 0x30, 0x28, 0x0F, 0xC0})); break;
        }
        return true;
    }
    case 2: {  // the colour map: type, first entry, length past the file's end, entry size
        switch (r.Below(4)) {
        case 0: b[1] = std::uint8_t(r.Pick({0, 1, 0x21, 2, 255})); break;
        case 1: PutLe(b, 3, r.Pick({0, 1, 4, 255, 256, 65535}), 2); break;
        case 2: {
            const std::uint64_t entry = std::max(1, (b[7] + 7) / 8);
            PutLe(b, 5, SizeAgainst(r, Le(b, 5, 2), b.size() > 18 ? (b.size() - 18 - b[0]) / entry : 0) & 0xFFFF, 2);
            break;
        }
        default: b[7] = std::uint8_t(r.Pick({15, 16, 24, 32, 8, 0, 33})); break;
        }
        if (b[1] == 0 && r.OneIn(2))
            b[1] = 1;
        return true;
    }
    case 3: {  // the image ID's length
        b[0] = std::uint8_t(r.Pick({0, 1, 2, 17, 255}));
        return true;
    }
    case 4:
    case 5: {  // run-length packets made to cross rows or the picture, or the data cut short
        if (!(b[2] & 8))
            b[2] |= 8;
        const std::size_t pixel = std::max(1, (b[16] + 7) / 8), end = footer ? b.size() - 26 : b.size();
        std::vector<std::size_t> packets;
        for (std::size_t at = TargaData(b); at < end && packets.size() < 4096;
             at += 1 + (b[at] & 0x80 ? pixel : pixel * ((b[at] & 0x7F) + 1)))
            packets.push_back(at);
        if (packets.empty())
            return true;
        const std::size_t i = r.Below(packets.size());
        if (r.OneIn(4))
            b.resize(packets[i] + r.Below(3));
        else
            b[packets[i]] = std::uint8_t(r.Pick({0xFF, 0x7F, 0x80, 0x00, 0xC0, 0x40}) | (b[packets[i]] & 0x80));
        return true;
    }
    default: {  // a TGA 2.0 footer whose extension area, stamp or developer area claim more than the file
        if (!footer) {
            Bytes area(495);
            PutLe(area, 0, 495, 2);
            PutLe(area, 482, b.size() + 495, 4);
            const Bytes stamp{std::uint8_t(r.Pick({1, 2, 64, 255})), std::uint8_t(r.Pick({1, 2, 64, 255})), 1, 2, 3, 4};
            Bytes tail = Concat({area, stamp, LeBytes(b.size(), 4), LeBytes(r.OneIn(3) ? 0xFFFFFF : 0, 4),
                                 Text(kTargaSignature), Bytes(1)});
            b.insert(b.end(), tail.begin(), tail.end());
            return true;
        }
        const std::size_t extension = std::size_t(Le(b, b.size() - 26, 4)), end = b.size() - 26;
        switch (r.Below(4)) {
        case 0:
            PutLe(b, end, SizeAgainst(r, extension, end), 4);
            break;
        case 1:
            PutLe(b, end + 4, r.Pick({1u, 18u, 0xFFFFFFF0u}) + (r.OneIn(2) ? end : 0), 4);
            break;
        case 2:  // the stamp's size
            if (extension + 486 > end)
                return false;
            {
                const std::size_t stamp = std::size_t(Le(b, extension + 482, 4));
                if (stamp + 2 <= end && !r.OneIn(4)) {
                    b[stamp] = std::uint8_t(r.Pick({255, 64, 2, 0}));
                    b[stamp + 1] = std::uint8_t(r.Pick({255, 64, 2, 0}));
                } else {
                    PutLe(b, extension + 482, SizeAgainst(r, stamp, end), 4);
                }
            }
            break;
        default:  // the extension area's own size, or its colour correction and scan line tables
            if (extension + 495 > end)
                return false;
            PutLe(b, extension + r.Pick({0, 478, 486}), r.Pick({0, 495, 494, 496, 0xFFFF}) + (r.OneIn(2) ? 0 : end), 2);
            break;
        }
        return true;
    }
    }
}

// ---- TIFF ----

bool IsTiff(const Bytes& b)
{
    return b.size() >= 8 && (StartsWith(b, 0, "II") || StartsWith(b, 0, "MM")) && (b[2] | b[3]) != 0;
}

constexpr std::uint16_t kPhotoshopTag = 34377, kSubIfdsTag = 330;

// The image resources of the first directory's Photoshop tag edited as a
// Photoshop file's are, or a tag added holding a thumbnail resource.
bool EditPhotoshopTag(Bytes& b, Random& r)
{
    Tiff tiff(b, kMostBytes);
    if (!tiff.Parse())
        return false;
    Entry* tag = tiff.Find(kPhotoshopTag);
    Bytes resources;
    if (tag) {
        std::size_t at = 0, n = 0;
        if (!tiff.Data(*tag, at, n))
            return false;
        resources = Slice(b, at, n);
        if (r.OneIn(4)) {  // its count against its data
            tag->count = SizeAgainst(r, tag->count, b.size() - std::min(b.size(), at));
            return tiff.Store(true);
        }
        if (!EditPsdResources(resources, r, 0))
            return false;
    } else {
        tiff.Entries().push_back(Entry{kPhotoshopTag, kByte, 0, {}, 0});
        tag = &tiff.Entries().back();
        const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xD9};
        resources = PsdResource(r.OneIn(2) ? kThumbnail : kThumbnailOld, ThumbnailData(r, r.OneIn(2) ? &jpeg : nullptr));
    }
    const std::uint16_t type = tag->type == kUndefined || r.OneIn(4) ? kUndefined : kByte;
    return tiff.SetBytes(*tag, type, resources) && tiff.Store(!r.OneIn(4));
}

// The first directory's SubIFDs: an offset set at or past the end, at the
// main directory, or odd; a SubIFD's own tags edited as a directory's are;
// or the tag added, pointing at a directory already there.
bool EditSubIfds(Bytes& b, Random& r)
{
    Tiff tiff(b, kMostBytes);
    if (!tiff.Parse())
        return false;
    Entry* tag = tiff.Find(kSubIfdsTag);
    if (!tag) {
        const std::uint64_t targets[] = {tiff.At(), tiff.Next() ? tiff.Next() : tiff.At(), b.size(), 0};
        Entry added{kSubIfdsTag, r.OneIn(3) ? kIfd : kLong, 0, {}, 0};
        if (!tiff.SetValue(added, added.type, 1 + r.Below(2), r.Pick(targets)))
            return false;
        tiff.Entries().push_back(added);
        return tiff.Store(true);
    }
    std::size_t at = 0, n = 0;
    const std::size_t size = TypeSize(tag->type);
    if (!tiff.Data(*tag, at, n) || (size != 4 && size != 8) || n == 0)
        return false;
    const std::size_t which = at + size * r.Below(n / size);
    const std::uint64_t offset = tiff.Number(which, size);
    if (r.OneIn(3)) {
        const std::uint64_t offsets[] = {b.size(), b.size() - 2, b.size() + 12, tiff.At(), offset + 1, 0,
                                         0xFFFFFFFF, offset + 12};
        tiff.Put(which, r.Pick(offsets), size);
        return true;
    }
    Tiff sub(b, kMostBytes);
    if (!sub.ParseAt(offset, which))
        return false;
    bool edited = false;
    for (std::size_t k = 1 + (r.OneIn(3) ? r.Below(3) : 0); k > 0; --k)
        edited |= EditDirectory(sub, r);
    return edited && sub.Store(!r.OneIn(4));
}

bool MutateTiff(Bytes& b, Random& r)
{
    // A Photoshop tag or SubIFDs now and then, where the file has them more often.
    {
        Tiff first(b, kMostBytes);
        const bool parsed = first.Parse();
        const bool photoshop = parsed && first.Find(kPhotoshopTag), subIfds = parsed && first.Find(kSubIfdsTag);
        if ((photoshop ? r.OneIn(3) : r.OneIn(16)) && EditPhotoshopTag(b, r))
            return true;
        if ((subIfds ? r.OneIn(3) : r.OneIn(16)) && EditSubIfds(b, r))
            return true;
    }
    Tiff tiff(b, kMostBytes);
    if (!tiff.Parse())
        return false;
    // One edit or a few at once, since a layout fault often needs two
    // tags changed together.
    bool edited = false;
    for (std::size_t n = 1 + (r.OneIn(3) ? r.Below(3) : 0); n > 0; --n)
        edited |= EditDirectory(tiff, r);
    return edited && tiff.Store(!r.OneIn(4));
}

// The formats by signature; Targa, which has none, last.
struct Format {
    bool (*is)(const Bytes&);
    bool (*mutate)(Bytes&, Random&);
};
const Format kFormats[] = {{IsTiff, MutateTiff}, {IsJpeg, MutateJpeg}, {IsWebp, MutateWebp}, {IsPsd, MutatePsd},
                           {IsGif, MutateGif},   {IsIff, MutateIff},   {IsPcx, MutatePcx},   {IsTarga, MutateTarga}};

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    Random r(seed);
    // Byte mutations a third of the time, and on anything whose structure
    // is not known here or that an edit did not apply to.
    if (r.OneIn(3))
        return LLVMFuzzerMutate(data, size, maxSize);
    Bytes bytes(data, data + size);
    for (const Format& format : kFormats)
        if (format.is(bytes)) {
            if (!format.mutate(bytes, r) || bytes.empty() || bytes.size() > maxSize)
                break;
            std::copy(bytes.begin(), bytes.end(), data);
            return bytes.size();
        }
    return LLVMFuzzerMutate(data, size, maxSize);
}
