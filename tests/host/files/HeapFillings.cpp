/*
 * Checks that loading and writing a file do not depend on what the heap holds. Glibc's mallopt
 * with M_PERTURB fills new blocks with the complement of a byte and freed blocks with the byte, so
 * memory read before it is written shows different values under the two fillings.
 * SameFileWrittenUnderTwoHeapFillings writes back two copies, one under each filling, and compares
 * their bytes with ICC profile times blanked. SamePictureUnderTwoHeapFillings loads the file twice
 * and compares the results. Each filling is scoped and cleared to 0 before results are read and
 * compared.
 */
#include "HeapFillings.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "FileFixtures.h"
#include "ImageThroughHost.h"

namespace ZintraTest {

namespace {

// Blocks are handed out as the complement of the byte and freed as the
// byte: two bytes whose four fillings all differ.
constexpr int kFillings[] = {0x5A, 0x3C};

// Sets the filling for the life of the object, then none.
class HeapFilling {
public:
    // mallopt sets the filling for the whole process, not for this object. Copying is deleted so
    // that only one destructor resets it to 0.
    explicit HeapFilling(int byte) { ::mallopt(M_PERTURB, byte); }
    ~HeapFilling() { ::mallopt(M_PERTURB, 0); }
    HeapFilling(const HeapFilling&) = delete;
    HeapFilling& operator=(const HeapFilling&) = delete;
};

Loaded LoadFilled(const std::filesystem::path& path, int byte)
{
    // The filling covers all of Load, including the allocation of the pixels it returns.
    const HeapFilling filling(byte);
    return Load(path);
}

// How many of two strings' bytes differ, and the first that does.
struct Differing {
    std::size_t count = 0, first = 0;
};

Differing Compare(const std::string& a, const std::string& b)
{
    Differing d;
    // count grows for every differing byte, and first is set only at the first one. Bytes past the
    // shorter string are not compared, so callers check the sizes first.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i] && d.count++ == 0)
            d.first = i;
    return d;
}

// The file with the creation time of every ICC profile in it blanked: the
// 12 bytes before the profile's "acsp" signature.
std::string WithoutProfileTimes(std::string bytes)
{
    // In an ICC header the signature is at offset 36 and the creation time at 24, which gives 12
    // bytes. Every "acsp" from offset 36 on is blanked; for example, one at 100 clears bytes 88 to
    // 99.
    constexpr std::size_t kSignatureAt = 36, kTimeAt = 24;
    for (std::size_t at = bytes.find("acsp"); at != std::string::npos; at = bytes.find("acsp", at + 4))
        if (at >= kSignatureAt)
            bytes.replace(at - (kSignatureAt - kTimeAt), kSignatureAt - kTimeAt, kSignatureAt - kTimeAt, '\0');
    return bytes;
}

}  // namespace

::testing::AssertionResult SameFileWrittenUnderTwoHeapFillings(
    const std::filesystem::path& path, const std::function<void(const std::filesystem::path&)>& writeBack)
{
    std::string written[2];
    for (int i = 0; i < 2; ++i) {
        auto copy = path;
        // The copy goes beside the original as filled-0-name or filled-1-name, overwriting any
        // left over, and is removed after reading, so the file at path is never written.
        copy.replace_filename("filled-" + std::to_string(i) + "-" + path.filename().string());
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        {
            const HeapFilling filling(kFillings[i]);
            writeBack(copy);
        }
        written[i] = ReadAll(copy);
        std::filesystem::remove(copy);
    }
    // A profile time that differs between the two writes is not counted as a difference.
    const std::string a = WithoutProfileTimes(written[0]), b = WithoutProfileTimes(written[1]);
    if (a == b)
        return ::testing::AssertionSuccess();
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << path.filename() << " is written as " << a.size() << " and "
                                             << b.size() << " bytes under two heap fillings";
    const Differing d = Compare(a, b);
    return ::testing::AssertionFailure() << path.filename() << " is written as two files under two heap fillings: "
                                         << d.count << " of its " << a.size() << " bytes differ, the first at "
                                         << d.first;
}

::testing::AssertionResult SamePictureUnderTwoHeapFillings(const std::filesystem::path& path)
{
    const Loaded a = LoadFilled(path, kFillings[0]), b = LoadFilled(path, kFillings[1]);
    if (a.width != b.width || a.height != b.height || a.bits != b.bits || a.alpha != b.alpha)
        return ::testing::AssertionFailure()
               << path.filename() << " loads as " << a.width << " x " << a.height << ", " << a.bits << " bits"
               << (a.alpha ? " with alpha" : "") << " under one heap filling and " << b.width << " x " << b.height
               << ", " << b.bits << " bits" << (b.alpha ? " with alpha" : "") << " under another";
    if (a.pixels.size() != b.pixels.size())
        return ::testing::AssertionFailure() << path.filename() << " loads to " << a.pixels.size() << " and "
                                             << b.pixels.size() << " bytes under two heap fillings";
    const Differing d = Compare(a.pixels, b.pixels);
    if (d.count == 0)
        return ::testing::AssertionSuccess();
    // With 16-bit samples and d.first = 21, the pixel is 21 / 8 = 2 and the sample is (21 / 2) % 4
    // = 2, that is B. At a width of 5 this is reported as (2, 0).
    const std::size_t sampleBytes = a.bits == 16 ? 2 : 1, pixel = d.first / (4 * sampleBytes);
    // A width of 0 is taken as 1 so that the division and remainder below stay defined.
    const std::size_t width = a.width > 0 ? std::size_t(a.width) : 1;
    return ::testing::AssertionFailure()
           << path.filename() << " loads to two pictures under two heap fillings: " << d.count
           << " bytes differ, the first in pixel (" << pixel % width << ", " << pixel / width << "), "
           << "RGBA"[(d.first / sampleBytes) % 4] << " sample";
}

}  // namespace ZintraTest
