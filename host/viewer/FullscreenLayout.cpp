/*
 * Hides everything beside the panel for full screen and records each sizer item's visibility and
 * border, then replays those records to undo it. Walk recurses through nested sizers, so a sizer
 * that holds the panel stays shown.
 */
#include "host/viewer/FullscreenLayout.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

namespace QV::Host::Param {

FullscreenLayout::FullscreenLayout(wxTopLevelWindow* frame, wxWindow* panel) : frame_(frame)
{
    if (wxSizer* top = frame_->GetSizer())
        Walk(top, panel);
    frame_->ShowFullScreen(true, wxFULLSCREEN_ALL);
    frame_->Layout();
    panel->SetFocus();
}

bool FullscreenLayout::Walk(wxSizer* sizer, wxWindow* panel)
{
    bool holdsPanel = false;
    std::size_t index = 0;
    for (wxSizerItem* item : sizer->GetChildren()) {
        const SavedItem saved{sizer, index, item->GetBorder()};
        if (!item->IsShown()) {
            hidden_.push_back(saved);
        } else {
            bool leads = item->GetWindow() == panel;
            if (wxSizer* inner = item->GetSizer())
                leads = Walk(inner, panel) || leads;
            shown_.push_back(saved);
            if (!leads)
                sizer->Show(index, false);
            item->SetBorder(0);
            holdsPanel = holdsPanel || leads;
        }
        ++index;
    }
    return holdsPanel;
}

void FullscreenLayout::Restore()
{
    frame_->ShowFullScreen(false, wxFULLSCREEN_ALL);
    for (const SavedItem& s : shown_) {
        // An index past the item count means the sizer lost items meanwhile, so that record is
        // skipped.
        if (s.index >= s.sizer->GetItemCount())
            continue;
        s.sizer->GetItem(s.index)->SetBorder(s.border);
        s.sizer->Show(s.index, true);
    }
    for (const SavedItem& s : hidden_) {
        if (s.index < s.sizer->GetItemCount())
            s.sizer->Show(s.index, false);
    }
    frame_->Layout();
}

}  // namespace QV::Host::Param
