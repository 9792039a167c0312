#pragma once
// The working colour profile: the picture's colours after a converting load,
// embedded in the files saved from such pictures. An sRGB profile made by
// Little CMS once per process; its bytes are the same on every run.
#include <lcms2.h>

#include <vector>

namespace QV::Host::Files {

// The profile's ICC bytes.
const std::vector<unsigned char>& WorkingProfileBytes();
// A new handle on the working profile (the caller closes it); null only
// when Little CMS cannot open it.
cmsHPROFILE OpenWorkingProfile();

}  // namespace QV::Host::Files
