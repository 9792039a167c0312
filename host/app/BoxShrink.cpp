#include "host/app/BoxShrink.h"

#include <cstddef>
#include <cstdint>
#include <numeric>

namespace QV::Host::App {

int BoxShrinkRowStep(int from, int to) { return to / std::gcd(from, to); }

wxImage BoxShrinkRows(const wxImage& image, int width, int height, int first, int end)
{
    const std::int64_t sourceWidth = image.GetWidth(), sourceHeight = image.GetHeight();
    // Whole rows at both ends: the band's ratio is the picture's, and every
    // box lands where it lands in the whole shrink.
    const auto top = std::int64_t(first) * sourceHeight / height;
    const auto bottom = (std::int64_t(end) * sourceHeight + height - 1) / height;
    wxImage rows(int(sourceWidth), int(bottom - top), image.GetData() + std::size_t(top * sourceWidth * 3), true);
    if (image.HasAlpha())
        rows.SetAlpha(image.GetAlpha() + std::size_t(top * sourceWidth), true);
    return rows.ResampleBox(width, end - first);
}

}  // namespace QV::Host::App
