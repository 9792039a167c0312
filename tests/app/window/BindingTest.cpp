// Every parameter's window shows its own parameter's value after an update
// pass, and an edit in a window reaches that parameter and no other; the
// Pre-Blur page's windows follow whichever blur group is in use.
#include <gtest/gtest.h>
#include <wx/slider.h>

#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <vector>

#include "LayoutFixture.h"
#include "MainWindowFixture.h"
#include "MainWindowShown.h"
#include "host/param/ParamControls.h"
#include "plugin/ParameterIndex.h"

namespace {

namespace P = Plugin::ParamIndex;
using QV::Host::Param::ParamKind;
using QV::Host::Param::ParamValidator;
using QV::Host::Param::Parameters;
using QV::Host::Param::SliderValidator;
using ZintraTest::Shown;

constexpr int Gaussian = 0, Box = 1, Supersmart = 2, NoBlur = 3;

// A value for every entry that no other entry of its kind holds, where its
// range has room (the "Roto" choice is left to the case).
void SetDistinctValues(Parameters& set)
{
    std::set<long long> used;
    for (std::uint64_t i = 0; i < set.Count(); ++i) {
        QV::Host::Param::ParameterEntry& e = set.Entry(i);
        if (i == P::Roto)
            continue;
        switch (e.kind) {
        case ParamKind::Int:
        case ParamKind::IntB:
        case ParamKind::Double: {
            const bool isDouble = e.kind == ParamKind::Double;
            const double step = isDouble ? QV::Host::Param::SliderStep(e) : 1.0;
            const double low = isDouble ? e.sliderMin.x.AsDouble() : e.sliderMin.x.AsInt();
            const double high = isDouble ? e.sliderMax.x.AsDouble() : e.sliderMax.x.AsInt();
            // Never the lowest value: radii above 0 keep every blur row in play.
            const long long steps = std::max(1LL, std::llround((high - low) / step));
            double v = high;
            for (long long t = 0; t < steps; ++t) {
                const double candidate = low + double(1 + (static_cast<long long>(i) * 37 + t) % steps) * step;
                if (used.insert(std::llround(candidate * 1000)).second) {
                    v = candidate;
                    break;
                }
            }
            if (isDouble)
                e.value.x.SetDouble(v);
            else
                e.value.x.SetInt(static_cast<std::int32_t>(std::lround(v)));
            break;
        }
        case ParamKind::Choice:
            e.value.x.SetInt(static_cast<std::int32_t>(i % std::max<std::size_t>(1, e.choiceLabels.size())));
            break;
        case ParamKind::Bool: e.value.x.SetBool(i % 2 == 1); break;
        case ParamKind::Color:
            e.value.x.SetDouble(double(i + 1) / 160.0);
            e.value.y = 1.0 - double(i + 1) / 160.0;
            e.value.z = double(i % 5) / 4.0;
            break;
        default: break;
        }
    }
}

// The shared windows of a group with windows of its own, in this order: the
// type choice, the "Radius" and "Threshold" fields, the quality choice and
// the "Blur Radius" field.
constexpr std::array<std::uint64_t, 5> kSharedOffsets{P::GroupType, P::GroupRadius, P::GroupThresh,
                                                      P::GroupQuality, P::GroupBlurRadius};

struct BindingCase {
    const char* name;
    int roto;
    bool outlinesOnly, useOutlineBlur;
    // Types of the groups "Blur", "Outline Blur", "Edges Blur", "Goth Blur", "Heat Vision Blur".
    std::array<int, 5> types;
    // The rows whose entries the shared windows edit, in kSharedOffsets order.
    std::array<std::uint64_t, 5> main, outline;
};

const std::vector<BindingCase> kCases{
    {"RotoWithBoxAndSupersmartOutlineBlur", P::RotoFlatShaded, false, true, {Box, Supersmart, Box, Box, Box},
     {0, 1, 2, 3, 6}, {26, 30, 31, 29, 32}},
    {"OutlinesOnlyWithSupersmartMainBlur", P::RotoAirbrush, true, false, {Supersmart, Box, Box, Box, Box},
     {0, 4, 5, 3, 6}, {26, 27, 28, 29, 32}},
    {"BlacklightEdgesBox", P::RotoBlacklightEdges, false, true, {Box, Box, Box, Supersmart, Box},
     {120, 121, 122, 123, 6}, {26, 27, 28, 29, 32}},
    {"GothSupersmart", P::RotoGoth, false, true, {Box, Supersmart, Box, Supersmart, Box},
     {135, 139, 140, 3, 141}, {26, 27, 28, 29, 32}},
    {"GothWithoutBlurLeavesTheMainRows", P::RotoGoth, false, false, {Gaussian, Box, Box, NoBlur, Box},
     {135, 1, 2, 3, 6}, {26, 27, 28, 29, 32}},
    {"HeatVisionGaussian", P::RotoHeatVision, false, false, {Supersmart, Box, Supersmart, Box, Gaussian},
     {143, 144, 145, 146, 6}, {26, 27, 28, 29, 32}},
    {"HeatVisionSupersmart", P::RotoHeatVision, false, false, {Box, Box, Box, Box, Supersmart},
     {143, 147, 148, 3, 149}, {26, 27, 28, 29, 32}},
    {"EdgesSupersmart", P::RotoBlacklightEdges, false, false, {Box, Box, Supersmart, Box, Box},
     {120, 124, 125, 3, 126}, {26, 27, 28, 29, 32}},
    {"PosterPaint", P::RotoPosterPaint, false, true, {Gaussian, Gaussian, Box, Box, Box},
     {0, 1, 2, 3, 6}, {26, 27, 28, 29, 32}},
};

// Cases are listed by name.
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

const ParamValidator* Bound(wxWindow* window)
{
    return window ? dynamic_cast<ParamValidator*>(window->GetValidator()) : nullptr;
}

class XvfbBinding : public XvfbMainWindow, public ::testing::WithParamInterface<BindingCase> {
protected:
    void Apply(const BindingCase& c)
    {
        SetDistinctValues(Set());
        Set().SetIntRaw(c.roto, P::Roto);
        Set().SetBoolRaw(c.outlinesOnly, P::OutlinesOnly);
        Set().SetBoolRaw(c.useOutlineBlur, P::UseOutlineBlur);
        const std::array<std::uint64_t, 5> groups{P::Blur, P::OutlineBlur, P::EdgesBlur, P::GothBlur,
                                                  P::HeatVisionBlur};
        for (std::size_t k = 0; k < groups.size(); ++k)
            Set().SetIntRaw(c.types[k], groups[k]);
        window_->TransferDataToWindow();
        Update();
    }

    // The row whose entry the window of row i edits under the case.
    std::uint64_t Owner(const BindingCase& c, std::uint64_t i) const
    {
        for (std::size_t k = 0; k < kSharedOffsets.size(); ++k) {
            if (Row(i).value == Row(P::Blur + kSharedOffsets[k]).value)
                return c.main[k];
            if (Row(i).value == Row(P::OutlineBlur + kSharedOffsets[k]).value)
                return c.outline[k];
        }
        return i;
    }

    std::vector<Shown> Snapshot()
    {
        std::vector<Shown> values;
        for (std::uint64_t i = 0; i < Set().Count(); ++i)
            values.push_back(ZintraTest::EntryValue(Set().Entry(i)));
        return values;
    }

    // Only entry `owner` differs from `before`, and the window shows it.
    void ExpectOnlyOwnerChanged(const std::vector<Shown>& before, std::uint64_t owner, wxWindow* shown,
                                const char* how)
    {
        const std::vector<Shown> after = Snapshot();
        EXPECT_NE(after[owner], before[owner]) << how << ": the edit did not reach row " << owner;
        for (std::uint64_t j = 0; j < after.size(); ++j) {
            if (j != owner) {
                EXPECT_EQ(after[j], before[j]) << how << " for row " << owner << " changed row " << j;
            }
        }
        const auto value = ZintraTest::ShownValue(shown);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(ZintraTest::ShowsEntry(*value, Set().Entry(owner)))
            << how << ": the window does not show row " << owner << "'s new value";
    }
};

TEST_P(XvfbBinding, EachWindowShowsAndEditsItsOwnParameter)
{
    const BindingCase& c = GetParam();
    window_->Show();
    SettleToolkit();
    Apply(c);

    std::set<wxWindow*> edited;
    for (std::uint64_t i = 0; i < window_->ControlTable().size(); ++i) {
        const Zintra::ControlTriple& row = Row(i);
        const std::uint64_t owner = Owner(c, i);
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << Set().Entry(i).name << "), edits row " << owner);
        const ParamValidator* validator = Bound(row.value);
        ASSERT_NE(validator, nullptr);
        EXPECT_EQ(validator->Entry(), &Set().Entry(owner));
        if (row.slider) {
            const auto* slider = dynamic_cast<SliderValidator*>(row.slider->GetValidator());
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->TextValidator(), validator) << "the slider drives another field";
        }
        const auto shown = ZintraTest::ShownValue(row.value);
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(ZintraTest::ShowsEntry(*shown, Set().Entry(owner)))
            << "shows " << (*shown)[0] << ", the entry holds " << ZintraTest::EntryValue(Set().Entry(owner))[0];

        // Edits, once per window, where the user can reach it.
        if (i == P::Roto || !edited.insert(row.value).second)
            continue;
        if (!row.value->GetContainingSizer())
            continue;  // a row the Supersmart swap has taken out of its grid
        ZintraTest::RevealWindow(row.value);
        ASSERT_TRUE(row.value->IsShownOnScreen()) << "the user cannot reach the window";
        std::vector<Shown> before = Snapshot();
        ASSERT_TRUE(ZintraTest::EditLikeTheUser(row.value, Set().Entry(owner)));
        ExpectOnlyOwnerChanged(before, owner, row.value, "typed");
        if (row.slider && row.slider->IsShownOnScreen()) {
            before = Snapshot();
            ASSERT_TRUE(ZintraTest::DragSlider(row.slider));
            ExpectOnlyOwnerChanged(before, owner, row.value, "dragged");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BlurGroupsAndStyles, XvfbBinding, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
