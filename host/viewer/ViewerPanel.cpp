#include "host/viewer/ViewerPanel.h"

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "host/param/ParamFrame.h"
#include "host/viewer/FullscreenLayout.h"
#include "host/viewer/HandCursors.h"
#include "host/viewer/ViewerBase.h"

namespace QV::Host::Param {

wxIMPLEMENT_DYNAMIC_CLASS(ViewerPanel, wxWindow);

wxBEGIN_EVENT_TABLE(ViewerPanel, wxWindow)
    EVT_PAINT(ViewerPanel::OnPaint)
    EVT_IDLE(ViewerPanel::OnIdle)
    EVT_ERASE_BACKGROUND(ViewerPanel::OnEraseBackground)
    EVT_KEY_DOWN(ViewerPanel::OnKeyDown)
    EVT_LEFT_DOWN(ViewerPanel::OnLeftDown)
    EVT_LEFT_UP(ViewerPanel::OnLeftUp)
    EVT_RIGHT_DOWN(ViewerPanel::OnRightDown)
    EVT_MOTION(ViewerPanel::OnMotion)
    EVT_MOUSE_CAPTURE_LOST(ViewerPanel::OnCaptureLost)
wxEND_EVENT_TABLE()

namespace {

wxString Tr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

struct Shortcut {
    int key;
    int command;
    int modifiers = wxACCEL_CTRL;
};

// Ctrl with each key; the character keys in lower case. Ctrl+O is not
// among them: it belongs to the File menu's Open, and a frame's table would
// take it from the menu. The "+" that the menu names is Shift with "=" on a
// US keyboard: the toolkit reports that key as "=" with Shift down.
constexpr Shortcut kShortcuts[ViewerPanel::kAcceleratorCount] = {
    {'i', wxID_ZOOM_IN},
    {'=', wxID_ZOOM_IN},
    {'=', wxID_ZOOM_IN, wxACCEL_CTRL | wxACCEL_SHIFT},
    {'+', wxID_ZOOM_IN},
    {'-', wxID_ZOOM_OUT},
    {WXK_ADD, wxID_ZOOM_IN},
    {WXK_SUBTRACT, wxID_ZOOM_OUT},
    {WXK_NUMPAD_ADD, wxID_ZOOM_IN},
    {WXK_NUMPAD_SUBTRACT, wxID_ZOOM_OUT},
    {'r', wxID_ZOOM_FIT},
    {'g', ParamFrame::kShowOriginalId},
    {'y', wxID_REDO},
    {'z', wxID_UNDO},
    {'f', ParamFrame::kFullscreenId},
};

}  // namespace

ViewerPanel::ViewerPanel() { Init(); }

ViewerPanel::ViewerPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxString& name)
{
    Init();
    Create(parent, id, pos, size, style, name);
}

void ViewerPanel::Init()
{
    openHand_ = HandCursor(Hand::Open);
    closedHand_ = HandCursor(Hand::Closed);
}

bool ViewerPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxString& name)
{
    if (!wxWindow::Create(parent, id, pos, size, style, name))
        return false;
    // Painted whole every time: the toolkit must not clear it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(openHand_);
    return true;
}

ViewerPanel::~ViewerPanel()
{
    // A viewer that outlives the panel must not call into it.
    if (viewer_ && viewer_->GetPanel() == this)
        viewer_->SetPanel(nullptr);
}

void ViewerPanel::SetViewer(ViewerBase* viewer)
{
    viewer_ = viewer;
    if (viewer_)
        viewer_->SetPanel(this);
}

bool ViewerPanel::CapsLockOn() const { return viewer_ ? viewer_->CapsLockOn() : wxGetKeyState(WXK_CAPITAL); }

// ---- Commands ----

void ViewerPanel::BuildContextMenu(wxMenu& menu)
{
    menu.Append(wxID_ZOOM_IN, Tr("Zoom In\tCtrl++"));
    menu.Append(wxID_ZOOM_OUT, Tr("Zoom Out\tCtrl+-"));
    menu.Append(wxID_ZOOM_FIT, Tr("Reset Viewer\tCtrl+R"));
    menu.AppendCheckItem(ParamFrame::kShowOriginalId, Tr("Show Original\tCtrl+G"));
    menu.Check(ParamFrame::kShowOriginalId, viewer_ && viewer_->IsShowingOriginal());
    menu.AppendCheckItem(wxID_UNDO, Tr("Undo\tCtrl+Z"));
    menu.Enable(wxID_UNDO, viewer_ && viewer_->CanUndo());
    menu.AppendCheckItem(wxID_REDO, Tr("Redo\tCtrl+Y"));
    menu.Enable(wxID_REDO, viewer_ && viewer_->CanRedo());
    const bool full = fullscreen_ && fullscreen_->Frame()->IsFullScreen();
    menu.Append(ParamFrame::kFullscreenId, Tr(full ? "Exit Fullscreen\tCtrl+F" : "View Fullscreen\tCtrl+F"));
}

int ViewerPanel::GetAccelerators(wxAcceleratorEntry* entries)
{
    for (int i = 0; i < kAcceleratorCount; ++i)
        entries[i].Set(kShortcuts[i].modifiers, kShortcuts[i].key, kShortcuts[i].command);
    return kAcceleratorCount;
}

// ---- Painting ----

void ViewerPanel::FillBlack(wxDC& dc, int x, int y, int width, int height)
{
    if (width > 0 && height > 0)
        dc.DrawRectangle(x, y, width, height);
}

void ViewerPanel::DrawCentredMessage(wxDC& dc, const wxString& text, wxSize size)
{
    FillBlack(dc, 0, 0, size.x, size.y);
    const wxSize extent = dc.GetTextExtent(text);
    dc.SetTextForeground(*wxRED);
    dc.SetTextBackground(*wxBLACK);
    dc.DrawText(text, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
}

void ViewerPanel::Paint(wxDC& dc)
{
    const wxSize size = DrawingSize();
    const int W = size.x, H = size.y;
    // Filled by the brush alone: with a pen the toolkit's vector drawing
    // leaves a faint seam along the right and bottom edges.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    if (W < 16 || H < 16 || !viewer_) {
        FillBlack(dc, 0, 0, W, H);
        return;
    }
    if (CapsLockOn()) {
        refreshDisabledShown_ = true;
        DrawCentredMessage(dc, Tr("Refresh Disabled (release Caps Lock to refresh)"), size);
        return;
    }
    if (viewer_->IsFailed()) {
        DrawCentredMessage(dc, Tr("Render Failed"), size);
        return;
    }
    refreshDisabledShown_ = false;
    wxRect r(2, 2, W - 4, H - 4);
    int status = 0;
    viewer_->Draw(r, dc, status);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    // No picture (no file open, or nothing could be drawn): an empty view,
    // without a frame or a label about a picture that is not there.
    if (r.width <= 0 || r.height <= 0) {
        FillBlack(dc, 0, 0, W, H);
        return;
    }
    // Only the bands around the image: drawing it once avoids flicker.
    FillBlack(dc, 0, 0, W, r.y);
    FillBlack(dc, 0, r.y, r.x, r.height);
    FillBlack(dc, r.x + r.width, r.y, W - r.width - r.x, r.height);
    FillBlack(dc, 0, r.y + r.height, W, H - r.height - r.y);
    if (status == 1) {
        const wxString original = Tr("Original");
        const wxColour yellow(255, 255, 0);
        dc.SetTextForeground(yellow);
        dc.SetTextBackground(*wxBLACK);
        dc.DrawText(original, W - dc.GetTextExtent(original).x - 8, 8);
        dc.SetPen(wxPen(yellow, 1));
    } else if (status == 3) {
        dc.SetPen(*wxRED_PEN);
    } else {
        dc.SetPen(*wxGREY_PEN);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r.x - 2, r.y - 2, r.width + 4, r.height + 4);
}

void ViewerPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (painting_ || (viewer_ && viewer_->IsRendering()))
        return;
    painting_ = true;
    Paint(dc);
    painting_ = false;
}

// ---- Idle time: background renders carried on ----

void ViewerPanel::OnIdle(wxIdleEvent& event)
{
    if (!viewer_)
        return;
    viewer_->OnBeforeRender();
    if (refreshDisabledShown_ && !CapsLockOn()) {
        Refresh(false);
    } else if (viewer_->NeedsUpdate() && !refreshDisabledShown_ && !CapsLockOn() && !viewer_->IsFailed()) {
        const wxSize size = DrawingSize();
        if (UpdateProgressGauge())
            event.RequestMore();  // one layout change per pass
        else
            viewer_->ContinueUpdate(wxRect(2, 2, size.x - 4, size.y - 4));
    }
    UpdateProgressGauge();
    viewer_->ReportErrors();
}

// ---- Full screen ----

void ViewerPanel::EnterFullscreen()
{
    if (fullscreen_)
        return;
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this)))
        fullscreen_ = std::make_unique<FullscreenLayout>(frame, this);
}

void ViewerPanel::LeaveFullscreen()
{
    if (fullscreen_) {
        const std::unique_ptr<FullscreenLayout> layout = std::move(fullscreen_);
        layout->Restore();
        MatchGaugeToProgress();
    } else if (auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this))) {
        if (frame->IsFullScreen())
            frame->ShowFullScreen(false, wxFULLSCREEN_ALL);
    }
}

}  // namespace QV::Host::Param
