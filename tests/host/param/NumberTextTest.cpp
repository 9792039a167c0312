/*
 * Checks the number-text helpers against the C library as the reference. FormatGeneral and
 * FormatFixed must give the same text as printf's %g and %f for each value in FormatCases.
 * ParseLeadingDouble and ParseLeadingFloat must stop where strtod stops and read the same value,
 * and must flag overflow instead of failing. ParseLeadingInteger and the blank-trimming helpers
 * are checked against fixed expected results.
 */
#include "host/param/NumberText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using namespace QV::Host::Param;

// Builds the expected text for one value. 512 bytes holds the longest case: %f of DBL_MAX has 309
// integer digits plus ".000000" and a sign, about 317 characters.
std::string Printf(const char* format, double v)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// The tests run in the C locale, where printf is the reference for the texts
// that files of this format have always held.
const double FormatCases[] = {
    0.0, -0.0, 0.35, 100, 12.5, -3.25, 1e-5, 0.0001, 0.00012345678, 123456, 1234567, 999999.5, 1e21, 1e-300,
    60.00000238418579, 0.8500000238418579, 0.3499999940395355, 5e-324, DBL_MAX, -DBL_MAX, 1.0 / 3.0,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
};

TEST(NumberText, FormatsAsPrintfInTheCLocale)
{
    for (const double v : FormatCases) {
        // Each value is checked in both forms, and the streamed value names the failing input.
        EXPECT_EQ(FormatGeneral(v), Printf("%g", v)) << v;
        EXPECT_EQ(FormatFixed(v), Printf("%f", v)) << v;
    }
    // NaN is kept out of FormatCases, so its expected text is given directly instead of coming
    // from printf.
    EXPECT_EQ(FormatGeneral(std::nan("")), "nan");
}

TEST(NumberText, LeadingDoubleAsStrtod)
{
    // Texts strtod reads the same way; hexadecimal forms are left out on
    // purpose (only their "0" is taken here).
    const char* cases[] = {"0.35",   "-.5",       "+2",    "12abc", "1e5x", "1e",     "1e+",   "7.",
                           ".",      "-",         "+",     "abc",   "",     "+-5",    "nan",   "NAN",
                           "inf",    "-Infinity", "0,35",  "1E-5",  "00012", "2.5e-3", "-0",    "1 2"};
    for (const char* text : cases) {
        char* end = nullptr;
        // strtod leaves end at text when it reads nothing, as for ".", "abc" or ""; the parser
        // must then return no result. Otherwise the lengths must match: "1e+" reads only "1"
        // (length 1), "12abc" reads 2 characters, and "0,35" reads "0" in the C locale.
        const double expected = std::strtod(text, &end);
        const auto parsed = ParseLeadingDouble(text);
        if (end == text) {
            EXPECT_FALSE(parsed) << '"' << text << '"';
            continue;
        }
        ASSERT_TRUE(parsed) << '"' << text << '"';
        EXPECT_FALSE(parsed->outOfRange) << text;
        EXPECT_EQ(parsed->length, static_cast<std::size_t>(end - text)) << text;
        // NaN never compares equal to itself, so it is checked with isnan.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(parsed->value)) << text;
        else
            EXPECT_EQ(parsed->value, expected) << text;
    }
    // The exponent overflows a double, but the result is still returned: it is flagged out of
    // range, and its length 5 covers "1e999" and stops before the space.
    const auto huge = ParseLeadingDouble("1e999 rest");
    ASSERT_TRUE(huge);
    EXPECT_TRUE(huge->outOfRange);
    EXPECT_EQ(huge->length, 5u);

    // The float parser rounds to single precision, so 0.35 widened back to double is
    // 0.3499999940395355. 1e39 is above the largest float, about 3.4e38, so it is flagged out of
    // range.
    const auto single = ParseLeadingFloat("0.35");
    ASSERT_TRUE(single);
    EXPECT_EQ(static_cast<double>(single->value), 0.3499999940395355);
    EXPECT_TRUE(ParseLeadingFloat("1e39")->outOfRange);
}

TEST(NumberText, LeadingInteger)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // No leading blanks are skipped (" 5" fails), reading stops at the first non-digit ("12.9"
    // gives 12), and overflow saturates at the int64 limits in either direction.
    const Case cases[] = {
        {"12", 12},
        {"-12", -12},
        {"+7", 7},
        {"007", 7},
        {"12abc", 12},
        {"12.9", 12},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999999", std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLeadingInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, BlanksAreTheCLocales)
{
    // The C locale's blanks are space, tab, CR, LF, VT and FF. Each trim touches only its own end
    // of the text.
    EXPECT_EQ(TrimTrailingBlanks("a \t\r\n\v\f"), "a");
    EXPECT_EQ(TrimLeadingBlanks(" \t\r\n\v\fa "), "a ");
    EXPECT_EQ(TrimTrailingBlanks("a\xA0"), "a\xA0");  // a no-break space byte is data
}

}  // namespace
