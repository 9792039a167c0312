/*
 * Carries out the viewer model's GUI-side work: zoom and pan changes, parameter-change
 * notifications, undo steps, and the render level that the panel's idle handler steps down. A
 * parameter change marks the current record dirty and either updates at once or defers by raising
 * the level to 2. BackgroundRenderFinished, run by the worker, raises the level to at least 1 and
 * wakes idle processing. NeedsUpdate and ContinueUpdate then take the level from 3 or 2 to 1 and
 * from 1 to 0, repainting at 0. The level is read and written only under the queue lock, and the
 * busy checks try the render lock rather than waiting on it.
 */
#include "host/viewer/ViewerBase.h"

#include <wx/app.h>
#include <wx/slider.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/validate.h>
#include <wx/window.h>

#include <algorithm>
#include <mutex>

#include "host/param/ParamControls.h"
#include "host/viewer/ViewerPanel.h"
#include "host/viewer/ViewerZoom.h"

namespace QV::Host::Param {

using QueueHold = std::lock_guard<System::CriticalSection>;

// The zoom entry holds percent, so 100 means zoom_ 1.0; the hard limits of 1 to 800 percent bound
// zoom_ to 0.01 to 8 in SetZoom.
ViewerBase::ViewerBase(Parameters* parameters, wxWindow* panel)
    : panel_(panel), zoomEntry_(ParamKind::Double, "Zoom", 0, 0, ParamFlag::NotScaled)
{
    zoomEntry_.value = ValueRecord::Double(100);
    zoomEntry_.defaultValue = ValueRecord::Double(100);
    zoomEntry_.sliderMin = ValueRecord::Double(1);
    zoomEntry_.sliderMax = ValueRecord::Double(400);
    zoomEntry_.hardMin = ValueRecord::Double(1);
    zoomEntry_.hardMax = ValueRecord::Double(800);
    zoomEntry_.displayScale = 1;
    zoomEntry_.link = -1;
    capsLock_ = [] { return wxGetKeyState(WXK_CAPITAL); };
    // Starts with one record, so CurrentRecord and CurrentSet are valid for currentImage_ 0 from
    // construction on.
    records_.emplace_back(parameters, true);
}

ViewerBase::~ViewerBase()
{
    // A panel that outlives the viewer must not draw through it.
    if (auto* panel = dynamic_cast<ViewerPanel*>(panel_); panel && panel->GetViewer() == this)
        panel->SetViewer(nullptr);
}

// The panel is cleared only while it still points here, so another viewer that has since taken the
// panel stays linked.
void ViewerBase::UnlinkPanelWindow()
{
    if (auto* panel = dynamic_cast<ViewerPanel*>(panel_); panel && panel->GetViewer() == this)
        panel->SetViewer(nullptr);
}

double ViewerBase::GetContentScaleFactor() { return panel_ ? panel_->GetContentScaleFactor() : 1.0; }

// Both pointers are kept even without a text control, because SetZoom asks their validators to
// show each new zoom; a slider that is not a wxSlider binds as null.
void ViewerBase::BindZoomControls(wxWindow* text, wxWindow* slider)
{
    zoomText_ = text;
    zoomSlider_ = slider;
    // The controls show and edit the viewer's own "Zoom" entry.
    if (text)
        BindParameterControl(&zoomEntry_, kZoomParameterIndex, text, dynamic_cast<wxSlider*>(slider));
}

// ---- Render level ----

int ViewerBase::GetRenderLevel()
{
    QueueHold hold(queueLock_);
    return renderLevel_;
}

void ViewerBase::SetRenderLevel(int level)
{
    QueueHold hold(queueLock_);
    renderLevel_ = level;
}

void ViewerBase::RaiseRenderLevel(int level)
{
    QueueHold hold(queueLock_);
    // Never lowers the level: a pending 3 stays 3 when 1 is raised.
    renderLevel_ = std::max(renderLevel_, level);
}

bool ViewerBase::TryIsBusy()
{
    // A lock that cannot be taken means a render holds it, which counts as busy without waiting;
    // otherwise IsBusy is asked while the lock is held.
    System::TryLockGuard hold(renderLock_);
    if (!hold.Locked())
        return true;
    return IsBusy();
}

// ---- Change notifications ----

void ViewerBase::ParametersChanged()
{
    failed_ = false;
    // Only the first change after the record was clean cancels a running render; later changes
    // while it is already dirty leave the render going.
    if (!CurrentRecord().dirty.load())
        CancelRender();
    CurrentRecord().dirty = true;
    Refresh(false);
}

void ViewerBase::Refresh(bool force)
{
    if (!HasPanel())
        return;
    // With a worker running, Caps Lock cancels the render and falls through to a repaint. A
    // non-forced refresh of a dirty record either defers to idle time (level 2) while the set has
    // an open group, or updates the inset drawing rect at once without repainting.
    if (IsWorkerRunning()) {
        if (CapsLockOn()) {
            CancelRender();
        } else if (!force && CurrentRecord().dirty.load()) {
            if (CurrentSet().GroupDepth() > 0) {
                RaiseRenderLevel(2);
            } else {
                const wxSize size = PanelDrawingSize();
                // The 2-pixel inset matches the rect that Paint and OnIdle pass, leaving room for
                // the frame drawn around the picture.
                wxRect rect(2, 2, size.x - 4, size.y - 4);
                Update(rect);
            }
            return;
        }
    }
    RepaintPanel();
}

bool ViewerBase::NeedsUpdate()
{
    if (TryIsBusy())
        return false;
    return GetRenderLevel() != 0;
}

void ViewerBase::ContinueUpdate(wxRect rect)
{
    // Lowers the level to `to` only when nothing raised it past `from`
    // meanwhile (an update may have raised it again).
    auto lowerIfStill = [this](int from, int to) {
        QueueHold hold(queueLock_);
        if (renderLevel_ == from)
            renderLevel_ = to;
    };
    // Level 2 is a deferred parameter update and level 3 also rebuilds the source. While busy
    // nothing changes, and the next idle pass retries; an idle level 2 updates, drops to 1, and
    // the same call then drops to 0 and repaints.
    const int level = GetRenderLevel();
    if (level == 2) {
        if (CapsLockOn()) {
            CancelRender();
            lowerIfStill(2, 1);
        } else if (!TryIsBusy()) {
            wxRect r = rect;
            Update(r);
            lowerIfStill(2, 1);
        }
    } else if (level == 3) {
        if (!TryIsBusy()) {
            sourceValid_ = false;
            wxRect r = rect;
            Update(r);
            SetRenderLevel(1);
        }
    }
    if (GetRenderLevel() == 1 && !TryIsBusy()) {
        SetRenderLevel(0);
        RepaintPanel();
    }
}

void ViewerBase::BackgroundRenderFinished(bool interrupted, std::uint64_t imageIndex, bool failed)
{
    // An interrupted render leaves its image dirty so that it is rendered again; an index outside
    // records_ is ignored.
    if (interrupted && imageIndex < records_.size())
        records_[imageIndex].dirty = true;
    if (failed)
        failed_ = true;
    // Level 1 makes the next ContinueUpdate repaint; WakeGui makes sure an idle event comes to run
    // it.
    RaiseRenderLevel(1);
    OnBackgroundRenderFinished();
    WakeGui();
}

// ---- View commands ----

void ViewerBase::SetZoom(float z)
{
    const auto hardMin = static_cast<float>(zoomEntry_.hardMin.x.AsDouble());
    const auto hardMax = static_cast<float>(zoomEntry_.hardMax.x.AsDouble());
    // z is a factor and the limits are percent: z 0.005 (0.5%) becomes 0.01, and z 10 (1000%)
    // becomes 8.
    if (z * 100.0f < hardMin)
        z = hardMin / 100.0f;
    if (z * 100.0f > hardMax)
        z = hardMax / 100.0f;
    const float z0 = zoom_;
    if (SameScale(z, z0))
        return;
    // The pan is recomputed while zoom_ still holds the old value, from the anchor and both zooms.
    panX_ = AnchoredPan(panX_, anchorX_, z0, z);
    panY_ = AnchoredPan(panY_, anchorY_, z0, z);
    // Set when either zoom is below 1: going from 0.5 to 2 sets it, but going from 2 to 4 does
    // not.
    if (z0 < 1.0f || z < 1.0f) {
        failed_ = false;
        rescalePending_ = true;
    }
    zoom_ = z;
    fitted_ = false;
    zoomEntry_.value = ValueRecord::Double(double(z) * 100.0);
    Refresh(true);
    for (wxWindow* control : {zoomText_, zoomSlider_})
        if (control && control->GetValidator())
            control->GetValidator()->TransferToWindow();
}

void ViewerBase::FollowViewSize(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    // An empty view (a panel being laid out) shows nothing and is not kept.
    if (x1 <= x0 || y1 <= y0)
        return;
    // The first render only records its view, because there is no earlier size to compare with; a
    // move without a change of size leaves the pan alone.
    const bool had = viewX1_ > viewX0_ && viewY1_ > viewY0_;
    const bool resized = had && (x1 - x0 != viewX1_ - viewX0_ || y1 - y0 != viewY1_ - viewY0_);
    if (resized) {
        if (fitted_) {
            fitRequested_ = true;
        } else if (!fitRequested_) {
            // The pan is relative to the view's origin; the centre moves by
            // half the change of size.
            panX_ += ((x0 + x1) / 2 - x0) - ((viewX0_ + viewX1_) / 2 - viewX0_);
            panY_ += ((y0 + y1) / 2 - y0) - ((viewY0_ + viewY1_) / 2 - viewY0_);
        }
    }
    viewX0_ = x0;
    viewY0_ = y0;
    viewX1_ = x1;
    viewY1_ = y1;
}

void ViewerBase::ZoomIn() { SetZoom(ZoomInStep(zoom_)); }
void ViewerBase::ZoomOut() { SetZoom(ZoomOutStep(zoom_)); }

void ViewerBase::ResetView()
{
    failed_ = false;
    showOriginal_ = false;
    // The fit takes effect at the next render, which reads fitRequested_.
    fitRequested_ = true;
    Refresh(false);
}

void ViewerBase::ResetViewAndSource()
{
    ResetView();
    sourceValid_ = false;
}

void ViewerBase::SetShowOriginal(bool on)
{
    if (on == showOriginal_)
        return;
    showOriginal_ = on;
    Refresh(false);
}

bool ViewerBase::AfterHistoryStep(bool changed)
{
    // Parameters are re-rendered and the controls refreshed only when the history step changed
    // something.
    if (!changed)
        return false;
    ParametersChanged();
    TransferToControls();
    return true;
}

bool ViewerBase::Undo() { return AfterHistoryStep(CurrentSet().Undo()); }
bool ViewerBase::Redo() { return AfterHistoryStep(CurrentSet().Redo()); }
bool ViewerBase::RevertToMark() { return AfterHistoryStep(CurrentSet().RevertToMark()); }
void ViewerBase::SetRevertMark() { CurrentSet().SetRevertMark(CurrentSet().UndoList().size() + 1); }
bool ViewerBase::CanUndo() { return !CurrentSet().UndoList().empty(); }
bool ViewerBase::CanRedo() { return !CurrentSet().RedoList().empty(); }

// ---- Platform hooks ----

wxSize ViewerBase::PanelDrawingSize() const
{
    // A ViewerPanel reports its own drawing size, which is its box's size once the gauge exists;
    // another window reports its client size, and no panel gives an empty size.
    if (const auto* panel = dynamic_cast<const ViewerPanel*>(panel_))
        return panel->DrawingSize();
    return panel_ ? panel_->GetClientSize() : wxSize();
}

void ViewerBase::RepaintPanel()
{
    if (panel_)
        panel_->Refresh(true);
}

void ViewerBase::WakeGui() { wxWakeUpIdle(); }

void ViewerBase::TransferToControls()
{
    // Walks up to the first top-level window so that its validators show the restored values; the
    // extra style lets that window receive UI update events.
    for (wxWindow* w = panel_; w; w = w->GetParent()) {
        if (w->IsTopLevel()) {
            w->TransferDataToWindow();
            w->SetExtraStyle(w->GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES);
            break;
        }
    }
}

}  // namespace QV::Host::Param
