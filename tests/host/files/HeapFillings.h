#pragma once
// A picture that depends on what the heap held before it was loaded (a byte
// no decoder wrote that reached the picture), and a written file that does
// (a byte no encoder wrote that reached the file).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace ZintraTest {

// Loads the file as the render does (Load) twice, every block malloc hands
// out filled with one byte the first time and another the second (glibc's
// M_PERTURB, as MALLOC_PERTURB_ sets it), and compares the two pictures:
// size, depth, pixels and alpha. Succeeds when they are the same; throws
// what the load throws. Under AddressSanitizer, whose allocator fills new
// blocks its own way, both loads get the same filling and only differences
// of the heap's layout show.
::testing::AssertionResult SamePictureUnderTwoHeapFillings(const std::filesystem::path& path);

// Copies the file twice beside itself and has `writeBack` write each copy
// over itself, under two heap fillings as above, then compares the two
// written files byte for byte, apart from the creation time in the header of
// an ICC profile (one made anew for the file carries the second it was
// made). Succeeds when they are the same; the copies are removed.
::testing::AssertionResult SameFileWrittenUnderTwoHeapFillings(
    const std::filesystem::path& path, const std::function<void(const std::filesystem::path&)>& writeBack);

}  // namespace ZintraTest
