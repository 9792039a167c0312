// The progress gauge under the viewer panel: created on the first progress
// of a background render, then only shown and hidden.
#include <wx/gauge.h>
#include <wx/sizer.h>

#include "host/viewer/ViewerBase.h"
#include "host/viewer/ViewerPanel.h"

namespace QV::Host::Param {

namespace {

// A render under way: it pulses (progress without a total) or is part done.
bool RenderRunning(std::uint64_t done, std::uint64_t total)
{
    return (done != 0 && total == 0) || (total != 0 && done < total);
}

// Shows or hides the gauge in the panel's box; whether that changed it.
bool ShowInBox(wxSizer* box, wxGauge* gauge, bool on)
{
    if (!box || !gauge || gauge->IsShown() == on)
        return false;
    box->Show(gauge, on);
    box->Layout();
    return true;
}

}  // namespace

wxSize ViewerPanel::DrawingSize() const
{
    if (gauge_) {
        if (const wxSizer* box = GetContainingSizer())
            return box->GetSize();
    }
    return GetClientSize();
}

bool ViewerPanel::UpdateProgressGauge()
{
    if (!viewer_ || !viewer_->PollProgress())
        return false;
    std::uint64_t done = 0, total = 0;
    viewer_->GetPolledProgress(done, total);
    const bool pulse = done != 0 && total == 0;
    wxSizer* box = GetContainingSizer();
    // The render ended (or reported its end): hide the gauge.
    if (!RenderRunning(done, total))
        return ShowInBox(box, gauge_, false);
    bool changed = false;
    if (gauge_) {
        changed = ShowInBox(box, gauge_, true);
    } else {
        // The gauge needs the box the panel sits in: without one there is
        // no room to show it, and no gauge.
        wxSizerItem* item = box ? box->GetItem(this) : nullptr;
        if (!item)
            return false;
        const wxPoint position = GetPosition();
        const wxSize size = GetSize();
        // A vertical box takes the panel's place, keeping the item's
        // proportion, flags, border and user data.
        auto* column = new wxBoxSizer(wxVERTICAL);
        item->AssignSizer(column);
        column->Add(this, 1, wxEXPAND, 0);
        gauge_ = new wxGauge(GetParent(), wxID_ANY, 1000, wxDefaultPosition, wxSize(100, -1), wxGA_HORIZONTAL,
                             wxDefaultValidator, "gauge");
        column->Add(gauge_, 0, wxEXPAND, 0);
        column->SetDimension(position, size);
        changed = true;
    }
    // The gauge shows the progress from its first appearance on.
    if (pulse)
        gauge_->Pulse();
    else
        gauge_->SetValue(static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 1000.0));
    return changed;
}

void ViewerPanel::MatchGaugeToProgress()
{
    if (!viewer_)
        return;
    std::uint64_t done = 0, total = 0;
    viewer_->GetPolledProgress(done, total);
    ShowInBox(GetContainingSizer(), gauge_, RenderRunning(done, total));
}

}  // namespace QV::Host::Param
