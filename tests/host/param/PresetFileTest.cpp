/*
 * Tests the plain-text preset format by saving and loading Parameters with SaveToFile and
 * LoadFromFile in a TempFolder, then comparing raw bytes or entry values. A save writes a two-line
 * header, then one "Name: value" line for each enabled entry that holds a value, with CR LF line
 * ends and doubles at six significant digits in any locale. A load skips the first line, puts
 * every entry back at its default, and then applies each well-formed line by name. Lines that are
 * bad or hostile are skipped or clamped. Files that cannot be read fail and leave the set as it
 * was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "host/param/AppParameters.h"
#include "host/param/Parameters.h"
#include "tests/host/param/CommaDecimalLocale.h"
#include "tests/host/param/SampleEntries.h"
#include "tests/host/system/FileSizeLimit.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::Param::ParamFlag;
using QV::Host::Param::ParamKind;
using QV::Host::Param::Parameters;
using QV::Host::Param::ValueRecord;
using namespace ZintraTest;

// The two lines every save writes from the name and version passed to SaveToFile. When loading,
// the first line is skipped, and the second matches no entry in these sets.
const std::string Header = "Plugin Name: Zintra\r\nVersion Number: 3.0\r\n";

// The expected bytes show that the disabled entry and both no-value kinds write no line, and that
// colours and points put a space after each number. Doubles use six significant digits:
// 60.00000238418579 becomes 60, 0.00001 becomes 1e-05, and 1234567 becomes 1.23457e+06.
TEST(PresetFile, ExactText)
{
    TempFolder folder;
    Parameters set;
    set.Append(IntEntry("Radius", 12, 0, 100));
    set.Append(DoubleEntry("Strength", 0.35, 0, 1));
    set.Append(BoolEntry("Comic", true));
    set.Append(ColorEntry("Outline Color", 1, 0.5, 0));
    // The text a"b\c must come out quoted as "a\"b\\c", with both the quote and the backslash
    // escaped.
    set.Append(TextEntry(ParamKind::String, "Title", "a\"b\\c"));
    set.Append(PointEntry("Centre", 10, 20));
    set.Append(ChoiceEntry("Style", 2, {"Rough", "Smooth", "Soft"}));
    set.Append(IntEntry("Offset", -3, -10, 10));
    set.Append(DoubleEntry("Comic Sensitivity", 60.00000238418579, 0, 100));
    set.Append(DoubleEntry("Tiny", 0.00001, 0, 1));
    set.Append(DoubleEntry("Large", 1234567, 0, 1e9));
    set.Append(TextEntry(ParamKind::StringB, "Empty", ""));
    // The entry is disabled before Append, so the set holds it disabled and the save must leave it
    // out.
    auto hidden = IntEntry("Hidden", 1, 0, 100);
    hidden.SetEnabled(false);
    set.Append(hidden);
    // No-value kinds carry nothing to store, and the expected text has no line for either of them.
    set.Append(QV::Host::Param::ParameterEntry(ParamKind::NoValueA, "Separator", 0, 0, 0));
    set.Append(QV::Host::Param::ParameterEntry(ParamKind::NoValueB, "Separator B", 0, 0, 0));

    const auto file = folder / "Look.txt";
    ASSERT_TRUE(set.SaveToFile(file, "Zintra", "3.0"));
    EXPECT_EQ(ReadBytes(file), Header +
                                   "Radius: 12\r\n"
                                   "Strength: 0.35\r\n"
                                   "Comic: true\r\n"
                                   "Outline Color: 1 0.5 0 \r\n"
                                   "Title: \"a\\\"b\\\\c\"\r\n"
                                   "Centre: 10 20 \r\n"
                                   "Style: 2\r\n"
                                   "Offset: -3\r\n"
                                   "Comic Sensitivity: 60\r\n"
                                   "Tiny: 1e-05\r\n"
                                   "Large: 1.23457e+06\r\n"
                                   "Empty: \"\"\r\n");
}

// One entry of every kind that holds a value, each changed from its default.
Parameters EveryKind()
{
    Parameters set;
    set.Append(IntEntry("Int", 0, -1000000, 1000000));
    set.Append(MakeEntry(ParamKind::IntB, "IntB", ValueRecord::Int(0), ValueRecord::Int(-5), ValueRecord::Int(5)));
    set.Append(ChoiceEntry("Choice", 0, {"one", "two", "three"}));
    set.Append(BoolEntry("Bool on", false));
    set.Append(BoolEntry("Bool off", true));
    set.Append(ColorEntry("Color", 0, 0, 0));
    set.Append(PointEntry("Point", 0, 0));
    set.Append(TextEntry(ParamKind::String, "String", ""));
    set.Append(TextEntry(ParamKind::StringB, "StringB", "x"));
    // Each double has at most six significant digits, so the six-digit text reads back equal. They
    // go to indices 9 to 16, after the nine entries above, which is why SetFloat uses 9 + i.
    const double doubles[] = {0.35, -12.5, 1e-05, 123456, 0.000123457, 1e+20, 0, -0.5};
    for (std::size_t i = 0; i < std::size(doubles); ++i)
        set.Append(DoubleEntry("Double " + std::to_string(i), 1, -1e30, 1e30));
    // Writes no line. EveryKindRoundTrips still compares its value, which must survive the load
    // unchanged.
    set.Append(QV::Host::Param::ParameterEntry(ParamKind::NoValueA, "Nothing", 0, 0, 0));

    // Setters take the value first and the entry index second. Each value differs from its entry's
    // default, so a load that fell back to defaults would fail the comparison.
    set.SetInt(-987654, 0);
    set.SetInt(-5, 1);
    set.SetInt(2, 2);
    set.SetBool(true, 3);
    set.SetBool(false, 4);
    set.SetColor(0.25, 1, 0.125, 5);
    set.SetPoint(-17.5, 4096, 6);
    // Carries a quote, backslashes, a colon, a two-byte UTF-8 sequence and a trailing backslash,
    // and the quoting must escape or carry each of them through.
    set.SetString(" quote\" back\\slash: colon \xC3\xBC trailing\\", 7);
    // The StringB default is "x", so the empty string is a change from the default as well.
    set.SetString("", 8);
    for (std::size_t i = 0; i < std::size(doubles); ++i)
        set.SetFloat(doubles[i], 9 + i);
    return set;
}

TEST(PresetFile, EveryKindRoundTrips)
{
    TempFolder folder;
    const Parameters saved = EveryKind();
    // The save runs on a copy, so saved stays the untouched reference for the comparison below.
    Parameters copy = saved;
    ASSERT_TRUE(copy.SaveToFile(folder / "p.txt", "Zintra", "3.0"));

    // A copy of saved has the same entries in the same order. ResetToDefaults then makes every
    // compared value depend on the file.
    Parameters loaded = saved;
    loaded.ResetToDefaults();
    ASSERT_TRUE(loaded.LoadFromFile(folder / "p.txt"));
    // Whole value records are compared entry by entry, and a failure is tagged with the entry's
    // name.
    for (std::uint64_t i = 0; i < saved.Count(); ++i)
        EXPECT_EQ(loaded.Entry(i).value, saved.Entry(i).value) << saved.Entry(i).name;
}

// 12.3456789 is written at six significant digits as 12.3457. SetFloat(1, 0) changes the value
// before loading, so the check proves it came from the file.
TEST(PresetFile, DoublesKeepSixSignificantDigits)
{
    TempFolder folder;
    Parameters set;
    set.Append(DoubleEntry("Strength", 12.3456789, 0, 100));
    ASSERT_TRUE(set.SaveToFile(folder / "p.txt", "Zintra", "3.0"));
    set.SetFloat(1, 0);
    ASSERT_TRUE(set.LoadFromFile(folder / "p.txt"));
    EXPECT_EQ(set.GetFloat(0), 12.3457);
}

// A host with a preview scale of 0.5 and no change hook. The test below expects App::Parameters
// built on it to convert points by that scale.
class PointHost : public QV::Host::App::ParameterHost {
public:
    float GetPreviewScale() const override { return 0.5f; }
    bool HasParameterChangeHook() override { return false; }
    void OnParameterChangeHook(Parameters&, std::uint64_t) override {}
};

TEST(PresetFile, PointsAreWrittenAsStored)
{
    TempFolder folder;
    PointHost host;
    QV::Host::App::Parameters set(&host);
    set.Append(PointEntry("Centre", 0, 0));
    set.SetPoint(100, 50, 0);  // preview pixels at scale 0.5
    ASSERT_TRUE(set.SaveToFile(folder / "p.txt", "Zintra", "3.0"));
    // The file holds the set values divided by the 0.5 scale: 100 / 0.5 = 200 and 50 / 0.5 = 100.
    EXPECT_EQ(ReadBytes(folder / "p.txt"), Header + "Centre: 200 100 \r\n");
    set.SetPoint(0, 0, 0);
    ASSERT_TRUE(set.LoadFromFile(folder / "p.txt"));
    // After loading, GetPoint gives the preview values back exactly, so the conversion is undone
    // on reading.
    EXPECT_EQ(set.GetPoint(0).x, 100.0);
    EXPECT_EQ(set.GetPoint(0).y, 50.0);
}

// The state the reading tests look at.
struct State {
    int radius;
    double strength;
    int style;
    double r, g, b;
    std::string title;
    bool comic;
    // The two entries that share the name Level. Keeping them apart shows which file line each one
    // took.
    int level;
    int levelTwin;

    // The defaulted == compares every field, so one EXPECT_EQ on a State checks all eight entries
    // at once.
    bool operator==(const State&) const = default;
};

// Lets gtest print both States readably when an EXPECT_EQ on them fails.
std::ostream& operator<<(std::ostream& out, const State& s)
{
    return out << "{radius " << s.radius << ", strength " << s.strength << ", style " << s.style << ", colour "
               << s.r << ' ' << s.g << ' ' << s.b << ", title \"" << s.title << "\", comic " << s.comic << ", level "
               << s.level << '/' << s.levelTwin << '}';
}

// Matches the defaults that the PresetReading constructor appends, in field order.
const State Defaults{5, 0.5, 0, 0.2, 0.3, 0.4, "t", false, 50, 50};
// Differs from Defaults in every field, and gives the two Level entries different values (60 and
// 61), so every reset and every shared-name choice shows.
const State Changed{42, 0.9, 1, 1, 1, 1, "x", true, 60, 61};

class PresetReading : public ::testing::Test {
protected:
    // Builds the eight entries in the index order used by Apply and Read, then moves every entry
    // away from its default.
    PresetReading()
    {
        set.Append(IntEntry("Radius", 5, 0, 100));
        set.Append(DoubleEntry("Strength", 0.5, 0, 1));
        set.Append(ChoiceEntry("Style", 0, {"Rough", "Smooth", "Soft"}));
        set.Append(ColorEntry("Outline Color", 0.2, 0.3, 0.4));
        set.Append(TextEntry(ParamKind::String, "Title", "t"));
        set.Append(BoolEntry("Comic", false));
        set.Append(IntEntry("Level", 50, 0, 100));
        set.Append(IntEntry("Level", 50, 0, 100));  // the effect has two entries of this name
        Apply(Changed);
    }

    // Writes a State into entries 0 to 7 in the same order that Read uses. The integers and the
    // strength go through the Raw setters.
    void Apply(const State& s)
    {
        set.SetIntRaw(s.radius, 0);
        set.SetFloatRaw(s.strength, 1);
        set.SetIntRaw(s.style, 2);
        set.SetColor(s.r, s.g, s.b, 3);
        set.SetString(s.title, 4);
        set.SetBool(s.comic, 5);
        set.SetIntRaw(s.level, 6);
        set.SetIntRaw(s.levelTwin, 7);
    }

    State Read() const
    {
        const auto c = set.GetColor(3);
        return State{set.GetInt(0), set.GetFloat(1), set.GetInt(2), c.r,          c.g,
                     c.b,           set.GetString(4), set.GetBool(5), set.GetInt(6), set.GetInt(7)};
    }

    // One temporary folder per test. Every case overwrites the same case.txt inside it.
    TempFolder folder;
    Parameters set;
};

// Lines as written by the program or by hand; `edit` says how the state
// differs from the defaults afterwards.
struct ReadCase {
    // Names the case in failure messages.
    const char* what;
    std::string text;
    // A captureless lambda, converted to a function pointer, that turns a copy of Defaults into
    // the expected state.
    void (*edit)(State&);
};

TEST_F(PresetReading, LinesApplyAsTheFormatSays)
{
    // In "Title: "a\\b\"c" d"" the escapes are undone and the text after the closing quote is
    // dropped, giving a\b"c. "Outline Color: 0.5 x 1" sets only red, because scanning stops at x.
    const ReadCase cases[] = {
        {"one line resets the others", Header + "Radius: 7\r\n", [](State& s) { s.radius = 7; }},
        {"names are case-sensitive", Header + "radius: 7\r\nRADIUS: 8\r\n", [](State&) {}},
        {"blanks before the colon are not part of the name", Header + "Radius \t: 7\r\n",
         [](State& s) { s.radius = 7; }},
        {"blanks before the name are", Header + " Radius: 7\r\n", [](State&) {}},
        {"unknown names are skipped", Header + "Unknown: 1\r\nRadius: 7\r\n", [](State& s) { s.radius = 7; }},
        {"only \"true\" is true", Header + "Comic: True\r\n", [](State&) {}},
        {"\"true\" is true", Header + "Comic: true   \r\n", [](State& s) { s.comic = true; }},
        {"an unquoted text is empty", Header + "Title: plain\r\n", [](State& s) { s.title = ""; }},
        {"quoted text ends at the closing quote", Header + "Title: \"a\\\\b\\\"c\" d\"\r\n",
         [](State& s) { s.title = "a\\b\"c"; }},
        {"an unclosed quote runs to the end", Header + "Title: \"open  \r\n", [](State& s) { s.title = "open"; }},
        {"a closing backslash stops", Header + "Title: \"ab\\\r\n", [](State& s) { s.title = "ab"; }},
        {"two colour numbers leave blue", Header + "Outline Color: 1 0.5\r\n",
         [](State& s) { s.r = 1, s.g = 0.5; }},
        {"colour stops at the first non-number", Header + "Outline Color: 0.5 x 1\r\n", [](State& s) { s.r = 0.5; }},
        {"an empty colour changes nothing", Header + "Outline Color:\r\n", [](State&) {}},
        {"trailing text after an integer", Header + "Radius: 7abc\r\n", [](State& s) { s.radius = 7; }},
        {"no number reads as 0", Header + "Radius: abc\r\nStrength: x\r\n",
         [](State& s) { s.radius = 0, s.strength = 0; }},
        {"both entries of a shared name take the later line", Header + "Level: 10\r\nLevel: 20\r\n",
         [](State& s) { s.level = s.levelTwin = 20; }},
        {"the first line is never a value", "Radius: 7\r\nStrength: 0.25\r\n", [](State& s) { s.strength = 0.25; }},
        {"LF line ends", "x\nRadius: 7\nStrength: 0.25\n", [](State& s) { s.radius = 7, s.strength = 0.25; }},
        {"no line end at the end", Header + "Radius: 7", [](State& s) { s.radius = 7; }},
        {"a value may hold a colon", Header + "Title: \"a:b\"\r\n", [](State& s) { s.title = "a:b"; }},
    };
    for (const ReadCase& c : cases) {
        // Changed is applied again before each case, so no case starts from the previous case's
        // result.
        Apply(Changed);
        const auto file = folder / "case.txt";
        WriteBytes(file, c.text);
        EXPECT_TRUE(set.LoadFromFile(file)) << c.what;
        // The expected state is the defaults plus the case's own edits, because a load first
        // resets every entry.
        State expected = Defaults;
        c.edit(expected);
        EXPECT_EQ(Read(), expected) << c.what;
    }
}

// Builds 4102 bytes of binary noise that include colons, line ends and NUL bytes. It is used to
// check that such bytes never set an entry.
std::string BinaryBlob()
{
    std::string blob;
    for (int i = 0; i < 4096; ++i)
        blob += static_cast<char>((i * 7919 + 13) % 256);  // every byte value, ':' and '\n' among them
    // The (pointer, count) constructor keeps the embedded NUL bytes, where a plain C-string
    // constructor would stop at the first one.
    blob += std::string("\0\0\xFF:\xFE\r", 6);
    return blob;
}

// Files no one should write, each ending in a defined state: loaded (true)
// with the well-formed lines applied over the defaults.
TEST_F(PresetReading, HostileFilesEndInADefinedState)
{
    // Three hundred digits, too long for one value line. The case expects that line to be skipped
    // and the next one read.
    const std::string longValue = std::string(300, '7');
    // Strength 5 clamps to its maximum of 1. Radius 1000000000 and the 26-digit number both clamp
    // to 100. Style 3 and 2147483647 end at 2, the last label index. The CR-only file counts as
    // one line, and that line is skipped as the first, so nothing applies.
    const ReadCase cases[] = {
        {"empty file", "", [](State&) {}},
        {"header only", Header, [](State&) {}},
        {"over-long value is skipped, the next line read", Header + "Radius: " + longValue + "\r\nStrength: 0.25\r\n",
         [](State& s) { s.strength = 0.25; }},
        {"over-long name is skipped, the next line read",
         Header + std::string(300, 'R') + ": 1\r\nRadius: 7\r\n", [](State& s) { s.radius = 7; }},
        {"trailing blanks do not make a line too long", Header + "Radius: 7" + std::string(400, ' ') + "\r\nStrength: 0.25\r\n",
         [](State& s) { s.radius = 7, s.strength = 0.25; }},
        {"a line without a colon does not swallow the next",
         Header + "garbage without colon\r\nRadius: 7\r\n", [](State& s) { s.radius = 7; }},
        {"NaN keeps the default", Header + "Strength: nan\r\n", [](State&) {}},
        {"NaN with payload keeps the default", Header + "Strength: -NAN(123)\r\n", [](State&) {}},
        {"inf keeps the default", Header + "Strength: inf\r\n", [](State&) {}},
        {"-infinity keeps the default", Header + "Strength: -infinity\r\n", [](State&) {}},
        {"beyond the double range keeps the default", Header + "Strength: 1e999\r\n", [](State&) {}},
        {"a double is clamped", Header + "Strength: 5\r\n", [](State& s) { s.strength = 1; }},
        {"a radius of a billion is clamped", Header + "Radius: 1000000000\r\n", [](State& s) { s.radius = 100; }},
        {"a negative radius is clamped", Header + "Radius: -1000000000\r\n", [](State& s) { s.radius = 0; }},
        {"beyond 64 bits is clamped", Header + "Radius: 99999999999999999999999999\r\n",
         [](State& s) { s.radius = 100; }},
        {"a choice equal to the label count", Header + "Style: 3\r\n", [](State& s) { s.style = 2; }},
        {"a negative choice", Header + "Style: -1\r\n", [](State&) {}},
        {"a huge choice", Header + "Style: 2147483647\r\n", [](State& s) { s.style = 2; }},
        {"a colour with NaN keeps the default", Header + "Outline Color: 1 nan 0\r\n", [](State&) {}},
        {"a colour with inf keeps the default", Header + "Outline Color: inf 0 0\r\n", [](State&) {}},
        {"colour components are held to 0..1", Header + "Outline Color: 2 -1 0.5\r\n",
         [](State& s) { s.r = 1, s.g = 0, s.b = 0.5; }},
        {"binary bytes, then a good line", Header + BinaryBlob() + "\nRadius: 7\r\n", [](State& s) { s.radius = 7; }},
        {"binary bytes only", BinaryBlob(), [](State&) {}},
        {"CR-only line ends are one line", "Plugin Name: x\rRadius: 7\rStrength: 0.25\r", [](State&) {}},
    };
    // Same order as above: restore Changed, load, then compare with the edited defaults.
    for (const ReadCase& c : cases) {
        Apply(Changed);
        const auto file = folder / "case.txt";
        WriteBytes(file, c.text);
        EXPECT_TRUE(set.LoadFromFile(file)) << c.what;
        State expected = Defaults;
        c.edit(expected);
        EXPECT_EQ(Read(), expected) << c.what;
    }
}

// Files that cannot be read: reported, and the set is left as it was.
TEST_F(PresetReading, UnreadableFilesAreReportedAndChangeNothing)
{
    // Opening a FIFO for reading blocks until a writer appears. The test expects LoadFromFile to
    // return false for it.
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto large = folder / "large.txt";
    std::string text = Header;
    // Appends 11-byte lines until the text is just over 1 << 20 = 1048576 bytes. The test expects
    // that size to fail to load.
    while (text.size() <= (1u << 20))
        text += "Radius: 7\r\n";
    WriteBytes(large, text);

    // A missing file, a directory, the FIFO and the oversized file.
    const std::filesystem::path paths[] = {folder / "missing.txt", folder.Path(), fifo, large};
    for (const auto& path : paths) {
        Apply(Changed);
        EXPECT_FALSE(set.LoadFromFile(path)) << path;
        // The set must still hold Changed: a failed load must not even reset entries to their
        // defaults.
        EXPECT_EQ(Read(), Changed) << path;
    }
}

TEST_F(PresetReading, DisabledEntryIsLeftOutAndComesBackAtItsDefault)
{
    // The disabled Radius writes no line. Re-enabling it before the load shows that a missing line
    // brings it back at its default of 5.
    set.Entry(0).SetEnabled(false);
    const auto file = folder / "p.txt";
    ASSERT_TRUE(set.SaveToFile(file, "Zintra", "3.0"));
    EXPECT_EQ(ReadBytes(file).find("Radius"), std::string::npos);
    set.Entry(0).SetEnabled(true);
    ASSERT_TRUE(set.LoadFromFile(file));
    State expected = Changed;
    expected.radius = Defaults.radius;
    expected.level = expected.levelTwin = Changed.levelTwin;  // the later line of the shared name
    EXPECT_EQ(Read(), expected);
}

TEST(PresetFile, FailedSaveLeavesTheOldPreset)
{
    TempFolder folder;
    Parameters set = EveryKind();
    const auto file = folder / "Look.txt";
    WriteBytes(file, Header + "Int: 1\r\n");
    const std::string old = ReadBytes(file);
    {
        // While the limit is in force, writes are capped at the old file's size, so the larger new
        // preset cannot be written in full.
        FileSizeLimit limit(old.size());
        EXPECT_FALSE(set.SaveToFile(file, "Zintra", "3.0"));
    }
    // The old bytes are unchanged, so a failed save must not truncate or overwrite the existing
    // preset.
    EXPECT_EQ(ReadBytes(file), old);
    // Only the preset remains, so the failed save left no temporary or partial file beside it.
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"Look.txt"});

    // A missing parent folder and a path that is itself a folder must both fail.
    EXPECT_FALSE(set.SaveToFile(folder / "no such folder/Look.txt", "Zintra", "3.0"));
    EXPECT_FALSE(set.SaveToFile(folder.Path(), "Zintra", "3.0"));
}

TEST(PresetFile, CommaDecimalLocaleWritesAndReadsPoints)
{
    TempFolder folder;
    Parameters set;
    set.Append(DoubleEntry("Strength", 0.35, 0, 1));
    set.Append(ColorEntry("Outline Color", 1, 0.5, 0.25));
    set.Append(DoubleEntry("Tiny", 1.5e-05, 0, 1));

    CommaDecimalLocale locale;
    ASSERT_TRUE(locale.Active()) << "no locale with a decimal comma is available (Debian's locales package?)";
    char probe[16];
    // %g follows LC_NUMERIC, so this probe shows whether the comma locale is really in force.
    std::snprintf(probe, sizeof probe, "%g", 0.35);
    ASSERT_STREQ(probe, "0,35");  // the locale really is in force

    const auto file = folder / "p.txt";
    ASSERT_TRUE(set.SaveToFile(file, "Zintra", "3.0"));
    // The file must still use decimal points, so the saved text does not depend on the process
    // locale.
    EXPECT_EQ(ReadBytes(file), Header + "Strength: 0.35\r\nOutline Color: 1 0.5 0.25 \r\nTiny: 1.5e-05\r\n");

    // Values with points, read while the comma locale is active. Each must parse in full rather
    // than stop at the point.
    WriteBytes(file, Header + "Strength: 0.25\r\nOutline Color: 0.5 0.75 1 \r\nTiny: 2.5e-05\r\n");
    ASSERT_TRUE(set.LoadFromFile(file));
    EXPECT_EQ(set.GetFloat(0), 0.25);
    EXPECT_EQ(set.GetColor(1).r, 0.5);
    EXPECT_EQ(set.GetColor(1).g, 0.75);
    EXPECT_EQ(set.GetColor(1).b, 1.0);
    EXPECT_EQ(set.GetFloat(2), 2.5e-05);
}

}  // namespace
