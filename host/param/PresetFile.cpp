// Preset files: a line "Plugin Name: ...", a line "Version Number: ...", then
// "name: value" per entry, every line ended by CR LF. Entries are matched by
// name only, so a preset keeps working as the set grows.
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
    std::string text;
    text += "Plugin Name: " + pluginName + "\r\n";
    text += "Version Number: " + version + "\r\n";
    for (const ParameterEntry& e : entries_) {
        if (LeftOut(e))
            continue;
        text += e.name;
        text += ": ";
        text += ValueText(e);
        text += "\r\n";
    }
    return System::WriteFileReplacing(path, text);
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
