#pragma once
// The preview's model: the per-image records, zoom and pan, the fit and
// show-original requests, the two locks shared with the background worker,
// and the render level through which updates are carried out in the GUI
// thread's idle time.
//
// Threads: everything runs on the GUI thread except BackgroundRenderFinished
// (the worker). Flags the worker writes or reads (failed, rendering, the
// record flags) are atomic; the render level is read and written under the
// queue lock. Lock order: the render lock before the queue lock.
#include <wx/gdicmn.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/param/ParameterEntry.h"
#include "host/param/ParameterSetHolder.h"
#include "host/param/Parameters.h"
#include "host/system/CriticalSection.h"

class wxDC;
class wxWindow;

namespace QV::Host::Param {

class ViewerBase {
public:
    static constexpr std::uint64_t kZoomParameterIndex = 1000000;

    ViewerBase(Parameters* parameters, wxWindow* panel);
    virtual ~ViewerBase();
    ViewerBase(const ViewerBase&) = delete;
    ViewerBase& operator=(const ViewerBase&) = delete;

    virtual void OnBeforeRender() {}
    virtual void OnBackgroundRenderFinished() {}
    // rect: x, y, width and height in panel pixels; written back (empty when
    // the render failed).
    virtual void Update(wxRect& rect) = 0;
    virtual void Draw(wxRect& rect, wxDC& dc, int& status) = 0;
    virtual std::int64_t GetImageWidth() = 0;
    virtual std::int64_t GetImageHeight() = 0;
    virtual double GetContentScaleFactor();
    virtual bool GetPixel(float out[4], int x, int y) = 0;
    virtual void ConvertCoords(int x, int y, int& outX, int& outY, bool toView) = 0;
    virtual void ReportErrors() = 0;
    virtual bool IsWorkerRunning() = 0;
    virtual bool IsBusy() = 0;
    virtual void CancelRender() = 0;
    virtual void WaitIdle() = 0;
    virtual bool PollProgress() = 0;
    virtual void SetOrigin(int x, int y) = 0;

    // ---- Zoom controls ----
    // Remembers the controls that show the zoom entry; their validators are
    // asked to show each new zoom.
    void BindZoomControls(wxWindow* text, wxWindow* slider);
    ParameterEntry& ZoomEntry() { return zoomEntry_; }

    // ---- Change notifications ----
    void ParametersChanged();
    void Refresh(bool force);
    bool NeedsUpdate();
    void ContinueUpdate(wxRect rect);
    void BackgroundRenderFinished(bool interrupted, std::uint64_t imageIndex, bool failed);

    // ---- View commands ----
    void SetZoom(float z);
    void ZoomIn();
    void ZoomOut();
    void ResetView();
    void ResetViewAndSource();
    void SetShowOriginal(bool on);
    bool Undo();
    bool Redo();
    bool RevertToMark();
    void SetRevertMark();
    bool CanUndo();
    bool CanRedo();

    // ---- Queries ----
    bool TryIsBusy();
    int GetRenderLevel();
    void SetRenderLevel(int level);
    void RaiseRenderLevel(int level);
    float GetZoom() const { return zoom_; }
    std::int32_t PanX() const { return panX_; }
    std::int32_t PanY() const { return panY_; }
    bool IsFailed() const { return failed_.load(); }
    bool IsRendering() const { return rendering_.load(); }
    bool IsShowingOriginal() const { return showOriginal_; }
    bool IsSourceValid() const { return sourceValid_; }
    bool IsFitRequested() const { return fitRequested_; }
    // The picture was fitted and has not been zoomed or panned since.
    bool IsFitted() const { return fitted_; }
    void SetBusyCursor(bool on) { busyCursor_ = on; }
    std::uint64_t CurrentImage() const { return currentImage_; }
    ParameterSetHolder& Record(std::uint64_t k) { return records_[k]; }
    ParameterSetHolder& CurrentRecord() { return records_[currentImage_]; }
    Parameters& CurrentSet() { return *records_[currentImage_].Set(); }
    System::CriticalSection& RenderLock() { return renderLock_; }
    System::CriticalSection& QueueLock() { return queueLock_; }
    void GetPolledProgress(std::uint64_t& done, std::uint64_t& total) const
    {
        done = polledDone_;
        total = polledTotal_;
    }

    // The Caps Lock state (its toggle, not whether it is held): the
    // toolkit's by default; tests put a stand-in here.
    void SetCapsLockQuery(std::function<bool()> query) { capsLock_ = std::move(query); }
    bool CapsLockOn() const { return capsLock_ && capsLock_(); }

    wxWindow* GetPanel() const { return panel_; }
    void SetPanel(wxWindow* panel) { panel_ = panel; }
    // The panel stops drawing through this viewer (the viewer keeps its
    // pointer to the panel).
    void UnlinkPanelWindow();

protected:
    // Called by every render with its view rectangle before anything else:
    // when the view's size changed since the last render, a fitted picture
    // is fitted and centred again, and a zoomed or panned one keeps the
    // picture point that lay at the view's centre there.
    void FollowViewSize(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

    // The panel's part of the platform, behind hooks so that the model runs
    // without a window: whether there is a panel, its drawing size, a full
    // repaint, and the idle wake-up.
    virtual bool HasPanel() const { return panel_ != nullptr; }
    virtual wxSize PanelDrawingSize() const;
    virtual void RepaintPanel();
    virtual void WakeGui();
    // After an undo step: the controls of the top-level window show the
    // restored values.
    virtual void TransferToControls();

    std::vector<ParameterSetHolder> records_;
    wxWindow* panel_;
    wxWindow* zoomText_ = nullptr;
    wxWindow* zoomSlider_ = nullptr;
    ParameterEntry zoomEntry_;
    float zoom_ = 1.0f;
    std::int32_t panX_ = 0, panY_ = 0;
    std::int32_t anchorX_ = 0, anchorY_ = 0;
    std::uint64_t polledDone_ = 0, polledTotal_ = 0;
    std::uint64_t currentImage_ = 0;
    System::CriticalSection renderLock_;
    System::CriticalSection queueLock_;
    std::atomic<bool> failed_{false};
    bool rescalePending_ = false;
    bool fitRequested_ = true;
    bool fitted_ = false;
    std::int32_t viewX0_ = 0, viewY0_ = 0, viewX1_ = 0, viewY1_ = 0;  // the last render's view
    bool sourceValid_ = false;
    bool showOriginal_ = false;
    bool busyCursor_ = false;
    std::atomic<bool> rendering_{false};

private:
    bool AfterHistoryStep(bool changed);

    int renderLevel_ = 0;  // under the queue lock
    std::function<bool()> capsLock_;
};

}  // namespace QV::Host::Param
