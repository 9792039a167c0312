#pragma once
// The ordered parameter set: typed access by index, clamping setters, preset
// files, the stored last-used values, and an undo and redo history.
//
// Getters and setters change or read one field and nothing else: recording
// undo and refreshing the preview are the caller's duty. An index at or
// beyond Count() is a programming error the caller rules out.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/param/ParameterEntry.h"

namespace QV::Host::Param {

// One undo or redo step: the value each entry held before the step, by
// increasing index.
using ChangeSet = std::map<std::uint64_t, ValueRecord>;

struct ColorValue {
    double r = 0.0, g = 0.0, b = 0.0;
};

struct PointValue {
    double x = 0.0, y = 0.0;
};

class Parameters {
public:
    Parameters() = default;
    // Copies entries, both histories, the revert mark and the group depth.
    Parameters(const Parameters&) = default;
    Parameters& operator=(const Parameters&) = default;
    virtual ~Parameters() = default;

    // Entries. Definers append; nothing removes.
    std::uint64_t Count() const { return entries_.size(); }
    ParameterEntry& Entry(std::uint64_t index) { return entries_[index]; }
    const ParameterEntry& Entry(std::uint64_t index) const { return entries_[index]; }
    std::uint64_t Append(ParameterEntry entry);

    // History (ChangeHistory.cpp). A group collects every change recorded
    // while it is open into one step; groups nest.
    void BeginChange();
    void EndChange();
    // Remembers the entry's present value in the current step, unless the
    // entry has NoUndo. Any recorded change ends the possibility of redo.
    void RecordChange(std::uint64_t index);
    // One step holding every entry.
    void RecordAll();
    bool Undo();
    bool Redo();
    // Undoes or redoes until the history stands where the mark was set.
    // False when there is no mark or the marked state cannot be reached.
    bool RevertToMark();
    // Swaps the step's values into the entries and records the inverse step
    // at the end of the redo list (toRedo) or the undo list.
    void ApplyChangeSet(const ChangeSet& step, bool toRedo);
    // Closes every open group and removes an empty last step.
    void DropEmptyChangeSet();
    // Forgets every step to undo and to redo (a window just built must not
    // offer to undo its own construction).
    void ClearHistory();

    const std::vector<ChangeSet>& UndoList() const { return undoList_; }
    const std::vector<ChangeSet>& RedoList() const { return redoList_; }
    // 0: no mark; n: the state in which the undo list held n - 1 steps.
    std::uint64_t RevertMark() const { return revertMark_; }
    void SetRevertMark(std::uint64_t mark) { revertMark_ = mark; }
    std::int32_t GroupDepth() const { return groupDepth_; }

    // The stored last-used values (RegistryStorage.cpp): one settings key per
    // entry name under `prefix` (such as "Software\Quorvel\Zintra\"), in the
    // settings file given or, without one, SettingsStore::DefaultFile().
    // Saving keeps the file's other keys and replaces the file in one rename,
    // locked against other programs saving the same file; it returns false,
    // leaving the old file as it was and giving the reason in SaveError(),
    // when the file cannot be read or written or an entry holds a value the
    // file cannot hold (a text with a NUL, a number that is not finite, a
    // point beyond the single-precision range, a key the file marks as
    // unchangeable). Loading records no undo and calls no hook; it
    // skips values of the wrong type or size and values that are not usable
    // numbers, clamps numbers to the hard range, and returns false only when
    // the file exists but cannot be read (the set is then unchanged).
    bool SaveToRegistry(const std::string& prefix);
    bool SaveToRegistry(const std::string& prefix, const std::filesystem::path& settingsFile);
    bool LoadFromRegistry(const std::string& prefix);
    bool LoadFromRegistry(const std::string& prefix, const std::filesystem::path& settingsFile);

    // Every entry back to its default, with OnEntryChanged per entry.
    virtual void ResetToDefaults();

    // Preset files (PresetFile.cpp). Saving writes the whole text to a
    // temporary file renamed over `path`; false, with any old file untouched
    // and the reason in SaveError(), when that fails or when an entry holds
    // what a preset line cannot carry (a line break or NUL in a text or name,
    // a line value over 255 characters, a number that is not finite, a point
    // beyond the single-precision range). Loading returns false, leaving the set unchanged, when
    // the file cannot be opened and read; otherwise it resets the set to its
    // defaults and applies every well-formed line, skipping the others.
    virtual bool SaveToFile(const std::filesystem::path& path, const std::string& pluginName,
                            const std::string& version);
    virtual bool LoadFromFile(const std::filesystem::path& path);

    // Why the last save of a preset or of the settings failed, naming the
    // entry at fault, for the caller to show; empty after a save that worked.
    const std::string& SaveError() const { return saveError_; }

    // Called before an entry's value is read for recording; here nothing.
    virtual void CommitEntry(std::uint64_t index);
    // Called after a reset, undo or redo replaced an entry's value.
    virtual void OnEntryChanged(std::uint64_t index);
    virtual void CommitAll();
    virtual void NotifyAllChanged();
    // Copies entries, both histories, the revert mark and the group depth.
    virtual void Assign(const Parameters& other);
    // Copies the entries only: the history, mark and group depth stay as
    // they are (a render's copy of the live set needs no undo steps).
    void AssignValues(const Parameters& other) { entries_ = other.entries_; }

    virtual double GetFloatRaw(std::uint64_t index) const;
    virtual double GetFloat(std::uint64_t index) const;
    virtual std::int32_t GetIntRaw(std::uint64_t index) const;
    virtual std::int32_t GetInt(std::uint64_t index) const;
    virtual bool GetBoolRaw(std::uint64_t index) const;
    virtual bool GetBool(std::uint64_t index) const;
    virtual ColorValue GetColorRaw(std::uint64_t index) const;
    virtual ColorValue GetColor(std::uint64_t index) const;
    // The stored point times the set's scale, unless the entry is NotScaled.
    virtual PointValue GetPointRaw(std::uint64_t index) const;
    virtual PointValue GetPoint(std::uint64_t index) const;
    virtual std::string GetStringRaw(std::uint64_t index) const;
    virtual std::string GetString(std::uint64_t index) const;

    virtual void SetFloatRaw(double v, std::uint64_t index);
    // Clamped to the hard range; a NaN compares false both ways and is kept.
    virtual void SetFloat(double v, std::uint64_t index);
    virtual void SetIntRaw(std::int32_t v, std::uint64_t index);
    virtual void SetInt(std::int32_t v, std::uint64_t index);
    virtual void SetBoolRaw(bool v, std::uint64_t index);
    virtual void SetBool(bool v, std::uint64_t index);
    virtual void SetColorRaw(double r, double g, double b, std::uint64_t index);
    virtual void SetColor(double r, double g, double b, std::uint64_t index);
    // Divided by the set's scale unless the entry is NotScaled; unclamped.
    virtual void SetPointRaw(double x, double y, std::uint64_t index);
    virtual void SetPoint(double x, double y, std::uint64_t index);
    virtual void SetStringRaw(const std::string& text, std::uint64_t index);
    virtual void SetString(const std::string& text, std::uint64_t index);

    virtual bool HasChangeHook();
    virtual void OnHookedChange(std::uint64_t index);
    // The render scale of points: 1 and 1 here.
    virtual void GetScale(float& sx, float& sy) const;
    virtual double ConvertValueIn(double v);
    virtual double ConvertValueOut(double v);

private:
    std::vector<ParameterEntry> entries_;
    std::vector<ChangeSet> undoList_;  // oldest first
    std::vector<ChangeSet> redoList_;  // oldest first
    std::uint64_t revertMark_ = 0;
    std::int32_t groupDepth_ = 0;
    std::string saveError_;
};

// Keeps a change group open for a scope and closes it however the scope is
// left, so an exception while recording never leaves a group open.
class ChangeGroup {
public:
    explicit ChangeGroup(Parameters& set) : set_(set) { set_.BeginChange(); }
    ~ChangeGroup() { set_.EndChange(); }
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;

private:
    Parameters& set_;
};

}  // namespace QV::Host::Param
