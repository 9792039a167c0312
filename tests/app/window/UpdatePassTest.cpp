// The update pass on the window: the Supersmart rows swapped into the
// Pre-Blur grid for whichever blur group uses it, and out again; the labels
// going with their fields; the "Preset Manager" title on small displays; the
// live preview of the sample.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LayoutFixture.h"
#include "MainWindowFixture.h"
#include "MainWindowShown.h"
#include "app/window/EnableRules.h"
#include "app/window/pages/MainWindowLayout.h"
#include "host/param/ParamControls.h"
#include "plugin/ParameterIndex.h"
#include "tests/support/Screenshot.h"

namespace {

namespace P = Plugin::ParamIndex;
constexpr int Box = 1, Supersmart = 2;

// The grid's items in order: the window of each, null for a spacer.
std::vector<wxWindow*> Items(wxSizer* grid)
{
    std::vector<wxWindow*> items;
    for (const wxSizerItem* item : grid->GetChildren())
        items.push_back(item->GetWindow());
    return items;
}

struct SwapCase {
    const char* name;
    int roto;
    bool useOutlineBlur;
    std::uint64_t group;  // the group whose type turns Supersmart
    std::uint64_t grid;   // the group whose windows show it
};

const SwapCase kSwapCases[] = {
    {"MainBlur", P::RotoFlatShaded, false, P::Blur, P::Blur},
    {"OutlineBlur", P::RotoFlatShaded, true, P::OutlineBlur, P::OutlineBlur},
    {"BlacklightEdges", P::RotoBlacklightEdges, false, P::EdgesBlur, P::Blur},
    {"Goth", P::RotoGoth, false, P::GothBlur, P::Blur},
    {"HeatVision", P::RotoHeatVision, false, P::HeatVisionBlur, P::Blur},
};

class XvfbUpdatePass : public XvfbMainWindow {
protected:
    void SetTypes(int type)
    {
        for (std::uint64_t g : {P::Blur, P::OutlineBlur, P::EdgesBlur, P::GothBlur, P::HeatVisionBlur}) {
            Set().SetIntRaw(type, g);
            Set().SetIntRaw(4, g + P::GroupRadius);
        }
    }
    wxWindow* Label(std::uint64_t g, std::uint64_t k) { return Row(g + k).label; }
};

TEST_F(XvfbUpdatePass, SupersmartRowsFollowTheBlurGroupInUse)
{
    window_->Show();
    SettleToolkit();
    for (const SwapCase& c : kSwapCases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t g = c.grid;
        wxSizer* grid = Row(g).label->GetContainingSizer();
        ASSERT_NE(grid, nullptr);
        Set().SetIntRaw(c.roto, P::Roto);
        Set().SetBoolRaw(c.useOutlineBlur, P::UseOutlineBlur);
        SetTypes(Box);
        Update();
        const std::vector<wxWindow*> plain = Items(grid);
        ASSERT_EQ(plain.size() % 7, 0u) << "the grid keeps seven columns";

        // In: the Supersmart windows take the places of the plain ones.
        Set().SetIntRaw(Supersmart, c.group);
        Update();
        std::vector<wxWindow*> expected = plain;
        const auto at = [&](wxWindow* w) {
            return std::size_t(std::find(plain.begin(), plain.end(), w) - plain.begin());
        };
        const std::size_t quality = at(Label(g, P::GroupQuality));
        ASSERT_LT(quality + 2, plain.size());
        ASSERT_EQ(plain[quality + 2], nullptr) << "a spacer closes the Quality row";
        expected[at(Label(g, P::GroupRadius))] = Label(g, P::GroupBlurring);
        expected[at(Label(g, P::GroupThresh))] = Label(g, P::GroupTestRadius);
        expected[quality] = Label(g, P::GroupBlurRadius);
        expected[quality + 1] = Row(g + P::GroupBlurRadius).value;
        expected[quality + 2] = Row(g + P::GroupBlurRadius).slider;
        EXPECT_EQ(Items(grid), expected);
        for (std::uint64_t k : {P::GroupBlurring, P::GroupTestRadius, P::GroupBlurRadius}) {
            EXPECT_TRUE(Label(g, k)->IsShown()) << k;
            EXPECT_TRUE(Label(g, k)->IsEnabled()) << k << ": the label goes with its field";
        }
        EXPECT_TRUE(Row(g + P::GroupBlurRadius).value->IsShown());
        EXPECT_TRUE(Row(g + P::GroupBlurRadius).slider->IsShown());
        for (wxWindow* w : {Label(g, P::GroupRadius), Label(g, P::GroupThresh), Label(g, P::GroupQuality),
                            Row(g + P::GroupQuality).value})
        {
            EXPECT_FALSE(w->IsShown()) << w->GetLabel();
        }
        // The borrowed fields and the own one edit the group in use.
        for (std::uint64_t k : {P::GroupRadius, P::GroupThresh, P::GroupBlurRadius}) {
            const auto shown = ZintraTest::ShownValue(Row(g + k).value);
            const std::uint64_t edits = k == P::GroupBlurRadius ? c.group + k : c.group + k + 3;
            ASSERT_TRUE(shown.has_value());
            EXPECT_TRUE(ZintraTest::ShowsEntry(*shown, Set().Entry(edits))) << "row " << edits;
        }
        // A second pass changes nothing.
        Update();
        EXPECT_EQ(Items(grid), expected);

        // Another style (or the outline blur switched off): the group is out
        // of use and its grid shows the plain rows.
        Set().SetIntRaw(c.group == P::Blur || c.group == P::OutlineBlur ? P::RotoGoth : P::RotoFlatShaded, P::Roto);
        Update();
        EXPECT_EQ(Items(grid), plain);
        EXPECT_FALSE(Label(g, P::GroupBlurring)->IsShown());
        // The hidden label still goes with the field it names.
        EXPECT_EQ(Label(g, P::GroupBlurring)->IsEnabled(), Row(g + P::GroupRadius).value->IsEnabled());
        Set().SetIntRaw(c.roto, P::Roto);
        Update();
        EXPECT_EQ(Items(grid), expected);

        // Out: back to Box, the plain rows with a new closing spacer.
        Set().SetIntRaw(Box, c.group);
        Update();
        EXPECT_EQ(Items(grid), plain);
        const wxSizerItem* spacer = grid->GetItem(quality + 2);
        ASSERT_TRUE(spacer && spacer->IsSpacer());
        EXPECT_EQ(spacer->GetSpacer(), wxSize(20, 20));
        for (wxWindow* w : {Label(g, P::GroupBlurring), Label(g, P::GroupTestRadius), Label(g, P::GroupBlurRadius),
                            Row(g + P::GroupBlurRadius).value,
                            static_cast<wxWindow*>(Row(g + P::GroupBlurRadius).slider)})
            EXPECT_FALSE(w->IsShown()) << w->GetLabel();
        for (wxWindow* w : {Label(g, P::GroupRadius), Label(g, P::GroupThresh), Label(g, P::GroupQuality),
                            Row(g + P::GroupQuality).value})
            EXPECT_TRUE(w->IsShown()) << w->GetLabel();
    }
}

// The rules reach the window: each window is enabled exactly when the row it
// edits applies, and each entry is marked after its own row.
class SetReader : public Zintra::ParameterValueReader {
public:
    explicit SetReader(const QV::Host::Param::Parameters& set) : set_(set) {}
    std::int32_t GetInt(std::uint64_t i) const override { return set_.GetIntRaw(i); }
    bool GetBool(std::uint64_t i) const override { return set_.GetBoolRaw(i); }

private:
    const QV::Host::Param::Parameters& set_;
};

TEST_F(XvfbUpdatePass, WindowsAndEntriesFollowTheRules)
{
    struct Case {
        const char* name;
        int roto;
        bool outlinesOnly, soft, marker, reuseCrackle;
        std::uint64_t supersmartGroup;
    };
    const Case cases[] = {
        {"Goth", P::RotoGoth, false, true, false, false, P::GothBlur},
        {"OutlinesOnly", P::RotoFlatShaded, true, true, true, false, P::Blur},
        {"CrackleReusedByMarker", P::RotoCrackle, false, false, true, true, P::OutlineBlur},
        {"HeatVision", P::RotoHeatVision, false, true, true, false, P::HeatVisionBlur},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTypes(Box);
        Set().SetIntRaw(Supersmart, c.supersmartGroup);
        Set().SetIntRaw(c.roto, P::Roto);
        Set().SetBoolRaw(c.outlinesOnly, P::OutlinesOnly);
        Set().SetBoolRaw(true, P::UseOutlineBlur);
        Set().SetBoolRaw(c.soft, P::Soft);
        Set().SetBoolRaw(c.marker, P::Marker);
        Set().SetBoolRaw(c.reuseCrackle, P::ReuseCrackle);
        Update();
        const SetReader rules(Set());
        for (std::uint64_t i = 0; i < Set().Count(); ++i) {
            const int r = Zintra::IsParameterEnabled(rules, i);
            EXPECT_EQ(Set().Entry(i).HasFlag(QV::Host::Param::ParamFlag::Disabled), r == 0) << "entry " << i;
            // The row whose entry the value window edits now.
            const auto* validator = dynamic_cast<QV::Host::Param::ParamValidator*>(Row(i).value->GetValidator());
            ASSERT_NE(validator, nullptr);
            const std::uint64_t owner = std::uint64_t(validator->Entry() - &Set().Entry(0));
            const bool applies = Zintra::IsParameterEnabled(rules, owner) != 0;
            for (wxWindow* w : {Row(i).value, static_cast<wxWindow*>(Row(i).slider), Row(i).label}) {
                if (w) {
                    EXPECT_EQ(w->IsEnabled(), applies)
                        << "row " << i << " editing row " << owner << ": " << w->GetName();
                }
            }
        }
    }
    EXPECT_FALSE(Set().Entry(Zintra::kBlendWithOriginal).HasFlag(QV::Host::Param::ParamFlag::Disabled));
}

// The test command runs this on a display 898 or 899 pixels high and says
// which it expects.
TEST_F(XvfbUpdatePass, PresetManagerTitleOnSmallDisplays)
{
    const char* expect = std::getenv("ZINTRA_EXPECT_PRESET_TITLE");
    if (!expect)
        GTEST_SKIP() << "ZINTRA_EXPECT_PRESET_TITLE names the outcome for the display";
    wxWindow* title = wxWindow::FindWindowById(Zintra::Pages::kPresetTitleId, window_);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->IsShown(), std::strcmp(expect, "shown") == 0) << "display height " << wxGetDisplaySize().y;
    EXPECT_EQ(title->GetLabel(), "Preset Manager");
    // Hidden or not, the list below it keeps its place in the column.
    EXPECT_TRUE(window_->PresetList()->IsShown());
}

// Shown, the window previews the sample through the effect in the background.
TEST_F(XvfbUpdatePass, ShowsALivePreviewOfTheSample)
{
    window_->SetSize(1500, 1100);
    window_->Show();
    QV::Host::App::Viewer& viewer = window_->Viewer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        SettleToolkit();
        ready = viewer.Result().Origin() && viewer.CurrentRecord().ready.load() && !viewer.TryIsBusy();
    }
    ASSERT_TRUE(ready) << "no preview within a minute";
    EXPECT_FALSE(viewer.IsFailed());
    EXPECT_TRUE(host_->messages.empty());
    const QV::Host::App::Image& result = viewer.Result();
    const QV::Host::App::Image& source = viewer.CacheA().source;
    ASSERT_TRUE(source.Origin());
    ASSERT_EQ(result.GetRect(), source.GetRect());
    long long difference = 0;
    const auto& r = result.GetRect();
    for (std::int64_t y = r.y0; y < r.y1; y += 3)
        for (std::int64_t x = r.x0; x < r.x1; x += 3)
            for (int ch = 0; ch < 3; ++ch)
                difference += std::abs(int(result.Pixel(x, y)[ch]) - int(source.Pixel(x, y)[ch]));
    EXPECT_GT(difference, 0) << "the preview is the source unchanged";
    // Nothing of the first show is left to undo.
    EXPECT_TRUE(Set().UndoList().empty());
    EXPECT_TRUE(Set().RedoList().empty());
    if (std::getenv("ZINTRA_TAKE_SCREENSHOT")) {
        Set().SetIntRaw(Supersmart, P::Blur);
        window_->TransferDataToWindow();
        Update();
        SettleToolkit();
        EXPECT_TRUE(ZintraTest::CaptureWindow(window_, "main-window-supersmart-blur"));
    }
}

}  // namespace
