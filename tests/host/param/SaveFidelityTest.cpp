// Saves that could not be read back as they were: each either holds exactly
// what the set holds, or fails with a reason naming the entry and leaves the
// old file as it was.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "host/param/Parameters.h"
#include "host/system/SettingsStore.h"
#include "tests/host/param/SampleEntries.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::Param::ParamKind;
using QV::Host::Param::Parameters;
using QV::Host::Param::ValueRecord;
using namespace ZintraTest;

using namespace std::string_literals;

const std::string Prefix = "Software\\Quorvel\\Zintra\\";
const std::string Header = "Plugin Name: Zintra\r\nVersion Number: 3.0\r\n";

Parameters TextSet()
{
    Parameters set;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.Append(TextEntry(ParamKind::String, "Title", "t"));
    set.Append(TextEntry(ParamKind::StringB, "Notes", "n"));
    set.Append(PointEntry("Centre", 1, 2));
    return set;
}

// Texts that came in through a preset and cannot go out again: the preset
// save fails naming the entry, the old preset stays, and nothing reads back
// as something else.
TEST(SaveFidelity, TextsAPresetCannotHoldFailItsSave)
{
    struct Case {
        const char* what;
        std::string input;  // a preset as found; empty: set Title directly
        std::string title;  // when input is empty
        const char* entry;
    };
    const Case cases[] = {
        {"a line break would start a line of its own", "", "x\nRadius: 99", "Title"},
        {"so would a carriage return", "", "x\rRadius: 99", "Title"},
        {"a quoted text at the value limit grows past it when written",
         "\nNotes: \"" + std::string(254, 'a'), "", "Notes"},
        {"a NUL inside a quoted text", "\nTitle: \"a\0b\"\r\n"s, "", "Title"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        Parameters set = TextSet();
        if (c.input.empty()) {
            set.SetString(c.title, 1);
        } else {
            WriteBytes(folder / "in.txt", c.input);
            ASSERT_TRUE(set.LoadFromFile(folder / "in.txt")) << c.what;
        }
        const auto file = folder / "Look.txt";
        const std::string old = Header + "Radius: 7\r\n";
        WriteBytes(file, old);
        EXPECT_FALSE(set.SaveToFile(file, "Zintra", "3.0")) << c.what;
        EXPECT_NE(set.SaveError().find(std::string("\"") + c.entry + "\""), std::string::npos)
            << c.what << ": " << set.SaveError();
        EXPECT_EQ(ReadBytes(file), old) << c.what;
    }
}

TEST(SaveFidelity, TextAtTheValueLimitSavesAndReadsBack)
{
    TempFolder folder;
    Parameters set = TextSet();
    // Quotes included, 255 characters: the longest value a line carries.
    std::string longest(251, 'a');
    longest += '"';
    set.SetString(longest, 2);
    ASSERT_TRUE(set.SaveToFile(folder / "p.txt", "Zintra", "3.0")) << set.SaveError();
    EXPECT_TRUE(set.SaveError().empty());
    Parameters loaded = TextSet();
    ASSERT_TRUE(loaded.LoadFromFile(folder / "p.txt"));
    EXPECT_EQ(loaded.GetString(2), set.GetString(2));
}

// A NUL in a text read from a preset would cut the settings file's line and
// join the next group's header to the value: the settings save fails naming
// the entry and the file, with its other groups, stays as it was.
TEST(SaveFidelity, NulInATextFailsTheSettingsSave)
{
    TempFolder folder;
    WriteBytes(folder / "in.txt", "\nTitle: \"a\0b\"\r\n"s);
    Parameters set = TextSet();
    ASSERT_TRUE(set.LoadFromFile(folder / "in.txt"));
    ASSERT_EQ(set.GetString(1), std::string("a\0b", 3));

    const auto file = folder / "Zintra.conf";
    const std::string old = "[Software/Quorvel/Zintra]\nRadius=dword:3\n[Software/Other]\nkept=sz:yes\n";
    WriteBytes(file, old);
    EXPECT_FALSE(set.SaveToRegistry(Prefix, file));
    EXPECT_NE(set.SaveError().find("\"Title\""), std::string::npos) << set.SaveError();
    EXPECT_EQ(ReadBytes(file), old);
}

// Values at the edges of what each kind holds come back exactly from both
// forms. Doubles and points keep what their written form carries: six
// significant digits in a preset, six decimals (or, for huge numbers, the
// shortest exact form) and single precision in the settings.
TEST(SaveFidelity, ExtremeValuesOfEveryKindReadBack)
{
    const double big = std::numeric_limits<double>::max();
    const double fmax = FLT_MAX;
    struct Values {
        int i;
        double d;
        double r, g, b;
        double x, y;
        std::string text;
    };
    const Values presetValues[] = {
        {INT_MIN, 1e300, 0, 1, 0.5, 3e38, -3e38, ""},
        {INT_MAX, -1e-300, 1, 0, 0.25, -12.5, 0, std::string(253, '\\').substr(0, 126)},
        {0, 123456, 0.1, 0.2, 0.3, 1e-30, 1e30, "\x01\x7F\xFF \"q\""},
    };
    const Values settingsValues[] = {
        {INT_MIN, 1e300, 0, 1, 0.5, fmax, -fmax, ""},
        {INT_MAX, -big, 1, 0, 0.25, -12.5, 0, std::string(300, '\\')},
        {0, 1e-6, 0.5, 0.75, 0.125, 0.5, 4096, "\n\r\t\x01\x7F\xFF [x] =y"},
    };
    const auto makeSet = [](const Values& v) {
        Parameters set;
        set.Append(IntEntry("Int", 0, INT_MIN, INT_MAX));
        set.Append(DoubleEntry("Double", 0, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()));
        auto color = ColorEntry("Color", 0, 0, 0);
        color.hardMax = ValueRecord::Color(1, 1, 1);
        set.Append(color);
        set.Append(PointEntry("Point", 0, 0));
        set.Append(TextEntry(ParamKind::String, "Text", ""));
        set.SetInt(v.i, 0);
        set.SetFloat(v.d, 1);
        set.SetColor(v.r, v.g, v.b, 2);
        set.SetPoint(v.x, v.y, 3);
        set.SetString(v.text, 4);
        return set;
    };
    for (const bool preset : {true, false}) {
        for (const Values& v : preset ? presetValues : settingsValues) {
            TempFolder folder;
            Parameters saved = makeSet(v);
            const auto file = folder / (preset ? "p.txt" : "Zintra.conf");
            ASSERT_TRUE(preset ? saved.SaveToFile(file, "Zintra", "3.0") : saved.SaveToRegistry(Prefix, file))
                << saved.SaveError();
            Parameters loaded = makeSet(Values{1, 1, 0, 0, 0, 1, 1, "old"});
            ASSERT_TRUE(preset ? loaded.LoadFromFile(file) : loaded.LoadFromRegistry(Prefix, file));
            for (std::uint64_t i = 0; i < saved.Count(); ++i)
                EXPECT_EQ(loaded.Entry(i).value, saved.Entry(i).value)
                    << (preset ? "preset, " : "settings, ") << saved.Entry(i).name << ", value " << v.d;
        }
    }
}

// A point far beyond the single-precision range, from a preset, is held to
// it, so the settings can store it and read it back.
TEST(SaveFidelity, PointsFromAPresetStayWithinWhatTheSettingsHold)
{
    TempFolder folder;
    WriteBytes(folder / "in.txt", Header + "Centre: 1e39 5\r\n");
    Parameters set = TextSet();
    ASSERT_TRUE(set.LoadFromFile(folder / "in.txt"));
    EXPECT_EQ(set.GetPoint(3).x, double(FLT_MAX));
    EXPECT_EQ(set.GetPoint(3).y, 5.0);

    const auto file = folder / "Zintra.conf";
    ASSERT_TRUE(set.SaveToRegistry(Prefix, file)) << set.SaveError();
    Parameters loaded = TextSet();
    ASSERT_TRUE(loaded.LoadFromRegistry(Prefix, file));
    EXPECT_EQ(loaded.GetPoint(3).x, double(FLT_MAX));
    EXPECT_EQ(loaded.GetPoint(3).y, 5.0);

    // Set by the program beyond that range, or not finite: refused by both.
    for (const double x : {1e39, -std::numeric_limits<double>::infinity(), std::nan("")}) {
        set.SetPoint(x, 0, 3);
        EXPECT_FALSE(set.SaveToRegistry(Prefix, file)) << x;
        EXPECT_NE(set.SaveError().find("\"Centre\""), std::string::npos) << set.SaveError();
        EXPECT_FALSE(set.SaveToFile(folder / "p.txt", "Zintra", "3.0")) << x;
        EXPECT_NE(set.SaveError().find("\"Centre\""), std::string::npos) << set.SaveError();
    }
}

// A double whose "%f" text would pass the settings' number length.
TEST(SaveFidelity, HugeDoublesReadBackFromTheSettings)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    Parameters set;
    set.Append(DoubleEntry("Huge", 0, -1e308, 1e308));
    for (const double v : {1e300, -1e300, 1e247, 9.99e246, 1e308}) {
        set.SetFloat(v, 0);
        ASSERT_TRUE(set.SaveToRegistry(Prefix, file)) << set.SaveError();
        set.SetFloat(0, 0);
        ASSERT_TRUE(set.LoadFromRegistry(Prefix, file));
        EXPECT_EQ(set.GetFloat(0), v);
    }
}

// A preset named at the file system's name limit: its temporary file's name
// must fit the limit too.
TEST(SaveFidelity, LongPresetNamesSave)
{
    TempFolder folder;
    Parameters set = TextSet();
    for (const std::size_t length : {250, 255}) {
        const auto file = folder / (std::string(length - 4, 'p') + ".txt");
        EXPECT_TRUE(set.SaveToFile(file, "Zintra", "3.0")) << length << ": " << set.SaveError();
        EXPECT_EQ(ReadBytes(file).substr(0, Header.size()), Header);
    }
    // Names of several bytes per character are not cut inside one.
    const auto file = folder / ([] {
        std::string name;
        while (name.size() < 248)
            name += "\xC3\xBC";
        return name + ".txt";
    }());
    EXPECT_TRUE(set.SaveToFile(file, "Zintra", "3.0")) << set.SaveError();
}

}  // namespace

namespace {

// A key the settings file marks as unchangeable ("!name") no longer
// swallows the write: the save stores the value and it reads back.
TEST(SaveFidelity, KeysMarkedUnchangeableInTheFileTakeTheSave)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    WriteBytes(file, "[Software/Quorvel/Zintra]\n![group]=\n");
    Parameters set;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.Append(TextEntry(ParamKind::String, "[group]", "x"));
    ASSERT_TRUE(set.SaveToRegistry(Prefix, file)) << set.SaveError();
    set.SetString("", 1);
    ASSERT_TRUE(set.LoadFromRegistry(Prefix, file));
    EXPECT_EQ(set.GetString(1), "x");

    // Our own names starting with '!' are stored and read back.
    Parameters bang;
    bang.Append(IntEntry("!Radius", 5, 0, 100));
    bang.SetInt(9, 0);
    ASSERT_TRUE(bang.SaveToRegistry(Prefix, file)) << bang.SaveError();
    bang.SetInt(1, 0);
    ASSERT_TRUE(bang.LoadFromRegistry(Prefix, file));
    EXPECT_EQ(bang.GetInt(0), 9);
}

// Presets through a symbolic link: the target is replaced, the link stays.
TEST(SaveFidelity, PresetSavedThroughALinkWritesItsTarget)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "real");
    WriteBytes(folder / "real/Look.txt", Header + "Radius: 1\r\n");
    std::filesystem::create_symlink("real/Look.txt", folder / "Look.txt");
    Parameters set = TextSet();
    set.SetInt(42, 0);
    ASSERT_TRUE(set.SaveToFile(folder / "Look.txt", "Zintra", "3.0")) << set.SaveError();
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "Look.txt"));
    EXPECT_NE(ReadBytes(folder / "real/Look.txt").find("Radius: 42\r\n"), std::string::npos);
}

}  // namespace
