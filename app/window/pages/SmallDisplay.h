#pragma once
// The main window on a display too low for the whole layout (1280 x 720,
// 1366 x 768, ...): the book pages scroll, and when the frame has less
// height than the layout asks, the two books give it up first, down to a
// floor, so that the preview, the preset column and the OK row stay whole.
// On higher displays none of this changes anything.
#include <wx/bookctrl.h>
#include <wx/window.h>

namespace Zintra::Pages {

// Displays lower than this get the small-display layout.
constexpr int kSmallDisplayHeight = 899;

bool IsSmallDisplay();

// The natural room of a book: its minimum, and enough for its largest page
// (a scrolled page measured by its grid, with room for its scroll bar).
wxSize NaturalBookSize(wxBookCtrlBase* book, wxSize minimum);

// On a small display, sets the two books' minimum heights so that the
// frame's sizer asks no more than `clientHeight` (0: as little as the books
// allow); never below a few rows of a page, never above the natural room,
// the style book no taller than the effects column. Elsewhere, and while the
// books are hidden (full screen), does nothing.
void FitBooksToHeight(wxWindow* frame, int clientHeight);

}  // namespace Zintra::Pages
