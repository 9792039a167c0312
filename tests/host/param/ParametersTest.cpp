/*
 * Tests single parameter entries and the Parameters set that holds them. The areas covered are
 * entry defaults and flags, clamping versus raw setters, setters that fire no hooks and record no
 * history, point scaling by the host's preview scale, forwarding of the change hook to a
 * ParameterHost, reset and notification order, and copying. HookRecordingSet logs each per-entry
 * hook call. FakeHost supplies the preview scale and the hook answer that the App-level Parameters
 * asks for, and logs each hook call.
 */
#include "host/param/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/param/AppParameters.h"
#include "tests/host/param/SampleEntries.h"

namespace {

using QV::Host::Param::ParamFlag;
using QV::Host::Param::ParamKind;
using QV::Host::Param::ParameterEntry;
using QV::Host::Param::Parameters;
using QV::Host::Param::ValueRecord;
using namespace ZintraTest;

// Records the order of the per-entry hooks.
class HookRecordingSet : public Parameters {
public:
    std::vector<std::uint64_t> changed;
    std::vector<std::uint64_t> committed;
    // Each override appends the index, so the vectors keep call order and repeats.
    void OnEntryChanged(std::uint64_t index) override { changed.push_back(index); }
    void CommitEntry(std::uint64_t index) override { committed.push_back(index); }
};

// scale is what GetPreviewScale returns. hook decides whether a change hook exists. hookCalls
// keeps the set and index of each forwarded call.
class FakeHost : public QV::Host::App::ParameterHost {
public:
    float scale = 1.0f;
    bool hook = false;
    std::vector<std::pair<const Parameters*, std::uint64_t>> hookCalls;

    float GetPreviewScale() const override { return scale; }
    bool HasParameterChangeHook() override { return hook; }
    void OnParameterChangeHook(Parameters& set, std::uint64_t index) override { hookCalls.emplace_back(&set, index); }
};

TEST(ParameterEntry, ConstructionAndEnabling)
{
    // A default-built entry has kind Choice, link -1, display scale 1 and an empty value record.
    const ParameterEntry filler;
    EXPECT_EQ(filler.kind, ParamKind::Choice);
    EXPECT_EQ(filler.link, -1);
    EXPECT_EQ(filler.displayScale, 1.0);
    EXPECT_EQ(filler.value, ValueRecord());

    // Only DisplayHundredth changes the display scale, to 0.01. Other flags, RegistryScaled
    // included, leave it at 1.0.
    EXPECT_EQ(ParameterEntry(ParamKind::Double, "a", 0, 0, ParamFlag::DisplayHundredth).displayScale, 0.01);
    EXPECT_EQ(ParameterEntry(ParamKind::Double, "a", 0, 0, 0).displayScale, 1.0);
    EXPECT_EQ(ParameterEntry(ParamKind::Double, "a", 0, 0, ParamFlag::RegistryScaled).displayScale, 1.0);

    // SetEnabled only sets or clears the Disabled bit. A repeated SetEnabled(false) adds nothing,
    // since SetEnabled(true) then gives back exactly the original flags.
    ParameterEntry e(ParamKind::Int, "a", 0, 0, ParamFlag::NoUndo | ParamFlag::NotScaled);
    e.SetEnabled(false);
    EXPECT_EQ(e.flags, ParamFlag::NoUndo | ParamFlag::NotScaled | ParamFlag::Disabled);
    e.SetEnabled(false);
    e.SetEnabled(true);
    EXPECT_EQ(e.flags, ParamFlag::NoUndo | ParamFlag::NotScaled);
}

TEST(Parameters, ClampingSettersAndRawSetters)
{
    Parameters set;
    const auto radius = set.Append(IntEntry("Radius", 5, 1, 30));
    const auto amount = set.Append(DoubleEntry("Amount", 0.5, 0.0, 1.0));

    struct IntCase {
        int in, clamped;
    };
    // SetInt clamps into [1, 30], for example 31 gives 30 and -100 gives 1. SetIntRaw stores the
    // input as it is, even the int limits.
    for (const IntCase c : {IntCase{0, 1}, {-100, 1}, {1, 1}, {17, 17}, {30, 30}, {31, 30},
                            {std::numeric_limits<int>::max(), 30}, {std::numeric_limits<int>::min(), 1}}) {
        set.SetInt(c.in, radius);
        EXPECT_EQ(set.GetInt(radius), c.clamped) << c.in;
        set.SetIntRaw(c.in, radius);
        EXPECT_EQ(set.GetIntRaw(radius), c.in);
    }

    struct DoubleCase {
        double in, clamped;
    };
    // Infinities clamp to the nearest limit like any other out-of-range value.
    for (const DoubleCase c : {DoubleCase{-0.5, 0.0}, {0.25, 0.25}, {1.5, 1.0}, {-INFINITY, 0.0}, {INFINITY, 1.0}}) {
        set.SetFloat(c.in, amount);
        EXPECT_EQ(set.GetFloat(amount), c.clamped) << c.in;
    }
    // A NaN compares false against both limits and is kept as it is.
    set.SetFloat(std::nan(""), amount);
    EXPECT_TRUE(std::isnan(set.GetFloat(amount)));
    // A raw setter stores 7.0 even though the maximum is 1.0.
    set.SetFloatRaw(7.0, amount);
    EXPECT_EQ(set.GetFloatRaw(amount), 7.0);
}

TEST(Parameters, SettersChangeOneFieldOnly)
{
    HookRecordingSet set;
    const auto color = set.Append(ColorEntry("Outline Color", 0.1, 0.2, 0.3));
    const auto text = set.Append(TextEntry(ParamKind::String, "Title", "old"));
    const auto flag = set.Append(BoolEntry("Comic", false));

    set.SetColor(2.0, -1.0, 0.5, color);  // colours are not clamped by the setters
    EXPECT_EQ(set.GetColor(color).r, 2.0);
    EXPECT_EQ(set.GetColor(color).g, -1.0);
    EXPECT_EQ(set.GetColor(color).b, 0.5);
    set.SetString("new", text);
    EXPECT_EQ(set.GetString(text), "new");
    set.SetBool(true, flag);
    EXPECT_TRUE(set.GetBool(flag));

    // No setter calls OnEntryChanged or CommitEntry, and none records an undo step.
    EXPECT_TRUE(set.changed.empty());
    EXPECT_TRUE(set.committed.empty());
    EXPECT_TRUE(set.UndoList().empty());
}

TEST(Parameters, PointsFollowTheHostPreviewScale)
{
    FakeHost host;
    host.scale = 0.5f;
    QV::Host::App::Parameters set(&host);
    const auto scaled = set.Append(PointEntry("Centre", 0, 0));
    const auto fixed = set.Append(PointEntry("Fixed", 0, 0, ParamFlag::NotScaled));

    // At preview scale 0.5, SetPoint divides by the scale and stores (200, 100). GetPoint
    // multiplies back and returns (100, 50). A NotScaled entry stores and returns the values it
    // was given.
    set.SetPoint(100, 50, scaled);
    EXPECT_EQ(set.Entry(scaled).value.x.AsDouble(), 200.0);
    EXPECT_EQ(set.Entry(scaled).value.y, 100.0);
    EXPECT_EQ(set.GetPoint(scaled).x, 100.0);
    EXPECT_EQ(set.GetPoint(scaled).y, 50.0);

    set.SetPoint(100, 50, fixed);
    EXPECT_EQ(set.Entry(fixed).value.x.AsDouble(), 100.0);
    EXPECT_EQ(set.Entry(fixed).value.y, 50.0);
    EXPECT_EQ(set.GetPoint(fixed).x, 100.0);

    // A full render runs at scale 1: the stored full-resolution point.
    host.scale = 1.0f;
    EXPECT_EQ(set.GetPoint(scaled).x, 200.0);

    // A plain Parameters has no host, so points are stored and read unscaled.
    Parameters unbound;
    const auto p = unbound.Append(PointEntry("Centre", 0, 0));
    unbound.SetPoint(100, 50, p);
    EXPECT_EQ(unbound.GetPoint(p).x, 100.0);
}

TEST(Parameters, ChangeHookGoesToTheHost)
{
    FakeHost host;
    QV::Host::App::Parameters set(&host);
    // HasChangeHook asks the host on each call, so changing host.hook after construction changes
    // the answer.
    EXPECT_FALSE(set.HasChangeHook());
    host.hook = true;
    EXPECT_TRUE(set.HasChangeHook());
    set.OnHookedChange(3);
    ASSERT_EQ(host.hookCalls.size(), 1u);
    EXPECT_EQ(host.hookCalls[0].first, &set);
    EXPECT_EQ(host.hookCalls[0].second, 3u);

    // Copy construction and assignment both keep the source's host pointer.
    QV::Host::App::Parameters copy(set);
    EXPECT_EQ(copy.Host(), &host);
    QV::Host::App::Parameters other(nullptr);
    other = set;
    EXPECT_EQ(other.Host(), &host);

    // With a null host, there is no hook, OnHookedChange does nothing, and the scale is 1 on both
    // axes.
    QV::Host::App::Parameters unbound(nullptr);
    EXPECT_FALSE(unbound.HasChangeHook());
    unbound.OnHookedChange(0);
    float sx = 0, sy = 0;
    unbound.GetScale(sx, sy);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);
}

TEST(Parameters, ResetToDefaultsRestoresEveryFieldInIndexOrder)
{
    HookRecordingSet set;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.Append(DoubleEntry("Amount", 0.5, 0, 1));
    set.Append(ColorEntry("Outline Color", 0.1, 0.2, 0.3));
    set.Append(TextEntry(ParamKind::StringB, "Title", "default"));
    set.Append(BoolEntry("Comic", true));

    // Each entry is first moved off its default, so that the reset has a visible effect on every
    // kind.
    set.SetInt(9, 0);
    set.SetFloat(0.9, 1);
    set.SetColor(1, 1, 1, 2);
    set.SetString("changed", 3);
    set.SetBool(false, 4);
    set.ResetToDefaults();

    for (std::uint64_t i = 0; i < set.Count(); ++i)
        EXPECT_EQ(set.Entry(i).value, set.Entry(i).defaultValue) << i;
    // The reset notifies each entry once, in increasing index order.
    EXPECT_EQ(set.changed, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));

    set.changed.clear();
    // NotifyAllChanged and CommitAll also visit every entry once, by increasing index.
    set.NotifyAllChanged();
    set.CommitAll();
    EXPECT_EQ(set.changed, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(set.committed, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
}

TEST(Parameters, CopiesAreIndependentAndCarryTheHistory)
{
    Parameters source;
    source.Append(IntEntry("Radius", 5, 0, 100));
    source.Append(TextEntry(ParamKind::String, "Title", "a"));
    source.RecordChange(0);
    source.SetInt(6, 0);
    source.RecordChange(0);
    source.SetInt(7, 0);
    // After two recorded steps and one undo, the set holds value 6, one undo step and one redo
    // step. BeginChange then opens a group, which brings the undo list to 2.
    source.Undo();
    source.SetRevertMark(2);
    source.BeginChange();

    // Two sets count as the same when their values, both history lists, revert mark and group
    // depth all match.
    const auto same = [](const Parameters& a, const Parameters& b) {
        EXPECT_EQ(a.Count(), b.Count());
        for (std::uint64_t i = 0; i < a.Count() && i < b.Count(); ++i)
            EXPECT_EQ(a.Entry(i).value, b.Entry(i).value);
        EXPECT_EQ(a.UndoList(), b.UndoList());
        EXPECT_EQ(a.RedoList(), b.RedoList());
        EXPECT_EQ(a.RevertMark(), b.RevertMark());
        EXPECT_EQ(a.GroupDepth(), b.GroupDepth());
    };

    Parameters copy(source);
    same(copy, source);
    Parameters assigned;
    assigned = source;
    same(assigned, source);
    Parameters viaAssign;
    viaAssign.Assign(source);
    same(viaAssign, source);

    // Changing the copy's values, closing its group and undoing on it must leave every part of the
    // source's state unchanged.
    copy.SetInt(50, 0);
    copy.SetString("b", 1);
    copy.EndChange();
    copy.Undo();
    EXPECT_EQ(source.GetInt(0), 6);
    EXPECT_EQ(source.GetString(1), "a");
    EXPECT_EQ(source.UndoList().size(), 2u);  // the open group's step included
    EXPECT_EQ(source.RedoList().size(), 1u);
    EXPECT_EQ(source.GroupDepth(), 1);
}

}  // namespace
