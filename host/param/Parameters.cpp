/*
 * Implements the base set's entry storage and typed access: each getter reads one field of an
 * entry's value record, and the float and int setters clamp to the hard range before calling their
 * raw setter. Points are converted between stored and scaled units through GetScale. The virtual
 * hooks for commit, change notice, scale and value conversion do nothing or return their input
 * here, so a derived set changes behaviour by overriding them. Bulk operations walk the entries by
 * increasing index.
 */
#include "host/param/Parameters.h"

#include <utility>

namespace QV::Host::Param {

std::uint64_t Parameters::Append(ParameterEntry entry)
{
    entries_.push_back(std::move(entry));
    // The returned index is the entry's position, the handle every typed getter and setter takes.
    return entries_.size() - 1;
}

void Parameters::ResetToDefaults()
{
    for (std::uint64_t i = 0; i < entries_.size(); ++i) {
        entries_[i].value = entries_[i].defaultValue;
        // The notice follows each entry's own reset, so a hook sees earlier entries already at
        // their defaults and later ones not yet reset.
        OnEntryChanged(i);
    }
}

void Parameters::CommitEntry(std::uint64_t) {}

void Parameters::OnEntryChanged(std::uint64_t) {}

void Parameters::CommitAll()
{
    for (std::uint64_t i = 0; i < entries_.size(); ++i)
        CommitEntry(i);
}

void Parameters::NotifyAllChanged()
{
    for (std::uint64_t i = 0; i < entries_.size(); ++i)
        OnEntryChanged(i);
}

void Parameters::Assign(const Parameters& other)
{
    if (this == &other)
        return;
    // saveError_ is not copied; the target keeps its own last error.
    entries_ = other.entries_;
    undoList_ = other.undoList_;
    redoList_ = other.redoList_;
    revertMark_ = other.revertMark_;
    groupDepth_ = other.groupDepth_;
}

double Parameters::GetFloatRaw(std::uint64_t index) const { return entries_[index].value.x.AsDouble(); }
double Parameters::GetFloat(std::uint64_t index) const { return GetFloatRaw(index); }
std::int32_t Parameters::GetIntRaw(std::uint64_t index) const { return entries_[index].value.x.AsInt(); }
std::int32_t Parameters::GetInt(std::uint64_t index) const { return GetIntRaw(index); }
bool Parameters::GetBoolRaw(std::uint64_t index) const { return entries_[index].value.x.AsBool(); }
bool Parameters::GetBool(std::uint64_t index) const { return GetBoolRaw(index); }

ColorValue Parameters::GetColorRaw(std::uint64_t index) const
{
    const ValueRecord& v = entries_[index].value;
    // A color keeps red in the x slot as a double, with green and blue in y and z.
    return ColorValue{v.x.AsDouble(), v.y, v.z};
}

ColorValue Parameters::GetColor(std::uint64_t index) const { return GetColorRaw(index); }

PointValue Parameters::GetPointRaw(std::uint64_t index) const
{
    const ParameterEntry& e = entries_[index];
    PointValue p{e.value.x.AsDouble(), e.value.y};
    // With a scale of 0.5 on both axes, a stored point (400, 300) reads back as (200, 150);
    // SetPointRaw divides by the same scale, so a set followed by a get returns the same point.
    if (!e.HasFlag(ParamFlag::NotScaled)) {
        float sx = 1.0f, sy = 1.0f;
        GetScale(sx, sy);
        p.x *= static_cast<double>(sx);
        p.y *= static_cast<double>(sy);
    }
    return p;
}

PointValue Parameters::GetPoint(std::uint64_t index) const { return GetPointRaw(index); }
std::string Parameters::GetStringRaw(std::uint64_t index) const { return entries_[index].value.text; }
std::string Parameters::GetString(std::uint64_t index) const { return GetStringRaw(index); }

void Parameters::SetFloatRaw(double v, std::uint64_t index) { entries_[index].value.x.SetDouble(v); }

void Parameters::SetFloat(double v, std::uint64_t index)
{
    const ParameterEntry& e = entries_[index];
    // Only one bound applies per call: with hardMin 0 and hardMax 10, 12 becomes 10 and -3 becomes
    // 0.
    if (v < e.hardMin.x.AsDouble())
        v = e.hardMin.x.AsDouble();
    else if (v > e.hardMax.x.AsDouble())
        v = e.hardMax.x.AsDouble();
    SetFloatRaw(v, index);
}

void Parameters::SetIntRaw(std::int32_t v, std::uint64_t index) { entries_[index].value.x.SetInt(v); }

void Parameters::SetInt(std::int32_t v, std::uint64_t index)
{
    const ParameterEntry& e = entries_[index];
    if (v < e.hardMin.x.AsInt())
        v = e.hardMin.x.AsInt();
    else if (v > e.hardMax.x.AsInt())
        v = e.hardMax.x.AsInt();
    SetIntRaw(v, index);
}

void Parameters::SetBoolRaw(bool v, std::uint64_t index) { entries_[index].value.x.SetBool(v); }
void Parameters::SetBool(bool v, std::uint64_t index) { SetBoolRaw(v, index); }

void Parameters::SetColorRaw(double r, double g, double b, std::uint64_t index)
{
    ValueRecord& v = entries_[index].value;
    v.x.SetDouble(r);
    v.y = g;
    v.z = b;
}

void Parameters::SetColor(double r, double g, double b, std::uint64_t index) { SetColorRaw(r, g, b, index); }

void Parameters::SetPointRaw(double x, double y, std::uint64_t index)
{
    ParameterEntry& e = entries_[index];
    if (!e.HasFlag(ParamFlag::NotScaled)) {
        float sx = 1.0f, sy = 1.0f;
        GetScale(sx, sy);
        x /= static_cast<double>(sx);
        y /= static_cast<double>(sy);
    }
    // x goes through the value variant and y is a plain double, matching the reads in GetPointRaw.
    e.value.x.SetDouble(x);
    e.value.y = y;
}

void Parameters::SetPoint(double x, double y, std::uint64_t index) { SetPointRaw(x, y, index); }
void Parameters::SetStringRaw(const std::string& text, std::uint64_t index) { entries_[index].value.text = text; }
void Parameters::SetString(const std::string& text, std::uint64_t index) { SetStringRaw(text, index); }

bool Parameters::HasChangeHook() { return false; }
void Parameters::OnHookedChange(std::uint64_t) {}

void Parameters::GetScale(float& sx, float& sy) const
{
    // Both axes are 1, so scaled and stored points are equal in the base set.
    sx = 1.0f;
    sy = 1.0f;
}

// Both conversions return their input unchanged.
double Parameters::ConvertValueIn(double v) { return v; }
double Parameters::ConvertValueOut(double v) { return v; }

}  // namespace QV::Host::Param
