#pragma once
// Keeps a frame large enough for what its sizer holds after items were shown
// or added: the toolkit lays a sizer out in whatever room the frame has, and
// items squeezed below their minimum are drawn over one another.
#include <wx/window.h>

namespace Zintra::Pages {

// Takes the frame's sizer's current minimum as the frame's minimum (on a
// small display with its books as low as they go), grows the frame to it when
// it is smaller (a maximized frame keeps its size), and lays the frame out.
void GrowToFit(wxWindow* frame);

}  // namespace Zintra::Pages
