#pragma once
// Numbers as preset files and the settings store write and read them: always
// the C locale's form ("0.35", never "0,35"), whatever locale the user runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QV::Host::Param {

// printf's "%g": six significant digits, trailing zeros dropped.
std::string FormatGeneral(double v);
// printf's "%f": six decimals.
std::string FormatFixed(double v);
// The shortest text that reads back as exactly v ("1e+300").
std::string FormatShortest(double v);

template <class T>
struct LeadingNumber {
    T value{};
    std::size_t length = 0;   // characters taken
    bool outOfRange = false;  // too large (or too small) for T; value is then meaningless
};

// The number at the very start of `text` (no white space skipped), as
// strtod/strtof would take it, except that hexadecimal forms are read only up
// to their "0". Nothing when the text does not start with a number. "nan" and
// "inf" are numbers here; callers decide what to accept.
std::optional<LeadingNumber<double>> ParseLeadingDouble(std::string_view text);
std::optional<LeadingNumber<float>> ParseLeadingFloat(std::string_view text);

// The decimal integer at the start of `text`, with an optional sign; beyond
// the 64-bit range it saturates. Nothing when there are no digits.
std::optional<std::int64_t> ParseLeadingInteger(std::string_view text);

// C-locale white space: blank, \t, \n, \v, \f, \r.
bool IsBlank(char c);
std::string_view TrimTrailingBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);

}  // namespace QV::Host::Param
