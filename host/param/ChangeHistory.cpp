// Undo and redo of a parameter set. A step stores old values only, recorded
// just before the change by whoever makes it; undo swaps them with the
// present values, so the same step format serves both directions.
#include "host/param/Parameters.h"

namespace QV::Host::Param {

void Parameters::BeginChange()
{
    if (groupDepth_++ == 0)
        undoList_.emplace_back();
}

void Parameters::EndChange()
{
    if (--groupDepth_ <= 0)
        DropEmptyChangeSet();
}

void Parameters::DropEmptyChangeSet()
{
    groupDepth_ = 0;
    if (!undoList_.empty() && undoList_.back().empty())
        undoList_.pop_back();
}

void Parameters::ClearHistory()
{
    undoList_.clear();
    redoList_.clear();
    groupDepth_ = 0;  // an open group's step is gone with the rest
}

void Parameters::RecordChange(std::uint64_t index)
{
    if (entries_[index].HasFlag(ParamFlag::NoUndo))
        return;

    // The marked state is reachable only along the undo list as it stood
    // before this change: steps recorded from here on lead elsewhere, and
    // the redo steps that might have led back to the mark are discarded
    // below. A mark beyond that point would later be "reached" by counting
    // steps without its values ever coming back, so it is cleared.
    const bool groupOpen = groupDepth_ > 0;
    const std::uint64_t stepsBefore = undoList_.size() - (groupOpen && !undoList_.empty() ? 1 : 0);
    if (revertMark_ != 0 && stepsBefore < revertMark_ - 1)
        revertMark_ = 0;

    redoList_.clear();
    if (!groupOpen)
        undoList_.emplace_back();

    ChangeSet& step = undoList_.back();
    if (step.count(index) != 0)
        return;  // a step keeps the first old value of each entry
    CommitEntry(index);
    step.emplace(index, entries_[index].value);
}

void Parameters::RecordAll()
{
    ChangeGroup group(*this);
    for (std::uint64_t i = 0; i < entries_.size(); ++i)
        RecordChange(i);
}

void Parameters::ApplyChangeSet(const ChangeSet& step, bool toRedo)
{
    if (step.empty())
        return;
    std::vector<ChangeSet>& inverseList = toRedo ? redoList_ : undoList_;
    inverseList.emplace_back();
    for (const auto& [index, old] : step) {
        CommitEntry(index);
        // The list may have grown inside a hook; take the inverse step anew.
        inverseList.back().insert_or_assign(index, entries_[index].value);
        entries_[index].value = old;
        OnEntryChanged(index);
    }
}

bool Parameters::Undo()
{
    DropEmptyChangeSet();
    if (undoList_.empty())
        return false;
    // Moved out first: applying appends to the redo list, never to this one,
    // but the step must not be referenced while lists change.
    ChangeSet step = std::move(undoList_.back());
    undoList_.pop_back();
    ApplyChangeSet(step, true);
    return true;
}

bool Parameters::Redo()
{
    DropEmptyChangeSet();
    if (redoList_.empty())
        return false;
    ChangeSet step = std::move(redoList_.back());
    redoList_.pop_back();
    ApplyChangeSet(step, false);
    return true;
}

bool Parameters::RevertToMark()
{
    DropEmptyChangeSet();
    if (revertMark_ == 0)
        return false;
    const std::uint64_t target = revertMark_ - 1;
    if (undoList_.size() > target) {
        while (undoList_.size() > target)
            Undo();
        return true;
    }
    if (undoList_.size() < target) {
        if (redoList_.empty())
            return false;
        while (undoList_.size() < target && !redoList_.empty())
            Redo();
        return true;
    }
    return true;
}

}  // namespace QV::Host::Param
