/*
 * Reads what a parameter's window shows as three numbers, compares that with the entry's value,
 * and edits windows as a user would: it sets a value, then sends the control's own event through
 * its handler. ShownValue and EntryValue fill the same Shown layout, so ShowsEntry can compare
 * them component by component. EditLikeTheUser and DragSlider drive the binding code through
 * ordinary event dispatch. RevealWindow selects book pages so that a window is on screen.
 */
#include "MainWindowShown.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cmath>

#include "host/param/ParamControls.h"

namespace ZintraTest {

using QV::Host::Param::ParamKind;
using QV::Host::Param::ParameterEntry;

namespace {

// Gives NaN for text that is not a C-locale number; NaN fails every comparison in ShowsEntry, so
// an unreadable field never matches.
double ReadNumber(const wxString& text)
{
    double v = NAN;
    return text.ToCDouble(&v) ? v : NAN;
}

void Send(wxWindow* window, wxEvent& event)
{
    // The event object is set first, so handlers that ask GetEventObject find the control; the
    // event is then processed synchronously.
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

// The first matching cast wins; sliders, labels and other windows give nullopt.
std::optional<Shown> ShownValue(wxWindow* window)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(window))
        return Shown{ReadNumber(text->GetValue()), 0, 0};
    if (auto* choice = dynamic_cast<wxChoice*>(window))
        return Shown{double(choice->GetSelection()), 0, 0};
    if (auto* check = dynamic_cast<wxCheckBox*>(window))
        return Shown{check->GetValue() ? 1.0 : 0.0, 0, 0};
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(window))
        return Shown{double(book->GetSelection()), 0, 0};
    if (auto* button = dynamic_cast<QV::Host::Param::ColorButton*>(window))
        return Shown{button->red, button->green, button->blue};
    return std::nullopt;
}

Shown EntryValue(const ParameterEntry& entry)
{
    switch (entry.kind) {
    case ParamKind::Double: return {entry.value.x.AsDouble(), 0, 0};
    case ParamKind::Bool: return {entry.value.x.AsBool() ? 1.0 : 0.0, 0, 0};
    // For a colour, x holds red and y and z hold green and blue.
    case ParamKind::Color: return {entry.value.x.AsDouble(), entry.value.y, entry.value.z};
    // Every other kind, such as a choice index, is read as an integer.
    default: return {double(entry.value.x.AsInt()), 0, 0};
    }
}

bool ShowsEntry(const Shown& shown, const ParameterEntry& entry)
{
    const Shown want = EntryValue(entry);
    // For doubles this is just over half a unit of the last decimal the slider step shows. A step
    // with 2 decimals gives 0.51 × 0.01 = 0.0051, so a field showing 1.23 matches 1.234. Other
    // kinds must match to 1e-9.
    const double tolerance =
        entry.kind == ParamKind::Double ? 0.51 * std::pow(10.0, -QV::Host::Param::StepDecimals(
                                                                     QV::Host::Param::SliderStep(entry)))
                                        : 1e-9;
    for (int c = 0; c < 3; ++c) {
        // Written as a negated <= so that a NaN component returns false.
        if (!(std::abs(shown[c] - want[c]) <= tolerance))
            return false;
    }
    return true;
}

bool EditLikeTheUser(wxWindow* window, const ParameterEntry& entry)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(window)) {
        // The bound furthest from the present value: always another valid value.
        const bool isDouble = entry.kind == ParamKind::Double;
        const double low = isDouble ? entry.sliderMin.x.AsDouble() : entry.sliderMin.x.AsInt();
        const double high = isDouble ? entry.sliderMax.x.AsDouble() : entry.sliderMax.x.AsInt();
        const double now = EntryValue(entry)[0];
        // With low 0, high 100 and now 30, the distances are 30 and 70, so the target is 100; a
        // tie picks high.
        const double target = std::abs(now - low) > std::abs(now - high) ? low : high;
        // ChangeValue sends no text event, so the Enter event below is the only notice, as when a
        // user types and presses Enter; doubles are written with two decimals.
        text->ChangeValue(isDouble ? QV::Host::Param::FormatDecimals(target, 2) : wxString::Format("%d", int(target)));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, text->GetId());
        Send(text, enter);
        return true;
    }
    if (auto* choice = dynamic_cast<wxChoice*>(window)) {
        // With fewer than two items, there is no other value to pick.
        if (choice->GetCount() < 2)
            return false;
        // Moves to the next item and wraps, so with 3 items, selection 2 becomes 0.
        choice->SetSelection((choice->GetSelection() + 1) % int(choice->GetCount()));
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetInt(choice->GetSelection());
        Send(choice, event);
        return true;
    }
    if (auto* check = dynamic_cast<wxCheckBox*>(window)) {
        check->SetValue(!check->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
        event.SetInt(check->GetValue());
        Send(check, event);
        return true;
    }
    if (auto* button = dynamic_cast<QV::Host::Param::ColorButton*>(window)) {
        // Red is mirrored, green is flipped across 0.5 and blue is set to 0.5. The colour-chosen
        // command is sent directly and no picker opens.
        button->red = 1.0 - button->red;
        button->green = button->green > 0.5 ? 0.25 : 0.75;
        button->blue = 0.5;
        QV::Host::Param::SendParamCommand(button, QV::Host::Param::EVT_PARAM_COLOR_CHOSEN, 0, nullptr, 0);
        return true;
    }
    return false;
}

bool DragSlider(wxWindow* window)
{
    auto* slider = dynamic_cast<wxSlider*>(window);
    // A slider with an empty range has nowhere to move.
    if (!slider || slider->GetMax() <= slider->GetMin())
        return false;
    const int middle = (slider->GetMin() + slider->GetMax()) / 2;
    // On 0..100, a slider at 50 goes to 0 and any other value goes to 50; the SCROLL_CHANGED event
    // stands for the release.
    const int position = slider->GetValue() == middle ? slider->GetMin() : middle;
    slider->SetValue(position);
    wxScrollEvent release(wxEVT_SCROLL_CHANGED, slider->GetId(), position, wxHORIZONTAL);
    Send(slider, release);
    return true;
}

void RevealWindow(wxWindow* window)
{
    // Walks from the window up through its parents and selects each ancestor that is a page of a
    // book. ChangeSelection does this without sending page-changing events.
    for (wxWindow* w = window; w && w->GetParent(); w = w->GetParent()) {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(w->GetParent())) {
            const int page = book->FindPage(w);
            if (page != wxNOT_FOUND && book->GetSelection() != page)
                book->ChangeSelection(static_cast<size_t>(page));
        }
    }
}

}  // namespace ZintraTest
