// The working colour profile made with Little CMS, and its bytes.
#include "host/files/WorkingProfile.h"

#include <stdexcept>

namespace QV::Host::Files {

namespace {

// Serializes the profile in two calls: the first, with a null buffer, only reports the size, and
// the second fills a buffer of that size. Any failure, including a size of zero, throws instead of
// returning no bytes.
std::vector<unsigned char> MakeWorkingProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile)
        throw std::runtime_error("Little CMS cannot make an sRGB profile");
    cmsUInt32Number size = 0;
    std::vector<unsigned char> bytes;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    // Closed before the emptiness check, so the handle is released on both the success path and
    // the failure path.
    cmsCloseProfile(profile);
    if (bytes.empty())
        throw std::runtime_error("Little CMS cannot save an sRGB profile");
    return bytes;
}

}  // namespace

const std::vector<unsigned char>& WorkingProfileBytes()
{
    // A function-local static is built on the first call only, and its initialization is
    // thread-safe. If MakeWorkingProfile throws, nothing is stored and the next call tries again.
    static const std::vector<unsigned char> bytes = MakeWorkingProfile();
    return bytes;
}

cmsHPROFILE OpenWorkingProfile()
{
    const std::vector<unsigned char>& bytes = WorkingProfileBytes();
    // Each call opens a new handle over the same shared bytes.
    return cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
}

}  // namespace QV::Host::Files
