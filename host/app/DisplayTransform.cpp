/*
 * Builds Little CMS transforms from a picture's RGB profile to sRGB for drawing, and caches the
 * last one until the profile generation or the intent changes.
 */
#include "host/app/DisplayTransform.h"

namespace QV::Host::App {

std::shared_ptr<void> CreateDisplayTransform(cmsHPROFILE profile, bool perceptual)
{
    if (!profile || cmsGetColorSpace(profile) != cmsSigRgbData)
        return nullptr;
    cmsHPROFILE screen = cmsCreate_sRGBProfile();
    if (!screen)
        return nullptr;
    // No one-pixel cache: the transform is shared by every thread that draws.
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile, TYPE_RGBA_8, screen, TYPE_RGB_8,
                           perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    // The sRGB profile is needed only while the transform is built, so it is closed before the
    // transform is checked.
    cmsCloseProfile(screen);
    if (!transform)
        return nullptr;
    return std::shared_ptr<void>(transform, [](void* t) { cmsDeleteTransform(t); });
}

std::shared_ptr<void> DisplayTransform::Get(cmsHPROFILE profile, std::uint64_t generation, bool perceptual)
{
    // A null result is cached too: made_ keeps a refused profile from being retried until its
    // generation or the intent changes.
    if (!made_ || generation != generation_ || perceptual != perceptual_) {
        transform_ = CreateDisplayTransform(profile, perceptual);
        generation_ = generation;
        perceptual_ = perceptual;
        made_ = true;
    }
    return transform_;
}

}  // namespace QV::Host::App
