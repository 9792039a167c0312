// Controls bound to parameter entries, in a frame on a real display: the
// events each edit sends, slider and text in step, bad numbers, the error box.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cmath>
#include <string>
#include <vector>

#include "SampleEntries.h"
#include "ToolkitDisplay.h"
#include "host/param/ParamControls.h"

using namespace QV::Host::Param;
using namespace ZintraTest;

namespace {

// One record per parameter event the frame receives. The id is the entry index the control was
// bound with. DraggingRecordsOneUndoStepAndRendersOnRelease reads `extra` from the last event.
struct Seen {
    wxEventType type;
    int id;
    long extra;
};

// A frame with one control of each kind, recording undo on the changing
// event as the parameter frame does, and every parameter event it receives.
class ControlFrame {
public:
    // The enumerators follow the order of the Append calls below, so each one is both the entry's
    // index and the id given to BindParameterControl. Reordering either list without the other
    // breaks every lookup.
    enum Index { IntField, DoubleField, Flag, Pick, Name, Colour, Precise };

    ControlFrame()
    {
        params.Append(IntEntry("Radius", 20, 1, 50));
        // The default (10) differs from the value (20). This lets the bad-integer cases tell
        // "Default value inserted" apart from the old value being kept. It must follow the Append
        // that creates the entry.
        params.Entry(IntField).defaultValue = ValueRecord::Int(10);
        params.Append(DoubleEntry("Strength", 5.0, 0.0, 50.0));
        params.Append(BoolEntry("Smooth", false));
        params.Append(ChoiceEntry("Style", 1, {"A", "B", "C"}));
        // A string entry built from empty records, with its text set afterwards.
        // ChoiceStringAndColourMoveBothWays expects "first" in the field after the transfer to the
        // window.
        ParameterEntry name = MakeEntry(ParamKind::String, "Title", ValueRecord{}, ValueRecord{}, ValueRecord{});
        name.value.text = "first";
        params.Append(name);
        params.Append(ColorEntry("Ink", 0.25, 0.5, 1.0));
        // A value with more digits than the two decimals shown ("0.33"). Confirming the shown text
        // must not round the stored value.
        params.Append(DoubleEntry("Precise", 0.3333, 0.0, 1.0));

        frame = new wxFrame(nullptr, wxID_ANY, "controls");
        auto* panel = new wxPanel(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        intText = new wxTextCtrl(panel, wxID_ANY);
        // The placeholder range 0..1 does not last: after binding, DoubleSliderFollowsTypedText
        // sees 0..500 for Strength.
        intSlider = new wxSlider(panel, wxID_ANY, 0, 0, 1);
        doubleText = new wxTextCtrl(panel, wxID_ANY);
        doubleSlider = new wxSlider(panel, wxID_ANY, 0, 0, 1);
        check = new wxCheckBox(panel, wxID_ANY, "Smooth");
        // Built from the `labels` member, which is initialised before this body runs.
        choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxArrayString{3, labels});
        nameText = new wxTextCtrl(panel, wxID_ANY);
        colour = new ColorButton(panel, wxID_ANY, wxNullBitmap);
        preciseText = new wxTextCtrl(panel, wxID_ANY);
        for (wxWindow* w : std::vector<wxWindow*>{intText, intSlider, doubleText, doubleSlider, check, choice,
                                                  nameText, colour, preciseText})
            sizer->Add(w, 0, wxEXPAND);
        panel->SetSizer(sizer);
        // Every entry is appended before any is bound. The addresses passed here are therefore the
        // ones the changing handler compares against its client data.
        BindParameterControl(&params.Entry(IntField), IntField, intText, intSlider);
        BindParameterControl(&params.Entry(DoubleField), DoubleField, doubleText, doubleSlider);
        BindParameterControl(&params.Entry(Flag), Flag, check, nullptr);
        BindParameterControl(&params.Entry(Pick), Pick, choice, nullptr);
        BindParameterControl(&params.Entry(Name), Name, nameText, nullptr);
        BindParameterControl(&params.Entry(Colour), Colour, colour, nullptr);
        BindParameterControl(&params.Entry(Precise), Precise, preciseText, nullptr);
        // The parameter events are command events and reach the frame from the controls. Each one
        // is logged. A changing event also records one undo step holding the entry's value before
        // the edit, which is what the undo counts in the tests rely on.
        for (const auto& type : {EVT_PARAM_CHANGING, EVT_PARAM_CHANGED, EVT_PARAM_TRACKING, EVT_PARAM_COLOR_CHOSEN})
            frame->Bind(type, [this](wxCommandEvent& e) {
                seen.push_back({e.GetEventType(), e.GetId(), e.GetExtraLong()});
                if (e.GetEventType() == EVT_PARAM_CHANGING) {
                    EXPECT_EQ(e.GetClientData(), &params.Entry(e.GetId()));
                    params.BeginChange();
                    params.RecordChange(e.GetId());
                    params.EndChange();
                }
            });
        // Showing the frame and transferring data fill every control from its entry. Running the
        // queued events afterwards lets each test start with nothing pending.
        frame->Show();
        panel->TransferDataToWindow();
        RunPendingEvents();
        // Error boxes are recorded as messages instead of being shown. Tests can then count them
        // without a modal dialog stopping the run.
        SetInputErrorPresenter([this](wxWindow*, const wxString& message) { boxes.push_back(message); });
    }
    ~ControlFrame()
    {
        // The presenter is cleared first because its lambda captures `this`, which is gone after
        // the destructor.
        SetInputErrorPresenter(nullptr);
        // Destroy on a top-level frame is deferred. Running the events lets the frame actually go
        // before the next test builds its own.
        frame->Destroy();
        RunPendingEvents();
    }

    // Counts the logged events of one type. The comparison adds 0 or 1 per record.
    int Count(wxEventType type) const
    {
        int n = 0;
        for (const Seen& s : seen)
            n += s.type == type;
        return n;
    }
    // Assumes the control's validator is a ParamValidator, as binding a text, check, choice or
    // colour control leaves it. Sliders carry a SliderValidator instead.
    ParamValidator& Validator(wxWindow* w) { return *static_cast<ParamValidator*>(w->GetValidator()); }
    // Sends the Enter key's event straight to the field's handler, synchronously. Its effects are
    // therefore visible on the next line.
    void Enter(wxTextCtrl* field)
    {
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(enter);
    }
    // The position is set before the event so that handlers reading GetValue see it.
    void Scroll(wxSlider* slider, wxEventType type, int position)
    {
        slider->SetValue(position);
        wxScrollEvent event(type, slider->GetId(), position);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
    // Sends the key to the validator alone, not to the control, so only its filtering decides the
    // result.
    bool CharPasses(wxTextCtrl* field, int code)
    {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        key.SetEventObject(field);
        // A character the validator swallows is not skipped.
        field->GetValidator()->ProcessEvent(key);
        return key.GetSkipped();
    }

    const wxString labels[3] = {"A", "B", "C"};
    Parameters params;
    wxFrame* frame = nullptr;
    wxTextCtrl *intText, *doubleText, *nameText, *preciseText;
    wxSlider *intSlider, *doubleSlider;
    wxCheckBox* check;
    wxChoice* choice;
    ColorButton* colour;
    std::vector<Seen> seen;
    std::vector<wxString> boxes;
};

class XvfbControls : public ::testing::Test {
protected:
    // The frame is only built when a display exists. Suppressing the bell keeps failed validations
    // from beeping.
    void SetUp() override
    {
        if (!ToolkitOnDisplay())
            GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
        wxValidator::SuppressBellOnError(true);
        f = std::make_unique<ControlFrame>();
    }
    std::unique_ptr<ControlFrame> f;
};

TEST_F(XvfbControls, BadIntegerTextIsReplacedAndReportedOnce)
{
    // Out of range ("75") is clamped to the maximum 50 with "Closest value". Text that is not
    // wholly a decimal integer ("abc", "0x1f", "12abc") gets the default 10. Every case must
    // produce one box, one undo step, one changing and one changed event, and a slider at the
    // stored value.
    struct Case {
        const char* typed;
        const char* shown;
        int stored;
        const char* message;
    } cases[] = {
        {"abc", "10", 10, "\"Radius\": Invalid numeric entry.  A number between 1 and 50 is required.  Default value inserted."},
        {"75", "50", 50, "\"Radius\": A number between 1 and 50 is required.  Closest value inserted."},
        {"0x1f", "10", 10, "Invalid numeric entry"},
        {"12abc", "10", 10, "Invalid numeric entry"},
    };
    for (const Case& c : cases) {
        // Writing the entry directly and using ChangeValue resets each case without sending events
        // or recording undo.
        f->params.Entry(ControlFrame::IntField).value.x.SetInt(20);
        f->intText->ChangeValue("20");
        f->boxes.clear();
        f->seen.clear();
        const std::size_t undoBefore = f->params.UndoList().size();
        // SetValue sends a text event, unlike ChangeValue. The commit itself happens only on
        // Enter.
        f->intText->SetValue(c.typed);
        f->Enter(f->intText);
        EXPECT_EQ(f->intText->GetValue(), c.shown) << c.typed;
        EXPECT_EQ(f->params.GetIntRaw(ControlFrame::IntField), c.stored) << c.typed;
        ASSERT_EQ(f->boxes.size(), 1u) << c.typed;
        EXPECT_NE(f->boxes[0].Find(c.message), wxNOT_FOUND) << f->boxes[0];
        EXPECT_EQ(f->params.UndoList().size(), undoBefore + 1) << c.typed;
        EXPECT_EQ(f->Count(EVT_PARAM_CHANGING), 1) << c.typed;
        EXPECT_EQ(f->Count(EVT_PARAM_CHANGED), 1) << c.typed;
        EXPECT_EQ(f->intSlider->GetValue(), c.stored) << c.typed;
    }
}

TEST_F(XvfbControls, NonFiniteAndHexDoublesAreRejectedLikeAnyBadText)
{
    // NaN and infinity spellings, hex, an overflowing exponent, two decimal points and empty text
    // all fall back to the default 5.0. The field shows "5.00", two decimals for the 0.1 step.
    for (const char* pasted : {"nan", "NaN", "inf", "-inf", "infinity", "0x10", "1e999", "1.5.2", ""}) {
        f->params.Entry(ControlFrame::DoubleField).value.x.SetDouble(5.0);
        f->doubleText->ChangeValue("5.00");
        f->boxes.clear();
        f->doubleText->SetValue(pasted);
        f->Enter(f->doubleText);
        const double stored = f->params.GetFloatRaw(ControlFrame::DoubleField);
        EXPECT_TRUE(std::isfinite(stored)) << pasted;
        EXPECT_TRUE(stored == 5.0) << pasted << " stored " << stored;  // the default
        ASSERT_EQ(f->boxes.size(), 1u) << pasted;
        EXPECT_NE(f->boxes[0].Find("Invalid numeric entry"), wxNOT_FOUND) << pasted;
        EXPECT_EQ(f->doubleText->GetValue(), "5.00") << pasted;
    }
    // Without a report (reading the field back) such text stores nothing.
    f->doubleText->ChangeValue("nan");
    // The value is changed to 7.0 after the bad text is placed. Since it stays 7.0, and does not
    // become the default 5.0, TransferFromWindow stored nothing.
    f->params.Entry(ControlFrame::DoubleField).value.x.SetDouble(7.0);
    f->Validator(f->doubleText).TransferFromWindow();
    EXPECT_EQ(f->params.GetFloatRaw(ControlFrame::DoubleField), 7.0);
}

TEST_F(XvfbControls, FocusLossDefersTheBoxAndShowsItOnce)
{
    // The first commit of bad text happens on focus loss. Its box must wait until the queued
    // events run.
    f->intText->SetValue("abc");
    wxFocusEvent lost(wxEVT_KILL_FOCUS, f->intText->GetId());
    lost.SetEventObject(f->intText);
    f->intText->GetEventHandler()->ProcessEvent(lost);
    EXPECT_TRUE(f->boxes.empty()) << "shown inside the focus-loss handler";
    // A second commit before the box came (the box's own focus change).
    f->intText->ChangeValue("abc");
    f->intText->GetEventHandler()->ProcessEvent(lost);
    RunPendingEvents();
    // Two commits before the deferred call still give a single box, and the default 10 is stored.
    EXPECT_EQ(f->boxes.size(), 1u);
    EXPECT_EQ(f->params.GetIntRaw(ControlFrame::IntField), 10);
}

TEST_F(XvfbControls, ConfirmingARoundedDoubleKeepsThePreciseValue)
{
    // 0.3333 is shown with two decimals. Pressing Enter on that unchanged text stores nothing and
    // sends no events.
    EXPECT_EQ(f->preciseText->GetValue(), "0.33");
    f->Enter(f->preciseText);
    EXPECT_EQ(f->params.GetFloatRaw(ControlFrame::Precise), 0.3333);
    EXPECT_TRUE(f->seen.empty());
    f->preciseText->SetValue("0.5");
    f->Enter(f->preciseText);
    EXPECT_EQ(f->params.GetFloatRaw(ControlFrame::Precise), 0.5);
    EXPECT_EQ(f->Count(EVT_PARAM_CHANGED), 1);
}

TEST_F(XvfbControls, DoubleSliderFollowsTypedText)
{
    // 0..50 with step 0.1 gives slider positions 0..500.
    EXPECT_DOUBLE_EQ(f->Validator(f->doubleText).Step(), 0.1);
    EXPECT_EQ(f->doubleSlider->GetMin(), 0);
    EXPECT_EQ(f->doubleSlider->GetMax(), 500);
    f->doubleText->SetValue("12.34");
    // Typing moves the slider: 12.34 / 0.1 = 123.4 gives 123, while 12.36 gives 123.6, which
    // rounds to 124.
    EXPECT_EQ(f->doubleSlider->GetValue(), 123);
    f->doubleText->SetValue("12.36");
    EXPECT_EQ(f->doubleSlider->GetValue(), 124);  // nearest, not truncated
    EXPECT_EQ(f->params.GetFloatRaw(ControlFrame::DoubleField), 5.0) << "typing alone stores nothing";
}

// Every position of sliders with steps 1, 0.1 and 0.01: the text the slider
// writes brings the slider back to the same position, and the entry holds
// position x step.
TEST_F(XvfbControls, SliderPositionsRoundTripThroughTheText)
{
    struct Case {
        double top;
        double step;
    } cases[] = {{400.0, 1.0}, {50.0, 0.1}, {5.0, 0.01}};
    // Each case rebinds Strength with a new range so that SliderStep gives the wanted step: 400
    // gives 1, 50 gives 0.1, 5 gives 0.01.
    for (const Case& c : cases) {
        ParameterEntry& entry = f->params.Entry(ControlFrame::DoubleField);
        // Both limits are set so that the slider range and the clamp agree with the case.
        entry.sliderMax = entry.hardMax = ValueRecord::Double(c.top);
        // The frame's first child is the panel. A fresh text and slider pair is bound to the same
        // entry and destroyed at the end of the case.
        auto* text = new wxTextCtrl(f->frame->GetChildren().front(), wxID_ANY);
        auto* slider = new wxSlider(f->frame->GetChildren().front(), wxID_ANY, 0, 0, 1);
        BindParameterControl(&entry, ControlFrame::DoubleField, text, slider);
        ASSERT_DOUBLE_EQ(f->Validator(text).Step(), c.step);
        // Rounding instead of truncating keeps a quotient that lands just below a whole number,
        // such as 499.99…, at the true count (400 or 500).
        const int last = static_cast<int>(std::lround(c.top / c.step));
        ASSERT_EQ(slider->GetMax(), last);
        int wrong = 0;
        for (int p = 0; p <= last; ++p) {
            f->Scroll(slider, wxEVT_SCROLL_CHANGED, p);
            const double expected = p * c.step;
            // The tolerance of a millionth of a step absorbs the rounding of p × step. The slider
            // must also stay at p after handling its own event.
            if (slider->GetValue() != p || std::fabs(entry.value.x.AsDouble() - expected) > c.step * 1e-6)
                ++wrong;
            // And text typed as the slider would show it.
            text->SetValue(FormatDecimals(expected, StepDecimals(c.step)));
            if (slider->GetValue() != p)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "step " << c.step;
        slider->Destroy();
        text->Destroy();
    }
}

TEST(SliderStep, NeverZeroAndTextShowsEveryStep)
{
    struct Case {
        double low, high, step;
        int decimals;
    } cases[] = {{0, 400, 1, 2}, {0, 50, 0.1, 2}, {0, 5, 0.01, 2}, {0, 1, 0.01, 2},
                 {0, 0.5, 0.001, 3}, {0, 0.005, 0.00005, 5}, {0, 0, 0.01, 2}, {0.004, 0.002, 0.01, 2}};
    // Empty (0..0) and reversed (0.004..0.002) ranges still give a step of 0.01, never zero. Every
    // case shows at least two decimals.
    for (const Case& c : cases) {
        const ParameterEntry e = DoubleEntry("d", c.low, c.low, c.high);
        EXPECT_NEAR(SliderStep(e), c.step, c.step * 1e-9) << c.high;
        EXPECT_EQ(StepDecimals(SliderStep(e)), c.decimals) << c.high;
    }
    EXPECT_EQ(FormatDecimals(0.3333, 2), "0.33");
    // The sign and all three decimals survive even though -1.005 has no exact binary form.
    EXPECT_EQ(FormatDecimals(-1.005, 3), "-1.005");
}

TEST_F(XvfbControls, DraggingRecordsOneUndoStepAndRendersOnRelease)
{
    const std::size_t undoBefore = f->params.UndoList().size();
    // Ten tracking events (21 through 30) each store their position and send a tracking event.
    // Only the first of them sends the changing event that records undo.
    for (int p = 21; p <= 30; ++p)
        f->Scroll(f->intSlider, wxEVT_SCROLL_THUMBTRACK, p);
    EXPECT_EQ(f->intText->GetValue(), "30");
    EXPECT_EQ(f->params.GetIntRaw(ControlFrame::IntField), 30);
    // Release sends the single changed event with 1 in its extra value. The following changed
    // event at the same position 30 sends nothing.
    f->Scroll(f->intSlider, wxEVT_SCROLL_THUMBRELEASE, 30);
    f->Scroll(f->intSlider, wxEVT_SCROLL_CHANGED, 30);  // same position: ignored
    EXPECT_EQ(f->Count(EVT_PARAM_CHANGING), 1);
    EXPECT_EQ(f->Count(EVT_PARAM_TRACKING), 10);
    ASSERT_EQ(f->Count(EVT_PARAM_CHANGED), 1);
    EXPECT_EQ(f->seen.back().type, EVT_PARAM_CHANGED);
    EXPECT_EQ(f->seen.back().extra, 1);
    EXPECT_EQ(f->params.UndoList().size(), undoBefore + 1);
    // The one step covers the whole drag, so a single undo restores the value before it, 20.
    ASSERT_TRUE(f->params.Undo());
    EXPECT_EQ(f->params.GetIntRaw(ControlFrame::IntField), 20);
}

TEST_F(XvfbControls, EveryToggleIsAnEditOfItsOwn)
{
    // True then false, each transferred separately, gives two changing and two changed events.
    // Undoing the last one restores true.
    for (bool value : {true, false}) {
        f->check->SetValue(value);
        f->Validator(f->check).TransferFromWindow();
        EXPECT_EQ(f->params.GetBoolRaw(ControlFrame::Flag), value);
    }
    EXPECT_EQ(f->Count(EVT_PARAM_CHANGING), 2);
    EXPECT_EQ(f->Count(EVT_PARAM_CHANGED), 2);
    ASSERT_TRUE(f->params.Undo());
    EXPECT_TRUE(f->params.GetBoolRaw(ControlFrame::Flag));
}

TEST_F(XvfbControls, ChoiceStringAndColourMoveBothWays)
{
    EXPECT_EQ(f->choice->GetSelection(), 1);
    EXPECT_EQ(f->nameText->GetValue(), "first");
    EXPECT_DOUBLE_EQ(f->colour->blue, 1.0);

    // After checking the transfer into the controls (selection 1, "first", blue 1.0), each control
    // is changed and read back. The UTF-8 bytes of é must arrive unchanged in the stored string.
    f->choice->SetSelection(2);
    f->nameText->ChangeValue(wxString::FromUTF8("second \xc3\xa9"));
    f->colour->red = 1.0;
    for (wxWindow* w : std::vector<wxWindow*>{f->choice, f->nameText, f->colour})
        f->Validator(w).TransferFromWindow();
    EXPECT_EQ(f->params.GetIntRaw(ControlFrame::Pick), 2);
    EXPECT_EQ(f->params.GetStringRaw(ControlFrame::Name), "second \xc3\xa9");
    EXPECT_EQ(f->params.GetColorRaw(ControlFrame::Colour).r, 1.0);
    EXPECT_EQ(f->Count(EVT_PARAM_CHANGED), 3);

    // A choice with nothing selected stores nothing.
    f->seen.clear();
    // With no selection the transfer leaves index 2 in place and sends no event.
    f->choice->SetSelection(wxNOT_FOUND);
    f->Validator(f->choice).TransferFromWindow();
    EXPECT_EQ(f->params.GetIntRaw(ControlFrame::Pick), 2);
    EXPECT_TRUE(f->seen.empty());

    // The same colour chosen again records nothing.
    f->Validator(f->colour).TransferFromWindow();
    EXPECT_TRUE(f->seen.empty());
}

TEST_F(XvfbControls, ColourButtonShowsItsColourAsASwatch)
{
    // After Update, the centre pixel of the button's bitmap must be pure red, 255/0/0.
    f->colour->red = 1.0, f->colour->green = 0.0, f->colour->blue = 0.0;
    f->colour->Update();
    const wxBitmap swatch = f->colour->GetBitmap();
    ASSERT_TRUE(swatch.IsOk());
    const wxImage image = swatch.ConvertToImage();
    const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
    EXPECT_EQ(image.GetRed(x, y), 255);
    EXPECT_EQ(image.GetGreen(x, y), 0);
    EXPECT_EQ(image.GetBlue(x, y), 0);
    // Created by name, as pages built from descriptions do.
    wxObject* made = wxCreateDynamicObject("ColorButton");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(dynamic_cast<ColorButton*>(made));
    delete made;
}

TEST_F(XvfbControls, TypedCharactersAreFilteredByKind)
{
    // Double fields take digits, exponent letters, signs, a point, a comma and backspace, but not
    // other letters. Integer fields refuse 'e' and '.'. String fields let anything through.
    EXPECT_FALSE(f->CharPasses(f->doubleText, 'a'));
    for (int c : std::initializer_list<int>{'1', 'e', 'E', '-', '.', '+', ',', WXK_BACK})
        EXPECT_TRUE(f->CharPasses(f->doubleText, c)) << char(c);
    EXPECT_FALSE(f->CharPasses(f->intText, 'e'));
    EXPECT_FALSE(f->CharPasses(f->intText, '.'));
    EXPECT_TRUE(f->CharPasses(f->nameText, 'x'));
}

TEST_F(XvfbControls, HiddenControlsAreNeitherValidatedNorRead)
{
    // A hidden field holding bad text shows no box on Validate and leaves the stored 20 on
    // TransferFromWindow.
    f->intText->Hide();
    f->intText->ChangeValue("abc");
    f->Validator(f->intText).Validate(f->frame);
    f->Validator(f->intText).TransferFromWindow();
    EXPECT_TRUE(f->boxes.empty());
    EXPECT_EQ(f->params.GetIntRaw(ControlFrame::IntField), 20);
}

TEST_F(XvfbControls, DestroyingEitherOfALinkedPairUnlinksTheOther)
{
    ParamValidator& text = f->Validator(f->doubleText);
    // After the slider is destroyed, the text can still commit (3.0 stored) without touching it.
    f->doubleSlider->Destroy();
    f->doubleText->SetValue("3");  // must not reach the destroyed slider
    f->Enter(f->doubleText);
    EXPECT_EQ(f->params.GetFloatRaw(ControlFrame::DoubleField), 3.0);
    (void)text;
    // Destroying the text clears the slider validator's link, and a later scroll must run without
    // it.
    auto* follower = static_cast<SliderValidator*>(f->intSlider->GetValidator());
    f->intText->Destroy();
    EXPECT_EQ(follower->TextValidator(), nullptr);
    f->Scroll(f->intSlider, wxEVT_SCROLL_CHANGED, 7);
}

}  // namespace
