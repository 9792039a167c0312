// The application's main window on a virtual display (the test command runs
// Xvfb), opened the way the program opens it and driven through the toolkit's
// input simulator: real pointer clicks on the real buttons, real keys.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ZintHost.h"
#include "app/shell/ExitStatus.h"
#include "app/shell/ZintraApp.h"
#include "app/shell/ZintraUIApp.h"
#include "host/files/FreeImageFiles.h"
#include "host/app/HostFolders.h"
#include "host/param/Parameters.h"
#include "plugin/ParameterIndex.h"
#include "tests/app/shell/ModalAnswer.h"
#include "tests/app/shell/ShellWindowTest.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Artefacts.h"
#include "tests/support/WaitFor.h"
#include "tests/app/shell/SamplePicture.h"

using namespace ZintraTest;
namespace fs = std::filesystem;

namespace {

constexpr int kPrevious = 6006, kNext = 6007;

// The product host with message boxes answered by the test, and an optional
// pause in every prepare pass (a slow one, as on a large picture).
class ShellHost : public Zintra::ZintraPluginApp {
public:
    int DisplayMessageBox(wxWindow*, const std::string& text, const std::string& title, unsigned flags) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        boxes.push_back({text, title, flags});
        return answer;
    }
    void SetupRender(Zintra::Parameters& set, const Zintra::Rect& rect) override
    {
        if (slowPrepare && IsPreviewMode()) {
            ++slowPrepares;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ZintraPluginApp::SetupRender(set, rect);
    }
    void RenderTile(Zintra::Parameters& set, Zintra::Image& source, Zintra::Image& target, Zintra::Image& scratch,
                    Zintra::Image** extra) override
    {
        if (!IsPreviewMode() && onBatchTile)
            onBatchTile();
        ZintraPluginApp::RenderTile(set, source, target, scratch, extra);
    }

    struct Box {
        std::string text, title;
        unsigned flags;
    };
    std::vector<Box> boxes;
    int answer = 1;
    std::atomic<bool> slowPrepare{false};
    std::atomic<int> slowPrepares{0};  // begun
    std::function<void()> onBatchTile;

private:
    std::mutex mutex_;
};

class XvfbApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartWindowTest(folder_.Path()))
            GTEST_SKIP() << "no display: run under Xvfb (the test command does)";
    }
    void TearDown() override
    {
        if (window_ && host_ && host_->GetMainFrame())
            host_->CloseMainFrame();
        RunPendingEvents();
        host_.reset();
    }

    // A picture of the sample reduced to `width` x `height`, as `name`.
    fs::path Picture(const std::string& name, int width, int height)
    {
        return ZintraTest::SamplePicture(folder_.Path(), name, width, height);
    }

    // Starts the window over `files` as the program does after reading its
    // command line.
    void Open(const std::vector<fs::path>& files)
    {
        host_ = std::make_unique<ShellHost>();
        host_->ResetState();
        wxArrayString names;
        for (const fs::path& f : files)
            names.Add(wxString::FromUTF8(f.string()));
        QV::Host::App::AddFilesOnce(*host_, names);
        window_ = Zintra::OpenMainWindow(*host_);
        ASSERT_TRUE(window_);
        window_->SetSize(0, 0, 1400, 1000);
        ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen(); })) << "waited for the window to be shown";
        WaitForPreview();
    }

    // Until the preview is rendered and shown: nothing queued or rendering,
    // nothing owed to the view.
    void WaitForPreview()
    {
        EXPECT_TRUE(PumpUntil([&] {
            if (Closed())
                return false;
            QV::Host::Param::ViewerBase* viewer = window_->GetViewer();
            if (viewer->TryIsBusy())
                return false;
            return host_->FileCount() == 0 ||
                   (viewer->GetRenderLevel() == 0 && !viewer->CurrentRecord().dirty.load());
        })) << "waited for the preview to be rendered and shown";
    }

    bool Closed() const { return host_->GetMainFrame() == nullptr; }

    // A pointer click in the middle of `w`, a button; returns once the
    // button's command has been handled (the display server and the toolkit
    // may take a while on a busy machine). A disabled button has nothing to
    // wait for: its click is dropped whenever it arrives, ahead of any later
    // input.
    void Click(wxWindow* w)
    {
        ASSERT_TRUE(w);
        wxUIActionSimulator sim;
        const wxRect r = w->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        if (!w->IsEnabled()) {
            sim.MouseClick();
            RunPendingEvents();
            return;
        }
        // Shared with the handler, which may outlive this call (a button
        // stays bound when its window closes).
        auto clicked = std::make_shared<bool>(false);
        w->Bind(wxEVT_BUTTON, [clicked](wxCommandEvent& event) {
            *clicked = true;
            event.Skip();
        });
        const wxString label = w->GetLabel();
        sim.MouseClick();
        EXPECT_TRUE(PumpUntil([&] { return *clicked; })) << "waited for the click on \"" << label << "\"";
    }
    // A key to the window under the pointer (a virtual display has no window
    // manager: the keyboard follows the pointer). The caller waits for what
    // the key does.
    void Key(int key, int modifiers)
    {
        wxUIActionSimulator sim;
        const wxRect r = window_->GetScreenRect();
        sim.MouseMove(r.x + 20, r.y + r.height / 2);
        sim.Char(key, modifiers);
    }

    void Screenshot(const std::string& name)
    {
        const char* tool = std::getenv("ZINTRA_SCREENSHOT_TOOL");
        if (!tool || !fs::exists(tool))
            return;
        RunPendingEvents();
        const std::string command =
            std::string("\"") + tool + "\" \"" + ZintraTest::ArtefactPath(name + ".png").string() + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // File > Open with two pictures chosen, 90 x 60 then 60 x 90.
    void OpenTwoFromTheMenu(const std::string& prefix)
    {
        const fs::path a = Picture(prefix + "-a.jpg", 90, 60), b = Picture(prefix + "-b.jpg", 60, 90);
        window_->SetFileChooser([a, b](wxWindow*) {
            wxArrayString chosen;
            chosen.Add(a.string());
            chosen.Add(b.string());
            return chosen;
        });
        wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
        window_->ProcessWindowEvent(open);
        WaitForPreview();
    }

    wxWindow* Find(int id) const { return window_->FindWindow(id); }

    TempFolder folder_;
    std::unique_ptr<ShellHost> host_;
    Zintra::ZintraUIApp* window_ = nullptr;
};

struct Files {
    std::vector<fs::path> paths;
    std::vector<std::string> bytes;
    void Add(const fs::path& p)
    {
        paths.push_back(p);
        bytes.push_back(ReadBytes(p));
    }
    bool Unchanged(std::size_t k) const { return ReadBytes(paths[k]) == bytes[k]; }
    bool AllUnchanged() const
    {
        for (std::size_t k = 0; k < paths.size(); ++k)
            if (!Unchanged(k))
                return false;
        return true;
    }
};

}  // namespace

TEST_F(XvfbApplication, SteppingThroughThreeFilesFollowsTheButtonsEvenDuringASlowPreparePass)
{
    // Three sizes, so the preview shows which file it holds.
    const int widths[] = {120, 90, 60}, heights[] = {80, 60, 90};
    Files files;
    for (int k = 0; k < 3; ++k)
        files.Add(Picture("p" + std::to_string(k) + ".jpg", widths[k], heights[k]));
    Open(files.paths);
    ASSERT_FALSE(HasFatalFailure());
    auto* previous = Find(kPrevious);
    auto* next = Find(kNext);
    ASSERT_TRUE(previous && next);
    EXPECT_EQ(host_->GetCurrentIndex(), 0u);
    EXPECT_FALSE(previous->IsEnabled());
    EXPECT_TRUE(next->IsEnabled());
    EXPECT_EQ(window_->GetViewer()->GetImageWidth(), widths[0]);
    Screenshot("three-files-first");

    struct Step {
        int button;
        std::uint64_t index;
        bool previousEnabled, nextEnabled;
    };
    const Step steps[] = {{kNext, 1, true, true}, {kNext, 2, true, false}, {kNext, 2, true, false},
                          {kPrevious, 1, true, true}, {kPrevious, 0, false, true}};
    host_->slowPrepare = true;
    for (const Step& s : steps) {
        SCOPED_TRACE("to " + std::to_string(s.index));
        // A change of setting starts a prepare pass; the click lands while
        // it runs.
        Zintra::Parameters* set = host_->GetCurrentParameters();
        set->SetFloat(double(s.index * 10 + 20), Plugin::ParamIndex::ComicSensitivity);
        const int begun = host_->slowPrepares.load();
        window_->GetViewer()->ParametersChanged();
        ASSERT_TRUE(PumpUntil([&] { return host_->slowPrepares.load() > begun; }))
            << "waited for the prepare pass to begin";
        Click(s.button == kNext ? next : previous);
        EXPECT_EQ(host_->GetCurrentIndex(), s.index);
        EXPECT_EQ(previous->IsEnabled(), s.previousEnabled);
        EXPECT_EQ(next->IsEnabled(), s.nextEnabled);
        WaitForPreview();
        EXPECT_EQ(window_->GetViewer()->GetImageWidth(), widths[s.index]);
    }
    host_->slowPrepare = false;
    EXPECT_TRUE(files.AllUnchanged());
}

TEST_F(XvfbApplication, OkRewritesEveryFileOnceAndTheSettingsComeBackOnTheNextStart)
{
    Files files;
    for (int k = 0; k < 3; ++k)
        files.Add(Picture("ok" + std::to_string(k) + ".jpg", 96, 64));
    // A file named twice is rendered once.
    std::vector<fs::path> given = files.paths;
    given.push_back(folder_.Path() / "." / "ok1.jpg");
    Open(given);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(host_->FileCount(), 3u);
    Zintra::Parameters* set = host_->GetCurrentParameters();
    // A percent: 60 by default.
    const double sensitivity = set->GetFloat(Plugin::ParamIndex::ComicSensitivity) + 7;
    set->SetFloat(sensitivity, Plugin::ParamIndex::ComicSensitivity);
    WaitForPreview();
    Screenshot("before-ok");

    // While the batch runs a close request is refused.
    std::atomic<int> closeAnswer{-1};
    host_->onBatchTile = [&] {
        if (closeAnswer.load() == -1) {
            closeAnswer = -2;
            wxTheApp->CallAfter([&] { closeAnswer = window_->Close(false) ? 1 : 0; });
            // The batch stays in this tile until the request is answered.
            EXPECT_TRUE(WaitUntil([&] { return closeAnswer.load() >= 0; }))
                << "waited for the close request to be answered";
        }
    };
    Click(Find(wxID_OK));
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }));
    EXPECT_EQ(closeAnswer.load(), 0);
    EXPECT_EQ(Zintra::GetExitReason(), Zintra::ExitReason::Done);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_FALSE(files.Unchanged(k)) << k;
        wxImage written(files.paths[k].string());
        EXPECT_TRUE(written.IsOk());
        EXPECT_EQ(written.GetWidth(), 96);
    }
    EXPECT_TRUE(host_->boxes.empty());
    window_ = nullptr;
    RunPendingEvents();

    // The next start comes up with the last used settings.
    Open({files.paths[0]});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NEAR(host_->GetCurrentParameters()->GetFloat(Plugin::ParamIndex::ComicSensitivity), sensitivity, 1e-3);
}

TEST_F(XvfbApplication, CancelExitAndTheCloseBoxLeaveEveryFileAsItWas)
{
    const char* ways[] = {"Cancel", "Ctrl-Q", "close box"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        Files files;
        files.Add(Picture(std::string("leave-") + way[1] + ".jpg", 80, 60));
        files.Add(Picture(std::string("leave2-") + way[1] + ".jpg", 60, 80));
        Open(files.paths);
        ASSERT_FALSE(HasFatalFailure());
        if (way == ways[0])
            Click(Find(wxID_CANCEL));
        else if (way == ways[1])
            Key('Q', wxMOD_CONTROL);
        else
            window_->Close();
        EXPECT_TRUE(PumpUntil([&] { return Closed(); })) << "waited for the window to close";
        EXPECT_EQ(Zintra::GetExitReason(), Zintra::ExitReason::Done);
        EXPECT_TRUE(files.AllUnchanged());
        window_ = nullptr;
        RunPendingEvents();
    }
}

TEST_F(XvfbApplication, CtrlXInATextFieldCutsAndLeavesTheWindowOpen)
{
    Open({Picture("cut.jpg", 80, 60)});
    ASSERT_FALSE(HasFatalFailure());
    auto* text = dynamic_cast<wxTextCtrl*>(Find(10007));  // the zoom field
    ASSERT_TRUE(text);
    text->ChangeValue("123");
    text->SetFocus();
    text->SelectAll();
    Key('X', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return Closed() || text->GetValue().empty(); })) << "waited for Ctrl+X to be handled";
    ASSERT_FALSE(Closed());
    EXPECT_EQ(text->GetValue(), "");
}

TEST_F(XvfbApplication, WithoutFilesNoNavigationButtonsUntilOpenAddsTwo)
{
    Open({});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Find(kPrevious), nullptr);
    EXPECT_EQ(Find(kNext), nullptr);
    // The preset column works on the user's presets folder, made when missing.
    EXPECT_TRUE(fs::is_directory(folder_.Path() / "data" / "Quorvel" / "Zintra" / "Presets"));
    Screenshot("no-files");

    OpenTwoFromTheMenu("open");
    ASSERT_TRUE(Find(kPrevious) && Find(kNext));
    EXPECT_FALSE(Find(kPrevious)->IsEnabled());
    EXPECT_TRUE(Find(kNext)->IsEnabled());
    EXPECT_EQ(host_->GetCurrentIndex(), 0u);
    EXPECT_EQ(window_->GetViewer()->GetImageWidth(), 90);

    // A chooser that was cancelled changes nothing.
    window_->SetFileChooser([](wxWindow*) { return wxArrayString(); });
    wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
    window_->ProcessWindowEvent(open);
    EXPECT_EQ(host_->FileCount(), 2u);
}

TEST_F(XvfbApplication, FilesOpenedIntoANarrowWindowGrowItForTheNavigationButtons)
{
    Open({});
    ASSERT_FALSE(HasFatalFailure());
    // As narrow as the window may be without the buttons (not maximized).
    window_->SetSize(window_->GetMinSize());
    ASSERT_TRUE(PumpUntil([&] { return window_->GetSize() == window_->GetMinSize(); }))
        << "waited for the window to take its smallest size";
    OpenTwoFromTheMenu("narrow");
    Screenshot("narrow-two-files");

    // The row reads "<" ">" Reset Cancel OK, each apart and inside the window.
    const wxRect client(window_->GetClientSize());
    wxRect previous;
    for (int id : {kPrevious, kNext, int(wxID_RESET), int(wxID_CANCEL), int(wxID_OK)}) {
        SCOPED_TRACE(id);
        wxWindow* button = Find(id);
        ASSERT_TRUE(button);
        const wxRect r = button->GetRect();
        EXPECT_TRUE(client.Contains(r));
        EXPECT_GE(r.width, button->GetEffectiveMinSize().x);  // not squeezed
        if (!previous.IsEmpty()) {
            EXPECT_FALSE(r.Intersects(previous));
            EXPECT_GT(r.x, previous.GetRight());
        }
        previous = r;
    }
}

TEST_F(XvfbApplication, AboutShowsTheProductLineAndTheImageLibrarysNotice)
{
    Open({});
    ASSERT_FALSE(HasFatalFailure());
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    window_->ProcessWindowEvent(about);
    ASSERT_EQ(host_->boxes.size(), 1u);
    EXPECT_EQ(host_->boxes[0].title, "Zintra!");
    EXPECT_EQ(host_->boxes[0].text.rfind("Zintra! 3.0\n", 0), 0u);
    EXPECT_NE(host_->boxes[0].text.find("FreeImage is used under the FIPL, version 1.0."), std::string::npos);
    wxMenuBar* bar = window_->GetMenuBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenu(1)->GetMenuItemCount(), 0u);  // "&Edit" is empty
    EXPECT_EQ(bar->FindItem(wxID_EXIT)->GetItemLabel(), "E&xit\tCtrl-Q");
}

TEST_F(XvfbApplication, ADeepPictureIsNotWrittenBackAt8BitsWithoutTheUsersYes)
{
    // A 16-bit PNG: the render works on 8 bits per channel.
    const fs::path deep = folder_.Path() / "deep.png";
    {
        QV::Host::Files::Bitmap bitmap(FreeImage_AllocateT(FIT_RGB16, 64, 48));
        for (unsigned y = 0; y < 48; ++y) {
            auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(bitmap.get(), int(y)));
            for (unsigned x = 0; x < 64; ++x)
                line[x] = FIRGB16{WORD(x * 1000), WORD(y * 1300), WORD(40000)};
        }
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap.get(), deep.c_str(), 0));
    }
    Files files;
    files.Add(deep);
    Open(files.paths);
    ASSERT_FALSE(HasFatalFailure());
    host_->answer = 3;  // No
    Click(Find(wxID_OK));
    ASSERT_EQ(host_->boxes.size(), 1u);
    EXPECT_NE(host_->boxes[0].text.find("8 bits per channel"), std::string::npos) << host_->boxes[0].text;
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(window_->GetViewer()->IsWorkerRunning());
    EXPECT_TRUE(files.AllUnchanged());

    host_->answer = 1;  // Yes
    Click(Find(wxID_OK));
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }));
    EXPECT_FALSE(files.Unchanged(0));
    window_ = nullptr;
}

TEST_F(XvfbApplication, ADamagedFileIsNamedAtOkBeforeAnythingIsWritten)
{
    Files files;
    files.Add(Picture("a.jpg", 96, 64));
    // A BMP cut after 400 bytes: its header is whole, most of its rows are not.
    const fs::path damaged = folder_.Path() / "damaged.bmp";
    {
        const fs::path whole = Picture("whole.png", 96, 64);
        QV::Host::Files::Bitmap bitmap(FreeImage_Load(FIF_PNG, whole.c_str(), 0));
        ASSERT_TRUE(FreeImage_Save(FIF_BMP, bitmap.get(), damaged.c_str(), 0));
        fs::resize_file(damaged, 400);
    }
    files.Add(damaged);
    files.Add(Picture("c.jpg", 96, 64));
    Open(files.paths);
    ASSERT_FALSE(HasFatalFailure());

    // OK pressed with a real pointer click: the check names the damaged file
    // while every file is as it was, and No leaves them so.
    auto clickOk = [&] {
        const wxRect r = Find(wxID_OK)->GetScreenRect();
        std::string said;
        ASSERT_TRUE(ClickAt(r.x + r.width / 2, r.y + r.height / 2, &said)) << said;
    };
    host_->answer = 3;  // No
    std::vector<bool> unchangedAtTheBox;
    clickOk();
    ASSERT_TRUE(PumpUntil([&] { return !host_->boxes.empty(); })) << "no box after OK";
    for (std::size_t k = 0; k < 3; ++k)
        unchangedAtTheBox.push_back(files.Unchanged(k));
    const std::string text = host_->boxes[0].text;
    EXPECT_NE(text.find(damaged.string()), std::string::npos) << text;
    EXPECT_NE(text.find("cannot be rendered"), std::string::npos) << text;
    EXPECT_EQ(text.find(files.paths[0].string()), std::string::npos) << text;
    EXPECT_EQ(unchangedAtTheBox, (std::vector<bool>{true, true, true}));
    RunPendingEvents();
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(files.AllUnchanged());
    Screenshot("damaged-file-named");

    // Yes renders the two whole files and leaves the damaged one.
    host_->answer = 1;
    clickOk();
    EXPECT_TRUE(PumpUntil([&] { return Closed(); })) << "the batch did not end";
    EXPECT_FALSE(files.Unchanged(0));
    EXPECT_TRUE(files.Unchanged(1));
    EXPECT_FALSE(files.Unchanged(2));
    window_ = nullptr;
}
