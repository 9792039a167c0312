#pragma once
// The two 16 x 16 hand cursors of the preview: open while the mouse only
// hovers, closed while it drags the image. Hot spot at (7, 7).
#include <wx/cursor.h>
#include <wx/image.h>

namespace QV::Host::Param {

enum class Hand { Open, Closed };

// The cursor's picture: black outline, white fill, the rest masked.
wxImage HandImage(Hand hand);
wxCursor HandCursor(Hand hand);

}  // namespace QV::Host::Param
