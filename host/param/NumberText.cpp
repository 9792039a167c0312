/*
 * Numbers are formatted and parsed with std::to_chars and std::from_chars, which never consult the
 * locale. The parsers read only a leading number and report how many characters they took; the
 * Trim helpers strip the blanks around it.
 */
#include "host/param/NumberText.h"

#include <charconv>
#include <limits>

namespace QV::Host::Param {

namespace {

std::string Format(double v, std::chars_format form)
{
    // %f of the largest double is 309 digits and 6 decimals.
    char buffer[400];
    // With precision 6, general matches %g and fixed matches %f. The buffer always holds the
    // result, so result.ptr marks the end of the text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, form, 6);
    return std::string(buffer, result.ptr);
}

template <class T>
std::optional<LeadingNumber<T>> ParseLeading(std::string_view text)
{
    // from_chars does not take the '+' that strtod accepts.
    std::size_t skip = 0;
    // A '+' is skipped only when no '-' follows it: "+-5" yields nothing, as strtod would, instead
    // of -5.
    if (!text.empty() && text[0] == '+' && (text.size() < 2 || text[1] != '-'))
        skip = 1;
    const char* first = text.data() + skip;
    const char* last = text.data() + text.size();
    LeadingNumber<T> number;
    const auto [ptr, ec] = std::from_chars(first, last, number.value, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return std::nullopt;
    // Even when out of range, ptr still points past the matched text, so the length below covers
    // it.
    number.outOfRange = ec == std::errc::result_out_of_range;
    // Counted from the start of text, so a skipped '+' is included: "+2.5" gives 4.
    number.length = static_cast<std::size_t>(ptr - text.data());
    return number;
}

}  // namespace

std::string FormatGeneral(double v) { return Format(v, std::chars_format::general); }
std::string FormatFixed(double v) { return Format(v, std::chars_format::fixed); }

std::string FormatShortest(double v)
{
    char buffer[64];
    // The shortest form that round-trips any double fits well within 64 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::optional<LeadingNumber<double>> ParseLeadingDouble(std::string_view text) { return ParseLeading<double>(text); }
std::optional<LeadingNumber<float>> ParseLeadingFloat(std::string_view text) { return ParseLeading<float>(text); }

std::optional<std::int64_t> ParseLeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t digits = i;
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        // Accumulate towards the sign so that the minimum itself fits.
        if (negative) {
            // Worked example for "-9223372036854775808": value reaches -922337203685477580, then
            // for d=8 the bound (min+8)/10 equals it, so the value is not below the bound and
            // becomes min exactly.
            if (value < (std::numeric_limits<std::int64_t>::min() + d) / 10)
                saturated = true;
            else
                value = value * 10 - d;
        } else {
            if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10)
                saturated = true;
            else
                value = value * 10 + d;
        }
    }
    // A lone sign, or text that starts with no digit, yields nothing: "+", "-x", "".
    if (i == digits)
        return std::nullopt;
    // Digits after saturation are still consumed, but the result is pinned to the limit on the
    // side of the sign.
    if (saturated)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return value;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimTrailingBlanks(std::string_view text)
{
    // Only the six C-locale blanks are removed; any other character stops the trim.
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimLeadingBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

}  // namespace QV::Host::Param
