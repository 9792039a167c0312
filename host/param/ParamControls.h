#pragma once
// Controls bound to parameter entries: validators that move values between a
// control and its entry, keep a slider beside a text field in step, check
// typed numbers, and tell the frame about each edit with command events.
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/validate.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "host/param/ParameterEntry.h"

class wxGenericValidator;
class wxSlider;

namespace QV::Host::Param {

// id: the parameter index; client data: the entry; extra long: 1 for the
// event that ends a slider drag. The colour event has id 0 and no entry.
wxDECLARE_EVENT(EVT_PARAM_COLOR_CHOSEN, wxCommandEvent);
wxDECLARE_EVENT(EVT_PARAM_CHANGING, wxCommandEvent);
wxDECLARE_EVENT(EVT_PARAM_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_PARAM_TRACKING, wxCommandEvent);

// Builds a parameter event with the control as its object and processes it
// at once through the control's handler (so it reaches the frame before the
// call returns).
void SendParamCommand(wxWindow* control, wxEventType type, std::uint64_t index, ParameterEntry* entry, long extra);

// Shows the "Input error" box; tests replace it. The default (also what an
// empty presenter restores) is a modal message box with the exclamation icon.
using InputErrorPresenter = std::function<void(wxWindow* parent, const wxString& message)>;
void SetInputErrorPresenter(InputErrorPresenter presenter);
// An "Input error" box is queued or open: a correction the user has not yet
// seen through.
bool InputErrorPending();

// The value of one slider step of a double entry: a power of ten that gives
// the slider at most about a hundred steps, never zero.
double SliderStep(const ParameterEntry& entry);
// The decimals a double's text needs so that every step shows (at least 2).
int StepDecimals(double step);
// v with that many decimals, in the C locale's form whatever the user runs.
wxString FormatDecimals(double v, int decimals);
// The longest text a bound text field shows for the entry: a number at
// either end of its hard range, written as the field writes it. Empty for
// the kinds a field shows no number for.
wxString WidestValueText(const ParameterEntry& entry);

class SliderValidator;

class ParamValidator : public wxValidator {
public:
    ParamValidator(ParameterEntry* entry, std::uint64_t index);
    ParamValidator(const ParamValidator& other);
    ~ParamValidator() override;

    wxObject* Clone() const override { return new ParamValidator(*this); }
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // Reads `text` into `entry` (a copy, or the own entry). Without report a
    // bad or out-of-range number returns false and stores nothing; with
    // report it is replaced by the default or nearest bound, `message` says
    // so and the field shows the value stored.
    bool ParseValue(ParameterEntry& target, const wxString& text, wxString& message, bool report);
    void SetText(const wxString& text);
    wxString GetText() const;
    void NotifyChanging();
    void NotifyChanged(wxEventType type, bool final);
    void SetFromSlider(int position, wxEventType type, bool final);
    void LinkSlider(SliderValidator* slider);
    // Commits a shown number field as leaving it does. A text that is no
    // valid value is corrected at once, the box saying so, and false is
    // returned: the value stored is not the one the user typed.
    bool CommitTyped();

    ParameterEntry* Entry() const { return entry_; }
    double Step() const { return step_; }
    bool Changing() const { return changing_; }

private:
    void OnChar(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);
    void OnCommit(wxEvent& event);
    void OnEnter(wxCommandEvent& event) { OnCommit(event); }
    void OnKillFocus(wxFocusEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    bool ValidateText(wxWindow* parent, bool deferBox);
    bool IsNumberField() const;
    std::unique_ptr<wxGenericValidator> Generic();
    int SliderPosition(double v) const;
    wxString FormatValue(double v) const;

    SliderValidator* slider_ = nullptr;
    ParameterEntry* entry_ = nullptr;
    std::uint64_t index_ = 0;
    int intValue_ = 0;
    wxString textValue_;
    bool boolValue_ = false;
    double step_ = 1.0;
    bool changing_ = false;

    wxDECLARE_EVENT_TABLE();
};

class SliderValidator : public wxValidator {
public:
    SliderValidator() = default;
    SliderValidator(const SliderValidator& other) : wxValidator(other) { Copy(other); }
    ~SliderValidator() override;

    wxObject* Clone() const override { return new SliderValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }
    bool Copy(const SliderValidator& other);

    void SetTextValidator(ParamValidator* text) { textValidator_ = text; }
    ParamValidator* TextValidator() const { return textValidator_; }
    void SetSliderValue(int position);
    wxSlider* Slider() const;

private:
    void OnScroll(wxScrollEvent& event);

    ParamValidator* textValidator_ = nullptr;
    int lastValue_ = 0;
    bool haveLast_ = false;
    bool tracking_ = false;

    wxDECLARE_EVENT_TABLE();
};

// A button that shows a colour. GTK themes may ignore a button's background,
// so the colour is also drawn as a swatch bitmap on the button.
class ColorButton : public wxButton {
public:
    ColorButton() = default;
    // The bitmap is not shown: the button draws its own swatch. Starts white.
    ColorButton(wxWindow* parent, wxWindowID id, const wxBitmap& ignored, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "colorButton");

    void ResetColor() { red = green = blue = 1.0; }

    // Shows the present colour.
    void Update() override;
    // The colour dialog; on OK takes its colour and sends EVT_PARAM_COLOR_CHOSEN.
    void ChooseColor();

    double red = 1.0, green = 1.0, blue = 1.0;

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnClick(wxCommandEvent& event);

    wxDECLARE_DYNAMIC_CLASS(ColorButton);
    wxDECLARE_EVENT_TABLE();
};

// Ties `control` to the entry: Enter commits a text field, the control gets
// a ParamValidator, and a slider given follows the text field.
void BindParameterControl(ParameterEntry* entry, std::uint64_t index, wxWindow* control, wxSlider* slider);

}  // namespace QV::Host::Param
