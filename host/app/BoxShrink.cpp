#include "host/app/BoxShrink.h"

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace QV::Host::App {

int BoxShrinkRowStep(int from, int to) { return to / std::gcd(from, to); }

wxImage BoxShrinkRows(const wxImage& image, int width, int height, int first, int end)
{
    // The toolkit's own box shrink computes its boxes in floating point and,
    // for some sizes (a 400000 x 3 panorama to 300000 x 2), reads a pixel past
    // the end of its source. Its rule, in exact integers: output pixel (x, y)
    // of a shrink from W x H to w x h is the mean of source columns
    // floor(x W / w) to ceil((x + 1) W / w) - 1 and rows likewise, each mean
    // truncated; with alpha, the alpha is the mean and each colour the
    // alpha-weighted mean (0 where the box is wholly transparent).
    const std::int64_t sourceWidth = image.GetWidth(), sourceHeight = image.GetHeight();
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    wxImage out(width, end - first, false);
    if (!out.IsOk())
        return out;
    if (alpha)
        out.InitAlpha();
    unsigned char* outRgb = out.GetData();
    unsigned char* outAlpha = alpha ? out.GetAlpha() : nullptr;

    const auto columns = static_cast<std::size_t>(width);
    std::vector<std::int64_t> columnStart(columns), columnEnd(columns);
    for (std::int64_t x = 0; x < width; ++x) {
        columnStart[std::size_t(x)] = x * sourceWidth / width;
        columnEnd[std::size_t(x)] = ((x + 1) * sourceWidth + width - 1) / width;
    }
    // Per output pixel: alpha sum, then the three colour sums.
    std::vector<std::uint64_t> sums(columns * 4);
    for (std::int64_t y = first; y < end; ++y) {
        const std::int64_t top = y * sourceHeight / height;
        const std::int64_t bottom = ((y + 1) * sourceHeight + height - 1) / height;
        std::fill(sums.begin(), sums.end(), 0);
        for (std::int64_t j = top; j < bottom; ++j) {
            const unsigned char* row = rgb + j * sourceWidth * 3;
            const unsigned char* rowAlpha = alpha ? alpha + j * sourceWidth : nullptr;
            for (std::int64_t x = 0; x < width; ++x) {
                std::uint64_t* s = sums.data() + x * 4;
                for (std::int64_t i = columnStart[std::size_t(x)]; i < columnEnd[std::size_t(x)]; ++i) {
                    const std::uint64_t a = rowAlpha ? rowAlpha[i] : 1;
                    s[0] += a;
                    s[1] += row[i * 3] * a;
                    s[2] += row[i * 3 + 1] * a;
                    s[3] += row[i * 3 + 2] * a;
                }
            }
        }
        const std::uint64_t rows = std::uint64_t(bottom - top);
        unsigned char* line = outRgb + (y - first) * std::int64_t(width) * 3;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint64_t* s = sums.data() + x * 4;
            const std::uint64_t count = rows * std::uint64_t(columnEnd[std::size_t(x)] - columnStart[std::size_t(x)]);
            // Without alpha every weight is 1 and s[0] is the count.
            for (int c = 0; c < 3; ++c)
                line[x * 3 + c] = s[0] > 0 ? static_cast<unsigned char>(s[c + 1] / s[0]) : 0;
            if (outAlpha)
                outAlpha[(y - first) * std::int64_t(width) + x] = static_cast<unsigned char>(s[0] / count);
        }
    }
    return out;
}

}  // namespace QV::Host::App
