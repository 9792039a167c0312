// The control table: every parameter's windows found again by id, the
// Supersmart rows' own windows, and the binding of each row to its entry.
#include <wx/intl.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/window/ControlTable.h"
#include "app/window/ZintraUIBase.h"
#include "app/window/pages/FitToText.h"
#include "host/param/ParamControls.h"
#include "host/param/Parameters.h"

namespace Zintra {

namespace {

using K = ControlRowKind;

bool IsSupersmartRow(ControlRowKind kind) { return kind == K::SupersmartShared || kind == K::SupersmartOwn; }

}  // namespace

void ZintraUIBase::BuildControlTable()
{
    controls_.clear();
    controls_.reserve(kControlRows.size());
    // The look-up runs depth first in creation order, so an id borne twice
    // finds the window made first (the Pre-Blur page's "MAIN BLUR" header).
    auto find = [this](int id) { return id >= 0 ? FindWindowById(id, this) : nullptr; };
    std::uint64_t copyOffset = 0;  // position inside a style blur group
    for (std::uint64_t i = 0; i < kControlRows.size(); ++i) {
        const ControlRowIds& ids = kControlRows[i];
        if (IsSupersmartRow(ids.kind))
            continue;  // appended with their group, below
        copyOffset = ids.kind == K::MainBlurCopy ? copyOffset + 1 : 0;
        if (ids.kind == K::MainBlurCopy && IsSupersmartRow(kControlRows[copyOffset - 1].kind)) {
            // The main group's Supersmart windows have no id to look up.
            controls_.push_back(controls_[copyOffset - 1]);
            continue;
        }
        controls_.push_back({find(ids.label), find(ids.value), dynamic_cast<wxSlider*>(find(ids.slider))});
        if (i + 1 < kControlRows.size() && IsSupersmartRow(kControlRows[i + 1].kind))
            AddSupersmartControls(controls_.size() - 4);
    }
}

void ZintraUIBase::AddSupersmartControls(std::uint64_t g)
{
    const ControlTriple radius = controls_[g + 1], thresh = controls_[g + 2];
    wxWindow* page = controls_[g].value ? controls_[g].value->GetParent() : nullptr;
    if (!page || !radius.value || !radius.slider) {
        // A layout without the group: rows without windows.
        controls_.insert(controls_.end(), 3, ControlTriple{});
        return;
    }
    auto label = [page](const char* text) {
        auto* window = new wxStaticText(page, wxID_ANY, wxGetTranslation(text), wxDefaultPosition, wxDefaultSize, 0,
                                        "staticText");
        window->Hide();
        return window;
    };
    wxStaticText* blurring = label("Blurring");
    wxStaticText* testRadius = label("Test Radius");
    wxStaticText* blurRadius = label("Blur Radius");
    // The "Radius" field's width; the height the toolkit gives a field once
    // shown (the one it has before the frame is realised is smaller).
    auto* field = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxSize(radius.value->GetSize().x, -1), 0, wxDefaultValidator, "text");
    field->Hide();
    auto* slider = new wxSlider(page, wxID_ANY, 0, 0, 100, wxDefaultPosition, radius.slider->GetSize(),
                                wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    slider->Hide();
    controls_.push_back({blurring, radius.value, radius.slider});
    controls_.push_back({testRadius, thresh.value, thresh.slider});
    controls_.push_back({blurRadius, field, slider});
}

void ZintraUIBase::BindParameterControls()
{
    QV::Host::Param::Parameters& set = *GetParameters();
    // A window shared by several rows keeps the binding of the last; the
    // first update pass points it at the row in use.
    for (std::uint64_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].value)
            QV::Host::Param::BindParameterControl(&set.Entry(i), i, controls_[i].value, controls_[i].slider);
    }
    // A shared field grows for the widest value of every row it serves.
    for (std::uint64_t i = 0; i < controls_.size(); ++i)
        Pages::WidenFieldFor(dynamic_cast<wxTextCtrl*>(controls_[i].value),
                             QV::Host::Param::WidestValueText(set.Entry(i)));
}

void ZintraUIBase::EnableParameterControls(std::uint64_t row, bool enable)
{
    const ControlTriple& c = controls_.at(row);
    for (wxWindow* window : {c.value, static_cast<wxWindow*>(c.slider), c.label}) {
        if (window)
            window->Enable(enable);
    }
}

}  // namespace Zintra
