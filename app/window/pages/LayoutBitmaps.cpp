#include "app/window/pages/LayoutBitmaps.h"

#include <wx/image.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Zintra::Pages {
namespace {

// The thumbnail's placeholder: 16 x 15, all black.
const char* const kPlaceholderXpm[] = {
    "16 15 1 1",        "a c Black",        "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa",
    "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa",
    "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa",
    "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa",
};

struct Rgba {
    double r, g, b, a;
};

// Coverage (0..1) of a rounded rectangle at a pixel centre, soft over one pixel.
double RoundedCoverage(double x, double y, double w, double h, double radius)
{
    const double dx = std::max({radius - x, x - (w - radius), 0.0});
    const double dy = std::max({radius - y, y - (h - radius), 0.0});
    return std::clamp(radius + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
}

// Coverage of a bold "Z" inside the box (x0, y0) - (x1, y1) with stroke t.
double ZCoverage(double x, double y, double x0, double y0, double x1, double y1, double t)
{
    if (x < x0 || x > x1 || y < y0 || y > y1)
        return 0.0;
    if (y < y0 + t || y > y1 - t)
        return 1.0;
    // The diagonal runs from the top bar's right end to the bottom bar's left end.
    const double ax = x1, ay = y0 + t, bx = x0, by = y1 - t;
    const double length = std::hypot(bx - ax, by - ay);
    const double distance = std::fabs((bx - ax) * (ay - y) - (ax - x) * (by - ay)) / length;
    return std::clamp(t * 0.6 + 0.5 - distance, 0.0, 1.0);
}

// Our mark: an ink-blue to orange card, halftone dots fading in from the
// right, and a white "Z" on the left.
Rgba Artwork(double x, double y, int width, int height)
{
    const double u = x / width;
    Rgba c{0.09 + 0.85 * u, 0.20 + 0.30 * u, 0.42 - 0.30 * u, RoundedCoverage(x, y, width, height, height * 0.2)};
    const double cell = height / 6.5;
    const double cx = (std::floor(x / cell) + 0.5) * cell, cy = (std::floor(y / cell) + 0.5) * cell;
    const double dot = cell * 0.45 * std::clamp((u - 0.35) / 0.65, 0.0, 1.0);
    const double ink = std::clamp(dot + 0.5 - std::hypot(x - cx, y - cy), 0.0, 1.0) * 0.55;
    c.r *= 1 - ink, c.g *= 1 - ink, c.b *= 1 - ink;
    const double margin = height * 0.18;
    const double z = ZCoverage(x, y, margin, margin, margin + height * 0.7, height - margin, height * 0.16);
    c.r += (1 - c.r) * z, c.g += (1 - c.g) * z, c.b += (1 - c.b) * z;
    return c;
}

unsigned char Byte(double v) { return static_cast<unsigned char>(std::clamp(v * 255.0 + 0.5, 0.0, 255.0)); }

void Paint(int width, int height, unsigned char* rgb, unsigned char* alpha)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = Artwork(x + 0.5, y + 0.5, width, height);
            const int i = y * width + x;
            rgb[i * 3] = Byte(c.r), rgb[i * 3 + 1] = Byte(c.g), rgb[i * 3 + 2] = Byte(c.b);
            alpha[i] = Byte(c.a);
        }
}

struct LogoPixels {
    std::array<unsigned char, kLogoWidth * kLogoHeight * 3> rgb{};
    std::array<unsigned char, kLogoWidth * kLogoHeight> alpha{};
    LogoPixels() { Paint(kLogoWidth, kLogoHeight, rgb.data(), alpha.data()); }
};

}  // namespace

wxBitmap GetLayoutBitmap(int index)
{
    if (index == 0)
        return wxBitmap(kPlaceholderXpm);
    if (index == 1) {
        // Painted once; the image uses the arrays in place and never frees them.
        static LogoPixels logo;
        wxImage image(kLogoWidth, kLogoHeight, logo.rgb.data(), logo.alpha.data(), true);
        return wxBitmap(image, -1);
    }
    return wxNullBitmap;
}

wxImage WindowIconImage()
{
    constexpr int kSide = 48;
    // Square, so it shows the mark's left end: the "Z" on its card.
    wxImage image(kSide, kSide);
    image.SetAlpha();
    Paint(kSide, kSide, image.GetData(), image.GetAlpha());
    return image;
}

wxIcon GetWindowIcon()
{
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(WindowIconImage()));
    return icon;
}

}  // namespace Zintra::Pages
