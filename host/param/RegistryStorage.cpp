// The last-used values in the settings store, laid out as the registry keeps
// them: one key per entry name under the caller's prefix, the value typed as
// a DWORD (integers, choices, booleans) or a string (numbers as "%f" text,
// colours and points as numbers separated by blanks, texts as they are).
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "host/param/NumberText.h"
#include "host/param/OutsideValues.h"
#include "host/param/Parameters.h"
#include "host/system/SettingsStore.h"

namespace QV::Host::Param {

namespace {

using System::SettingsStore;
using System::SettingType;
using System::StoredSetting;

// Number texts of the store are at most 255 bytes with their terminator.
bool NumberTextSizeFits(const StoredSetting& s)
{
    return s.type == SettingType::String && s.Size() >= 1 && s.Size() <= 255;
}

// "%f" of a number, or where that would pass the store's 254 characters
// (above about 1e247), the shortest form that reads back as the number.
std::string NumberText(double v)
{
    std::string text = FormatFixed(v);
    return text.size() + 1 <= 255 ? text : FormatShortest(v);
}

// Why an entry's value cannot be stored so that it reads back, or nothing.
std::optional<std::string> StoreProblem(const ParameterEntry& e)
{
    const std::string what = "\"" + e.name + "\" cannot be saved in the settings: ";
    const ValueRecord& v = e.value;
    switch (e.kind) {
    case ParamKind::Double: {
        const double scaled = e.HasFlag(ParamFlag::RegistryScaled) ? v.x.AsDouble() * e.displayScale : v.x.AsDouble();
        if (!std::isfinite(scaled))
            return what + "its value is not a finite number.";
        break;
    }
    case ParamKind::Color:
        if (!std::isfinite(v.x.AsDouble()) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return what + "its value is not a finite number.";
        break;
    case ParamKind::Point:
        if (!IsStorablePointCoordinate(v.x.AsDouble()) || !IsStorablePointCoordinate(v.y))
            return what + "the point lies beyond the range the settings hold.";
        break;
    case ParamKind::String:
    case ParamKind::StringB:
        if (v.text.find('\0') != std::string::npos)
            return what + "its text holds a NUL character.";
        break;
    default:
        break;
    }
    return std::nullopt;
}

// False when the store refuses the write.
bool WriteEntry(SettingsStore& store, const std::string& prefix, const ParameterEntry& e)
{
    const ValueRecord& v = e.value;
    switch (e.kind) {
    case ParamKind::Int:
    case ParamKind::IntB:
    case ParamKind::Choice:
        return store.SetDword(prefix, e.name, static_cast<std::uint32_t>(v.x.AsInt()));
    case ParamKind::Bool:
        return store.SetDword(prefix, e.name, v.x.AsBool() ? 1u : 0u);
    case ParamKind::Double: {
        const double scaled = e.HasFlag(ParamFlag::RegistryScaled) ? v.x.AsDouble() * e.displayScale : v.x.AsDouble();
        return store.SetString(prefix, e.name, NumberText(scaled));
    }
    case ParamKind::String:
    case ParamKind::StringB:
        return store.SetString(prefix, e.name, v.text);
    case ParamKind::Color:
        return store.SetString(prefix, e.name, FormatFixed(v.x.AsDouble()) + " " + FormatFixed(v.y) + " " + FormatFixed(v.z));
    case ParamKind::Point:
        return store.SetString(prefix, e.name, FormatFixed(v.x.AsDouble()) + " " + FormatFixed(v.y));
    case ParamKind::NoValueA:
    case ParamKind::NoValueB:
        return store.SetNone(prefix, e.name);
    }
    return true;
}

// "%f %f ..." as scanf reads it: each number after optional white space, as
// a single-precision number; all `count` must convert and be finite.
bool ScanFloats(std::string_view text, double* numbers, int count)
{
    for (int i = 0; i < count; ++i) {
        text = TrimLeadingBlanks(text);
        const auto number = ParseLeadingFloat(text);
        if (!number || number->outOfRange)
            return false;
        numbers[i] = static_cast<double>(number->value);
        text.remove_prefix(number->length);
    }
    return true;
}

void ReadEntry(const SettingsStore& store, const std::string& prefix, ParameterEntry& e)
{
    const auto stored = store.Get(prefix, e.name);
    if (!stored)
        return;
    const StoredSetting& s = *stored;
    switch (e.kind) {
    case ParamKind::Int:
    case ParamKind::IntB:
    case ParamKind::Choice:
        if (const auto dword = s.Dword())
            StoreOutsideInteger(e, static_cast<std::int32_t>(*dword));
        break;
    case ParamKind::Bool:
        if (const auto dword = s.Dword())
            e.value.x.SetBool(*dword != 0);
        break;
    case ParamKind::Double: {
        if (!NumberTextSizeFits(s))
            break;
        const auto number = ParseLeadingDouble(TrimLeadingBlanks(s.data));
        if (!number || number->outOfRange)
            break;  // not a number: nothing usable is stored
        double v = number->value;
        if (e.HasFlag(ParamFlag::RegistryScaled))
            v /= e.displayScale;
        StoreOutsideDouble(e, v);
        break;
    }
    case ParamKind::String:
    case ParamKind::StringB:
        if (s.type == SettingType::String)
            e.value.text = s.data;
        break;
    case ParamKind::Color: {
        double rgb[3];
        if (NumberTextSizeFits(s) && ScanFloats(s.data, rgb, 3))
            StoreOutsideColor(e, rgb, 3);
        break;
    }
    case ParamKind::Point: {
        double xy[2];
        if (NumberTextSizeFits(s) && ScanFloats(s.data, xy, 2))
            StoreOutsidePoint(e, xy, 2);
        break;
    }
    case ParamKind::NoValueA:
    case ParamKind::NoValueB:
        break;
    }
}

}  // namespace

bool Parameters::SaveToRegistry(const std::string& prefix)
{
    return SaveToRegistry(prefix, SettingsStore::DefaultFile());
}

bool Parameters::SaveToRegistry(const std::string& prefix, const std::filesystem::path& settingsFile)
{
    saveError_.clear();
    // Every value is checked before the file is touched: a save either keeps
    // all of them or none.
    for (const ParameterEntry& e : entries_) {
        if (auto problem = StoreProblem(e)) {
            saveError_ = std::move(*problem);
            return false;
        }
    }
    // The file holds other keys too (other sets, other prefixes, other
    // programs saving at the same time): read it under the lock, and never
    // replace a file that could not be read.
    SettingsStore store(settingsFile);
    bool loaded = false;
    const bool saved = store.Update([&](SettingsStore& s) {
        loaded = true;
        // In index order, so that of two entries sharing a name the later
        // one's value is the one stored.
        for (const ParameterEntry& e : entries_) {
            if (!WriteEntry(s, prefix, e)) {
                saveError_ = "\"" + e.name + "\" cannot be saved in the settings: the settings file \"" +
                             settingsFile.string() + "\" marks its key as one that may not be changed.";
                return false;
            }
        }
        return true;
    });
    if (!saved && saveError_.empty())
        saveError_ = "The settings file \"" + settingsFile.string() + "\" could not be " +
                     (loaded ? "written." : "read.");
    return saved;
}

bool Parameters::LoadFromRegistry(const std::string& prefix)
{
    return LoadFromRegistry(prefix, SettingsStore::DefaultFile());
}

bool Parameters::LoadFromRegistry(const std::string& prefix, const std::filesystem::path& settingsFile)
{
    SettingsStore store(settingsFile);
    if (!store.Load())
        return false;
    for (ParameterEntry& e : entries_)
        ReadEntry(store, prefix, e);
    return true;
}

}  // namespace QV::Host::Param
