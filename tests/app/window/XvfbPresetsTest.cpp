// The preset column on a (virtual) display: a frame holding the preset list
// and the thumbnail, a temporary presets folder, and the dialogs driven by
// the test so that nothing waits for a user.
#include <wx/frame.h>
#include <wx/sizer.h>

#include <array>
#include <deque>

#include "app/window/PresetManager.h"
#include "app/window/pages/MainWindowLayout.h"
#include "tests/app/window/PresetFixture.h"
#include "tests/host/param/ToolkitDisplay.h"

namespace ZintraPresetTest {
namespace {

using Zintra::PresetManager;

// What the test answers in place of the user, and what was shown.
struct ScriptedDialogs {
    std::deque<wxString> savePaths;  // empty string: the dialog is cancelled
    std::deque<bool> deleteAnswers;
    std::vector<std::string> messages;
    std::vector<wxWindow*> parents;
    int deleteQuestions = 0;

    Zintra::PresetDialogs Make()
    {
        Zintra::PresetDialogs d;
        d.chooseSavePath = [this](wxWindow* parent, const wxString&) {
            parents.push_back(parent);
            wxString path = savePaths.empty() ? wxString() : savePaths.front();
            if (!savePaths.empty())
                savePaths.pop_front();
            return path;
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

class XvfbPresets : public PresetFixture {
protected:
    void SetUp() override
    {
        if (!ZintraTest::ToolkitOnDisplay())
            GTEST_SKIP() << "no display: run under Xvfb (the AppWindow.XvfbPresets test does)";
        frame_ = new wxFrame(nullptr, wxID_ANY, "presets");
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxListBox(frame_, Zintra::Pages::kPresetListId, wxDefaultPosition, wxSize(155, 80), 0,
                                  nullptr, wxLB_SINGLE | wxLB_SORT));
        column->Add(new wxStaticBitmap(frame_, Zintra::Pages::kThumbnailId, wxBitmap(130, 98)));
        frame_->SetSizer(column);
        frame_->Show();
        manager_ = std::make_unique<PresetManager>(frame_, &Set());
        manager_->Dialogs() = dialogs_.Make();
    }
    void TearDown() override
    {
        manager_.reset();
        if (frame_)
            frame_->Destroy();
        ZintraTest::RunPendingEvents();
    }

    void Start() { manager_->SetFolders(Zintra::WxFromPath(presetsPath_), Zintra::WxFromPath(SampleFolder())); }
    wxArrayString Entries() const { return manager_->List()->GetStrings(); }
    wxString Selected() const
    {
        const int i = manager_->List()->GetSelection();
        return i == wxNOT_FOUND ? wxString("(none)") : manager_->List()->GetString(i);
    }
    bool ThumbnailShown() const { return manager_->Thumbnail()->IsShown(); }
    void SaveAs(const fs::path& chosen)
    {
        dialogs_.savePaths.push_back(Zintra::WxFromPath(chosen));
        ZintraAppTest::TestHost& host = host_;
        manager_->Save([&host](const wxImage& sample) { return Zintra::RenderThumbnailImage(host, host.Set(), sample); });
    }
    void Select(const wxString& name) { manager_->List()->SetStringSelection(name); }

    wxFrame* frame_ = nullptr;
    std::unique_ptr<PresetManager> manager_;
    ScriptedDialogs dialogs_;
};

TEST_F(XvfbPresets, StartListsSortedSelectsTheFirstAndShowsItsThumbnail)
{
    Start();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Selected(), "(none)");
    EXPECT_FALSE(ThumbnailShown());

    for (const char* name : {"b", "c", "a"})
        WriteAll(presetsPath_ / (std::string(name) + ".txt"), "Plugin Name: Zintra\r\n");
    WriteAll(presetsPath_ / "a.png", Zintra::EncodePng(wxImage(138, 89)));
    manager_->List()->Clear();
    Start();
    EXPECT_EQ(Entries(), wxArrayString(3, std::array<const char*, 3>{"a", "b", "c"}.data()));
    EXPECT_EQ(Selected(), "a");
    EXPECT_TRUE(ThumbnailShown());
    EXPECT_EQ(manager_->Thumbnail()->GetBitmap().GetSize(), wxSize(130, 98));
    Select("b");  // no thumbnail file: hidden
    manager_->UpdateThumbnail();
    EXPECT_FALSE(ThumbnailShown());
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(XvfbPresets, SaveWritesThePresetListsItOnceAndSelectsIt)
{
    Start();
    WriteAll(presetsPath_ / "Other.txt", "Plugin Name: Zintra\r\n");
    SetLook(Set(), {37.0, 2, true});
    SaveAs(presetsPath_ / "N");
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
    EXPECT_EQ(ReadAll(presetsPath_ / "N.txt").rfind("Plugin Name: Zintra\r\nVersion Number: 3.0\r\n", 0), 0u);
    const auto thumbnail = Zintra::LoadImageFile(presetsPath_ / "N.png");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->GetSize(), wxSize(138, 89));
    EXPECT_EQ(Entries(), wxArrayString(2, std::array<const char*, 2>{"N", "Other"}.data()));
    EXPECT_EQ(Selected(), "N");
    EXPECT_TRUE(ThumbnailShown());

    // Saved again over itself: still one entry, and selected by its exact
    // name (not "n", nor a name it begins).
    WriteAll(presetsPath_ / "n.txt", "Plugin Name: Zintra\r\n");
    WriteAll(presetsPath_ / "NN.txt", "Plugin Name: Zintra\r\n");
    SaveAs(presetsPath_ / "N.txt");
    // The list sorts without regard to case: "n" may come before "N".
    wxArrayString entries = Entries();
    entries.Sort();
    EXPECT_EQ(entries, wxArrayString(4, std::array<const char*, 4>{"N", "NN", "Other", "n"}.data()));
    EXPECT_EQ(Selected(), "N");
    for (wxWindow* parent : dialogs_.parents)
        EXPECT_EQ(parent, frame_);

    // A cancelled dialog saves nothing.
    SaveAs(fs::path());
    EXPECT_EQ(manager_->List()->GetCount(), 4u);
}

TEST_F(XvfbPresets, ApplyThenOneUndoRestoresThePreviousValues)
{
    Start();
    SetLook(Set(), {37.0, 2, true});
    SaveAs(presetsPath_ / "N");
    const Look before{21.0, 1, false};
    SetLook(Set(), before);
    const std::size_t steps = Set().UndoList().size();
    Select("N");
    EXPECT_TRUE(manager_->ApplySelected());
    EXPECT_EQ(LookOf(Set()), (Look{37.0, 2, true}));
    EXPECT_EQ(Set().UndoList().size(), steps + 1);
    ASSERT_TRUE(Set().Undo());
    EXPECT_EQ(LookOf(Set()), before);

    manager_->List()->SetSelection(wxNOT_FOUND);
    EXPECT_FALSE(manager_->ApplySelected()) << "nothing selected, nothing applied";
    EXPECT_EQ(LookOf(Set()), before);
}

TEST_F(XvfbPresets, DeleteAnsweredOkRemovesBothFilesAndCancelRemovesNothing)
{
    Start();
    SaveAs(presetsPath_ / "N");
    ASSERT_EQ(Selected(), "N");

    dialogs_.deleteAnswers = {false};
    EXPECT_TRUE(manager_->HandleKey(WXK_DELETE));
    EXPECT_TRUE(fs::exists(presetsPath_ / "N.txt"));
    EXPECT_TRUE(fs::exists(presetsPath_ / "N.png"));
    EXPECT_EQ(manager_->List()->GetCount(), 1u);

    dialogs_.deleteAnswers = {true};
    EXPECT_TRUE(manager_->HandleKey(WXK_DELETE));
    EXPECT_FALSE(fs::exists(presetsPath_ / "N.txt"));
    EXPECT_FALSE(fs::exists(presetsPath_ / "N.png"));
    EXPECT_EQ(manager_->List()->GetCount(), 0u);
    EXPECT_FALSE(ThumbnailShown());
    EXPECT_EQ(dialogs_.deleteQuestions, 2);

    // Other keys are the list's own.
    EXPECT_FALSE(manager_->HandleKey(WXK_DOWN));
    EXPECT_EQ(dialogs_.deleteQuestions, 2);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(XvfbPresets, AFailedDeleteShowsAMessageAndKeepsTheEntry)
{
    fs::create_directories(presetsPath_ / "Stuck.txt" / "inside");
    WriteAll(presetsPath_ / "Kept.txt", "Plugin Name: Zintra\r\n");
    Start();
    // "Stuck.txt" is a folder: not listed; put its name in the list as if
    // the file had been replaced by one after listing.
    manager_->List()->Append("Stuck");
    Select("Stuck");
    dialogs_.deleteAnswers = {true};
    EXPECT_TRUE(manager_->HandleKey(WXK_DELETE));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].rfind("Unable to delete preset: ", 0), 0u) << dialogs_.messages[0];
    EXPECT_NE(manager_->List()->FindString("Stuck", true), wxNOT_FOUND);
}

TEST_F(XvfbPresets, FailuresSayWhyAndChangeNothing)
{
    const std::string oldText = "Plugin Name: Zintra\r\nVersion Number: 3.0\r\nComic Sensitivity: 12\r\n";
    WriteAll(presetsPath_ / "Old.txt", oldText);
    WriteAll(presetsPath_ / "Foreign.txt", "Plugin Name: Other\r\nComic Sensitivity: 55\r\n");
    fs::create_directories(presetsPath_ / "Folder.txt");
    Start();
    // "Folder.txt" is no file and is not listed; its name in the list stands
    // for a preset that turned unreadable after listing.
    manager_->List()->Append("Folder");
    const Look before{21.0, 1, false};
    SetLook(Set(), before);
    const std::size_t steps = Set().UndoList().size();

    struct Case {
        const char* what;
        std::function<void()> act;
        const char* message;  // the start of the one message shown
    };
    const Case cases[] = {
        {"unreadable preset", [&] { Select("Folder"); manager_->ApplySelected(); },
         "Unable to apply preset: "},
        {"foreign preset", [&] { Select("Foreign"); manager_->ApplySelected(); }, "Unable to apply preset: "},
        {"missing preset", [&] { fs::rename(presetsPath_ / "Old.txt", temp_ / "Old.txt"); Select("Old");
             manager_->ApplySelected(); fs::rename(temp_ / "Old.txt", presetsPath_ / "Old.txt"); },
         "Unable to apply preset: "},
        {"name typed with .png", [&] { SaveAs(presetsPath_ / "Old.png"); }, "Unable to save preset: "},
        {"unwritable folder", [&] { SaveAs(temp_ / "none" / "N"); }, "Unable to save preset: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.messages.clear();
        const wxArrayString entries = Entries();
        c.act();
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].rfind(c.message, 0), 0u) << dialogs_.messages[0];
        EXPECT_EQ(LookOf(Set()), before);
        EXPECT_EQ(Set().UndoList().size(), steps);
        EXPECT_EQ(ReadAll(presetsPath_ / "Old.txt"), oldText);
        EXPECT_FALSE(fs::exists(presetsPath_ / "Old.png"));
        EXPECT_FALSE(fs::exists(temp_ / "none"));
        EXPECT_EQ(Entries(), entries);
    }
}

TEST_F(XvfbPresets, AMissingSampleSavesWithoutAThumbnailAndSaysSo)
{
    manager_->SetFolders(Zintra::WxFromPath(presetsPath_), Zintra::WxFromPath(temp_ / "no-sample-here"));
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
    WriteAll(temp_ / "file", "x");
    manager_->SetFolders(Zintra::WxFromPath(temp_ / "file" / "Presets"), Zintra::WxFromPath(SampleFolder()));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], "Presets folder is missing");
    EXPECT_TRUE(Entries().empty());
}

TEST_F(XvfbPresets, ANonAsciiNameRoundTrips)
{
    Start();
    const wxString name = wxString::FromUTF8("Größe – 漫画");
    SetLook(Set(), {42.0, 3, true});
    SaveAs(presetsPath_ / fs::path(name.utf8_string()));
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
    EXPECT_EQ(Selected(), name);
    EXPECT_TRUE(ThumbnailShown());
    SetLook(Set(), {10.0, 1, false});
    EXPECT_TRUE(manager_->ApplySelected());
    EXPECT_EQ(LookOf(Set()), (Look{42.0, 3, true}));
    dialogs_.deleteAnswers = {true};
    manager_->HandleKey(WXK_DELETE);
    EXPECT_TRUE(presets_.List()->empty());
}

}  // namespace
}  // namespace ZintraPresetTest
