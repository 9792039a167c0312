// The progress gauge under the viewer panel: created on the first progress
// of a background render, then only shown and hidden.
#include <wx/gauge.h>
#include <wx/sizer.h>

#include "host/viewer/ViewerBase.h"
#include "host/viewer/ViewerPanel.h"

namespace QV::Host::Param {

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
    const bool fraction = total != 0 && done < total;
    wxSizer* box = GetContainingSizer();
    if (!pulse && !fraction) {
        // The render ended (or reported its end): hide the gauge.
        if (!gauge_ || !box || !gauge_->IsShown())
            return false;
        box->Show(gauge_, false);
        box->Layout();
        return true;
    }
    bool changed = false;
    if (gauge_) {
        if (box && !gauge_->IsShown()) {
            box->Show(gauge_, true);
            box->Layout();
            changed = true;
        }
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
    wxSizer* box = GetContainingSizer();
    if (!gauge_ || !viewer_ || !box)
        return;
    std::uint64_t done = 0, total = 0;
    viewer_->GetPolledProgress(done, total);
    const bool running = (done != 0 && total == 0) || (total != 0 && done < total);
    if (gauge_->IsShown() != running) {
        box->Show(gauge_, running);
        box->Layout();
    }
}

}  // namespace QV::Host::Param
