#pragma once
// The window that shows the preview: paints through its viewer, pans with
// the left button, offers the viewer's commands in a context menu and as
// shortcuts, carries background renders on in idle time, shows a progress
// gauge under itself while one runs, and can fill the screen alone.
//
// The panel may exist before its viewer (the window layout creates it by id
// and the frame links the viewer later) and outlive the link (the viewer
// unlinks itself when it stops): every handler tolerates a missing viewer.
#include <wx/accel.h>
#include <wx/cursor.h>
#include <wx/window.h>

#include <memory>

class wxDC;
class wxGauge;
class wxMenu;

namespace QV::Host::Param {

class FullscreenLayout;
class ViewerBase;

class ViewerPanel : public wxWindow {
public:
    static constexpr int kAcceleratorCount = 14;

    ViewerPanel();
    ViewerPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "viewerPanel");
    ~ViewerPanel() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "viewerPanel");

    // Links the viewer both ways (the viewer also learns its panel); null
    // unlinks the panel only.
    void SetViewer(ViewerBase* viewer);
    ViewerBase* GetViewer() const { return viewer_; }

    // The context menu's entries, with the ticks and enabling of the moment.
    virtual void BuildContextMenu(wxMenu& menu);
    // Writes the panel's shortcuts into entries (room for kAcceleratorCount)
    // and returns their count.
    virtual int GetAccelerators(wxAcceleratorEntry* entries);
    // Draws the whole panel: the image framed by its state, or a message.
    virtual void Paint(wxDC& dc);

    // Shows, hides or moves the gauge after the viewer's progress; true when
    // the layout changed (the gauge was created, shown or hidden).
    bool UpdateProgressGauge();
    // The size the view is laid out in: the client size, or, once the gauge
    // exists, the box holding panel and gauge, so the gauge coming and going
    // does not move the view.
    wxSize DrawingSize() const;
    // Shows the gauge exactly while the last poll saw a render in progress:
    // after the full-screen layout put back what was shown when it began.
    void MatchGaugeToProgress();

    // Full screen: the panel alone on the screen, and back.
    void EnterFullscreen();
    void LeaveFullscreen();
    bool HasFullscreenLayout() const { return fullscreen_ != nullptr; }

    // For tests and the frame.
    wxGauge* GetGauge() const { return gauge_; }
    bool IsPanning() const { return panning_; }
    bool IsRefreshDisabledShown() const { return refreshDisabledShown_; }
    const wxCursor& OpenHandCursor() const { return openHand_; }
    const wxCursor& ClosedHandCursor() const { return closedHand_; }

private:
    void Init();
    bool CapsLockOn() const;
    void FillBlack(wxDC& dc, int x, int y, int width, int height);
    void DrawCentredMessage(wxDC& dc, const wxString& text, wxSize size);
    void EndPanning();

    void OnPaint(wxPaintEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    ViewerBase* viewer_ = nullptr;
    int dragStartX_ = 0, dragStartY_ = 0;
    std::unique_ptr<FullscreenLayout> fullscreen_;
    wxGauge* gauge_ = nullptr;  // owned by the parent window
    bool painting_ = false;
    bool refreshDisabledShown_ = false;
    bool panning_ = false;
    wxCursor openHand_, closedHand_;

    wxDECLARE_DYNAMIC_CLASS(ViewerPanel);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace QV::Host::Param
