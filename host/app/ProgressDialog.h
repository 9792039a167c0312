#pragma once
// The modal dialog shown while a batch is checked or renders: a line of text, a gauge and
// Cancel. The batch's worker never touches it: it changes the host's
// counters and queues update events (PostUpdate), which the dialog's handler
// reads on the GUI thread. Cancel, Escape and the close box do not end the
// dialog at once: they set the host's cancel flag and the dialog says that it
// is cancelling until the worker has given its result, so the window never
// hangs without a word while a tile finishes.
#include <wx/dialog.h>

#include <cstdint>

#include "host/app/ProgressUpdates.h"

class wxButton;
class wxGauge;
class wxStaticText;

namespace QV::Host::App {

class Host;

// What the gauge shows for a pair of folded counters.
struct GaugeStep {
    enum Kind { Keep, Pulse, Set } kind = Keep;
    int value = 0;  // per mille, for Set
};
GaugeStep GaugeFor(std::uint64_t done, std::uint64_t total);

class ProgressDialog : public wxDialog, public ProgressUpdates {
public:
    static constexpr int kUpdateId = 900001;
    static constexpr int kGaugeRange = 1000;

    ProgressDialog(Host* host, wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Any thread.
    void PostUpdate() override;
    // The batch's thread, under the host lock.
    void SetResult(int result) override;

    // GUI thread.
    // The line shown beside the gauge ("Rendering..." at first).
    void SetStatus(const wxString& text);
    bool IsCancelling() const { return cancelling_; }
    wxGauge* GetGauge() const { return gauge_; }
    wxStaticText* GetText() const { return text_; }

private:
    void OnUpdate(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void Cancel();

    Host* host_;
    wxGauge* gauge_ = nullptr;
    wxStaticText* text_ = nullptr;
    wxButton* cancelButton_ = nullptr;
    std::uint64_t lastDone_ = 0;
    std::uint64_t lastTotal_ = 0;
    int result_ = 0;  // guarded by the host lock
    bool cancelling_ = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace QV::Host::App
