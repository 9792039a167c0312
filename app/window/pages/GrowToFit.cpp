#include "app/window/pages/GrowToFit.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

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
    const wxSize minimum = sizer->ComputeFittingWindowSize(frame);
    frame->SetMinSize(minimum);
    auto* topLevel = dynamic_cast<wxTopLevelWindow*>(frame);
    const bool maximized = topLevel && topLevel->IsMaximized();
    const wxSize size = frame->GetSize();
    if (!maximized && (size.x < minimum.x || size.y < minimum.y)) {
        wxSize grown = size;
        grown.IncTo(minimum);
        frame->SetSize(grown);
    }
    frame->Layout();
}

}  // namespace Zintra::Pages
