/*
 * Sets a frame's minimum to what its sizer needs and enlarges the frame when it is smaller, then
 * lays it out; a frame without a sizer is only laid out.
 */
#include "app/window/pages/GrowToFit.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "app/window/pages/SmallDisplay.h"

namespace Zintra::Pages {

void GrowToFit(wxWindow* frame)
{
    if (!frame)
        return;
    wxSizer* sizer = frame->GetSizer();
    if (!sizer) {
        frame->Layout();
        return;
    }
    frame->InvalidateBestSize();
    // On a small display the frame may be as low as the books allow.
    FitBooksToHeight(frame, 0);
    const wxSize minimum = sizer->ComputeFittingWindowSize(frame);
    frame->SetMinSize(minimum);
    auto* topLevel = dynamic_cast<wxTopLevelWindow*>(frame);
    const bool maximized = topLevel && topLevel->IsMaximized();
    const wxSize size = frame->GetSize();
    if (!maximized && (size.x < minimum.x || size.y < minimum.y)) {
        wxSize grown = size;
        // IncTo grows each side only where it falls short: a 400 x 300 frame with a 500 x 200
        // minimum becomes 500 x 300.
        grown.IncTo(minimum);
        frame->SetSize(grown);
    }
    // The books are fitted again, now to the client height the frame actually ended up with.
    FitBooksToHeight(frame, frame->GetClientSize().y);
    frame->Layout();
}

}  // namespace Zintra::Pages
