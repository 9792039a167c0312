// A TIFF's resolution and colour tags read from the original and written
// into the file FreeImage wrote, through libtiff in memory.
#include "host/files/TiffNotes.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace QV::Host::Files {

namespace {

// Nothing libtiff says about the files read or written here reaches the
// terminal: a note it cannot read is simply not carried.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::unique_ptr<TIFFOpenOptions, OptionsFree> QuietOptions()
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    }
    return options;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// The bytes of a file in memory, read and written by libtiff.
struct Memory {
    std::string& bytes;
    std::uint64_t at = 0;
};

tmsize_t MemoryRead(thandle_t handle, void* out, tmsize_t size)
{
    Memory& m = *static_cast<Memory*>(handle);
    if (size < 0 || m.at >= m.bytes.size())
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), m.bytes.size() - m.at);
    std::memcpy(out, m.bytes.data() + m.at, std::size_t(n));
    m.at += n;
    return tmsize_t(n);
}

tmsize_t MemoryWrite(thandle_t handle, void* in, tmsize_t size)
{
    Memory& m = *static_cast<Memory*>(handle);
    if (size < 0)
        return -1;
    if (m.at + std::uint64_t(size) > m.bytes.size())
        m.bytes.resize(std::size_t(m.at + std::uint64_t(size)));
    std::memcpy(m.bytes.data() + m.at, in, std::size_t(size));
    m.at += std::uint64_t(size);
    return size;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
    Memory& m = *static_cast<Memory*>(handle);
    switch (whence) {
    case SEEK_SET:
        m.at = offset;
        break;
    case SEEK_CUR:
        m.at += offset;
        break;
    case SEEK_END:
        m.at = m.bytes.size() + offset;
        break;
    default:
        return toff_t(-1);
    }
    return m.at;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<Memory*>(handle)->bytes.size(); }
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

}  // namespace

TiffNotes ReadTiffNotes(const std::string& path)
{
    TiffNotes notes;
    const auto options = QuietOptions();
    const Tiff tiff(TIFFOpenExt(path.c_str(), "rm", options.get()));
    if (!tiff)
        return notes;
    notes.read = true;
    std::uint16_t unit = RESUNIT_INCH;
    notes.resolution = TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &notes.x) == 1 &&
                       TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &notes.y) == 1 && notes.x > 0 && notes.y > 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit) == 1 && unit >= RESUNIT_NONE &&
        unit <= RESUNIT_CENTIMETER)
        notes.unit = unit;
    float* values = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_WHITEPOINT, &values) == 1 && values) {
        notes.whitePoint = true;
        std::copy(values, values + 2, notes.white);
    }
    values = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_PRIMARYCHROMATICITIES, &values) == 1 && values) {
        notes.primaries = true;
        std::copy(values, values + 6, notes.chromaticities);
    }
    return notes;
}

std::string WriteTiffNotes(const TiffNotes& notes, std::string& tiff)
{
    if (!notes.read)
        return {};
    Memory memory{tiff};
    const auto options = QuietOptions();
    Tiff file(TIFFClientOpenExt("written", "r+m", &memory, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                MemorySize, MemoryMap, MemoryUnmap, options.get()));
    if (!file)
        return "its TIFF structure could not be opened again";
    // libtiff writes the changed directory at the end of the file. Where
    // the old one with its values ends the file (as libtiff lays out what
    // FreeImage writes: the pixels first), they are all held in memory
    // now and go, so that no stale copy (of a profile, say) stays behind.
    const toff_t directory = TIFFCurrentDirOffset(file.get());
    bool directoryLast = directory >= 8 && directory < tiff.size() && !TIFFIsTiled(file.get());
    for (std::uint32_t strip = 0; directoryLast && strip < TIFFNumberOfStrips(file.get()); ++strip)
        directoryLast = TIFFGetStrileOffset(file.get(), strip) + TIFFGetStrileByteCount(file.get(), strip) <= directory;
    if (directoryLast)
        tiff.resize(std::size_t(directory));
    bool set = true;
    if (notes.resolution) {
        set = TIFFSetField(file.get(), TIFFTAG_XRESOLUTION, double(notes.x)) == 1 &&
              TIFFSetField(file.get(), TIFFTAG_YRESOLUTION, double(notes.y)) == 1 &&
              TIFFSetField(file.get(), TIFFTAG_RESOLUTIONUNIT, notes.unit) == 1;
    } else {
        TIFFUnsetField(file.get(), TIFFTAG_XRESOLUTION);
        TIFFUnsetField(file.get(), TIFFTAG_YRESOLUTION);
        TIFFUnsetField(file.get(), TIFFTAG_RESOLUTIONUNIT);
    }
    if (notes.whitePoint)
        set = set && TIFFSetField(file.get(), TIFFTAG_WHITEPOINT, notes.white) == 1;
    if (notes.primaries)
        set = set && TIFFSetField(file.get(), TIFFTAG_PRIMARYCHROMATICITIES, notes.chromaticities) == 1;
    if (!set || !TIFFRewriteDirectory(file.get()))
        return "its print resolution could not be set";
    file.reset();
    return {};
}

}  // namespace QV::Host::Files
