#include <gtest/gtest.h>

#include <stdexcept>

#include "host/param/Parameters.h"
#include "tests/host/param/SampleEntries.h"

namespace {

using QV::Host::Param::ChangeGroup;
using QV::Host::Param::ChangeSet;
using QV::Host::Param::ParamFlag;
using QV::Host::Param::Parameters;
using QV::Host::Param::ValueRecord;
using namespace ZintraTest;

// Three integer entries a, b, c (defaults 0) and one that is never recorded.
class History : public ::testing::Test {
protected:
    History()
    {
        set.Append(IntEntry("a", 0, -1000, 1000));
        set.Append(IntEntry("b", 0, -1000, 1000));
        set.Append(IntEntry("c", 0, -1000, 1000));
        set.Append(IntEntry("zoom", 0, -1000, 1000, ParamFlag::NoUndo));
    }

    // An edit as the frame makes it: record, then change.
    void Edit(std::uint64_t index, int value)
    {
        set.RecordChange(index);
        set.SetInt(value, index);
    }

    std::vector<int> Values() const { return {set.GetInt(0), set.GetInt(1), set.GetInt(2)}; }

    Parameters set;
};

TEST_F(History, StepsOutsideAndInsideGroups)
{
    set.RecordChange(0);
    set.RecordChange(0);
    EXPECT_EQ(set.UndoList().size(), 2u);

    Parameters grouped;
    grouped.Append(IntEntry("a", 1, -1000, 1000));
    grouped.BeginChange();
    grouped.RecordChange(0);
    grouped.SetInt(2, 0);
    grouped.RecordChange(0);  // keeps the first old value
    grouped.EndChange();
    ASSERT_EQ(grouped.UndoList().size(), 1u);
    EXPECT_EQ(grouped.UndoList()[0], (ChangeSet{{0, ValueRecord::Int(1)}}));
}

TEST_F(History, NestedGroupsMakeOneStep)
{
    set.BeginChange();
    set.BeginChange();
    Edit(0, 1);
    set.EndChange();
    EXPECT_EQ(set.GroupDepth(), 1);
    Edit(1, 2);
    set.EndChange();
    EXPECT_EQ(set.GroupDepth(), 0);
    ASSERT_EQ(set.UndoList().size(), 1u);
    EXPECT_EQ(set.UndoList()[0].size(), 2u);

    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(Values(), (std::vector<int>{0, 0, 0}));

    // A group that records nothing, or only a NoUndo entry, leaves no step.
    set.BeginChange();
    set.BeginChange();
    Edit(3, 9);
    set.EndChange();
    set.EndChange();
    EXPECT_TRUE(set.UndoList().empty());
    EXPECT_EQ(set.RedoList().size(), 1u);  // recording a NoUndo entry ends no redo
}

TEST_F(History, GroupGuardClosesTheGroupWhenLeftByAnException)
{
    EXPECT_THROW(
        {
            ChangeGroup group(set);
            Edit(0, 1);
            throw std::runtime_error("out of memory while recording");
        },
        std::runtime_error);
    EXPECT_EQ(set.GroupDepth(), 0);
    ASSERT_EQ(set.UndoList().size(), 1u);
    Edit(1, 1);  // outside any group now: a step of its own
    EXPECT_EQ(set.UndoList().size(), 2u);
}

TEST_F(History, UndoAndRedoSwapValues)
{
    EXPECT_FALSE(set.Undo());
    EXPECT_FALSE(set.Redo());
    EXPECT_EQ(Values(), (std::vector<int>{0, 0, 0}));

    Edit(0, 5);
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.GetInt(0), 0);
    ASSERT_EQ(set.RedoList().size(), 1u);
    EXPECT_EQ(set.RedoList()[0], (ChangeSet{{0, ValueRecord::Int(5)}}));
    EXPECT_TRUE(set.UndoList().empty());

    ASSERT_TRUE(set.Redo());
    EXPECT_EQ(set.GetInt(0), 5);
    ASSERT_EQ(set.UndoList().size(), 1u);
    EXPECT_EQ(set.UndoList()[0], (ChangeSet{{0, ValueRecord::Int(0)}}));
    EXPECT_TRUE(set.RedoList().empty());

    // Several redos in a row.
    Edit(1, 6);
    Edit(2, 7);
    ASSERT_TRUE(set.Undo());
    ASSERT_TRUE(set.Undo());
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(Values(), (std::vector<int>{0, 0, 0}));
    ASSERT_TRUE(set.Redo());
    ASSERT_TRUE(set.Redo());
    EXPECT_EQ(Values(), (std::vector<int>{5, 6, 0}));

    // A new recorded change ends redo; a NoUndo entry's does not.
    set.RecordChange(3);
    EXPECT_EQ(set.RedoList().size(), 1u);
    Edit(0, 8);
    EXPECT_TRUE(set.RedoList().empty());
    EXPECT_FALSE(set.Redo());
}

TEST_F(History, UndoClosesAnOpenGroupAndDropsItsEmptyStep)
{
    Edit(0, 1);
    set.BeginChange();
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.GroupDepth(), 0);
    EXPECT_EQ(set.GetInt(0), 0);
    EXPECT_TRUE(set.UndoList().empty());
}

TEST_F(History, RecordAllThenLoadIsOneStep)
{
    set.SetInt(1, 0);
    set.SetInt(2, 1);
    set.SetInt(3, 2);
    set.SetInt(4, 3);
    set.RecordAll();
    ASSERT_EQ(set.UndoList().size(), 1u);
    EXPECT_EQ(set.UndoList()[0].size(), 3u);  // the NoUndo entry is not in it
    EXPECT_EQ(set.GroupDepth(), 0);

    set.ResetToDefaults();  // what a preset load does first
    set.SetInt(9, 1);
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(Values(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(set.GetInt(3), 0);  // not undoable
}

TEST_F(History, RevertToMarkUndoesAndRedoes)
{
    EXPECT_FALSE(set.RevertToMark());  // no mark

    Edit(0, 1);
    Edit(0, 2);
    set.SetRevertMark(set.UndoList().size() + 1);  // as the viewer sets it
    const auto marked = Values();

    Edit(1, 3);
    Edit(1, 4);
    Edit(2, 5);
    ASSERT_TRUE(set.RevertToMark());
    EXPECT_EQ(Values(), marked);
    EXPECT_EQ(set.UndoList().size(), 2u);
    EXPECT_EQ(set.RedoList().size(), 3u);

    ASSERT_TRUE(set.RevertToMark());  // already there
    EXPECT_EQ(set.RedoList().size(), 3u);

    ASSERT_TRUE(set.Undo());
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(Values(), (std::vector<int>{0, 0, 0}));
    ASSERT_TRUE(set.RevertToMark());
    EXPECT_EQ(Values(), marked);
    EXPECT_EQ(set.UndoList().size(), 2u);
    EXPECT_EQ(set.RedoList().size(), 3u);

    set.SetRevertMark(0);
    EXPECT_FALSE(set.RevertToMark());
}

// After an undo below the mark, a new edit throws the redo steps away: the
// marked state can no longer be reached, and the mark must not claim it when
// the step count happens to match again.
TEST_F(History, NewEditBelowTheMarkClearsIt)
{
    struct Case {
        const char* what;
        bool grouped;
    };
    for (const Case c : {Case{"single edit", false}, Case{"edit in a group", true}}) {
        Parameters fresh;
        for (std::uint64_t i = 0; i < set.Count(); ++i)
            fresh.Append(set.Entry(i));
        set = fresh;

        Edit(0, 1);
        Edit(0, 2);
        set.SetRevertMark(set.UndoList().size() + 1);
        ASSERT_TRUE(set.Undo());  // a = 1, one step below the mark
        if (c.grouped)
            set.BeginChange();
        Edit(1, 7);  // the history now has 2 steps again, but not the marked ones
        if (c.grouped)
            set.EndChange();
        EXPECT_EQ(set.RevertMark(), 0u) << c.what;
        EXPECT_FALSE(set.RevertToMark()) << c.what;
        EXPECT_EQ(Values(), (std::vector<int>{1, 7, 0})) << c.what;
    }
}

TEST_F(History, NewEditAtOrAboveTheMarkKeepsIt)
{
    Edit(0, 1);
    set.SetRevertMark(set.UndoList().size() + 1);
    const auto marked = Values();

    Edit(1, 2);
    ASSERT_TRUE(set.Undo());  // back at the mark, with a redo step
    Edit(2, 3);               // discards the redo step, but the mark is this state's
    EXPECT_NE(set.RevertMark(), 0u);

    Edit(0, 4);
    Edit(1, 5);
    ASSERT_TRUE(set.Undo());  // above the mark
    Edit(1, 6);
    ASSERT_TRUE(set.RevertToMark());
    EXPECT_EQ(Values(), marked);
}

}  // namespace

namespace {

// Undo and redo tell the set about every entry they replace, by increasing
// index, committing each before its value is taken into the inverse step.
class HookOrderSet : public QV::Host::Param::Parameters {
public:
    std::vector<std::string> calls;
    void CommitEntry(std::uint64_t index) override { calls.push_back("commit " + std::to_string(index)); }
    void OnEntryChanged(std::uint64_t index) override { calls.push_back("changed " + std::to_string(index)); }
};

TEST(HistoryHooks, UndoAndRedoCommitAndNotifyEachEntryInOrder)
{
    HookOrderSet set;
    for (const char* name : {"a", "b", "c"})
        set.Append(IntEntry(name, 0, 0, 10));
    set.BeginChange();
    set.RecordChange(2);
    set.RecordChange(0);
    set.EndChange();
    set.SetInt(5, 0);
    set.SetInt(6, 2);
    set.calls.clear();

    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.calls, (std::vector<std::string>{"commit 0", "changed 0", "commit 2", "changed 2"}));
    set.calls.clear();
    ASSERT_TRUE(set.Redo());
    EXPECT_EQ(set.calls, (std::vector<std::string>{"commit 0", "changed 0", "commit 2", "changed 2"}));
    EXPECT_EQ(set.GetInt(0), 5);
    EXPECT_EQ(set.GetInt(2), 6);
}

}  // namespace
