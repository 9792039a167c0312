// The main window as a user meets it: opened the way the program opens it
// (maximized) under a real window manager on a virtual display, and driven by
// xdotool, whose key presses and clicks reach the window through the X server
// exactly as a keyboard's and a mouse's do.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/gdicmn.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <exiv2/exiv2.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ZintHost.h"
#include "app/shell/ExitStatus.h"
#include "app/shell/ZintraApp.h"
#include "app/shell/ZintraUIApp.h"
#include "host/app/HostFolders.h"
#include "host/app/ProgressDialog.h"
#include "host/param/ParamControls.h"
#include "host/system/MessageBox.h"
#include "app/window/PresetManager.h"
#include "tests/support/WaitFor.h"
#include "host/param/Parameters.h"
#include "host/viewer/ViewerBase.h"
#include "host/viewer/ViewerPanel.h"
#include "plugin/ParameterIndex.h"
#include "tests/app/shell/ModalAnswer.h"
#include "tests/app/shell/ShellWindowTest.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/support/Artefacts.h"
#include "tests/host/system/TempFolder.h"
#include "tests/app/shell/SamplePicture.h"
#include "tests/app/AppTestSupport.h"

using namespace ZintraTest;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

class XvfbWindowUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartWindowTest(folder_.Path()))
            GTEST_SKIP() << "no display: run under Xvfb (the test command does)";
    }
    void TearDown() override
    {
        if (window_ && host_ && host_->GetMainFrame()) {
            window_->Unbind(wxEVT_CHAR_HOOK, &XvfbWindowUse::CountKey, this);
            host_->CloseMainFrame();
        }
        QV::Host::Param::SetInputErrorPresenter(nullptr);
        RunPendingEvents();
        host_.reset();
    }

    // The sample picture reduced to `width` x `height`, as `name`.
    fs::path Picture(const std::string& name, int width, int height)
    {
        return ZintraTest::SamplePicture(folder_.Path(), name, width, height);
    }

    // Opens the window over `files` as the program does (maximized), and
    // waits until the window manager has given it the keyboard and the
    // preview is drawn.
    void Open(const std::vector<fs::path>& files, std::unique_ptr<AnsweringHost> host = nullptr)
    {
        paths_ = files;
        bytes_.clear();
        for (const fs::path& f : files)
            bytes_.push_back(ReadAll(f));
        host_ = host ? std::move(host) : std::make_unique<AnsweringHost>();
        host_->ResetState();
        wxArrayString names;
        for (const fs::path& f : files)
            names.Add(wxString::FromUTF8(f.string()));
        QV::Host::App::AddFilesOnce(*host_, names);
        window_ = Zintra::OpenMainWindow(*host_);
        ASSERT_TRUE(window_);
        window_->Bind(wxEVT_CHAR_HOOK, &XvfbWindowUse::CountKey, this);
        ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen() && window_->IsActive(); }))
            << "the window manager never gave the window the focus";
        WaitForPreview();
    }

    // A width x height picture fitted to the panel's view as it is now, and
    // centred in it to a pixel.
    void ExpectFittedAndCentred(int width, int height, const char* where)
    {
        SCOPED_TRACE(where);
        QV::Host::Param::ViewerBase* viewer = window_->GetViewer();
        const wxSize size = window_->GetViewerPanel()->DrawingSize();
        const int w = size.x - 4, h = size.y - 4;
        const float fit = std::min({float(w) / float(width), float(h) / float(height), 1.0f});
        EXPECT_TRUE(viewer->IsFitted());
        EXPECT_NEAR(viewer->GetZoom(), fit, 1e-4f) << "in a view of " << w << " x " << h;
        EXPECT_NEAR(viewer->PanX(), (w - width * fit) / 2, 1.5f) << "in a view of " << w << " x " << h;
        EXPECT_NEAR(viewer->PanY(), (h - height * fit) / 2, 1.5f) << "in a view of " << w << " x " << h;
    }

    // The preview is drawn: the first fit has been made, nothing is queued
    // or owed to the view, and the picture shown matches the settings.
    void WaitForPreview()
    {
        std::string state;
        ASSERT_TRUE(PumpUntil([&] {
            if (Closed())
                return false;
            QV::Host::Param::ViewerBase* v = window_->GetViewer();
            const wxGauge* gauge = window_->GetViewerPanel()->GetGauge();
            state = "fit asked " + std::to_string(v->IsFitRequested()) + ", busy " + std::to_string(v->TryIsBusy()) +
                    ", render level " + std::to_string(v->GetRenderLevel()) + ", dirty " +
                    std::to_string(v->CurrentRecord().dirty.load()) + ", gauge shown " +
                    std::to_string(gauge && gauge->IsShown()) + ", failed " + std::to_string(v->IsFailed());
            // Without a file nothing is ever rendered.
            const bool rendered = !v->CurrentRecord().dirty.load() || host_->FileCount() == 0;
            return !v->IsFitRequested() && !v->TryIsBusy() && v->GetRenderLevel() == 0 && rendered &&
                   !(gauge && gauge->IsShown());
        })) << "the preview never finished: " << state;
    }

    bool Closed() const { return host_->GetMainFrame() == nullptr; }
    bool FilesUnchanged() const
    {
        for (size_t k = 0; k < paths_.size(); ++k)
            if (ReadAll(paths_[k]) != bytes_[k])
                return false;
        return true;
    }

    void Xdotool(const std::string& arguments)
    {
        std::string said;
        ASSERT_TRUE(RunXdotool(arguments, &said)) << "xdotool " << arguments << ": " << said;
    }

    // A real click in the middle of `w`.
    void Click(wxWindow* w)
    {
        ASSERT_TRUE(w);
        const wxRect r = w->GetScreenRect();
        std::string said;
        ASSERT_TRUE(ClickAt(r.x + r.width / 2, r.y + r.height / 2, &said)) << "a click on " << w->GetName() << ": "
                                                                           << said;
    }

    // A real click in the middle of `w`, then waits until it has the focus.
    void ClickToFocus(wxWindow* w)
    {
        Click(w);
        ASSERT_FALSE(HasFatalFailure());
        const wxString name = w->GetName();
        if (!PumpUntil([&] { return Closed() || wxWindow::FindFocus() == w; })) {
            Screenshot("no-focus");
            FAIL() << "the click gave no focus to " << name << " (screenshot no-focus)";
        }
        ASSERT_FALSE(Closed()) << "the window closed";
    }

    // The screen as a test artefact, named for the screen's size.
    void Screenshot(const std::string& name)
    {
        const char* tool = std::getenv("ZINTRA_SCREENSHOT_TOOL");
        if (!tool || !fs::exists(tool))
            return;
        RunPendingEvents();
        if (window_ && !Closed())
            window_->Update();  // what is owed to the screen is painted first
        const wxSize screen = wxGetDisplaySize();
        const fs::path path = ArtefactPath("window-use-" + std::to_string(screen.x) + "x" +
                                           std::to_string(screen.y) + "-" + name + ".png");
        const std::string command = std::string("\"") + tool + "\" \"" + path.string() + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Presses `key` (xdotool's name), then Shift, and waits until the window
    // has seen both: whatever the key set off has then run (the X server
    // delivers the keys in order), and a dialog that took the keyboard shows
    // as a Shift that never arrives.
    void Press(const std::string& key)
    {
        const int before = keysSeen_;
        Xdotool("key --clearmodifiers " + key + " shift");
        ASSERT_TRUE(PumpUntil([&] { return keysSeen_ >= before + 2 || Closed(); }))
            << "the window never saw " << key << " and Shift after it";
        RunPendingEvents();
    }
    void Type(const std::string& text) { Xdotool("type --delay 20 '" + text + "'"); }

    // Enter started no render: the window is open, no batch runs and every
    // file is as it was.
    void ExpectNoRender(const char* after)
    {
        SCOPED_TRACE(after);
        ASSERT_FALSE(Closed());
        EXPECT_FALSE(window_->BatchRunning());
        EXPECT_TRUE(FilesUnchanged());
        EXPECT_TRUE(host_->boxes.empty()) << host_->boxes.front();
    }

    void CountKey(wxKeyEvent& event)
    {
        ++keysSeen_;
        event.Skip();
    }

    wxWindow* Find(int id) const { return window_->FindWindow(id); }
    Zintra::Parameters* Set() const { return host_->GetCurrentParameters(); }

    TempFolder folder_;
    std::unique_ptr<AnsweringHost> host_;
    Zintra::ZintraUIApp* window_ = nullptr;
    std::vector<fs::path> paths_;
    std::vector<std::string> bytes_;
    int keysSeen_ = 0;
};

// The product host whose check of each file, once armed, waits at a gate the
// test opens, as the check of a large picture takes seconds; it notes a
// check made on the GUI thread, which would freeze the window.
class GatedCheckHost : public AnsweringHost {
public:
    std::int64_t MinimumPictureSide(Zintra::Parameters& set) override
    {
        if (armed.load()) {
            if (wxThread::IsMain()) {
                ++onGuiThread;
            } else {
                std::unique_lock<std::mutex> hold(mutex_);
                ++waiting;
                opened_.wait_for(hold, kPatience, [&] { return open_; });
            }
        }
        return AnsweringHost::MinimumPictureSide(set);
    }
    void OpenGate()
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

    std::atomic<bool> armed{false};
    std::atomic<int> waiting{0}, onGuiThread{0};

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

constexpr int kFlatnessField = 10071;  // Flat Shaded's "Flatness"
constexpr int kZoomField = 10007;
constexpr int kUseOutlineBlur = 10158;  // "Use Outline Blur" on Pre-Blur

}  // namespace

// Enter never stands for OK: in a field it commits the typed value (and
// nothing else), on a check box or on the bare window it does nothing.
TEST_F(XvfbWindowUse, EnterCommitsAFieldAndNeverRendersTheFiles)
{
    Open({Picture("enter-a.jpg", 120, 80), Picture("enter-b.png", 80, 120)});
    ASSERT_FALSE(HasFatalFailure());

    // On the bare window: the focus where the window manager put it.
    for (const char* key : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(key);
        Press(key);
        ExpectNoRender(key);
        ASSERT_FALSE(HasFatalFailure());
    }

    // In a field, a typed value is committed while the focus stays.
    auto* flatness = dynamic_cast<wxTextCtrl*>(Find(kFlatnessField));
    ClickToFocus(flatness);
    ASSERT_FALSE(HasFatalFailure());
    Xdotool("key --clearmodifiers ctrl+a");
    Type("12");
    Press("Return");
    ExpectNoRender("Return in a field");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(wxWindow::FindFocus(), flatness);
    EXPECT_EQ(Set()->GetInt(Plugin::ParamIndex::Flatness), 12);
    WaitForPreview();

    // The zoom field commits a zoom.
    auto* zoom = dynamic_cast<wxTextCtrl*>(Find(kZoomField));
    ClickToFocus(zoom);
    ASSERT_FALSE(HasFatalFailure());
    Xdotool("key --clearmodifiers ctrl+a");
    Type("150");
    Press("Return");
    ExpectNoRender("Return in the zoom field");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NEAR(window_->GetViewer()->GetZoom(), 1.5f, 1e-3f);
    WaitForPreview();

    // A check box keeps its state.
    auto* check = dynamic_cast<wxCheckBox*>(Find(kUseOutlineBlur));
    ClickToFocus(check);
    ASSERT_FALSE(HasFatalFailure());
    const bool ticked = check->GetValue();
    Press("Return");
    ExpectNoRender("Return on a check box");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(check->GetValue(), ticked);
    WaitForPreview();
}

// OK with a field left without Return: a text that is no valid value is
// corrected and the box says so, as leaving the field does, and nothing is
// rendered: the window stays with the corrected value shown, and the next OK
// renders that value. A valid typed value is rendered at the first OK.
TEST_F(XvfbWindowUse, OkWithAnUncorrectedFieldShowsTheCorrectionBeforeAnyRender)
{
    struct Case {
        const char* typed;
        const char* said;  // the box's words, or null for none
        int value;         // the value rendered
    };
    const Case cases[] = {{"999", "Closest value inserted", 100},
                          {"", "Default value inserted", 10},
                          {"37", nullptr, 37}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        Open({Picture("uncorrected-" + std::to_string(run++) + ".jpg", 120, 80)});
        ASSERT_FALSE(HasFatalFailure());
        // The box is a real window that takes the keyboard and closes itself
        // once the window manager has made it active, as after the user's OK;
        // it notes whether the render had begun behind it.
        std::vector<std::string> said;
        bool renderBehindTheBox = false;
        QV::Host::Param::SetInputErrorPresenter([&](wxWindow* parent, const wxString& message) {
            said.push_back(message.utf8_string());
            renderBehindTheBox = renderBehindTheBox || Closed() || window_->BatchRunning() || !FilesUnchanged();
            wxDialog box(parent ? parent : window_, wxID_ANY, "Input error");
            ShowModalAnsweredOnceActive(box, wxID_OK);
        });
        auto* flatness = dynamic_cast<wxTextCtrl*>(Find(kFlatnessField));
        ClickToFocus(flatness);
        ASSERT_FALSE(HasFatalFailure());
        Xdotool("key --clearmodifiers ctrl+a BackSpace");
        if (*c.typed)
            Type(c.typed);
        ASSERT_TRUE(PumpUntil([&] { return flatness->GetValue() == c.typed; })) << flatness->GetValue();

        Click(Find(wxID_OK));
        ASSERT_FALSE(HasFatalFailure());
        if (c.said) {
            ASSERT_TRUE(PumpUntil([&] { return !said.empty() || Closed(); })) << "no box came";
            Press("shift");  // the click has been handled
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
            EXPECT_NE(said[0].find("Flatness"), std::string::npos) << said[0];
            EXPECT_FALSE(renderBehindTheBox) << "the render began behind the box";
            ASSERT_FALSE(Closed()) << "the first OK ended the program";
            EXPECT_FALSE(window_->BatchRunning());
            EXPECT_TRUE(FilesUnchanged()) << "a file was written from a value the user never saw";
            EXPECT_EQ(flatness->GetValue(), std::to_string(c.value));
            EXPECT_EQ(Set()->GetInt(Plugin::ParamIndex::Flatness), c.value);
            Screenshot("ok-corrected-" + std::to_string(c.value));
            WaitForPreview();
            Click(Find(wxID_OK));
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_TRUE(PumpUntil([&] { return Closed(); })) << "OK did not render";
        EXPECT_EQ(said.size(), c.said ? 1u : 0u);
        EXPECT_EQ(Set()->GetInt(Plugin::ParamIndex::Flatness), c.value);
        EXPECT_FALSE(FilesUnchanged()) << "the file was not rendered";
        EXPECT_EQ(Zintra::GetExitReason(), Zintra::ExitReason::Done);
        EXPECT_TRUE(host_->boxes.empty()) << host_->boxes.front();
        QV::Host::Param::SetInputErrorPresenter(nullptr);
        window_ = nullptr;
        RunPendingEvents();
    }
}

// OK checks every file, reading its picture data whole, off the GUI thread
// behind the "Progress" dialog: the dialog is up and the window repaints
// while the check runs, and the dialog's Cancel ends the check with nothing
// written and the window as it was. The next OK checks again and renders.
TEST_F(XvfbWindowUse, OkChecksTheFilesBehindTheProgressDialogAndItsCancelWritesNothing)
{
    const int width = ZintraAppTest::kSanitized ? 800 : 2400, height = width * 2 / 3;
    auto gated = std::make_unique<GatedCheckHost>();
    GatedCheckHost& host = *gated;
    Open({Picture("check-a.png", width, height), Picture("check-b.png", height, width),
          Picture("check-c.png", width, height)},
         std::move(gated));
    ASSERT_FALSE(HasFatalFailure());
    std::atomic<int> paints{0};
    window_->GetViewerPanel()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    host.armed = true;
    const wxRect panel = window_->GetViewerPanel()->GetScreenRect();

    // Beside the window, as a user would: waits for the check to be under
    // way, finds the dialog, moves it off the preview (which the window
    // must then repaint), and clicks its Cancel.
    const char* tool = std::getenv("ZINTRA_SCREENSHOT_TOOL");
    const wxSize screen = wxGetDisplaySize();
    const std::string shot = ArtefactPath("window-use-" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                                          "-checking.png")
                                 .string();
    std::string dialogId;
    bool repainted = false, cancelled = false;
    std::atomic<bool> beside{false};
    std::chrono::steady_clock::duration toDialog{};
    std::thread user;
    const auto clicked = std::chrono::steady_clock::now();
    user = std::thread([&] {
        // One deadline for every step, so that a miss costs seconds; the
        // gate is opened in the end whatever happened, which ends the check
        // and its dialog.
        const auto end = std::chrono::steady_clock::now() + kModalPatience;
        const auto left = [&] {
            return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              end - std::chrono::steady_clock::now()));
        };
        if (WaitUntil([&] { return host.waiting.load() > 0; }, left())) {
            WaitUntil(
                [&] {
                    const std::vector<std::string> ids = WindowsTitled("Progress");
                    dialogId = ids.empty() ? "" : ids.front();
                    return !dialogId.empty();
                },
                left());
            toDialog = std::chrono::steady_clock::now() - clicked;
        }
        if (!dialogId.empty()) {
            if (tool && fs::exists(tool))
                std::system((std::string("\"") + tool + "\" \"" + shot + "\"").c_str());
            // Over the preview and off it again: what it covered must be
            // drawn anew by the window.
            const int before = paints.load();
            RunXdotool("windowmove --sync " + dialogId + " " + std::to_string(panel.x + panel.width / 3) + " " +
                       std::to_string(panel.y + panel.height / 3) + " windowmove --sync " + dialogId + " 0 0");
            repainted = WaitUntil([&] { return paints.load() > before; }, left());
            auto* dialog = dynamic_cast<QV::Host::App::ProgressDialog*>(host.GetProgressDialog());
            std::atomic<bool> placed{false};
            wxRect cancel;
            if (dialog) {
                dialog->CallAfter([&, dialog] {
                    cancel = dialog->FindWindow(wxID_CANCEL)->GetScreenRect();
                    placed = true;
                });
            }
            if (WaitUntil([&] { return placed.load(); }, left())) {
                // Clicked again while the check goes on, as a user would.
                cancelled = WaitUntil(
                    [&] {
                        ClickAt(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
                        return WaitUntil([&] { return host.IsCancelled(); },
                                         std::min(left(), std::chrono::milliseconds(3000)));
                    },
                    left());
            }
        }
        host.OpenGate();
        beside = true;
    });
    Click(Find(wxID_OK));
    const bool ended = PumpUntil([&] { return beside.load() && (Closed() || !window_->BatchRunning()); });
    user.join();
    EXPECT_EQ(host.onGuiThread.load(), 0) << "files were checked on the GUI thread, freezing the window";
    ASSERT_TRUE(ended) << "the check never ended";
    ASSERT_FALSE(dialogId.empty()) << "no \"Progress\" dialog while the check ran";
    std::cout << "OK to the dialog, with the check under way: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(toDialog).count() << " ms\n";
    EXPECT_TRUE(repainted) << "the window did not repaint while the check ran";
    EXPECT_TRUE(cancelled) << "the click on Cancel did not reach the dialog";
    ASSERT_FALSE(Closed()) << "the window closed after Cancel";
    EXPECT_TRUE(PumpUntil([&] { return WindowsTitled("Progress").empty(); })) << "the \"Progress\" dialog stayed";
    EXPECT_FALSE(host.IsCancelled()) << "the cancel was left set for the next OK";
    ExpectNoRender("Cancel during the check");
    Screenshot("check-cancelled");
    WaitForPreview();
    ASSERT_FALSE(HasFatalFailure());

    // The next OK checks again and renders every file.
    host.armed = false;
    Click(Find(wxID_OK));
    ASSERT_TRUE(PumpUntil([&] { return Closed(); })) << "OK did not render";
    for (size_t k = 0; k < paths_.size(); ++k)
        EXPECT_NE(ReadAll(paths_[k]), bytes_[k]) << paths_[k] << " was not rendered";
    EXPECT_EQ(Zintra::GetExitReason(), Zintra::ExitReason::Done);
    EXPECT_TRUE(host_->boxes.empty()) << host_->boxes.front();
    window_ = nullptr;
    RunPendingEvents();
}

// The keyboard starts on the preview: a stray Space changes no setting.
TEST_F(XvfbWindowUse, TheKeyboardStartsOnThePreviewAndSpaceChangesNoSetting)
{
    Open({Picture("first-focus.jpg", 120, 80)});
    ASSERT_FALSE(HasFatalFailure());
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_EQ(focus, window_->GetViewerPanel()) << "the focus is on " << (focus ? focus->GetName() : "nothing");
    auto* check = dynamic_cast<wxCheckBox*>(Find(kUseOutlineBlur));
    ASSERT_TRUE(check);
    const bool ticked = check->GetValue();
    const bool blur = Set()->GetBool(Plugin::ParamIndex::UseOutlineBlur);
    Press("space");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(check->GetValue(), ticked);
    EXPECT_EQ(Set()->GetBool(Plugin::ParamIndex::UseOutlineBlur), blur);
    EXPECT_TRUE(Set()->UndoList().empty()) << "Space changed a setting";
    ExpectNoRender("Space at the start");
}

// A box naming a long file or preset (a name of 253 characters, the most a
// file system takes with its extension) breaks its lines so that the whole
// box stands on the screen, as the X server has it.
TEST_F(XvfbWindowUse, ABoxNamingALongNameFitsTheScreen)
{
    const std::string name = std::string(249, 'n') + ".txt";
    const std::string path = (folder_.Path() / (std::string(249, 'p') + ".jpg")).string();
    struct Box {
        const char* what;
        std::function<void()> show;
    };
    const Box boxes[] = {
        {"a file not rendered",
         [&] {
             QV::Host::System::ShowMessageBox(nullptr, "The picture \"" + path + "\" was not rendered. The file is unchanged.",
                                              "Error", QV::Host::System::MessageOk | QV::Host::System::MessageError);
         }},
        {"a preset to replace",
         [&] { Zintra::StandardPresetDialogs().confirmReplace(nullptr, wxString::FromUTF8(name)); }},
    };
    const wxSize screen = wxGetDisplaySize();
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.what);
        // The box is modal: it is found, measured once the X server has it
        // placed, and answered from beside.
        wxRect where;
        const std::string found = ShowAnswered(box.show, "Escape", [&](const std::string& id) {
            where = WindowOnServer(id);
            return where.width > 0;
        });
        ASSERT_FALSE(found.empty()) << "the box never showed";
        EXPECT_LE(where.width, screen.x) << "the box is " << where.width << " pixels wide";
        EXPECT_GE(where.x, 0);
        EXPECT_LE(where.GetRight(), screen.x - 1) << "the box reaches x = " << where.GetRight();
    }
}

// A box the answer does not close (Shift alone) costs seconds and a failure
// naming it, a native box and a toolkit dialog alike: the test ends its modal
// loop itself instead of waiting for ever.
TEST_F(XvfbWindowUse, ABoxNobodyAnswersIsEndedInSecondsAndNamed)
{
    struct Case {
        const char* what;
        std::function<void()> show;
        const char* title;
        const char* named;
    };
    const Case cases[] = {
        {"a native box",
         [] {
             QV::Host::System::ShowMessageBox(nullptr, "Nobody reads this.", "Unanswered box",
                                              QV::Host::System::MessageOk);
         },
         "Unanswered box", "box \"Unanswered box\" saying \"Nobody reads this.\""},
        {"a toolkit dialog",
         [] {
             wxDialog dialog(nullptr, wxID_ANY, "Unanswered dialog");
             dialog.ShowModal();
         },
         "Unanswered dialog", "dialog \"Unanswered dialog\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::TestPartResultArray failures;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            ShowAnswered(c.show, "shift", {}, std::chrono::seconds(2));
        }
        std::string said;
        for (int k = 0; k < failures.size(); ++k)
            said += std::string(failures.GetTestPartResult(k).message()) + "\n";
        EXPECT_EQ(failures.size(), 2) << said;
        EXPECT_NE(said.find(std::string("the ") + c.named + " was still open past the deadline"), std::string::npos)
            << said;
        EXPECT_NE(said.find(std::string("the ") + c.named + " was not answered by shift"), std::string::npos) << said;
        EXPECT_TRUE(PumpUntil([&] { return WindowsTitled(c.title).empty(); })) << "the box stayed on the screen";
    }
}

// A portrait photograph as a camera held upright stores it: the pixels
// lying on their side, landscape, with EXIF orientation 6. The preview shows
// it upright, as a photo viewer does; the file is not touched.
TEST_F(XvfbWindowUse, PortraitPhotoTakenUprightShowsUpright)
{
    const char* source = std::getenv("ZINTRA_SOURCE");
    wxImage sample(wxString::FromUTF8((fs::path(source ? source : ".") / "data" / "sample.jpg").string()));
    ASSERT_TRUE(sample.IsOk()) << "no sample image: ZINTRA_SOURCE names the source folder";
    // The cup upright in a portrait frame, stored a quarter turn anticlockwise.
    const wxImage portrait = sample.GetSubImage(wxRect(160, 0, 280, 400));
    const fs::path path = folder_.Path() / "portrait.jpg";
    ASSERT_TRUE(portrait.Rotate90(false).SaveFile(path.string(), wxBITMAP_TYPE_JPEG));
    {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = std::uint16_t(6);
        image->writeMetadata();
    }
    Open({path});
    ASSERT_FALSE(HasFatalFailure());
    QV::Host::Param::ViewerBase* viewer = window_->GetViewer();
    EXPECT_LT(viewer->GetImageWidth(), viewer->GetImageHeight()) << "shown as the portrait it is";
    EXPECT_NEAR(double(viewer->GetImageWidth()) / double(viewer->GetImageHeight()), 280.0 / 400.0, 0.02);
    // The top of the picture as shown is the top of the scene: the shown
    // top-left pixel is the portrait's, not a corner of the stored one.
    float shown[4];
    ASSERT_TRUE(viewer->GetPixel(shown, viewer->PanX() + 1, viewer->PanY() + 1));
    const double scale = double(viewer->GetImageWidth()) / 280.0;
    const int px = int(1 / scale), py = int(1 / scale);
    EXPECT_NEAR(shown[0] * 255.0f, portrait.GetRed(px, py), 24.0);
    EXPECT_NEAR(shown[1] * 255.0f, portrait.GetGreen(px, py), 24.0);
    Screenshot("portrait-photo-orientation-6");
    EXPECT_TRUE(FilesUnchanged());
}

// Ctrl+O is the File menu's "Open": it asks for files and leaves the view
// alone; zooming out keeps its own keys, Ctrl with minus or keypad minus.
TEST_F(XvfbWindowUse, CtrlOOpensTheFileChooserAndMinusZoomsOut)
{
    Open({Picture("open-key.jpg", 1600, 1200)});
    ASSERT_FALSE(HasFatalFailure());
    int asked = 0;
    window_->SetFileChooser([&](wxWindow* parent) {
        EXPECT_EQ(parent, window_);
        ++asked;
        return wxArrayString();
    });
    QV::Host::Param::ViewerBase* viewer = window_->GetViewer();
    const float zoom = viewer->GetZoom();

    Press("ctrl+o");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(asked, 1) << "Ctrl+O did not ask for files";
    WaitForPreview();
    EXPECT_EQ(viewer->GetZoom(), zoom) << "Ctrl+O changed the zoom";
    EXPECT_EQ(host_->FileCount(), 1u);

    for (const char* key : {"ctrl+minus", "ctrl+KP_Subtract"}) {
        SCOPED_TRACE(key);
        const float before = viewer->GetZoom();
        Press(key);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(PumpUntil([&] { return viewer->GetZoom() < before; })) << key << " did not zoom out";
        WaitForPreview();
    }
    EXPECT_EQ(asked, 1);
    ExpectNoRender("the zoom keys");
}

// The context menu names Ctrl++ for zooming in: "+" as a US keyboard types
// it (Shift with "="), "+" from a keyboard that has it as a key of its own,
// the keypad's "+" and plain "=" all zoom in.
TEST_F(XvfbWindowUse, CtrlWithEveryPlusKeyZoomsIn)
{
    Open({Picture("plus-key.jpg", 1600, 1200)});
    ASSERT_FALSE(HasFatalFailure());
    QV::Host::Param::ViewerBase* viewer = window_->GetViewer();
    for (const char* key : {"ctrl+shift+equal", "ctrl+plus", "ctrl+KP_Add", "ctrl+equal"}) {
        SCOPED_TRACE(key);
        const float before = viewer->GetZoom();
        Press(key);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(PumpUntil([&] { return viewer->GetZoom() > before; })) << key << " did not zoom in";
        WaitForPreview();
    }
    ExpectNoRender("the zoom keys");
}

// Full screen and back by Ctrl+F: a fitted picture is fitted to the new view
// and centred in it each time.
TEST_F(XvfbWindowUse, FullScreenAndBackKeepAFittedPictureFittedAndCentred)
{
    Open({Picture("full-screen.jpg", 1600, 1200)});
    ASSERT_FALSE(HasFatalFailure());
    QV::Host::Param::ViewerPanel* panel = window_->GetViewerPanel();
    ASSERT_TRUE(panel);
    const wxSize screen = wxGetDisplaySize();

    ExpectFittedAndCentred(1600, 1200, "at the start");
    const wxSize windowed = panel->DrawingSize();

    Press("ctrl+f");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return window_->IsFullScreen() && panel->DrawingSize() == screen; }))
        << "the panel never filled the screen after Ctrl+F";
    WaitForPreview();
    ExpectFittedAndCentred(1600, 1200, "full screen");
    Screenshot("full-screen");

    Press("ctrl+f");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return !window_->IsFullScreen() && panel->DrawingSize() == windowed; }))
        << "the panel never came back to its size after the second Ctrl+F";
    WaitForPreview();
    ExpectFittedAndCentred(1600, 1200, "back from full screen");
    Screenshot("back-from-full-screen");
    ExpectNoRender("full screen and back");
}

// Started without a file the preview is an empty black view: no "Original"
// label and no frame around a picture that is not there.
TEST_F(XvfbWindowUse, WithoutAFileThePreviewIsEmpty)
{
    Open({});
    ASSERT_FALSE(HasFatalFailure());
    QV::Host::Param::ViewerPanel* panel = window_->GetViewerPanel();
    ASSERT_TRUE(panel);
    const wxSize size = panel->DrawingSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        panel->Paint(dc);
    }
    const wxImage painted = bitmap.ConvertToImage();
    int lit = 0;
    for (int y = 0; y < painted.GetHeight(); ++y)
        for (int x = 0; x < painted.GetWidth(); ++x)
            lit += painted.GetRed(x, y) != 0 || painted.GetGreen(x, y) != 0 || painted.GetBlue(x, y) != 0;
    EXPECT_EQ(lit, 0) << "pixels drawn in an empty view of " << size.x << " x " << size.y;
    Screenshot("no-file");
}

// The Delete key in the preset list deletes the selected preset and leaves
// nothing selected, the thumbnail hidden: the list does not pass the
// selection on to the next preset by itself.
TEST_F(XvfbWindowUse, DeletingAPresetLeavesNothingSelected)
{
    const fs::path presets = folder_.Path() / "data" / "Quorvel" / "Zintra" / "Presets";
    fs::create_directories(presets);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        const std::string text = "Plugin Name: Zintra\r\nVersion Number: 3.0\r\n";
        FILE* f = std::fopen((presets / (std::string(name) + ".txt")).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        wxImage thumbnail(138, 89);
        thumbnail.SetRGB(wxRect(0, 0, 138, 89), 200, 120, 40);
        ASSERT_TRUE(thumbnail.SaveFile((presets / (std::string(name) + ".png")).string(), wxBITMAP_TYPE_PNG));
    }
    Open({Picture("presets.jpg", 120, 80)});
    ASSERT_FALSE(HasFatalFailure());
    // The question is a real window that takes the keyboard and answers OK
    // itself once the window manager has made it active; the keyboard then
    // goes back to the list, as after the user's answer.
    int asked = 0;
    window_->Presets().Dialogs().confirmDelete = [&](wxWindow* parent) {
        ++asked;
        wxDialog question(parent, wxID_ANY, "Delete Preset ?");
        return ShowModalAnsweredOnceActive(question, wxID_OK) == wxID_OK;
    };
    wxListBox* list = window_->PresetList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 3u);
    // Chosen by the keyboard, as a user does (a click would need the list
    // on the screen): the list's cursor is then on the chosen row.
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == list; })) << "the list never took the focus";
    for (const char* key : {"End", "Up"})
        Press(key);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return list->GetSelection() == 1; })) << "End and Up did not choose \"Beta\"";
    ASSERT_TRUE(window_->PresetThumbnail()->IsShown());

    Xdotool("key --clearmodifiers Delete");
    ASSERT_TRUE(PumpUntil([&] { return list->GetCount() == 2 && wxWindow::FindFocus() == list; }))
        << "the preset was not deleted, or the keyboard did not come back to the list";
    Press("shift");  // every key before it has been handled
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(presets / "Beta.txt"));
    EXPECT_FALSE(fs::exists(presets / "Beta.png"));
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), "Alpha");
    EXPECT_EQ(list->GetString(1), "Gamma");
    WaitForPreview();
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND) << "selected after Delete: " << list->GetStringSelection();
    EXPECT_FALSE(window_->PresetThumbnail()->IsShown());
    ExpectNoRender("Delete in the preset list");
}

// Un-maximising and maximising again through the window manager: a fitted
// picture is fitted and centred in each size; a zoomed one keeps the
// picture point at the view's centre.
TEST_F(XvfbWindowUse, MaximisingKeepsAFittedPictureFittedAndAZoomedOneOnItsCentre)
{
    Open({Picture("maximise.jpg", 1600, 1200)});
    ASSERT_FALSE(HasFatalFailure());
    QV::Host::Param::ViewerBase* viewer = window_->GetViewer();
    QV::Host::Param::ViewerPanel* panel = window_->GetViewerPanel();
    ASSERT_TRUE(panel);
    // The picture point (full size) at the centre of the view.
    auto centrePoint = [&] {
        const wxSize size = panel->DrawingSize();
        const float g = viewer->GetZoom();
        return wxRealPoint((size.x / 2 - 2 - viewer->PanX()) / g, (size.y / 2 - 2 - viewer->PanY()) / g);
    };
    // Maximises or restores through the window manager and waits until the
    // view has the new size and is drawn.
    auto maximise = [&](bool on) {
        const wxSize before = panel->DrawingSize();
        window_->Maximize(on);
        ASSERT_TRUE(PumpUntil([&] { return window_->IsMaximized() == on && panel->DrawingSize() != before; }))
            << (on ? "maximising" : "un-maximising") << " did not change the view's size";
        WaitForPreview();
    };
    ASSERT_TRUE(window_->IsMaximized());
    ExpectFittedAndCentred(1600, 1200, "maximised");
    maximise(false);
    ASSERT_FALSE(HasFatalFailure());
    ExpectFittedAndCentred(1600, 1200, "un-maximised");
    Screenshot("unmaximised-fitted");

    // Zoomed in by the keyboard, then maximised: the centre point stays.
    const float fit = viewer->GetZoom();
    Press("ctrl+i");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return viewer->GetZoom() > fit; })) << "Ctrl+I did not zoom in";
    WaitForPreview();
    const float zoom = viewer->GetZoom();
    const wxRealPoint point = centrePoint();
    maximise(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(viewer->GetZoom(), zoom);
    EXPECT_FALSE(viewer->IsFitted());
    const wxRealPoint now = centrePoint();
    EXPECT_NEAR(now.x, point.x, 1.0 / zoom + 0.5);
    EXPECT_NEAR(now.y, point.y, 1.0 / zoom + 0.5);
    Screenshot("maximised-zoomed");
    ExpectNoRender("maximising and restoring");
}
