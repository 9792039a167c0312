#pragma once
// GTK's overlay scroll bar stays hidden until the pointer comes over it, so a
// page that scrolls gives no sign of the rows below its edge. These make and
// read a page's bar as a classic one: it takes its room and shows whenever
// the page scrolls.
class wxWindow;

namespace Zintra::Pages {

// For a window that scrolls (made with wxVSCROLL or wxHSCROLL); others are
// left alone.
void KeepScrollBarShown(wxWindow* scrolled);
// The window's bar is GTK's overlay one, shown only while the pointer is near.
bool HasOverlayScrollBar(wxWindow* scrolled);

}  // namespace Zintra::Pages
