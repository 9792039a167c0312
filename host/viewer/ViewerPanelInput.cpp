// The viewer panel's mouse and keyboard: panning with the left button, the
// context menu on the right, Escape out of full screen.
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <cmath>

#include "host/viewer/ViewerBase.h"
#include "host/viewer/ViewerPanel.h"

namespace QV::Host::Param {

void ViewerPanel::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    if (!viewer_)
        return;
    const double s = viewer_->GetContentScaleFactor();
    dragStartX_ = event.GetX() - static_cast<int>(std::trunc(viewer_->PanX() / s));
    dragStartY_ = event.GetY() - static_cast<int>(std::trunc(viewer_->PanY() / s));
    panning_ = true;
    SetCursor(closedHand_);
    if (!HasCapture())
        CaptureMouse();
}

void ViewerPanel::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    if (panning_ && viewer_ && event.LeftIsDown() && event.Dragging())
        viewer_->SetOrigin(event.GetX() - dragStartX_, event.GetY() - dragStartY_);
}

void ViewerPanel::EndPanning()
{
    panning_ = false;
    SetCursor(openHand_);
}

void ViewerPanel::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (HasCapture())
        ReleaseMouse();
    EndPanning();
}

// Another window took the mouse (a dialog, a grab): the drag is over.
void ViewerPanel::OnCaptureLost(wxMouseCaptureLostEvent&) { EndPanning(); }

void ViewerPanel::OnRightDown(wxMouseEvent& event)
{
    wxMenu menu;
    BuildContextMenu(menu);
    // The chosen command travels up to the frame like any menu command.
    PopupMenu(&menu, event.GetPosition());
}

void ViewerPanel::OnKeyDown(wxKeyEvent& event)
{
    const wxWindow* top = wxGetTopLevelParent(this);
    const auto* frame = dynamic_cast<const wxTopLevelWindow*>(top);
    if (event.GetKeyCode() == WXK_ESCAPE && frame && frame->IsFullScreen()) {
        LeaveFullscreen();
        return;
    }
    event.Skip();
}

}  // namespace QV::Host::Param
