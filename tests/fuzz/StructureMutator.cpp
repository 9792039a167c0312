// The loader target's mutations: libFuzzer's own byte mutations, and on a
// TIFF (either byte order, classic or BigTIFF) edits of its first
// directory's entries that byte mutations seldom make whole: a tag's type
// (SSHORT, SLONG, RATIONAL, LONG8 and the rest, which libtiff reads as the
// number they hold), its count or value, a tag repeated with another type or
// value or left out, and the picture's geometry (size, samples, bits, strip
// and tile sizes) set against each other to small odd or large values. The
// directory stays in tag order or not, at random (libtiff warns on it and
// reads on). Every choice comes from libFuzzer's seed, so a run of fixed
// seed goes the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
};

// A file being edited: its bytes, byte order and form, its first directory.
class Tiff {
public:
    Tiff(std::uint8_t* data, std::size_t size, std::size_t maxSize) : bytes_(data, data + size), maxSize_(maxSize) {}

    bool Parse()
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
        const std::size_t countSize = bigTiff_ ? 8 : 2;
        if (ifd_ < HeaderSize() || ifd_ > bytes_.size() || bytes_.size() - ifd_ < countSize)
            return false;
        const std::uint64_t count = Get(std::size_t(ifd_), countSize);
        if (count == 0 || count > 512 || (bytes_.size() - ifd_ - countSize) / EntrySize() < count)
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t(ifd_ + countSize + i * EntrySize());
            Entry e;
            e.tag = std::uint16_t(Get(at, 2));
            e.type = std::uint16_t(Get(at + 2, 2));
            e.count = Get(at + 4, bigTiff_ ? 8 : 4);
            std::memcpy(e.value, &bytes_[at + (bigTiff_ ? 12 : 8)], ValueSize());
            entries_.push_back(e);
        }
        const std::size_t next = std::size_t(ifd_ + countSize + count * EntrySize());
        next_ = bytes_.size() - next >= ValueSize() ? Get(next, ValueSize()) : 0;
        oldCount_ = std::size_t(count);
        return true;
    }

    std::vector<Entry>& Entries() { return entries_; }
    std::size_t ValueSize() const { return bigTiff_ ? 8 : 4; }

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

    // Writes the directory back into `out`, giving the file's new size (0
    // when it would pass the largest size asked): in place while it is no
    // longer than it was, else at the end of the file, the header pointing at it.
    std::size_t Store(bool sorted, std::uint8_t* out)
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
                return 0;
            Write(&bytes_[bigTiff_ ? 8 : 4], at, bigTiff_ ? 8 : 4);
        }
        if (bytes_.size() > maxSize_)
            return 0;
        std::copy(bytes_.begin(), bytes_.end(), out);
        return bytes_.size();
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

    std::vector<std::uint8_t> bytes_;
    std::size_t maxSize_;
    bool bigEndian_ = false, bigTiff_ = false;
    std::uint64_t ifd_ = 0, next_ = 0;
    std::size_t oldCount_ = 0;
    std::vector<Entry> entries_;
};

// The tags that set the picture's geometry and sample layout.
constexpr std::uint16_t kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259,
                        kPhotometric = 262, kSamplesPerPixel = 277, kRowsPerStrip = 278, kPlanarConfig = 284,
                        kTileWidth = 322, kTileLength = 323, kExtraSamples = 338, kSampleFormat = 339;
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
    switch (r.Below(9)) {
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

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    Random r(seed);
    // Byte mutations a third of the time, and on anything that is no TIFF
    // whose first directory can be read.
    if (r.OneIn(3))
        return LLVMFuzzerMutate(data, size, maxSize);
    Tiff tiff(data, size, maxSize);
    if (!tiff.Parse())
        return LLVMFuzzerMutate(data, size, maxSize);
    // One edit or a few at once, since a layout fault often needs two
    // tags changed together.
    bool edited = false;
    for (std::size_t n = 1 + (r.OneIn(3) ? r.Below(3) : 0); n > 0; --n)
        edited |= EditDirectory(tiff, r);
    const std::size_t stored = edited ? tiff.Store(!r.OneIn(4), data) : 0;
    return stored ? stored : LLVMFuzzerMutate(data, size, maxSize);
}
