// The preset column of the main window on a (virtual) display: a temporary
// presets folder, the window's own events (buttons, list selection and double
// click, the Delete key), the thumbnail rendered through the live preview's
// host, and the dialogs driven by the test so that nothing waits for a user.
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <cmath>
#include <deque>

#include "LayoutFixture.h"
#include "MainWindowFixture.h"
#include "app/window/pages/MainWindowLayout.h"
#include "tests/app/window/PresetFixture.h"

namespace ZintraPresetTest {
namespace {

namespace Pages = Zintra::Pages;

// What the test answers in place of the user, and what was shown.
struct ScriptedDialogs {
    // Each save takes the front path; once the queue is drained the dialog answers with an empty
    // path.
    std::deque<wxString> savePaths;  // an empty string cancels the dialog
    // One answer per delete question, taken front first; a drained queue answers no.
    std::deque<bool> deleteAnswers;
    // One answer per replace question, taken front first; a drained queue answers no, so an
    // unscripted replace keeps the old file.
    std::deque<bool> replaceAnswers;
    std::vector<wxString> replaceQuestions;  // the file names asked about
    std::vector<std::string> messages;
    // Every callback records the window it was opened over, so a test can check that each dialog
    // had the main window as its parent.
    std::vector<wxWindow*> parents;
    // Counts every delete question, including those asked after the answers ran out.
    int deleteQuestions = 0;

    // The four callbacks capture this, so this ScriptedDialogs must stay at its address for as
    // long as the window can call them; a copy of it would not see the answers the test queues.
    Zintra::PresetDialogs Make()
    {
        Zintra::PresetDialogs d;
        d.chooseSavePath = [this](wxWindow* parent, const wxString&) {
            parents.push_back(parent);
            // Reads the front before popping it, so an empty queue yields an empty wxString
            // without touching the deque.
            const wxString path = savePaths.empty() ? wxString() : savePaths.front();
            if (!savePaths.empty())
                savePaths.pop_front();
            return path;
        };
        d.confirmReplace = [this](wxWindow* parent, const wxString& fileName) {
            parents.push_back(parent);
            replaceQuestions.push_back(fileName);
            // Yes only when an answer is queued and that answer is true.
            const bool yes = !replaceAnswers.empty() && replaceAnswers.front();
            if (!replaceAnswers.empty())
                replaceAnswers.pop_front();
            return yes;
        };
        d.confirmDelete = [this](wxWindow* parent) {
            parents.push_back(parent);
            ++deleteQuestions;
            const bool ok = !deleteAnswers.empty() && deleteAnswers.front();
            if (!deleteAnswers.empty())
                deleteAnswers.pop_front();
            return ok;
        };
        d.showMessage = [this](wxWindow* parent, const std::string& text) {
            parents.push_back(parent);
            messages.push_back(text);
        };
        return d;
    }
};

class XvfbPresets : public XvfbMainWindow {
protected:
    // Order matters: the base creates window_, the presets folder exists before Start lists it,
    // and the scripted dialogs replace the real ones before Show lets any event open a dialog.
    void SetUp() override
    {
        XvfbMainWindow::SetUp();
        // When the base set-up produced no window there is nothing to prepare.
        if (!window_)
            return;
        fs::create_directories(presetsPath_);
        window_->Presets().Dialogs() = dialogs_.Make();
        window_->Show();
        // Lets the toolkit process the show and layout events before a test reads sizes or
        // visibility.
        SettleToolkit();
    }

    // Both folders are handed over as wx strings ending in '/'; the sample folder defaults to the
    // fixture's.
    void Start(const fs::path& sampleFolder = SampleFolder())
    {
        window_->SetPresetFolders(Zintra::WxFromPath(presetsPath_) + "/", Zintra::WxFromPath(sampleFolder) + "/");
    }
    wxListBox* List() const { return window_->PresetList(); }
    wxArrayString Entries() const
    {
        // Sorts a copy, so expectations do not depend on the list's own order; wxArrayString's
        // default sort compares case-sensitively, so "N", "NN", "Other", "n" come out in that
        // order.
        wxArrayString entries = List()->GetStrings();
        entries.Sort();  // the list sorts without regard to case
        return entries;
    }
    wxString Selected() const
    {
        const int i = List()->GetSelection();
        // "(none)" is a marker for no selection, compared as a plain string in the tests.
        return i == wxNOT_FOUND ? wxString("(none)") : List()->GetString(i);
    }
    bool ThumbnailShown() const { return window_->PresetThumbnail()->IsShown(); }

    // The window's events, as the toolkit delivers them.
    void Command(wxEventType type, int id)
    {
        // Builds the event as the control with that id would send it and processes it
        // synchronously, so its effects are visible when this returns.
        wxCommandEvent event(type, id);
        event.SetEventObject(window_->FindWindow(id));
        // List events carry the current selection as their int, as a wxListBox event does; button
        // events do not.
        if (type != wxEVT_BUTTON)
            event.SetInt(List()->GetSelection());
        window_->GetEventHandler()->ProcessEvent(event);
    }
    void SaveAs(const fs::path& chosen)
    {
        // The queued path is what the scripted save dialog returns when Save is pressed; an empty
        // fs::path becomes an empty string and cancels.
        dialogs_.savePaths.push_back(Zintra::WxFromPath(chosen));
        Command(wxEVT_BUTTON, Pages::kSavePresetId);
    }
    void Apply() { Command(wxEVT_BUTTON, Pages::kApplyPresetId); }
    void Select(const wxString& name)
    {
        // Programmatic selection sends no event in wxWidgets, so the list event is sent by hand
        // afterwards.
        List()->SetStringSelection(name);
        Command(wxEVT_LISTBOX, Pages::kPresetListId);
    }
    // True when the list's own handling got the key.
    bool Key(int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(List());
        List()->GetEventHandler()->ProcessEvent(event);
        // The event starts unskipped; true means a handler called Skip and passed the key on,
        // false means the key was consumed, as the Delete key is.
        return event.GetSkipped();
    }
    // The number a row's text field shows; NaN without one.
    double Shown(std::uint64_t row) const
    {
        // The cast gives null when the row's value control is not a text field, and the NaN is
        // then returned.
        auto* text = dynamic_cast<wxTextCtrl*>(Row(row).value);
        double value = std::nan("");
        if (text)
            text->GetValue().ToCDouble(&value);
        return value;
    }

    // Declaration order is initialisation order: temp_ must exist before presetsPath_ is derived
    // from it, and presets_ reads that same folder on its own, apart from the window.
    ZintraAppTest::TempFolder temp_;
    fs::path presetsPath_ = temp_ / "Presets";
    Zintra::PresetFolder presets_{presetsPath_};
    ScriptedDialogs dialogs_;
};

// Converts from UTF-8 so non-ASCII names compare equal; the order is kept as given, so
// expectations are written already sorted.
wxArrayString Strings(std::initializer_list<const char*> items)
{
    wxArrayString out;
    for (const char* item : items)
        out.Add(wxString::FromUTF8(item));
    return out;
}

TEST_F(XvfbPresets, StartListsSortedSelectsTheFirstAndShowsItsThumbnail)
{
    Start();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Selected(), "(none)");
    EXPECT_FALSE(ThumbnailShown());

    // Written out of order, and only "a" gets a thumbnail file.
    for (const char* name : {"b", "c", "a"})
        WriteAll(presetsPath_ / (std::string(name) + ".txt"), "Plugin Name: Zintra\r\n");
    WriteAll(presetsPath_ / "a.png", Zintra::EncodePng(wxImage(138, 89)));
    List()->Clear();
    Start();
    EXPECT_EQ(Entries(), Strings({"a", "b", "c"}));
    EXPECT_EQ(Selected(), "a");
    EXPECT_TRUE(ThumbnailShown());
    // The bitmap shown is 130 x 98 even though the file is 138 x 89.
    EXPECT_EQ(window_->PresetThumbnail()->GetBitmap().GetSize(), wxSize(130, 98));
    Select("b");  // no thumbnail file: hidden
    EXPECT_FALSE(ThumbnailShown());
    Select("a");
    EXPECT_TRUE(ThumbnailShown());
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(XvfbPresets, SaveWritesThePresetListsItOnceAndSelectsItByExactName)
{
    Start();
    WriteAll(presetsPath_ / "Other.txt", "Plugin Name: Zintra\r\n");
    SetLook(Set(), {37.0, 2, true});
    SaveAs(presetsPath_ / "N");
    // gtest streams the message only when the check fails, that is when a message exists, so
    // front() is never read on an empty deque.
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
    // rfind with position 0 is a starts-with test: the saved text must begin with these two header
    // lines.
    EXPECT_EQ(ReadAll(presetsPath_ / "N.txt").rfind("Plugin Name: Zintra\r\nVersion Number: 3.0\r\n", 0), 0u);
    const auto thumbnail = Zintra::LoadImageFile(presetsPath_ / "N.png");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->GetSize(), wxSize(138, 89));
    EXPECT_EQ(Entries(), Strings({"N", "Other"}));
    EXPECT_EQ(Selected(), "N");
    EXPECT_TRUE(ThumbnailShown());

    // Saved again over itself: still one entry, selected by its exact name
    // (not "n", which the list may sort first, nor "NN").
    WriteAll(presetsPath_ / "n.txt", "Plugin Name: Zintra\r\n");
    WriteAll(presetsPath_ / "NN.txt", "Plugin Name: Zintra\r\n");
    // Typed with ".txt" this time, over the file saved just before.
    SaveAs(presetsPath_ / "N.txt");
    EXPECT_EQ(Entries(), Strings({"N", "NN", "Other", "n"}));
    EXPECT_EQ(Selected(), "N");

    // A cancelled dialog saves nothing.
    SaveAs(fs::path());
    EXPECT_EQ(List()->GetCount(), 4u);
    ASSERT_FALSE(dialogs_.parents.empty());
    // Every dialog opened in this test, save and message alike, must have had the main window as
    // its parent.
    for (wxWindow* parent : dialogs_.parents)
        EXPECT_EQ(parent, window_);
}

// The name of a preset that is there, typed without ".txt": the save asks
// (the file dialog asked about no such file) and replaces it only on yes.
// A name with a dot in it is saved with ".txt" after it, listed and
// selected, with its thumbnail shown.
TEST_F(XvfbPresets, SavingOverAPresetTypedWithoutTxtAsksFirst)
{
    Start();
    SetLook(Set(), {37.0, 2, true});
    SaveAs(presetsPath_ / "AGoth");
    const std::string first = ReadAll(presetsPath_ / "AGoth.txt");
    ASSERT_NE(first.find("Comic Sensitivity: 37\r\n"), std::string::npos);
    EXPECT_TRUE(dialogs_.replaceQuestions.empty()) << "a new name needs no question";

    SetLook(Set(), {21.0, 1, false});
    // The one "no" answers the question the next save must ask.
    dialogs_.replaceAnswers = {false};
    SaveAs(presetsPath_ / "AGoth");
    // The question names the file with ".txt" appended to what was typed.
    EXPECT_EQ(dialogs_.replaceQuestions, std::vector<wxString>{"AGoth.txt"});
    EXPECT_EQ(ReadAll(presetsPath_ / "AGoth.txt"), first) << "kept on no";

    dialogs_.replaceAnswers = {true};
    SaveAs(presetsPath_ / "AGoth");
    EXPECT_EQ(dialogs_.replaceQuestions.size(), 2u);
    EXPECT_NE(ReadAll(presetsPath_ / "AGoth.txt").find("Comic Sensitivity: 21\r\n"), std::string::npos);
    EXPECT_EQ(Entries(), Strings({"AGoth"}));
    EXPECT_EQ(Selected(), "AGoth");
    EXPECT_TRUE(ThumbnailShown());

    // ".txt" is appended after the whole typed name rather than replacing what follows its last
    // dot: "St. Ives" becomes "St. Ives.txt", not "St.txt", which the checks after the loop
    // confirm.
    for (const char* name : {"AGoth.v2", "St. Ives", "Portrait v1.5"}) {
        SCOPED_TRACE(name);
        SaveAs(presetsPath_ / name);
        EXPECT_TRUE(fs::exists(presetsPath_ / (std::string(name) + ".txt")));
        EXPECT_TRUE(fs::exists(presetsPath_ / (std::string(name) + ".png")));
        EXPECT_FALSE(fs::exists(presetsPath_ / name));
        EXPECT_EQ(Selected(), wxString::FromUTF8(name));
        EXPECT_TRUE(ThumbnailShown());
    }
    EXPECT_FALSE(fs::exists(presetsPath_ / "St.png"));
    EXPECT_FALSE(fs::exists(presetsPath_ / "Portrait v1.png"));
    EXPECT_EQ(Entries(), Strings({"AGoth", "AGoth.v2", "Portrait v1.5", "St. Ives"}));
    // New names ask nothing, so the count stays at the two questions from above.
    EXPECT_EQ(dialogs_.replaceQuestions.size(), 2u);

    // Typed again: the same question as for any name.
    dialogs_.replaceAnswers = {false};
    SaveAs(presetsPath_ / "St. Ives");
    EXPECT_EQ(dialogs_.replaceQuestions.back(), "St. Ives.txt");
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
}

TEST_F(XvfbPresets, ApplyThenOneUndoRestoresThePreviousValues)
{
    Start();
    SetLook(Set(), {37.0, 2, true});
    SaveAs(presetsPath_ / "N");
    const Look before{21.0, 1, false};
    SetLook(Set(), before);
    // Recorded so the check after Apply can show that it adds exactly one undo step.
    const std::size_t steps = Set().UndoList().size();

    Select("N");
    EXPECT_EQ(LookOf(Set()), before) << "selecting does not apply";
    Apply();
    EXPECT_EQ(LookOf(Set()), (Look{37.0, 2, true}));
    EXPECT_EQ(Shown(P::ComicSensitivity), 37.0) << "the controls show the preset";
    EXPECT_EQ(Set().UndoList().size(), steps + 1);
    ASSERT_TRUE(Set().Undo());
    EXPECT_EQ(LookOf(Set()), before);

    // A double click applies as well.
    Command(wxEVT_LISTBOX_DCLICK, Pages::kPresetListId);
    EXPECT_EQ(LookOf(Set()), (Look{37.0, 2, true}));

    Set().Undo();
    // Clears the selection, so Apply has nothing to read.
    List()->SetSelection(wxNOT_FOUND);
    Apply();
    EXPECT_EQ(LookOf(Set()), before) << "nothing selected, nothing applied";
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(XvfbPresets, DeleteAnsweredOkRemovesBothFilesAndCancelRemovesNothing)
{
    Start();
    SaveAs(presetsPath_ / "N");
    ASSERT_EQ(Selected(), "N");

    dialogs_.deleteAnswers = {false};
    // The Delete key is consumed even when the question is answered with cancel.
    EXPECT_FALSE(Key(WXK_DELETE));
    EXPECT_TRUE(fs::exists(presetsPath_ / "N.txt"));
    EXPECT_TRUE(fs::exists(presetsPath_ / "N.png"));
    EXPECT_EQ(List()->GetCount(), 1u);

    dialogs_.deleteAnswers = {true};
    EXPECT_FALSE(Key(WXK_DELETE));
    EXPECT_FALSE(fs::exists(presetsPath_ / "N.txt"));
    EXPECT_FALSE(fs::exists(presetsPath_ / "N.png"));
    EXPECT_EQ(List()->GetCount(), 0u);
    EXPECT_FALSE(ThumbnailShown());
    // One question for each Delete press, whatever the answer.
    EXPECT_EQ(dialogs_.deleteQuestions, 2);

    // Other keys are the list's own.
    EXPECT_TRUE(Key(WXK_DOWN));
    EXPECT_EQ(dialogs_.deleteQuestions, 2);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(XvfbPresets, AFailedDeleteShowsAMessageAndKeepsTheEntry)
{
    WriteAll(presetsPath_ / "Stuck.txt", "Plugin Name: Zintra\r\n");
    Start();
    // Replaced by a folder with something in it after listing: it cannot go.
    fs::remove(presetsPath_ / "Stuck.txt");
    // A non-empty folder under the listed name cannot be removed, so the delete fails after the
    // user said yes.
    fs::create_directories(presetsPath_ / "Stuck.txt" / "inside");
    Select("Stuck");
    dialogs_.deleteAnswers = {true};
    Key(WXK_DELETE);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].rfind("Unable to delete preset: ", 0), 0u) << dialogs_.messages[0];
    EXPECT_EQ(Entries(), Strings({"Stuck"}));
}

TEST_F(XvfbPresets, FailuresSayWhyAndChangeNothing)
{
    const std::string oldText = "Plugin Name: Zintra\r\nVersion Number: 3.0\r\nComic Sensitivity: 12\r\n";
    WriteAll(presetsPath_ / "Old.txt", oldText);
    WriteAll(presetsPath_ / "Foreign.txt", "Plugin Name: Other\r\nComic Sensitivity: 55\r\n");
    WriteAll(presetsPath_ / "Unreadable.txt", "Plugin Name: Zintra\r\n");
    Start();
    // Turned into a folder after listing: it cannot be read.
    fs::remove(presetsPath_ / "Unreadable.txt");
    fs::create_directories(presetsPath_ / "Unreadable.txt");
    const Look before{21.0, 1, false};
    SetLook(Set(), before);
    const std::size_t steps = Set().UndoList().size();

    struct Case {
        const char* what;
        std::function<void()> act;
        const char* message;  // the start of the one message shown
    };
    // Each case must show exactly one message starting as given and leave the values, undo
    // history, Old.txt and the list as they were.
    const Case cases[] = {
        {"unreadable preset", [&] { Select("Unreadable"); Apply(); }, "Unable to apply preset: "},
        {"foreign preset", [&] { Select("Foreign"); Apply(); }, "Unable to apply preset: "},
        {"missing preset",
         [&] {
             // Moving Old.txt out after listing leaves its entry pointing at a missing file; it is
             // moved back so the later checks on Old.txt still hold.
             fs::rename(presetsPath_ / "Old.txt", temp_ / "Old.txt");
             Select("Old");
             Apply();
             fs::rename(temp_ / "Old.txt", presetsPath_ / "Old.txt");
         },
         "Unable to apply preset: "},
        {"hidden name", [&] { SaveAs(presetsPath_ / ".Old"); }, "Unable to save preset: "},
        {"unwritable folder", [&] { SaveAs(temp_ / "none" / "N"); }, "Unable to save preset: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the count of one is per case.
        dialogs_.messages.clear();
        // A snapshot taken before the action, compared after it.
        const wxArrayString entries = Entries();
        c.act();
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].rfind(c.message, 0), 0u) << dialogs_.messages[0];
        EXPECT_EQ(LookOf(Set()), before);
        EXPECT_EQ(Set().UndoList().size(), steps);
        EXPECT_EQ(ReadAll(presetsPath_ / "Old.txt"), oldText);
        EXPECT_FALSE(fs::exists(presetsPath_ / "Old.png"));
        EXPECT_FALSE(fs::exists(presetsPath_ / ".Old.txt"));
        EXPECT_FALSE(fs::exists(temp_ / "none"));
        EXPECT_EQ(Entries(), entries);
    }
}

TEST_F(XvfbPresets, AMissingSampleSavesWithoutAThumbnailAndSaysSo)
{
    // Without the sample folder no thumbnail can be rendered; the preset is still saved and
    // selected, with the thumbnail hidden.
    Start(temp_ / "no-sample-here");
    SaveAs(presetsPath_ / "N");
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.messages[0].find("saved without a thumbnail"), std::string::npos) << dialogs_.messages[0];
    EXPECT_TRUE(fs::exists(presetsPath_ / "N.txt"));
    EXPECT_FALSE(fs::exists(presetsPath_ / "N.png"));
    EXPECT_EQ(Selected(), "N");
    EXPECT_FALSE(ThumbnailShown());
}

TEST_F(XvfbPresets, AMissingPresetsFolderIsReported)
{
    // A regular file as a parent makes the presets path impossible to create or read.
    WriteAll(temp_ / "file", "x");
    // Unlike Start, these folders are passed without a trailing '/'.
    window_->SetPresetFolders(Zintra::WxFromPath(temp_ / "file" / "Presets"), Zintra::WxFromPath(SampleFolder()));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], "Presets folder is missing");
    EXPECT_TRUE(Entries().empty());
}

TEST_F(XvfbPresets, ANonAsciiNameRoundTrips)
{
    Start();
    const wxString name = wxString::FromUTF8("Größe – 漫画");
    SetLook(Set(), {42.0, 3, true});
    // The name goes through UTF-8 into fs::path and must come back as the same list entry.
    SaveAs(presetsPath_ / fs::path(name.utf8_string()));
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
    EXPECT_EQ(Selected(), name);
    EXPECT_TRUE(ThumbnailShown());
    SetLook(Set(), {10.0, 1, false});
    Apply();
    EXPECT_EQ(LookOf(Set()), (Look{42.0, 3, true}));
    dialogs_.deleteAnswers = {true};
    Key(WXK_DELETE);
    // The fixture's own PresetFolder, reading the same folder, finds nothing left after the
    // delete.
    EXPECT_TRUE(presets_.List()->empty());
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(XvfbPresets, AThumbnailShownInALowWindowGrowsItSoTheColumnDoesNotOverlap)
{
    Start();  // nothing saved yet: no thumbnail
    ASSERT_FALSE(ThumbnailShown());
    // As low as a user may leave it, with room for the column without the
    // thumbnail only (the program's window reads its presets before it is
    // shown and sized).
    const wxSize lowest = window_->GetSizer()->ComputeFittingWindowSize(window_);
    window_->SetMinSize(lowest);
    // Keeps the current width and drops to that lowest height.
    window_->SetSize(wxSize(window_->GetSize().x, lowest.y));
    // Lets the resize take effect before the save shows the thumbnail.
    SettleToolkit();
    SaveAs(presetsPath_ / "N");
    // Lets the layout that follows the thumbnail appearing run before rectangles are read.
    SettleToolkit();
    ASSERT_TRUE(ThumbnailShown());

    const wxRect client(window_->GetClientSize());
    const wxRect thumbnail = window_->PresetThumbnail()->GetRect();
    EXPECT_TRUE(client.Contains(thumbnail));
    EXPECT_EQ(thumbnail.GetSize(), wxSize(130, 98));
    // The list, the save button and the zoom controls share the column with the thumbnail, so none
    // of them may overlap it or leave the client area.
    for (int id : {int(Pages::kPresetListId), int(Pages::kSavePresetId), int(wxID_ZOOM_OUT), int(Pages::kZoomFieldId),
                   int(wxID_ZOOM_IN)}) {
        wxWindow* item = window_->FindWindow(id);
        ASSERT_TRUE(item) << id;
        const wxRect r = item->GetRect();
        EXPECT_FALSE(r.Intersects(thumbnail)) << id;
        EXPECT_TRUE(client.Contains(r)) << id;
        EXPECT_GE(r.height, item->GetEffectiveMinSize().y) << id;  // not squeezed
    }
}

}  // namespace
}  // namespace ZintraPresetTest
