#pragma once
// A picture that depends on what the heap held before it was loaded: a byte
// no decoder wrote that reached the picture.
#include <gtest/gtest.h>

#include <filesystem>

namespace ZintraTest {

// Loads the file as the render does (Load) twice, every block malloc hands
// out filled with one byte the first time and another the second (glibc's
// M_PERTURB, as MALLOC_PERTURB_ sets it), and compares the two pictures:
// size, depth, pixels and alpha. Succeeds when they are the same; throws
// what the load throws. Under AddressSanitizer, whose allocator fills new
// blocks its own way, both loads get the same filling and only differences
// of the heap's layout show.
::testing::AssertionResult SamePictureUnderTwoHeapFillings(const std::filesystem::path& path);

}  // namespace ZintraTest
