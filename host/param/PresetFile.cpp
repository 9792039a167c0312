// Preset files: a line "Plugin Name: ...", a line "Version Number: ...", then
// "name: value" per entry, every line ended by CR LF. Entries are matched by
// name only, so a preset keeps working as the set grows.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "host/param/NumberText.h"
#include "host/param/OutsideValues.h"
#include "host/param/Parameters.h"
#include "host/system/FileAccess.h"

namespace QV::Host::Param {

namespace {

// A preset of this program holds a few kilobytes; a larger file is not one.
constexpr std::uint64_t MaxPresetBytes = 1u << 20;
// The longest name and the longest value text a line may carry; a longer
// field would have been cut by readers of this format, so the line is not
// taken at all rather than taken cut.
constexpr std::size_t MaxFieldLength = 255;

bool LeftOut(const ParameterEntry& e)
{
    return e.HasFlag(ParamFlag::Disabled) || e.kind == ParamKind::NoValueA || e.kind == ParamKind::NoValueB;
}

std::string QuotedText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string ValueText(const ParameterEntry& e)
{
    const ValueRecord& v = e.value;
    switch (e.kind) {
    case ParamKind::Int:
    case ParamKind::IntB:
    case ParamKind::Choice:
        return std::to_string(v.x.AsInt());
    case ParamKind::Double:
        return FormatGeneral(v.x.AsDouble());
    case ParamKind::Bool:
        return v.x.AsBool() ? "true" : "false";
    case ParamKind::String:
    case ParamKind::StringB:
        return QuotedText(v.text);
    case ParamKind::Color:
        return FormatGeneral(v.x.AsDouble()) + " " + FormatGeneral(v.y) + " " + FormatGeneral(v.z) + " ";
    case ParamKind::Point:
        // As stored, in full-resolution pixels: a preset does not depend on
        // the zoom it was saved at.
        return FormatGeneral(v.x.AsDouble()) + " " + FormatGeneral(v.y) + " ";
    case ParamKind::NoValueA:
    case ParamKind::NoValueB:
        break;
    }
    return std::string();
}

// The quoted form: the text after an opening quote up to the closing one, a
// backslash taking the next character whatever it is. Without the opening
// quote the text is empty.
std::string UnquotedText(std::string_view value)
{
    std::string text;
    if (value.empty() || value[0] != '"')
        return text;
    for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\') {
            if (++i == value.size())
                break;
        }
        text += value[i];
    }
    return text;
}

// Up to `most` numbers separated by white space, stopping at the first text
// that is not one. False when a number read is not usable (not finite, or
// beyond the double range): the entry then keeps what it holds.
bool ReadNumbers(std::string_view value, double* numbers, int most, int& count)
{
    count = 0;
    while (count < most) {
        value = TrimLeadingBlanks(value);
        const auto number = ParseLeadingDouble(value);
        if (!number)
            break;
        if (number->outOfRange)
            return false;
        numbers[count++] = number->value;
        value.remove_prefix(number->length);
    }
    return true;
}

// Why an entry's line cannot be written so that it reads back as it is, or
// nothing. The format has no escape for a line break or a NUL (readers of
// it end the text there), and a reader takes at most 255 characters of a
// name or value.
std::optional<std::string> LineProblem(const ParameterEntry& e, const std::string& value)
{
    const auto breaksLine = [](std::string_view text) -> const char* {
        if (text.find_first_of("\r\n") != std::string_view::npos)
            return "a line break";
        if (text.find('\0') != std::string_view::npos)
            return "a NUL character";
        return nullptr;
    };
    const std::string what = "\"" + e.name + "\" cannot be saved in a preset: ";
    if (const char* c = breaksLine(e.name))
        return what + "its name holds " + c + ".";
    if (e.name.find(':') != std::string::npos)
        return what + "its name holds a colon.";
    if (!e.name.empty() && IsBlank(e.name.back()))
        return what + "its name ends with a blank.";
    if (e.name.size() > MaxFieldLength)
        return what + "its name is longer than " + std::to_string(MaxFieldLength) + " characters.";
    if (e.kind == ParamKind::String || e.kind == ParamKind::StringB) {
        if (const char* c = breaksLine(e.value.text))
            return what + "its text holds " + c + ".";
    }
    const ValueRecord& v = e.value;
    if ((e.kind == ParamKind::Double || e.kind == ParamKind::Color || e.kind == ParamKind::Point) &&
        !std::isfinite(v.x.AsDouble()))
        return what + "its value is not a finite number.";
    if ((e.kind == ParamKind::Color && (!std::isfinite(v.y) || !std::isfinite(v.z))) ||
        (e.kind == ParamKind::Point && !std::isfinite(v.y)))
        return what + "its value is not a finite number.";
    if (e.kind == ParamKind::Point && (!IsStorablePointCoordinate(v.x.AsDouble()) || !IsStorablePointCoordinate(v.y)))
        return what + "the point lies beyond the range a preset holds.";
    if (value.size() > MaxFieldLength)
        return what + "its value takes " + std::to_string(value.size()) + " characters, and a preset line holds at most " +
               std::to_string(MaxFieldLength) + ".";
    return std::nullopt;
}

void ApplyValue(ParameterEntry& e, std::string_view value)
{
    switch (e.kind) {
    case ParamKind::Int:
    case ParamKind::IntB:
    case ParamKind::Choice:
        StoreOutsideInteger(e, ParseLeadingInteger(value).value_or(0));
        break;
    case ParamKind::Double: {
        const auto number = ParseLeadingDouble(value);
        if (!number)
            StoreOutsideDouble(e, 0.0);
        else if (!number->outOfRange)
            StoreOutsideDouble(e, number->value);
        break;
    }
    case ParamKind::Bool:
        e.value.x.SetBool(value == "true");
        break;
    case ParamKind::String:
    case ParamKind::StringB:
        e.value.text = UnquotedText(value);
        break;
    case ParamKind::Color: {
        double rgb[3];
        int count = 0;
        if (!value.empty() && ReadNumbers(value, rgb, 3, count))
            StoreOutsideColor(e, rgb, count);
        break;
    }
    case ParamKind::Point: {
        double xy[2];
        int count = 0;
        if (!value.empty() && ReadNumbers(value, xy, 2, count))
            StoreOutsidePoint(e, xy, count);
        break;
    }
    case ParamKind::NoValueA:
    case ParamKind::NoValueB:
        break;
    }
}

}  // namespace

bool Parameters::SaveToFile(const std::filesystem::path& path, const std::string& pluginName,
                            const std::string& version)
{
    saveError_.clear();
    if ((pluginName + version).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        saveError_ = "The plug-in name or version cannot be saved in a preset: it holds a line break or NUL.";
        return false;
    }
    std::string text;
    text += "Plugin Name: " + pluginName + "\r\n";
    text += "Version Number: " + version + "\r\n";
    for (const ParameterEntry& e : entries_) {
        if (LeftOut(e))
            continue;
        const std::string value = ValueText(e);
        if (auto problem = LineProblem(e, value)) {
            saveError_ = std::move(*problem);
            return false;
        }
        text += e.name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    if (!System::WriteFileReplacing(path, text)) {
        saveError_ = "The preset could not be written to \"" + path.string() + "\".";
        return false;
    }
    return true;
}

bool Parameters::LoadFromFile(const std::filesystem::path& path)
{
    // The whole file is read before anything changes, so a file that cannot
    // be read leaves the set as it was.
    std::string bytes;
    if (System::ReadRegularFile(path, MaxPresetBytes, bytes) != System::ReadResult::Ok)
        return false;

    ResetToDefaults();

    const std::string_view all(bytes);
    std::size_t start = all.find('\n');  // the first line names the plug-in: compared with nothing
    while (start != std::string_view::npos && start < all.size()) {
        ++start;
        const std::size_t end = all.find('\n', start);
        const std::string_view line = all.substr(start, end == std::string_view::npos ? all.npos : end - start);
        start = end;

        // One line is one field pair; a line without a colon is malformed and
        // skipped, and never joins the next line's name.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = TrimTrailingBlanks(line.substr(0, colon));
        const std::string_view value = TrimLeadingBlanks(TrimTrailingBlanks(line.substr(colon + 1)));
        if (name.size() > MaxFieldLength || value.size() > MaxFieldLength)
            continue;

        // Exact, case-sensitive match; entries sharing a name all take the value.
        for (ParameterEntry& e : entries_)
            if (e.name == name)
                ApplyValue(e, value);
    }
    return true;
}

}  // namespace QV::Host::Param
