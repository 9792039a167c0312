// The slider that follows a parameter's text field.
#include <wx/slider.h>

#include "host/param/ParamControls.h"

namespace QV::Host::Param {

// Links a wxSlider to a parameter's text validator: each scroll event becomes a SetFromSlider call
// on that validator. Thumb drags are sent as tracking events, and the event that ends a drag is
// sent as a final change. lastValue_ and haveLast_ drop repeated events for the same position.
wxBEGIN_EVENT_TABLE(SliderValidator, wxValidator)
    EVT_SCROLL(SliderValidator::OnScroll)
wxEND_EVENT_TABLE()

SliderValidator::~SliderValidator()
{
    // Unlinks itself so the text validator keeps no pointer to this destroyed slider validator.
    if (textValidator_)
        textValidator_->LinkSlider(nullptr);
}

bool SliderValidator::Copy(const SliderValidator& other)
{
    wxValidator::Copy(other);
    textValidator_ = other.textValidator_;
    lastValue_ = other.lastValue_;
    haveLast_ = other.haveLast_;
    // A copy starts outside any drag.
    tracking_ = false;
    return true;
}

wxSlider* SliderValidator::Slider() const { return dynamic_cast<wxSlider*>(GetWindow()); }

void SliderValidator::SetSliderValue(int position)
{
    if (wxSlider* slider = Slider())
        slider->SetValue(position);
}

void SliderValidator::OnScroll(wxScrollEvent& event)
{
    // Skipped so other handlers still receive the scroll event.
    event.Skip();
    wxSlider* slider = Slider();
    if (!textValidator_ || !slider)
        return;
    const int position = slider->GetValue();
    wxEventType type = EVT_PARAM_CHANGED;
    if (event.GetEventType() == wxEVT_SCROLL_THUMBTRACK) {
        tracking_ = true;
        type = EVT_PARAM_TRACKING;
    } else if (tracking_) {
        tracking_ = false;
        textValidator_->SetFromSlider(position, EVT_PARAM_CHANGED, true);
        lastValue_ = position;
        haveLast_ = true;
        return;
    }
    // The slider sends several events for one move.
    if (haveLast_ && position == lastValue_)
        return;
    textValidator_->SetFromSlider(position, type, false);
    lastValue_ = position;
    haveLast_ = true;
}

}  // namespace QV::Host::Param
