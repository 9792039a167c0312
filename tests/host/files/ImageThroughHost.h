#pragma once
// A picture file read and written as the application does, through an
// Image on the application host of the tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ZintraTest {

struct Loaded {
    std::string pixels;  // RGBA rows, top first, in samples of `bits`
    std::int64_t width = 0, height = 0;
    int bits = 0;
    bool alpha = false;
    std::vector<unsigned char> profile;
};

// The file's picture as the render loads it (16 bits kept); throws what the
// load throws.
Loaded Load(const std::filesystem::path& path);

// Loads the file as the render does (16 bits kept) and writes it back over
// the file with no change, as the batch writes it.
void WriteBackUnrendered(const std::filesystem::path& path);

// Loads the file as the render does (16 bits kept unless told otherwise),
// turns every colour (alpha kept; a float sample v to 1 - v) and writes it
// back over the file.
void RenderInverted(const std::filesystem::path& path, bool keepHighBitDepth = true);

// Loads the file as the render does and gives every pixel a colour of its
// own place (alpha kept), more colours than a palette holds, then writes it
// back over the file.
void RenderShaded(const std::filesystem::path& path);

// What OK's check before a batch says of the file; "" when it passes.
std::string CheckSays(const std::filesystem::path& path);

}  // namespace ZintraTest
