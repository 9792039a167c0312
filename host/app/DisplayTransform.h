#pragma once
// The colour transform from the current picture's profile to the screen
// (sRGB), made only for an RGB profile and kept while the profile and the
// intent stay the same.
#include <lcms2.h>

#include <cstdint>
#include <memory>

namespace QV::Host::App {

// A transform from 8-bit RGBA in `profile` to 8-bit RGB in sRGB, or null when
// the profile is missing, is not an RGB profile, or Little CMS refuses it.
// Safe to use from several threads at once.
std::shared_ptr<void> CreateDisplayTransform(cmsHPROFILE profile, bool perceptual);

class DisplayTransform {
public:
    // `generation` changes whenever the profile is replaced, so a new handle
    // at a recycled address is never mistaken for the old one. Not locked:
    // the caller serialises.
    std::shared_ptr<void> Get(cmsHPROFILE profile, std::uint64_t generation, bool perceptual);

private:
    std::shared_ptr<void> transform_;
    std::uint64_t generation_ = 0;
    bool perceptual_ = false;
    bool made_ = false;
};

}  // namespace QV::Host::App
