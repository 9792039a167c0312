// The layout's own images: the thumbnail placeholder, the logo and the
// window icon.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

namespace Zintra::Pages {

constexpr int kLogoWidth = 139;
constexpr int kLogoHeight = 52;

// 0: the 16 x 15 black placeholder; 1: the 139 x 52 logo with alpha;
// any other index: the null bitmap.
wxBitmap GetLayoutBitmap(int index);

// The main window's icon, and its 48 x 48 image (the desktop's icon under
// data/icons is this image saved as PNG).
wxIcon GetWindowIcon();
wxImage WindowIconImage();

}  // namespace Zintra::Pages
