#pragma once
// Files of the standard fixture written and read with libpng and libtiff
// themselves, for what FreeImage neither writes nor reads: PNG text, time,
// chromaticities, background and unit-less physical size; TIFF resolution
// units, white point and primaries.
#include <png.h>
#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <string>

namespace ZintraTest {

// A PNG of the fixture: colour type PNG_COLOR_TYPE_RGB or _GRAY, depth 8 or
// 16; `chunks` adds what it should carry before the header is written.
void WritePng(const std::filesystem::path& path, int colourType, int depth,
              const std::function<void(png_structp, png_infop)>& chunks);

// What `describe` makes of the whole PNG (its chunks after the picture data
// included); "unreadable" when libpng refuses it.
std::string DescribePng(const std::filesystem::path& path,
                        const std::function<std::string(png_structp, png_infop)>& describe);

// An 8-bit RGB TIFF of the fixture; `tags` sets what it should carry.
void WriteTiff(const std::filesystem::path& path, const std::function<void(TIFF*)>& tags);

// What `describe` makes of the TIFF's first directory.
std::string DescribeTiff(const std::filesystem::path& path, const std::function<std::string(TIFF*)>& describe);

}  // namespace ZintraTest
