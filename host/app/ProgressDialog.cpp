#include "host/app/ProgressDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <mutex>

#include "host/app/Host.h"

namespace QV::Host::App {

wxBEGIN_EVENT_TABLE(ProgressDialog, wxDialog)
    EVT_CLOSE(ProgressDialog::OnClose)
wxEND_EVENT_TABLE()

GaugeStep GaugeFor(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return done > 0 ? GaugeStep{GaugeStep::Pulse, 0} : GaugeStep{};
    if (done >= total)
        return {};
    return {GaugeStep::Set, int(float(done) / float(total) * float(ProgressDialog::kGaugeRange))};
}

ProgressDialog::ProgressDialog(Host* host, wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style), host_(host)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    text_ = new wxStaticText(this, wxID_ANY, wxGetTranslation("Rendering..."), wxDefaultPosition, wxDefaultSize, 0,
                             "staticText");
    line->Add(text_, 0, wxALL | wxALIGN_CENTER, 5);
    gauge_ = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, wxSize(100, -1), wxGA_HORIZONTAL,
                         wxDefaultValidator, "gauge");
    line->Add(gauge_, 0, wxALL | wxALIGN_CENTER, 5);
    outer->Add(line, 0, wxALL | wxALIGN_CENTER, 5);
    auto* buttons = new wxStdDialogButtonSizer();
    cancelButton_ = new wxButton(this, wxID_CANCEL);
    buttons->AddButton(cancelButton_);
    buttons->Realize();
    outer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(outer);
    // Over the window it belongs to, not where the window manager puts a
    // new window (the screen's corner under openbox, which ignores a place
    // asked for before the dialog is shown).
    CentreOnParent();
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown())
            CallAfter([this] { CentreOnParent(); });
        event.Skip();
    });

    Bind(wxEVT_MENU, &ProgressDialog::OnUpdate, this, kUpdateId);
    // Replaces the toolkit's own Cancel handling, which would end the
    // dialog while the worker still renders.
    Bind(wxEVT_BUTTON, &ProgressDialog::OnCancel, this, wxID_CANCEL);
}

void ProgressDialog::PostUpdate() { wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, kUpdateId)); }

void ProgressDialog::SetResult(int result) { result_ = result; }

void ProgressDialog::OnUpdate(wxCommandEvent&)
{
    std::lock_guard<System::CriticalSection> hold(host_->Lock());
    if (result_ != 0) {
        // Later queued updates may still arrive once the loop has ended.
        if (IsModal())
            EndModal(result_ == 1 ? 1 : 0);
        return;
    }
    std::uint64_t done = 0, total = 0;
    host_->GetProgress(done, total);
    if (done == lastDone_ && total == lastTotal_)
        return;
    lastDone_ = done;
    lastTotal_ = total;
    const GaugeStep step = GaugeFor(done, total);
    if (step.kind == GaugeStep::Pulse)
        gauge_->Pulse();
    else if (step.kind == GaugeStep::Set)
        gauge_->SetValue(step.value);
}

void ProgressDialog::SetStatus(const wxString& text)
{
    text_->SetLabel(text);
    Layout();
    Fit();
}

void ProgressDialog::OnCancel(wxCommandEvent&) { Cancel(); }

void ProgressDialog::OnClose(wxCloseEvent& event)
{
    // The dialog lives until the batch's worker has ended; closing it asks
    // the worker to stop.
    if (event.CanVeto())
        event.Veto();
    Cancel();
}

void ProgressDialog::Cancel()
{
    if (cancelling_)
        return;
    cancelling_ = true;
    host_->SetCancel(true);
    cancelButton_->Disable();
    SetStatus(wxGetTranslation("Cancelling..."));
}

}  // namespace QV::Host::App
