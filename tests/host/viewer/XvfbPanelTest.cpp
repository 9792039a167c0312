// The viewer panel in a parameter frame, with a viewer model that reports
// what it was asked: painting, idle updates, the gauge, panning, the context
// menu, the shortcuts and the full-screen layout.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModelViewer.h"
#include "host/param/ParamFrame.h"
#include "host/viewer/HandCursors.h"
#include "host/viewer/ViewerPanel.h"
#include "tests/host/param/SampleEntries.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/support/SizerTree.h"

using namespace QV::Host::Param;
using namespace ZintraTest;

namespace {

// This ParamFrame answers GetViewer with its own ModelViewer, built over the same parameter set.
// Menu commands that travel up from the panel therefore reach the model the tests inspect.
class PanelFrame : public ParamFrame {
public:
    explicit PanelFrame(Parameters* set) : ParamFrame(set, nullptr, wxID_ANY, "panel test"), viewer(set) {}
    ViewerBase* GetViewer() override { return &viewer; }
    ModelViewer viewer;
};

// The frame's tree: a row with the panel and a column of controls (one of
// them hidden), and a bottom row of a button and a hidden sizer.
class XvfbPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp returns before the frame is made, so frame stays null and TearDown has nothing to
        // destroy.
        if (!ToolkitOnDisplay())
            GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
        // This is the only entry, so it is index 0 in the undo and redo tests. It starts at 20,
        // with a range of 1 to 50.
        set.Append(IntEntry("Radius", 20, 1, 50));
        frame = new PanelFrame(&set);
        // Id 10000 is checked by the linking test.
        panel = new ViewerPanel(frame, 10000);
        panel->SetViewer(&frame->viewer);
        top = new wxBoxSizer(wxVERTICAL);
        row = new wxBoxSizer(wxHORIZONTAL);
        // Proportion 1, border 5 and wxALL | wxEXPAND are the values the gauge test expects the
        // gauge box to take over from this item.
        row->Add(panel, 1, wxALL | wxEXPAND, 5);
        column = new wxBoxSizer(wxVERTICAL);
        shownButton = new wxButton(frame, wxID_ANY, "shown");
        hiddenButton = new wxButton(frame, wxID_ANY, "hidden");
        field = new wxTextCtrl(frame, wxID_ANY);
        column->Add(shownButton, 0, wxALL, 3);
        column->Add(hiddenButton, 0, wxALL, 4);
        column->Add(field, 0, wxALL, 6);
        // The button is hidden before any full-screen toggle, so the tests can check that leaving
        // full screen does not show it.
        column->Hide(hiddenButton);
        row->Add(column, 0, wxALL | wxEXPAND, 5);
        top->Add(row, 1, wxALL | wxEXPAND, 7);
        bottom = new wxBoxSizer(wxHORIZONTAL);
        bottomButton = new wxButton(frame, wxID_ANY, "bottom");
        bottom->Add(bottomButton, 0, wxALL, 2);
        auto* hiddenBox = new wxBoxSizer(wxHORIZONTAL);
        hiddenInBox = new wxButton(frame, wxID_ANY, "in hidden box");
        hiddenBox->Add(hiddenInBox, 0, wxALL, 1);
        bottom->Add(hiddenBox, 0, wxALL, 8);
        // The whole sizer is hidden, not only its window, so full screen must also restore a
        // hidden sizer and leave its child hidden.
        bottom->Hide(hiddenBox);
        top->Add(bottom, 0, wxALL, 9);
        frame->SetSizer(top);
        frame->SetSize(wxSize(500, 400));
        frame->Show();
        frame->Layout();
        // Pending events are flushed so the first sizes and layout are final before a test reads
        // DrawingSize or the sizer tree.
        RunPendingEvents();
    }
    void TearDown() override
    {
        // frame is null when SetUp skipped or when the test destroyed the frame itself. Destroy is
        // deferred, and the RunPendingEvents after it completes the destruction before the next
        // test.
        if (frame)
            frame->Destroy();
        RunPendingEvents();
    }

    // The text snapshot of the sizer tree, including borders and shown states, is compared before
    // and after full screen.
    std::string Layout() { return DescribeSizerTree(frame->GetSizer()); }

    void Command(int id)
    {
        wxCommandEvent menu(wxEVT_MENU, id);
        // With the panel as the event object, the event starts where the context menu and
        // shortcuts start it.
        menu.SetEventObject(panel);
        // Sent to the panel, as the context menu and shortcuts do: it travels
        // up to the frame.
        panel->GetEventHandler()->ProcessEvent(menu);
        RunPendingEvents();
    }
    // The result is ProcessEvent's: true only when a handler consumed the key. The Escape test
    // relies on false meaning the key goes on.
    bool Key(int code)
    {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(panel);
        return panel->GetEventHandler()->ProcessEvent(key);
    }
    // Only the position and left-button state are set. No real capture happens through the display
    // server, which is why the capture-lost test sends its own event.
    void Mouse(wxEventType type, int x, int y, bool leftDown)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        event.m_leftDown = leftDown;
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    }
    void Idle()
    {
        wxIdleEvent idle;
        panel->GetEventHandler()->ProcessEvent(idle);
        // The flag is kept so the gauge test can see that an idle pass which changed the layout
        // asked for another pass.
        lastIdleWantsMore = idle.MoreRequested();
    }
    // Paints the panel into a white bitmap of its drawing size.
    wxImage PaintToImage()
    {
        // DrawingSize is used, not the panel size, so the bitmap covers exactly what Paint draws.
        const wxSize size = panel->DrawingSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            // Paint is called straight into the memory DC, bypassing the paint event, so the test
            // sees one paint and no clipping from the screen.
            panel->Paint(dc);
        }
        return bitmap.ConvertToImage();
    }
    static wxColour At(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    Parameters set;
    PanelFrame* frame = nullptr;
    ViewerPanel* panel = nullptr;
    // These sizers and windows belong to the frame through SetSizer and parenting. The fixture
    // only keeps pointers to them.
    wxBoxSizer *top, *row, *column, *bottom;
    wxButton *shownButton, *hiddenButton, *bottomButton, *hiddenInBox;
    wxTextCtrl* field;
    bool lastIdleWantsMore = false;
};

// Each side clears the other's pointer when it goes away, whichever goes first.
TEST_F(XvfbPanel, LinkingIsBothWaysAndEndsWithEitherSide)
{
    EXPECT_EQ(frame->viewer.GetPanel(), panel);
    EXPECT_EQ(panel->GetName(), "viewerPanel");
    EXPECT_EQ(panel->GetId(), 10000);
    EXPECT_STREQ(panel->GetClassInfo()->GetClassName(), wxT("ViewerPanel"));
    {
        // other is destroyed at the end of this scope while still linked. The panel's viewer is
        // null afterwards, so the viewer's destruction cleared the panel's link.
        ModelViewer other(&set);
        panel->SetViewer(&other);
        EXPECT_EQ(other.GetPanel(), panel);
    }
    EXPECT_EQ(panel->GetViewer(), nullptr) << "a viewer gone leaves no dangling link";
    panel->SetViewer(&frame->viewer);
    // Destroy is deferred, so pending events must run before the viewer's back link can be
    // checked.
    panel->Destroy();
    RunPendingEvents();
    EXPECT_EQ(frame->viewer.GetPanel(), nullptr) << "a panel gone leaves no dangling link";
}

// A panel made before its viewer (as the window layout makes it) and one
// whose viewer was unlinked take every event without harm.
TEST_F(XvfbPanel, EveryHandlerToleratesAMissingViewer)
{
    panel->SetViewer(nullptr);
    frame->viewer.draws = 0;
    const wxImage painted = PaintToImage();
    // With no viewer, the panel paints its background black, which can be checked at the centre.
    EXPECT_EQ(At(painted, painted.GetWidth() / 2, painted.GetHeight() / 2), *wxBLACK);
    Idle();
    Mouse(wxEVT_LEFT_DOWN, 10, 10, true);
    Mouse(wxEVT_MOTION, 30, 30, true);
    Mouse(wxEVT_LEFT_UP, 30, 30, false);
    EXPECT_FALSE(panel->IsPanning());
    // false here means the layout did not change, because there is no progress to show without a
    // viewer.
    EXPECT_FALSE(panel->UpdateProgressGauge());
    wxMenu menu;
    panel->BuildContextMenu(menu);
    EXPECT_FALSE(menu.IsEnabled(wxID_UNDO));
    EXPECT_FALSE(menu.IsChecked(ParamFrame::kShowOriginalId));
    panel->Refresh();
    panel->Update();
    RunPendingEvents();
    // Neither the direct paint nor the refresh and update cycle called the model's draw.
    EXPECT_EQ(frame->viewer.draws, 0);
}

TEST_F(XvfbPanel, ShortcutsAreTheViewerCommandsWithCtrl)
{
    constexpr int kCtrlShift = wxACCEL_CTRL | wxACCEL_SHIFT;
    const struct {
        // Entries are Ctrl-only unless a third member gives other flags.
        int key, command, flags = wxACCEL_CTRL;
    } expected[] = {
        {'i', wxID_ZOOM_IN},
        {'=', wxID_ZOOM_IN},
        // "+" of a US keyboard: the toolkit reports "=" with Shift.
        {'=', wxID_ZOOM_IN, kCtrlShift},
        {'+', wxID_ZOOM_IN},
        {'-', wxID_ZOOM_OUT},
        {WXK_ADD, wxID_ZOOM_IN},
        {WXK_SUBTRACT, wxID_ZOOM_OUT},
        {WXK_NUMPAD_ADD, wxID_ZOOM_IN},
        {WXK_NUMPAD_SUBTRACT, wxID_ZOOM_OUT},
        {'r', wxID_ZOOM_FIT},
        {'g', 6001},
        {'y', wxID_REDO},
        {'z', wxID_UNDO},
        {'f', 6005},
    };
    // The array is larger than the panel's entries, and default entries have command 0. Reading 0
    // at index kAcceleratorCount shows nothing was written past the count, which holds only while
    // the count stays below 64.
    wxAcceleratorEntry entries[64];
    ASSERT_EQ(panel->GetAccelerators(entries), ViewerPanel::kAcceleratorCount);
    ASSERT_EQ(std::size(expected), static_cast<size_t>(ViewerPanel::kAcceleratorCount));
    // The comparison goes index by index, so adding or reordering a shortcut means changing this
    // table and kAcceleratorCount together.
    for (int i = 0; i < ViewerPanel::kAcceleratorCount; ++i) {
        EXPECT_EQ(entries[i].GetFlags(), expected[i].flags) << i;
        EXPECT_EQ(entries[i].GetKeyCode(), expected[i].key) << i;
        EXPECT_EQ(entries[i].GetCommand(), expected[i].command) << i;
    }
    EXPECT_EQ(entries[ViewerPanel::kAcceleratorCount].GetCommand(), 0) << "nothing written past the panel's entries";
    for (int i = 0; i < ViewerPanel::kAcceleratorCount; ++i)
        EXPECT_NE(entries[i].GetKeyCode(), 'o') << "Ctrl+O is the File menu's Open";
}

TEST_F(XvfbPanel, ContextMenuFollowsTheViewerState)
{
    // A fresh menu is built for each check, because BuildContextMenu reads the viewer's state when
    // it is called.
    auto check = [&](bool original, bool undo, bool redo, const char* fullscreenLabel) {
        wxMenu menu;
        panel->BuildContextMenu(menu);
        const struct {
            int id;
            const char* label;
            wxItemKind kind;
        } items[] = {
            {wxID_ZOOM_IN, "Zoom In\tCtrl++", wxITEM_NORMAL},
            {wxID_ZOOM_OUT, "Zoom Out\tCtrl+-", wxITEM_NORMAL},
            {wxID_ZOOM_FIT, "Reset Viewer\tCtrl+R", wxITEM_NORMAL},
            {6001, "Show Original\tCtrl+G", wxITEM_CHECK},
            {wxID_UNDO, "Undo\tCtrl+Z", wxITEM_CHECK},
            {wxID_REDO, "Redo\tCtrl+Y", wxITEM_CHECK},
            {6005, fullscreenLabel, wxITEM_NORMAL},
        };
        ASSERT_EQ(menu.GetMenuItemCount(), std::size(items));
        for (size_t i = 0; i < std::size(items); ++i) {
            const wxMenuItem* item = menu.FindItemByPosition(i);
            EXPECT_EQ(item->GetId(), items[i].id) << i;
            EXPECT_EQ(item->GetItemLabel(), wxString(items[i].label)) << i;
            EXPECT_EQ(item->GetKind(), items[i].kind) << i;
        }
        EXPECT_EQ(menu.IsChecked(6001), original);
        EXPECT_EQ(menu.IsEnabled(wxID_UNDO), undo);
        EXPECT_EQ(menu.IsEnabled(wxID_REDO), redo);
    };
    check(false, false, false, "View Fullscreen\tCtrl+F");
    // RecordChange(0) before SetInt makes the change undoable. Undo becomes enabled and redo stays
    // disabled until an undo runs.
    frame->viewer.SetShowOriginal(true);
    set.RecordChange(0);
    set.SetInt(30, 0);
    check(true, true, false, "View Fullscreen\tCtrl+F");
    // Undo moves the change to the redo side, disabling undo and enabling redo. Show Original
    // stays checked throughout.
    ASSERT_TRUE(frame->viewer.Undo());
    check(true, false, true, "View Fullscreen\tCtrl+F");
    // Only the last entry's label follows the frame's full-screen state.
    Command(ParamFrame::kFullscreenId);
    check(true, false, true, "Exit Fullscreen\tCtrl+F");
    Command(ParamFrame::kFullscreenId);
    check(true, false, true, "View Fullscreen\tCtrl+F");
}

TEST_F(XvfbPanel, MenuCommandsReachTheFrameAndTheViewer)
{
    const float zoom = frame->viewer.GetZoom();
    Command(wxID_ZOOM_IN);
    EXPECT_GT(frame->viewer.GetZoom(), zoom);
    Command(wxID_ZOOM_OUT);
    // Zooming in and then out returns to the starting zoom, within EXPECT_FLOAT_EQ's four-ulp
    // tolerance.
    EXPECT_FLOAT_EQ(frame->viewer.GetZoom(), zoom);
    Command(6001);
    EXPECT_TRUE(frame->viewer.IsShowingOriginal());
    Command(6001);
    EXPECT_FALSE(frame->viewer.IsShowingOriginal());
    // The recorded value is entry 0's 20. Undo restores 20 and redo reapplies 30.
    set.RecordChange(0);
    set.SetInt(30, 0);
    Command(wxID_UNDO);
    EXPECT_EQ(set.GetIntRaw(0), 20);
    Command(wxID_REDO);
    EXPECT_EQ(set.GetIntRaw(0), 30);
    frame->viewer.SetShowOriginal(true);
    // Zoom-to-fit also turns off Show Original and leaves a fit request on the model.
    Command(wxID_ZOOM_FIT);
    EXPECT_FALSE(frame->viewer.IsShowingOriginal());
    EXPECT_TRUE(frame->viewer.IsFitRequested());
}

TEST_F(XvfbPanel, BelowSixteenPixelsThePanelIsBlackAndTheViewerNotAsked)
{
    frame->viewer.draws = 0;
    // Each size has at least one side below 16: 15x200, 200x15 and 4x4 are all too small. Every
    // pixel must be black and the model's draw never called.
    for (wxSize size : {wxSize(15, 200), wxSize(200, 15), wxSize(4, 4)}) {
        panel->SetSize(size);
        const wxImage image = PaintToImage();
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                ASSERT_EQ(At(image, x, y).GetRGB(), wxBLACK->GetRGB())
                    << size.x << "x" << size.y << " at " << x << "," << y << " of " << image.GetWidth() << "x"
                    << image.GetHeight() << ": " << At(image, x, y).GetAsString(wxC2S_HTML_SYNTAX);
    }
    EXPECT_EQ(frame->viewer.draws, 0);
}

// The viewer draws nothing here, so the image area stays white: the panel
// fills only the bands around it and frames it by the render status.
TEST_F(XvfbPanel, PaintFillsAroundTheImageAndFramesItByStatus)
{
    // The panel is 200x150, and the view inset by 2 on each side is 196x146. The image covers x 40
    // to 139 and y 30 to 109. The probes sit inside it at (70,60) and in the black bands at
    // (10,10), (190,140) and (150,60). The frame is probed two pixels outside the image at x 38, y
    // 28 and y 111.
    panel->SetSize(wxSize(200, 150));
    frame->viewer.image = wxRect(40, 30, 100, 80);
    const struct {
        int status;
        wxColour frameColour;
    } cases[] = {{0, wxColour(128, 128, 128)}, {1, wxColour(255, 255, 0)}, {3, wxColour(255, 0, 0)}};
    for (const auto& c : cases) {
        frame->viewer.drawStatus = c.status;
        const wxImage image = PaintToImage();
        EXPECT_EQ(frame->viewer.drawnIn, wxRect(2, 2, 196, 146)) << "the view is inset by 2";
        EXPECT_EQ(At(image, 70, 60), *wxWHITE) << c.status;
        EXPECT_EQ(At(image, 10, 10), *wxBLACK) << c.status;
        EXPECT_EQ(At(image, 190, 140), *wxBLACK) << c.status;
        EXPECT_EQ(At(image, 150, 60), *wxBLACK) << c.status;
        EXPECT_EQ(At(image, 38, 60), c.frameColour) << c.status;
        EXPECT_EQ(At(image, 90, 28), c.frameColour) << c.status;
        EXPECT_EQ(At(image, 90, 111), c.frameColour) << c.status;
    }
}

TEST_F(XvfbPanel, CapsLockAndFailureShowAMessageInsteadOfTheImage)
{
    panel->SetSize(wxSize(400, 150));
    frame->viewer.draws = 0;
    // The check looks for a strongly red, weakly green pixel in a 12-row band around the vertical
    // middle, which is where the message is expected.
    auto hasRed = [](const wxImage& image) {
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int y = image.GetHeight() / 2 - 6; y < image.GetHeight() / 2 + 6; ++y)
                if (image.GetRed(x, y) > 128 && image.GetGreen(x, y) < 64)
                    return true;
        return false;
    };
    frame->viewer.capsLock = true;
    EXPECT_TRUE(hasRed(PaintToImage()));
    EXPECT_TRUE(panel->IsRefreshDisabledShown());
    // While the message shows, the model is not asked to draw.
    EXPECT_EQ(frame->viewer.draws, 0);
    // Caps Lock released: the next idle pass repaints, and the paint draws
    // the image again.
    frame->viewer.capsLock = false;
    // The idle pass notices Caps Lock is off and queues a refresh. Update and the event flush then
    // paint through the real paint handler, which draws again.
    Idle();
    panel->Update();
    RunPendingEvents();
    EXPECT_FALSE(panel->IsRefreshDisabledShown());
    EXPECT_GE(frame->viewer.draws, 1);

    frame->viewer.SetFailed(true);
    const int draws = frame->viewer.draws;
    EXPECT_TRUE(hasRed(PaintToImage()));
    // A failed render shows the message instead of drawing, so the draw count does not move.
    EXPECT_EQ(frame->viewer.draws, draws);
}

TEST_F(XvfbPanel, IdleCarriesAnOwedUpdateOnUnlessBlocked)
{
    ModelViewer& v = frame->viewer;
    // Failed, or Caps Lock on: the update waits.
    for (auto block : std::vector<std::function<void(bool)>>{[&](bool on) { v.SetFailed(on); },
                                                             [&](bool on) { v.capsLock = on; }}) {
        // Each blocker in turn is set, an update is owed by setting render level 2, and an idle
        // pass must not run it. The level stays 2 after both loops, because no update ran.
        block(true);
        v.SetRenderLevel(2);
        Idle();
        EXPECT_EQ(v.updates, 0);
        block(false);
    }
    Idle();
    // With both blockers released, one idle pass runs the owed update once and resets the render
    // level to 0.
    EXPECT_EQ(v.updates, 1);
    EXPECT_EQ(v.GetRenderLevel(), 0);
}

// The first progress puts the gauge under the panel in a box that takes the
// panel's place; the view keeps its size whether the gauge shows or not.
TEST_F(XvfbPanel, GaugeComesAndGoesWithoutMovingTheView)
{
    ModelViewer& v = frame->viewer;
    const wxSize view = panel->DrawingSize();
    // Item 0 of the row is the panel's item, which the gauge box takes over.
    wxSizerItem* slot = row->GetItem(static_cast<size_t>(0));
    ASSERT_EQ(slot->GetWindow(), panel);

    // Progress 1 of 10 on a range of 1000 gives 100, and 5 of 10 gives 500. The return value is
    // true when the gauge was made, shown or hidden, and false when only its value moved or it was
    // already hidden.
    v.progress = {{1, 10}};
    ASSERT_TRUE(panel->UpdateProgressGauge());
    wxGauge* gauge = panel->GetGauge();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetName(), "gauge");
    EXPECT_EQ(gauge->GetParent(), frame);
    EXPECT_EQ(gauge->GetRange(), 1000);
    EXPECT_EQ(gauge->GetValue(), 100);
    EXPECT_TRUE(gauge->IsShown());
    // The box inherits the panel item's proportion, border and flags, and the panel now sits
    // inside it, so the view size does not change.
    ASSERT_TRUE(slot->IsSizer()) << "the box took the panel's item";
    EXPECT_EQ(slot->GetProportion(), 1);
    EXPECT_EQ(slot->GetBorder(), 5);
    EXPECT_EQ(slot->GetFlag(), wxALL | wxEXPAND);
    EXPECT_EQ(panel->GetContainingSizer(), slot->GetSizer());
    EXPECT_EQ(panel->DrawingSize(), view);

    v.progress = {{5, 10}};
    EXPECT_FALSE(panel->UpdateProgressGauge());
    EXPECT_EQ(gauge->GetValue(), 500);
    v.progress = {{0, 0}};
    EXPECT_TRUE(panel->UpdateProgressGauge());
    EXPECT_FALSE(gauge->IsShown());
    EXPECT_EQ(panel->DrawingSize(), view);
    v.progress = {{10, 10}};
    EXPECT_FALSE(panel->UpdateProgressGauge()) << "hidden already";
    v.progress = {{3, 0}};
    // With progress but a total of 0, the gauge is shown again, in pulse mode.
    EXPECT_TRUE(panel->UpdateProgressGauge()) << "progress without a total pulses";
    EXPECT_TRUE(gauge->IsShown());
    EXPECT_EQ(panel->GetGauge(), gauge) << "made once";

    // An idle pass that changed the layout asks for another before updating.
    v.SetRenderLevel(2);
    v.progress = {{0, 0}};
    Idle();
    EXPECT_TRUE(lastIdleWantsMore);
    EXPECT_EQ(v.updates, 0);
    Idle();
    EXPECT_EQ(v.updates, 1);
}

TEST_F(XvfbPanel, NoGaugeWithoutAContainingSizer)
{
    // This panel is in no sizer, so there is no item for a gauge box to replace. No gauge is made
    // and the call reports no change. Destroy is deferred and completes in TearDown.
    auto* loose = new ViewerPanel(frame, wxID_ANY);
    ModelViewer other(&set);
    loose->SetViewer(&other);
    other.progress = {{1, 10}};
    EXPECT_FALSE(loose->UpdateProgressGauge());
    EXPECT_EQ(loose->GetGauge(), nullptr);
    loose->Destroy();
}

// The pan follows the mouse pixel for pixel. The drag from (50,50) to (70,65) pans (20,15). The
// next drag from (10,10) to (5,12) adds (-5,2), giving (15,17).
TEST_F(XvfbPanel, DragPansPixelForPixelAndReleaseRestoresTheCursor)
{
    ModelViewer& v = frame->viewer;
    EXPECT_TRUE(panel->GetCursor().IsSameAs(panel->OpenHandCursor()));
    Mouse(wxEVT_LEFT_DOWN, 50, 50, true);
    EXPECT_TRUE(panel->IsPanning());
    EXPECT_TRUE(panel->GetCursor().IsSameAs(panel->ClosedHandCursor()));
    Mouse(wxEVT_MOTION, 70, 65, true);
    EXPECT_EQ(v.PanX(), 20);
    EXPECT_EQ(v.PanY(), 15);
    Mouse(wxEVT_LEFT_UP, 70, 65, false);
    EXPECT_FALSE(panel->IsPanning());
    EXPECT_TRUE(panel->GetCursor().IsSameAs(panel->OpenHandCursor()));
    // A second drag continues from the pan reached.
    Mouse(wxEVT_LEFT_DOWN, 10, 10, true);
    Mouse(wxEVT_MOTION, 5, 12, true);
    EXPECT_EQ(v.PanX(), 15);
    EXPECT_EQ(v.PanY(), 17);
    Mouse(wxEVT_LEFT_UP, 5, 12, false);
    // Motion without a press does not pan.
    Mouse(wxEVT_MOTION, 90, 90, true);
    EXPECT_EQ(v.PanX(), 15);
}

TEST_F(XvfbPanel, LosingTheMouseEndsPanning)
{
    Mouse(wxEVT_LEFT_DOWN, 50, 50, true);
    ASSERT_TRUE(panel->IsPanning());
    // Any real capture is released first, so the capture-lost event sent next behaves as if the
    // display server had taken the mouse away.
    if (panel->HasCapture())
        panel->ReleaseMouse();
    wxMouseCaptureLostEvent lost(panel->GetId());
    lost.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(panel->IsPanning());
    EXPECT_TRUE(panel->GetCursor().IsSameAs(panel->OpenHandCursor()));
    Mouse(wxEVT_MOTION, 80, 80, true);
    // After panning ends, motion with the button flag still set leaves the starting pan of 0.
    EXPECT_EQ(frame->viewer.PanX(), 0);
}

TEST_F(XvfbPanel, FullScreenTwiceRestoresTheLayoutExactly)
{
    const std::string before = Layout();
    // Two rounds show that leaving full screen leaves nothing behind that changes the next entry.
    for (int round = 0; round < 2; ++round) {
        Command(ParamFrame::kFullscreenId);
        ASSERT_TRUE(frame->IsFullScreen()) << round;
        EXPECT_TRUE(panel->HasFullscreenLayout());
        EXPECT_TRUE(panel->IsShown());
        // Every other window is hidden in full screen, including the ones that were already
        // hidden.
        for (wxWindow* other : {static_cast<wxWindow*>(shownButton), static_cast<wxWindow*>(field),
                                static_cast<wxWindow*>(bottomButton), static_cast<wxWindow*>(hiddenButton),
                                static_cast<wxWindow*>(hiddenInBox)})
            EXPECT_FALSE(other->IsShown()) << round;
        // The panel's border and its row's border are set to 0 so the view reaches the screen
        // edges. Leaving full screen restores them, as the layout snapshot checks.
        EXPECT_EQ(row->GetItem(panel)->GetBorder(), 0) << "edge to edge";
        EXPECT_EQ(top->GetItem(row)->GetBorder(), 0);
        Command(ParamFrame::kFullscreenId);
        EXPECT_FALSE(frame->IsFullScreen()) << round;
        EXPECT_FALSE(panel->HasFullscreenLayout());
        EXPECT_EQ(Layout(), before) << round;
    }
    // The original shown states are put back, not a blanket show, so windows hidden before stay
    // hidden.
    EXPECT_FALSE(hiddenButton->IsShown()) << "hidden before, hidden after";
    EXPECT_FALSE(hiddenInBox->IsShown());
}

TEST_F(XvfbPanel, EscapeLeavesFullScreenOnlyWhileActive)
{
    // The handler reports the key as not consumed outside full screen, so Escape reaches other
    // handlers.
    EXPECT_FALSE(Key(WXK_ESCAPE)) << "not full screen: the key goes on";
    const std::string before = Layout();
    Command(ParamFrame::kFullscreenId);
    ASSERT_TRUE(frame->IsFullScreen());
    EXPECT_FALSE(Key('A')) << "other keys go on";
    EXPECT_TRUE(frame->IsFullScreen());
    EXPECT_TRUE(Key(WXK_ESCAPE));
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_EQ(Layout(), before);
}

// Closing the window while full screen frees the layout with the panel
// (the sanitizer run tells a leak).
TEST_F(XvfbPanel, ClosingWhileFullScreenFreesTheLayout)
{
    Command(ParamFrame::kFullscreenId);
    ASSERT_TRUE(panel->HasFullscreenLayout());
    frame->Destroy();
    // frame is nulled so TearDown does not destroy it a second time.
    frame = nullptr;
    RunPendingEvents();
}

// Both hand images are 16x16 with the hot spot at (7,7) and a mask. Opaque pixels with red 0 count
// as black, other opaque pixels as white, and masked pixels as clear. The three thresholds check
// coarsely that the outline, the fill and the transparent area are all present.
TEST(HandCursors, AreSixteenSquareWithTheHotSpotInTheMiddle)
{
    for (Hand hand : {Hand::Open, Hand::Closed}) {
        const wxImage image = HandImage(hand);
        ASSERT_EQ(image.GetSize(), wxSize(16, 16));
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), 7);
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), 7);
        ASSERT_TRUE(image.HasMask());
        int black = 0, white = 0, clear = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (image.IsTransparent(x, y))
                    ++clear;
                else if (image.GetRed(x, y) == 0)
                    ++black;
                else
                    ++white;
            }
        EXPECT_GT(black, 20);
        EXPECT_GT(white, 40);
        EXPECT_GT(clear, 40);
    }
}

}  // namespace
