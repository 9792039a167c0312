/*
 * Tests SaveToRegistry and LoadFromRegistry, which keep parameter values in a settings file that
 * SettingsStore reads and writes. The file has one group per prefix, with the backslashes shown as
 * slashes, and one typed value per entry name. Integers, choices and booleans are stored as
 * DWORDs; doubles, colours and points as %f texts with six decimals; and no-value entries with
 * type None. Loading checks each stored value's type, syntax, finiteness and range, then skips or
 * clamps it and goes on to the next entry. A missing file is no failure, and a failed write leaves
 * the old file in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/param/Parameters.h"
#include "host/system/SettingsStore.h"
#include "tests/host/param/CommaDecimalLocale.h"
#include "tests/host/param/SampleEntries.h"
#include "tests/host/system/FileSizeLimit.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::Param::ParamFlag;
using QV::Host::Param::ParamKind;
using QV::Host::Param::ParameterEntry;
using QV::Host::Param::Parameters;
using QV::Host::Param::ValueRecord;
using QV::Host::System::SettingsStore;
using QV::Host::System::SettingType;
using namespace ZintraTest;

// The registry-style key under which every test stores its values. In the file it becomes a group
// whose name uses slashes for the backslashes.
const std::string Prefix = "Software\\Quorvel\\Zintra\\";

// One entry of every kind, each set away from its default. The last name holds a slash and a
// percent sign, which must survive the round trip as a key name.
Parameters EveryKind()
{
    Parameters set;
    set.Append(IntEntry("Int", 0, -1000000, 1000000));
    set.Append(MakeEntry(ParamKind::IntB, "IntB", ValueRecord::Int(0), ValueRecord::Int(-5), ValueRecord::Int(5)));
    set.Append(ChoiceEntry("Choice", 0, {"one", "two", "three"}));
    set.Append(BoolEntry("Bool on", false));
    set.Append(BoolEntry("Bool off", true));
    set.Append(DoubleEntry("Double", 0, -1000, 1000));
    set.Append(ColorEntry("Color", 0, 0, 0));
    set.Append(PointEntry("Point", 0, 0));
    set.Append(TextEntry(ParamKind::String, "String", ""));
    set.Append(TextEntry(ParamKind::StringB, "StringB", "x"));
    set.Append(ParameterEntry(ParamKind::NoValueA, "Nothing", 0, 0, 0));
    set.Append(DoubleEntry("Name/With%Slash", 0, 0, 1));

    set.SetInt(-987654, 0);
    set.SetInt(-5, 1);
    set.SetInt(2, 2);
    set.SetBool(true, 3);
    set.SetBool(false, 4);
    // -12.375 and the colour parts below are exact in binary, so their six-decimal text reads back
    // equal.
    set.SetFloat(-12.375, 5);
    set.SetColor(0.25, 1, 0.125, 6);  // exact in single precision
    set.SetPoint(-17.5, 4096, 7);
    // A leading space, a $ name, quotes, a backslash, a UTF-8 sequence and a newline must all
    // survive the store's text form.
    set.SetString(" $HOME \"quoted\" back\\slash \xC3\xBC\n", 8);
    set.SetString("", 9);
    set.SetFloat(0.5, 11);
    return set;
}

TEST(RegistryStorage, EveryKindRoundTrips)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    Parameters saved = EveryKind();
    // Saving to an explicit file keeps the test out of the user's configuration folder.
    ASSERT_TRUE(saved.SaveToRegistry(Prefix, file));

    Parameters loaded = saved;
    // Resetting makes every compared value depend on what was read from the file.
    loaded.ResetToDefaults();
    ASSERT_TRUE(loaded.LoadFromRegistry(Prefix, file));
    for (std::uint64_t i = 0; i < saved.Count(); ++i)
        EXPECT_EQ(loaded.Entry(i).value, saved.Entry(i).value) << saved.Entry(i).name;

    // The layout: one group for the prefix, typed values.
    SettingsStore store(file);
    ASSERT_TRUE(store.Load());
    // A negative integer is stored as the DWORD holding its two's-complement bits, which is the
    // result of the unsigned cast.
    EXPECT_EQ(store.Get(Prefix, "Int")->Dword(), static_cast<std::uint32_t>(-987654));
    EXPECT_EQ(store.Get(Prefix, "Bool on")->Dword(), 1u);
    // Doubles, colours and points are texts in %f form with six decimals, separated by single
    // spaces.
    EXPECT_EQ(store.Get(Prefix, "Double")->data, "-12.375000");
    EXPECT_EQ(store.Get(Prefix, "Color")->data, "0.250000 1.000000 0.125000");
    EXPECT_EQ(store.Get(Prefix, "Point")->data, "-17.500000 4096.000000");
    // The no-value entry still gets a key, typed None.
    EXPECT_EQ(store.Get(Prefix, "Nothing")->type, SettingType::None);
    EXPECT_NE(ReadBytes(file).find("[Software/Quorvel/Zintra]"), std::string::npos);
}

TEST(RegistryStorage, NumbersAsTheRegistryTextHoldsThem)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    Parameters set;
    set.Append(DoubleEntry("Many Decimals", 0.1234567, -1, 1));
    set.Append(DoubleEntry("Below Half a Millionth", 0.0000004, -1, 1));
    set.Append(ColorEntry("Color", 0.35, 0.1, 0.15));
    // With RegistryScaled, the stored text is the value divided by 100, so 42.5 is kept as
    // 0.425000, and loading gives 42.5 back.
    auto scaled = DoubleEntry("Scaled", 42.5, 0, 100, ParamFlag::RegistryScaled | ParamFlag::DisplayHundredth);
    set.Append(scaled);
    ASSERT_TRUE(set.SaveToRegistry(Prefix, file));
    // Every entry is zeroed before loading, so each check below sees only what the file gave.
    set.SetFloat(0, 0);
    set.SetFloat(1, 1);
    set.SetColor(0, 0, 0, 2);
    set.SetFloat(0, 3);
    ASSERT_TRUE(set.LoadFromRegistry(Prefix, file));

    // With six decimals, 0.1234567 is kept as 0.123457, and 0.0000004 is kept as 0.000000, so it
    // reads back as 0.
    EXPECT_EQ(set.GetFloat(0), 0.123457);
    EXPECT_EQ(set.GetFloat(1), 0.0);
    // Colours are scanned as single-precision numbers and widened.
    EXPECT_EQ(set.GetColor(2).r, 0.3499999940395355);
    EXPECT_EQ(set.GetColor(2).g, 0.10000000149011612);
    EXPECT_EQ(set.GetColor(2).b, 0.15000000596046448);
    SettingsStore store(file);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.Get(Prefix, "Scaled")->data, "0.425000");
    EXPECT_DOUBLE_EQ(set.GetFloat(3), 42.5);
}

// Hand-made or damaged stored values: each is skipped or held to the entry's
// range, and reading goes on with the next entry.
TEST(RegistryStorage, StoredValuesAreCheckedBeforeUse)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    Parameters set;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.Append(DoubleEntry("Strength", 0.5, 0, 1));
    set.Append(ChoiceEntry("Style", 0, {"Rough", "Smooth", "Soft"}));
    set.Append(BoolEntry("Comic", false));
    set.Append(ColorEntry("Outline Color", 0.2, 0.3, 0.4));
    set.Append(PointEntry("Centre", 1, 2));
    set.Append(IntEntry("After", 5, 0, 100));

    // The expected values of entries 0 to 5 after the load; for an ignored line they equal the
    // start values set in the loop.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lines;  // name, tagged value
        int radius;
        double strength;
        int style;
        bool comic;
        double r, g, b;
        double x, y;
    };
    // Builds one name and tagged-value pair for a case's lines.
    const auto line = [](const char* n, const std::string& v) { return std::pair<std::string, std::string>(n, v); };
    // Every case starts from 9, 0.9, 1, true, white and (9, 9). The DWORD 4294967295 is taken as
    // -1 and clamps to 0. "0." plus 253 ones is 255 bytes and is ignored, while 252 ones give 254
    // bytes and read as about 1/9.
    const Case cases[] = {
        {"a string for an integer is ignored", {line("Radius", "sz:7")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a DWORD for a double is ignored", {line("Strength", "dword:1")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a string for a boolean is ignored", {line("Comic", "sz:0")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"an unknown tag is ignored", {line("Radius", "qword:7")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a broken DWORD is ignored", {line("Radius", "dword:7x")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a radius of a billion is clamped", {line("Radius", "dword:1000000000")}, 100, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a negative DWORD is clamped", {line("Radius", "dword:4294967295")}, 0, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a choice equal to the label count", {line("Style", "dword:3")}, 9, 0.9, 2, true, 1, 1, 1, 9, 9},
        {"any non-zero DWORD is true", {line("Comic", "dword:0")}, 9, 0.9, 1, false, 1, 1, 1, 9, 9},
        {"a double is clamped", {line("Strength", "sz:-3.000000")}, 9, 0.0, 1, true, 1, 1, 1, 9, 9},
        {"NaN is ignored", {line("Strength", "sz:nan")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"inf is ignored", {line("Strength", "sz:-inf")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"beyond the double range is ignored", {line("Strength", "sz:1e999")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a text that is no number is ignored", {line("Strength", "sz:abc")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"an empty text is ignored", {line("Strength", "sz:")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a number text of 255 bytes is too long",
         {line("Strength", "sz:0." + std::string(253, '1'))}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a number text of 254 bytes is read",
         {line("Strength", "sz:0." + std::string(252, '1'))}, 9, 1.0 / 9, 1, true, 1, 1, 1, 9, 9},
        {"a colour needs three numbers", {line("Outline Color", "sz:0.5 0.5")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a colour with NaN is ignored", {line("Outline Color", "sz:0.5 nan 0.5")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"colour components are held to 0..1", {line("Outline Color", "sz:2 -1 0.5")}, 9, 0.9, 1, true, 1, 0, 0.5, 9, 9},
        {"a point needs two numbers", {line("Centre", "sz:3")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a point with inf is ignored", {line("Centre", "sz:3 inf")}, 9, 0.9, 1, true, 1, 1, 1, 9, 9},
        {"a point is read", {line("Centre", "sz:  3.5   -4")}, 9, 0.9, 1, true, 1, 1, 1, 3.5, -4},
    };
    for (const Case& c : cases) {
        // The store file is written by hand: the group line, then the case's name=tag:value lines.
        std::string text = "[Software/Quorvel/Zintra]\n";
        for (const auto& [name, value] : c.lines)
            text += name + "=" + value + "\n";
        // After always follows the bad line. Reading 77 into it proves that loading went on past
        // the bad value.
        text += "After=dword:77\n";
        WriteBytes(file, text);

        // Puts back the start state that every case's expected values assume, including After at
        // 5.
        set.SetInt(9, 0);
        set.SetFloat(0.9, 1);
        set.SetInt(1, 2);
        set.SetBool(true, 3);
        set.SetColor(1, 1, 1, 4);
        set.SetPoint(9, 9, 5);
        set.SetInt(5, 6);
        EXPECT_TRUE(set.LoadFromRegistry(Prefix, file)) << c.what;
        EXPECT_EQ(set.GetInt(0), c.radius) << c.what;
        EXPECT_DOUBLE_EQ(set.GetFloat(1), c.strength) << c.what;
        EXPECT_EQ(set.GetInt(2), c.style) << c.what;
        EXPECT_EQ(set.GetBool(3), c.comic) << c.what;
        EXPECT_EQ(set.GetColor(4).r, c.r) << c.what;
        EXPECT_EQ(set.GetColor(4).g, c.g) << c.what;
        EXPECT_EQ(set.GetColor(4).b, c.b) << c.what;
        EXPECT_EQ(set.GetPoint(5).x, c.x) << c.what;
        EXPECT_EQ(set.GetPoint(5).y, c.y) << c.what;
        EXPECT_EQ(set.GetInt(6), 77) << c.what << ": reading went on";
    }
}

TEST(RegistryStorage, SharedNamesDisabledEntriesAndOtherKeys)
{
    TempFolder folder;
    // A set saved first under the same prefix. Its key must survive the second set's save, which
    // is checked at the end.
    const auto file = folder / "Zintra.conf";
    {
        // Another set under the same prefix, as the Lightroom offer keeps its answer.
        Parameters lightroom;
        lightroom.Append(BoolEntry("Install Lightroom", true));
        lightroom.SetBool(false, 0);
        ASSERT_TRUE(lightroom.SaveToRegistry(Prefix, file));
    }
    Parameters set;
    set.Append(IntEntry("Level", 50, 0, 100));
    set.Append(IntEntry("Level", 50, 0, 100));
    auto disabled = IntEntry("Hidden", 5, 0, 100);
    disabled.SetEnabled(false);
    set.Append(disabled);
    // Both Level entries write the same key, so the later write, 20, is what the file keeps, and
    // both entries read it back.
    set.SetInt(10, 0);
    set.SetInt(20, 1);
    set.SetInt(30, 2);
    ASSERT_TRUE(set.SaveToRegistry(Prefix, file));

    set.ResetToDefaults();
    ASSERT_TRUE(set.LoadFromRegistry(Prefix, file));
    EXPECT_EQ(set.GetInt(0), 20);  // the later entry's value is the one stored
    EXPECT_EQ(set.GetInt(1), 20);
    EXPECT_EQ(set.GetInt(2), 30);  // disabled entries are still stored

    Parameters lightroom;
    lightroom.Append(BoolEntry("Install Lightroom", true));
    // The other set's key still holds false after the second save, so saving one set keeps the
    // other keys under the prefix.
    ASSERT_TRUE(lightroom.LoadFromRegistry(Prefix, file));
    EXPECT_FALSE(lightroom.GetBool(0));
}

TEST(RegistryStorage, MissingUnreadableAndUnwritableFiles)
{
    TempFolder folder;
    Parameters set;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.SetInt(9, 0);

    // Nothing stored yet: nothing to read, and that is no failure.
    EXPECT_TRUE(set.LoadFromRegistry(Prefix, folder / "missing/Zintra.conf"));
    // A missing file leaves the value untouched instead of resetting it.
    EXPECT_EQ(set.GetInt(0), 9);

    // A settings "file" that is a folder can be neither read nor replaced.
    const auto folderInTheWay = folder / "Zintra.conf";
    std::filesystem::create_directory(folderInTheWay);
    EXPECT_FALSE(set.LoadFromRegistry(Prefix, folderInTheWay));
    EXPECT_EQ(set.GetInt(0), 9);
    EXPECT_FALSE(set.SaveToRegistry(Prefix, folderInTheWay));
    // The failed save neither removed nor replaced the folder.
    EXPECT_TRUE(std::filesystem::is_directory(folderInTheWay));
}

TEST(RegistryStorage, FailedWriteLeavesTheOldSettings)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    Parameters set;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.Append(TextEntry(ParamKind::String, "Notes", ""));
    set.SetInt(7, 0);
    ASSERT_TRUE(set.SaveToRegistry(Prefix, file));
    const std::string old = ReadBytes(file);

    set.SetInt(8, 0);
    // 8192 bytes of text make the new file larger than the old one, so the size cap below makes
    // the save fail.
    set.SetString(std::string(8192, 'n'), 1);
    {
        // Writes are capped at the old file's size while the limit lives.
        FileSizeLimit limit(old.size());
        EXPECT_FALSE(set.SaveToRegistry(Prefix, file));
    }
    EXPECT_EQ(ReadBytes(file), old);
    // No temporary file is left beside the settings file.
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"Zintra.conf"});
    ASSERT_TRUE(set.LoadFromRegistry(Prefix, file));
    // The old radius of 7 comes back, not the unsaved 8.
    EXPECT_EQ(set.GetInt(0), 7);
}

TEST(RegistryStorage, DefaultFileIsInTheConfigurationFolder)
{
    TempFolder folder;
    // The current value, or its absence, is kept so that it can be restored afterwards.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);

    Parameters set;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.SetInt(7, 0);
    // Without a path, the file goes to the default location under XDG_CONFIG_HOME, which now
    // points into the temporary folder.
    const bool savedOk = set.SaveToRegistry(Prefix);
    set.SetInt(1, 0);
    const bool loadedOk = set.LoadFromRegistry(Prefix);

    // The results were kept in bools, so the variable is restored before any check runs and later
    // tests see the original environment.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(savedOk);
    EXPECT_TRUE(loadedOk);
    EXPECT_EQ(set.GetInt(0), 7);
    // The default file lies two folders deep under XDG_CONFIG_HOME and is created on save.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Quorvel/Zintra/Zintra.conf"));
}

TEST(RegistryStorage, CommaDecimalLocaleStoresPoints)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    Parameters set;
    set.Append(DoubleEntry("Strength", 0.35, 0, 1));
    set.Append(ColorEntry("Outline Color", 1, 0.5, 0.25));

    CommaDecimalLocale locale;
    ASSERT_TRUE(locale.Active()) << "no locale with a decimal comma is available (Debian's locales package?)";
    char probe[16];
    // %f follows LC_NUMERIC, so this probe shows that the comma locale is really in force.
    std::snprintf(probe, sizeof probe, "%f", 0.35);
    ASSERT_STREQ(probe, "0,350000");

    ASSERT_TRUE(set.SaveToRegistry(Prefix, file));
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.Load());
        // The stored texts keep decimal points even under the comma locale.
        EXPECT_EQ(store.Get(Prefix, "Strength")->data, "0.350000");
        EXPECT_EQ(store.Get(Prefix, "Outline Color")->data, "1.000000 0.500000 0.250000");
    }
    set.SetFloat(0, 0);
    set.SetColor(0, 0, 0, 1);
    ASSERT_TRUE(set.LoadFromRegistry(Prefix, file));
    // Reading under the same locale must parse the point texts back to the exact values.
    EXPECT_EQ(set.GetFloat(0), 0.35);
    EXPECT_EQ(set.GetColor(1).g, 0.5);
    EXPECT_EQ(set.GetColor(1).b, 0.25);
}

}  // namespace
