// The validator of a control bound to a parameter entry.
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/weakref.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "host/param/NumberText.h"
#include "host/param/ParamControls.h"
#include "host/system/MessageBox.h"

namespace QV::Host::Param {

// CHANGING comes before an entry's first write and CHANGED after it; TRACKING is sent during
// slider drags. Each carries the entry index as its id.
wxDEFINE_EVENT(EVT_PARAM_COLOR_CHOSEN, wxCommandEvent);
wxDEFINE_EVENT(EVT_PARAM_CHANGING, wxCommandEvent);
wxDEFINE_EVENT(EVT_PARAM_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_PARAM_TRACKING, wxCommandEvent);

namespace {

// The default presenter: a modal box that returns only after the user closes it.
void ShowInputErrorBox(wxWindow* parent, const wxString& message)
{
    wxMessageDialog box(parent, System::BreakLongWords(message), _("Input error"), wxOK | wxICON_EXCLAMATION);
    box.ShowModal();
}

// The presenter is created on first use; SetInputErrorPresenter can replace it later.
InputErrorPresenter& Presenter()
{
    static InputErrorPresenter presenter = ShowInputErrorBox;
    return presenter;
}

// One box at a time: while one is queued or open, a second message (such as
// the focus loss the box itself causes) is dropped.
bool boxPending = false;

// The flag stays set while the presenter runs, so a focus loss caused by the modal box finds it
// set and ValidateText drops that second message.
void PresentInputError(wxWindow* parent, const wxString& message)
{
    boxPending = true;
    Presenter()(parent, message);
    boxPending = false;
}

// Relative tolerance of one epsilon of the larger magnitude: 0.1+0.2 and 0.3 differ by about
// 5.6e-17, below 0.3×2.2e-16, so they are equal. Zero equals only zero.
bool NearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * std::numeric_limits<double>::epsilon();
}

// A whole text that is a finite decimal number: "nan", "inf", hexadecimal
// forms and trailing rubbish are not numbers here.
bool ReadDouble(const wxString& text, double& v)
{
    const std::string utf8 = text.utf8_string();
    const std::string_view trimmed = TrimTrailingBlanks(TrimLeadingBlanks(utf8));
    const auto number = ParseLeadingDouble(trimmed);
    // The parsed length must cover the whole trimmed text: "1.5x" parses three of its four
    // characters and is rejected.
    if (!number || number->outOfRange || number->length != trimmed.size() || !std::isfinite(number->value))
        return false;
    v = number->value;
    return true;
}

bool ReadInt(const wxString& text, long& v)
{
    const std::string utf8 = text.utf8_string();
    const std::string_view trimmed = TrimTrailingBlanks(TrimLeadingBlanks(utf8));
    if (trimmed.empty())
        return false;
    std::size_t start = (trimmed[0] == '+') ? 1 : 0;  // from_chars takes no plus sign
    // Without this check, "+-5" would be read as -5 once the plus sign is skipped.
    if (start == 1 && trimmed.size() > 1 && trimmed[1] == '-')
        return false;
    const auto [end, error] = std::from_chars(trimmed.data() + start, trimmed.data() + trimmed.size(), v, 10);
    // The error code rejects values that overflow long; the end check rejects trailing text such
    // as "12a".
    return error == std::errc() && end == trimmed.data() + trimmed.size();
}

bool IsIntegerKind(ParamKind kind)
{
    // IntB counts here for generic transfers and width text, but ParseValue reads only Int and
    // Choice.
    return kind == ParamKind::Int || kind == ParamKind::Choice || kind == ParamKind::IntB;
}

bool IsStringKind(ParamKind kind) { return kind == ParamKind::String || kind == ParamKind::StringB; }

}  // namespace

void SetInputErrorPresenter(InputErrorPresenter presenter)
{
    // An empty function brings back the default box.
    Presenter() = presenter ? std::move(presenter) : InputErrorPresenter(ShowInputErrorBox);
}

// True from the moment a deferred box is queued until it has been shown, and while any box is
// open.
bool InputErrorPending() { return boxPending; }

// Starting at 1, the step is divided by ten until 100 steps fit within |sliderMax|. A max of 5
// gives 0.01, 50 gives 0.1, and 5000 stays at 1. Below 0.01, the range over 100 is used instead:
// max 0.005 with min 0 gives 0.00005.
double SliderStep(const ParameterEntry& entry)
{
    const double top = std::fabs(entry.sliderMax.x.AsDouble());
    double step = 1.0;
    if (top < 0.01) {
        step = (entry.sliderMax.x.AsDouble() - entry.sliderMin.x.AsDouble()) / 100.0;
    } else {
        while (100.0 * step > top)
            step /= 10.0;
    }
    // An empty or reversed range would give a step of zero or below: the
    // slider positions would divide by it.
    if (!(step > 0.0) || !std::isfinite(step))
        step = 0.01;
    return step;
}

// Two decimals at least, plus one per power of ten below 0.01, up to 12. A step of 0.1 gives 2 and
// 0.001 gives 3.
int StepDecimals(double step)
{
    int decimals = 2;
    double scaled = step * 100.0;
    while (decimals < 12 && scaled < 0.999) {
        scaled *= 10.0;
        ++decimals;
    }
    return decimals;
}

wxString FormatDecimals(double v, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    // A value whose fixed form exceeds 64 characters, such as 1e300 with 2 decimals, yields an
    // empty string.
    if (result.ec != std::errc())
        return wxString();
    return wxString::FromUTF8(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// The longer of the formatted hard limits, for sizing a field. When the lengths are equal, high is
// used; kinds that are not numbers give an empty string.
wxString WidestValueText(const ParameterEntry& entry)
{
    wxString low, high;
    if (IsIntegerKind(entry.kind)) {
        low = wxString::Format("%d", int(entry.hardMin.x.AsInt()));
        high = wxString::Format("%d", int(entry.hardMax.x.AsInt()));
    } else if (entry.kind == ParamKind::Double) {
        const int decimals = StepDecimals(SliderStep(entry));
        low = FormatDecimals(entry.hardMin.x.AsDouble(), decimals);
        high = FormatDecimals(entry.hardMax.x.AsDouble(), decimals);
    }
    return low.length() > high.length() ? low : high;
}

// The event is processed synchronously through the control's handler and, as a command event,
// travels up to the frame. The index is narrowed to the int event id, and the extra long carries
// the final flag.
void SendParamCommand(wxWindow* control, wxEventType type, std::uint64_t index, ParameterEntry* entry, long extra)
{
    wxCommandEvent event(type, static_cast<int>(index));
    event.SetEventObject(control);
    event.SetClientData(entry);
    event.SetExtraLong(extra);
    control->GetEventHandler()->ProcessEvent(event);
}

// A validator receives its control's events first. Every handler skips except OnChar, which
// swallows keys it rejects.
wxBEGIN_EVENT_TABLE(ParamValidator, wxValidator)
    EVT_CHAR(ParamValidator::OnChar)
    EVT_TEXT(wxID_ANY, ParamValidator::OnText)
    EVT_TEXT_ENTER(wxID_ANY, ParamValidator::OnEnter)
    EVT_SET_FOCUS(ParamValidator::OnSetFocus)
    EVT_KILL_FOCUS(ParamValidator::OnKillFocus)
wxEND_EVENT_TABLE()

ParamValidator::ParamValidator(ParameterEntry* entry, std::uint64_t index) : entry_(entry), index_(index)
{
    // Caches the value that a wxGenericValidator will bind to; doubles keep only their slider
    // step.
    if (IsIntegerKind(entry->kind))
        intValue_ = entry->value.x.AsInt();
    else if (entry->kind == ParamKind::Double)
        step_ = SliderStep(*entry);
    else if (entry->kind == ParamKind::Bool)
        boolValue_ = entry->value.x.AsBool();
    else if (IsStringKind(entry->kind))
        textValue_ = wxString::FromUTF8(entry->value.text);
}

ParamValidator::ParamValidator(const ParamValidator& other)
    : wxValidator(other),
      slider_(other.slider_),
      entry_(other.entry_),
      index_(other.index_),
      intValue_(other.intValue_),
      textValue_(other.textValue_),
      boolValue_(other.boolValue_),
      step_(other.step_)
{
    // SetValidator stores a copy made this way; Copy brings over the base validator's state.
    Copy(other);
}

ParamValidator::~ParamValidator()
{
    // The back link is cleared only if the slider still points at this validator, since another
    // copy may have taken over.
    if (slider_ && slider_->TextValidator() == this)
        slider_->SetTextValidator(nullptr);
}

std::unique_ptr<wxGenericValidator> ParamValidator::Generic()
{
    // A new generic validator is made on each call, bound to this control. It is null for Double,
    // Color and the kinds without a value, and callers use it only for the kinds that get one.
    std::unique_ptr<wxGenericValidator> generic;
    if (IsIntegerKind(entry_->kind))
        generic = std::make_unique<wxGenericValidator>(&intValue_);
    else if (entry_->kind == ParamKind::Bool)
        generic = std::make_unique<wxGenericValidator>(&boolValue_);
    else if (IsStringKind(entry_->kind))
        generic = std::make_unique<wxGenericValidator>(&textValue_);
    if (generic)
        generic->SetWindow(GetWindow());
    return generic;
}

wxString ParamValidator::FormatValue(double v) const { return FormatDecimals(v, StepDecimals(step_)); }

int ParamValidator::SliderPosition(double v) const
{
    // Rounded to the nearest step: truncation would put the slider one step
    // back wherever position x step is not exact in binary.
    const double position = std::round(v / step_);
    // Clamped so the cast to int cannot overflow.
    return static_cast<int>(std::clamp(position, -2.0e9, 2.0e9));
}

void ParamValidator::LinkSlider(SliderValidator* slider)
{
    slider_ = slider;
    if (!slider_ || !slider_->Slider())
        return;
    // Int sliders use values directly. Double sliders use step positions: a range of 0 to 5 with
    // step 0.01 becomes 0 to 500.
    if (entry_->kind == ParamKind::Int)
        slider_->Slider()->SetRange(entry_->sliderMin.x.AsInt(), entry_->sliderMax.x.AsInt());
    else if (entry_->kind == ParamKind::Double)
        slider_->Slider()->SetRange(SliderPosition(entry_->sliderMin.x.AsDouble()),
                                    SliderPosition(entry_->sliderMax.x.AsDouble()));
}

void ParamValidator::SetText(const wxString& text)
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(GetWindow()))
        field->SetValue(text);
}

wxString ParamValidator::GetText() const
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(GetWindow()))
        return field->GetValue();
    return wxString();
}

bool ParamValidator::ParseValue(ParameterEntry& target, const wxString& text, wxString& message, bool report)
{
    const wxString name = wxGetTranslation(wxString::FromUTF8(target.name));
    // Only parses of the validator's own entry raise CHANGING, so work on a copy records nothing
    // for undo.
    const bool own = &target == entry_;
    if (target.kind == ParamKind::Int || target.kind == ParamKind::Choice) {
        const long low = target.hardMin.x.AsInt(), high = target.hardMax.x.AsInt();
        long number = 0;
        if (!ReadInt(text, number)) {
            // Without report, bad or out-of-range text returns false and leaves the target and the
            // field untouched.
            if (!report)
                return false;
            message = wxString::Format(_("\"%s\": Invalid numeric entry.  A number between %d and %d is required.  "
                                         "Default value inserted."),
                                       name, int(low), int(high));
            number = target.defaultValue.x.AsInt();
        }
        // The max keeps clamp defined when the hard limits are reversed: with low 10 and high 5,
        // every number becomes 10.
        const long clamped = std::clamp(number, low, std::max(low, high));
        if (clamped != number) {
            if (!report)
                return false;
            message = wxString::Format(
                _("\"%s\": A number between %d and %d is required.  Closest value inserted."), name, int(low),
                int(high));
        }
        if (clamped != target.value.x.AsInt()) {
            if (own)
                NotifyChanging();
            target.value.x.SetInt(static_cast<std::int32_t>(clamped));
        }
        // The corrected text goes into the field even when the target is a copy, so the field
        // shows the value the box announced.
        if (!message.empty())
            SetText(wxString::Format("%d", int(clamped)));
        return true;
    }
    if (target.kind == ParamKind::Double) {
        const double low = target.hardMin.x.AsDouble(), high = target.hardMax.x.AsDouble();
        double number = 0.0;
        if (!ReadDouble(text, number)) {
            if (!report)
                return false;
            message = wxString::Format(_("\"%s\": Invalid numeric entry.  A number between %.2f and %.2f is "
                                         "required.  Default value inserted."),
                                       name, low, high);
            number = target.defaultValue.x.AsDouble();
        }
        double clamped = number < low ? low : number;
        clamped = clamped > high ? high : clamped;
        if (clamped != number) {
            if (!report)
                return false;
            message = wxString::Format(
                _("\"%s\": A number between %.2f and %.2f is required.  Closest value inserted."), name, low, high);
        }
        const double present = target.value.x.AsDouble();
        double shown = present;
        ReadDouble(FormatValue(present), shown);
        // Confirming a field that shows a rounded value keeps the precise one.
        if (!NearlyEqual(clamped, shown) && !NearlyEqual(clamped, present)) {
            if (own)
                NotifyChanging();
            target.value.x.SetDouble(clamped);
        }
        if (!message.empty())
            SetText(FormatValue(target.value.x.AsDouble()));
        return true;
    }
    return false;
}

bool ParamValidator::IsNumberField() const
{
    const bool textInt = (entry_->kind == ParamKind::Int || entry_->kind == ParamKind::Choice) &&
                         dynamic_cast<wxTextCtrl*>(GetWindow());
    // Int and Choice count only in a text field, not in a book or list.
    return textInt || entry_->kind == ParamKind::Double;
}

bool ParamValidator::ValidateText(wxWindow* parent, bool deferBox)
{
    wxWindow* control = GetWindow();
    if (!control || !control->IsShownOnScreen() || !IsNumberField())
        return true;
    // A copy is parsed, so the stored value stays untouched; only the field's text is corrected.
    // The result is always true.
    ParameterEntry copy = *entry_;
    wxString message;
    ParseValue(copy, GetText(), message, true);
    // A box already queued or open means this message is dropped.
    if (message.empty() || boxPending)
        return true;
    if (deferBox) {
        // A modal box inside the focus-loss handler moves the focus again
        // while the toolkit is still handing it over; show it afterwards.
        // Queued on the application, which outlives the field: a box whose
        // field has gone meanwhile is dropped, and no longer counts as one
        // still to be seen.
        boxPending = true;
        wxWeakRef<wxWindow> owner(parent), field(control);
        wxTheApp->CallAfter([owner, field, message] {
            if (field)
                PresentInputError(owner.get(), message);
            else
                boxPending = false;
        });
    } else {
        PresentInputError(parent, message);
    }
    return true;
}

bool ParamValidator::Validate(wxWindow* parent) { return ValidateText(parent, false); }

bool ParamValidator::TransferToWindow()
{
    wxWindow* control = GetWindow();
    if (!control)
        return false;
    switch (entry_->kind) {
    case ParamKind::Int:
    case ParamKind::Choice:
    case ParamKind::IntB: {
        const int value = entry_->value.x.AsInt();
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(control)) {
            // A value outside the page range leaves the selection unchanged.
            if (value >= 0 && static_cast<size_t>(value) < book->GetPageCount())
                book->SetSelection(value);
        } else if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            if (value >= 0 && value < list->GetItemCount())
                list->SetItemState(value, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        } else {
            intValue_ = value;
            return Generic()->TransferToWindow();
        }
        return true;
    }
    case ParamKind::Double: {
        const double value = entry_->value.x.AsDouble();
        const wxString text = FormatValue(value);
        double shownText = 0.0, present = 0.0;
        ReadDouble(text, shownText);
        // The field is rewritten only when it is unreadable or matches neither the stored value
        // nor its rounded form. A precise number the user typed therefore stays as typed.
        if (!ReadDouble(GetText(), present) || (!NearlyEqual(present, shownText) && !NearlyEqual(present, value)))
            SetText(text);
        return true;
    }
    case ParamKind::Bool:
        boolValue_ = entry_->value.x.AsBool();
        return Generic()->TransferToWindow();
    case ParamKind::String:
    case ParamKind::StringB: {
        const wxString text = wxString::FromUTF8(entry_->value.text);
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(control)) {
            // Strings in books and lists are matched by label; a missing label leaves the
            // selection unchanged.
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                if (book->GetPageText(i) == text) {
                    book->SetSelection(i);
                    break;
                }
        } else if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            const long item = list->FindItem(-1, text);
            if (item >= 0)
                list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        } else {
            textValue_ = text;
            return Generic()->TransferToWindow();
        }
        return true;
    }
    case ParamKind::Color:
        if (auto* button = dynamic_cast<ColorButton*>(control)) {
            button->red = entry_->value.x.AsDouble();
            button->green = entry_->value.y;
            button->blue = entry_->value.z;
            button->Update();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool ParamValidator::TransferFromWindow()
{
    wxWindow* control = GetWindow();
    // Hidden controls leave the entry as it is and report success.
    if (!control || !control->IsShownOnScreen())
        return true;
    bool known = true;
    switch (entry_->kind) {
    case ParamKind::Int:
    case ParamKind::Choice:
    case ParamKind::IntB: {
        int number = entry_->value.x.AsInt();
        bool have = true;
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(control)) {
            number = book->GetSelection();
        } else if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            number = static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
        } else if (dynamic_cast<wxTextCtrl*>(control)) {
            wxString unused;
            ParseValue(*entry_, GetText(), unused, false);
            have = false;
        } else {
            intValue_ = number;
            known = Generic()->TransferFromWindow();
            number = intValue_;
        }
        // Nothing selected stores nothing: -1 is no index of any page or item.
        if (have && number != wxNOT_FOUND && number != entry_->value.x.AsInt()) {
            NotifyChanging();
            entry_->value.x.SetInt(number);
        }
        break;
    }
    case ParamKind::Double: {
        wxString unused;
        ParseValue(*entry_, GetText(), unused, false);
        break;
    }
    case ParamKind::Bool: {
        const bool old = entry_->value.x.AsBool();
        boolValue_ = old;
        known = Generic()->TransferFromWindow();
        if (boolValue_ != old) {
            NotifyChanging();
            entry_->value.x.SetBool(boolValue_);
        }
        break;
    }
    case ParamKind::String:
    case ParamKind::StringB: {
        wxString text;
        bool have = true;
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(control)) {
            const int page = book->GetSelection();
            have = page != wxNOT_FOUND;
            if (have)
                text = book->GetPageText(page);
        } else if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            const long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            have = item >= 0;
            if (have)
                text = list->GetItemText(item);
        } else {
            textValue_ = wxString::FromUTF8(entry_->value.text);
            known = Generic()->TransferFromWindow();
            text = textValue_;
        }
        const std::string utf8 = text.utf8_string();
        if (have && utf8 != entry_->value.text) {
            NotifyChanging();
            entry_->value.text = utf8;
        }
        break;
    }
    case ParamKind::Color:
        if (auto* button = dynamic_cast<ColorButton*>(control)) {
            ValueRecord& v = entry_->value;
            if (button->red != v.x.AsDouble() || button->green != v.y || button->blue != v.z) {
                NotifyChanging();
                v.x.SetDouble(button->red);
                v.y = button->green;
                v.z = button->blue;
            }
        } else {
            known = false;
        }
        break;
    default:
        known = false;
    }
    // Sends CHANGED only if one of the branches above sent CHANGING.
    NotifyChanged(EVT_PARAM_CHANGED, false);
    return known;
}

void ParamValidator::NotifyChanging()
{
    // A drag or an edit raises CHANGING once; later calls are dropped until a non-tracking
    // NotifyChanged.
    if (changing_)
        return;
    changing_ = true;
    SendParamCommand(GetWindow(), EVT_PARAM_CHANGING, index_, entry_, 0);
}

void ParamValidator::NotifyChanged(wxEventType type, bool final)
{
    if (!changing_)
        return;
    // Tracking keeps the edit open, so a whole drag is recorded by the frame as one undo step.
    if (type != EVT_PARAM_TRACKING)
        changing_ = false;
    SendParamCommand(GetWindow(), type, index_, entry_, final ? 1 : 0);
}

void ParamValidator::SetFromSlider(int position, wxEventType type, bool final)
{
    if (entry_->kind == ParamKind::Int) {
        SetText(wxString::Format("%d", position));
        if (position != entry_->value.x.AsInt()) {
            NotifyChanging();
            entry_->value.x.SetInt(position);
        }
    } else if (entry_->kind == ParamKind::Double) {
        // The position times the step, kept within the slider range: position 250 with step 0.01
        // gives 2.5.
        const double v =
            std::clamp(position * step_, entry_->sliderMin.x.AsDouble(), entry_->sliderMax.x.AsDouble());
        SetText(FormatValue(v));
        if (!NearlyEqual(v, entry_->value.x.AsDouble())) {
            NotifyChanging();
            entry_->value.x.SetDouble(v);
        }
    }
    NotifyChanged(type, final);
}

void ParamValidator::OnChar(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    const bool isDouble = entry_->kind == ParamKind::Double;
    // Only printable codes are filtered, so control and navigation keys pass; Choice fields are
    // not filtered.
    if ((entry_->kind == ParamKind::Int || isDouble) && code >= 32 && code <= 300 && code != 127) {
        const bool allowed = (code >= '0' && code <= '9') || code == '+' || code == ',' || code == '-' ||
                             (isDouble && (code == '.' || code == 'e' || code == 'E'));
        if (!allowed) {
            if (!wxValidator::IsSilent())
                wxBell();
            return;
        }
    }
    event.Skip();
}

void ParamValidator::OnText(wxCommandEvent& event)
{
    event.Skip();
    if (!slider_)
        return;
    ParameterEntry copy = *entry_;
    copy.value = ValueRecord{};  // so that any readable number is stored in the copy
    wxString unused;
    // Text that is unreadable or out of range while typing leaves the slider where it is.
    if (!ParseValue(copy, GetText(), unused, false))
        return;
    if (entry_->kind == ParamKind::Int)
        slider_->SetSliderValue(copy.value.x.AsInt());
    else if (entry_->kind == ParamKind::Double)
        slider_->SetSliderValue(SliderPosition(copy.value.x.AsDouble()));
}

bool ParamValidator::CommitTyped()
{
    wxWindow* control = GetWindow();
    // Other controls and hidden fields have nothing typed to commit.
    if (!dynamic_cast<wxTextCtrl*>(control) || !control->IsShownOnScreen() || !IsNumberField())
        return true;
    ParameterEntry copy = *entry_;
    wxString unused;
    const bool valid = ParseValue(copy, GetText(), unused, false);
    // A bad field gets its box at once; the parse inside ValidateText also writes the corrected
    // text, which TransferFromWindow then stores.
    if (!valid)
        ValidateText(control->GetParent(), false);
    TransferFromWindow();
    return valid;
}

void ParamValidator::OnCommit(wxEvent& event)
{
    event.Skip();
    if (!dynamic_cast<wxTextCtrl*>(GetWindow()))
        return;
    // Focus loss defers the box; Enter shows it at once.
    ValidateText(GetWindow()->GetParent(), event.GetEventType() == wxEVT_KILL_FOCUS);
    TransferFromWindow();
    NotifyChanged(EVT_PARAM_CHANGED, false);
}

void ParamValidator::OnKillFocus(wxFocusEvent& event) { OnCommit(event); }

void ParamValidator::OnSetFocus(wxFocusEvent& event)
{
    event.Skip();
    // Selecting everything in a number field lets typing replace the value; text fields keep the
    // caret.
    if (auto* field = dynamic_cast<wxTextCtrl*>(GetWindow()); field && !IsStringKind(entry_->kind))
        field->SelectAll();
}

void BindParameterControl(ParameterEntry* entry, std::uint64_t index, wxWindow* control, wxSlider* slider)
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(control))
        field->SetWindowStyleFlag(field->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
    control->SetValidator(ParamValidator(entry, index));
    if (!slider)
        return;
    slider->SetValidator(SliderValidator());
    // GetValidator returns the copies just stored, and those copies are linked to each other in
    // both directions.
    auto* text = static_cast<ParamValidator*>(control->GetValidator());
    auto* follower = static_cast<SliderValidator*>(slider->GetValidator());
    text->LinkSlider(follower);
    follower->SetTextValidator(text);
}

}  // namespace QV::Host::Param
