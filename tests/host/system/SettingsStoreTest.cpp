/*
 * Checks SettingsStore by writing through one store and reading back through a fresh store that
 * loads the file, so only what reached the disk counts. Names and texts that look like file
 * syntax, escapes or unusual UTF-8 must come back byte for byte, and values keep their type and
 * size. Hand-written entries are typed only when their tag parses exactly, and saves keep keys
 * they did not touch. A missing file loads as empty, while a failed or refused save leaves the old
 * file in place. DefaultFile is checked against HOME and XDG_CONFIG_HOME.
 */
#include "host/system/SettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/host/system/FileSizeLimit.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::System::SettingsStore;
using QV::Host::System::SettingType;
using QV::Host::System::StoredSetting;
using ZintraTest::FolderContents;
using ZintraTest::ReadBytes;
using ZintraTest::TempFolder;
using ZintraTest::WriteBytes;

const std::string Prefix = "Software\\Quorvel\\Zintra\\";

// Names that the file format, the toolkit's path handling or its escaping
// could take as structure.
const std::vector<std::string> AwkwardNames = {
    "Comic Strength", "Level/Sub", "100%", "%2F", " leading and trailing ", "a=b", "#hash", ";semi",
    "[group]", "back\\slash", "tab\tand\nnewline", "quote\"d", "\xC3\x9Cml\xC3\xA4ut", "..", ".", "",
    "dollar $HOME",
};

// Texts that must come back exactly.
const std::vector<std::string> AwkwardTexts = {
    "", " spaced ", "$HOME", "${HOME}", "%PATH%", "line\nbreak\r\n", "quote\" and back\\slash", "tab\t",
    "\xC3\xBCnic\xC3\xB6" "de", "bad \xFF\xFE utf-8 \xC3", "0.350000", "=", "[x]", "#not a comment",
    // Forms a UTF-8 decoder may take as characters and write back otherwise:
    // long old-style sequences, a surrogate, beyond U+10FFFF, overlong NUL.
    "\xFE\x92\x92\x92\x92\x92\x92", "\xFC\x84\x80\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xED\xA0\x80",
    "\xF4\x90\x80\x80", "\xC0\x80",
};

std::optional<StoredSetting> Reloaded(const std::filesystem::path& file, const std::string& prefix, const std::string& name)
{
    SettingsStore store(file);
    EXPECT_TRUE(store.Load());
    return store.Get(prefix, name);
}

TEST(SettingsStore, AwkwardNamesAndTextsRoundTrip)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.Load());
        for (std::size_t i = 0; i < AwkwardNames.size(); ++i)
            ASSERT_TRUE(store.SetString(Prefix, AwkwardNames[i], AwkwardTexts[i % AwkwardTexts.size()]));
        for (std::size_t i = 0; i < AwkwardTexts.size(); ++i)
            ASSERT_TRUE(store.SetString(Prefix, "text " + std::to_string(i), AwkwardTexts[i]));
        ASSERT_TRUE(store.Save());
    }
    SettingsStore store(file);
    ASSERT_TRUE(store.Load());
    for (std::size_t i = 0; i < AwkwardNames.size(); ++i) {
        const auto value = store.Get(Prefix, AwkwardNames[i]);
        ASSERT_TRUE(value) << "name [" << AwkwardNames[i] << "]";
        EXPECT_EQ(value->type, SettingType::String);
        EXPECT_EQ(value->data, AwkwardTexts[i % AwkwardTexts.size()]) << "name [" << AwkwardNames[i] << "]";
    }
    for (std::size_t i = 0; i < AwkwardTexts.size(); ++i) {
        const auto value = store.Get(Prefix, "text " + std::to_string(i));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->data, AwkwardTexts[i]) << "text " << i;
    }
    // Names never turn into groups: the only group headers are the prefix's.
    const std::string text = ReadBytes(file);
    std::vector<std::string> headers;
    // The loop steps from line start to line start; when no newline is left, find gives npos and
    // npos + 1 wraps to 0, so the break below is what stops the loop from starting over at the
    // top.
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text[at] == '[')
            headers.push_back(text.substr(at, text.find('\n', at) - at));
        if (text.find('\n', at) == std::string::npos)
            break;
    }
    // One header for each level of the prefix, written with slashes.
    EXPECT_EQ(headers, (std::vector<std::string>{"[Software]", "[Software/Quorvel]", "[Software/Quorvel/Zintra]"}))
        << text;
}

TEST(SettingsStore, TypesAndSizes)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.SetDword(Prefix, "zero", 0));
        ASSERT_TRUE(store.SetDword(Prefix, "max", 0xFFFFFFFFu));
        ASSERT_TRUE(store.SetString(Prefix, "empty", ""));
        ASSERT_TRUE(store.SetString(Prefix, "abc", "abc"));
        ASSERT_TRUE(store.SetNone(Prefix, "none"));
        ASSERT_TRUE(store.Save());
    }
    struct Case {
        std::string name;
        SettingType type;
        std::uint64_t size;
        std::optional<std::uint32_t> dword;
    };
    // String sizes count one terminating byte, so "" is 1 and "abc" is 4; a Dword is always 4 and
    // None is 0.
    const Case cases[] = {
        {"zero", SettingType::Dword, 4, 0u},
        {"max", SettingType::Dword, 4, 0xFFFFFFFFu},
        {"empty", SettingType::String, 1, std::nullopt},
        {"abc", SettingType::String, 4, std::nullopt},
        {"none", SettingType::None, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto value = Reloaded(file, Prefix, c.name);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(value->type, c.type) << c.name;
        EXPECT_EQ(value->Size(), c.size) << c.name;
        EXPECT_EQ(value->Dword(), c.dword) << c.name;
    }
    // Both an absent name and a name under another prefix give no value.
    EXPECT_FALSE(Reloaded(file, Prefix, "absent"));
    EXPECT_FALSE(Reloaded(file, "Software\\Other\\", "abc"));
}

TEST(SettingsStore, HandWrittenValuesAreTypedStrictly)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    // dword: must be followed by an unsigned 32-bit decimal and nothing else, so -1, 4294967296,
    // 12abc and an empty value give a Dword of size 0. A value without a tag or with another tag
    // is Unknown, "sz:fine" is a String of size 5, and the lines without '=' or with an unclosed
    // header do not make Load fail.
    WriteBytes(file,
               "garbage line without equals\n"
               "[Software/Quorvel/Zintra]\n"
               "a=dword:12\n"
               "b=dword:-1\n"
               "c=dword:4294967296\n"
               "d=dword:12abc\n"
               "e=dword:\n"
               "f=text without tag\n"
               "g=reg_binary:00ff\n"
               "h=sz:fine\n"
               "=== more garbage\n"
               "[unclosed\n");
    struct Case {
        std::string name;
        SettingType type;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"a", SettingType::Dword, 4},   {"b", SettingType::Dword, 0},   {"c", SettingType::Dword, 0},
        {"d", SettingType::Dword, 0},   {"e", SettingType::Dword, 0},   {"f", SettingType::Unknown, 0},
        {"g", SettingType::Unknown, 0}, {"h", SettingType::String, 5},
    };
    SettingsStore store(file);
    ASSERT_TRUE(store.Load());
    for (const Case& c : cases) {
        const auto value = store.Get(Prefix, c.name);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(value->type, c.type) << c.name;
        EXPECT_EQ(value->Size(), c.size) << c.name;
    }
    EXPECT_EQ(store.Get(Prefix, "h")->data, "fine");
}

TEST(SettingsStore, SaveKeepsKeysItDidNotChange)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.SetDword(Prefix, "Install Lightroom", 0));
        // A key under another prefix, which the second save must keep too.
        ASSERT_TRUE(store.SetString("Software\\Other\\", "kept", "yes"));
        ASSERT_TRUE(store.Save());
    }
    {
        SettingsStore store(file);
        // Loading before setting is what lets Save write the earlier keys back.
        ASSERT_TRUE(store.Load());
        ASSERT_TRUE(store.SetDword(Prefix, "Flatness", 7));
        ASSERT_TRUE(store.Save());
    }
    EXPECT_EQ(Reloaded(file, Prefix, "Install Lightroom")->Dword(), 0u);
    EXPECT_EQ(Reloaded(file, Prefix, "Flatness")->Dword(), 7u);
    EXPECT_EQ(Reloaded(file, "Software\\Other\\", "kept")->data, "yes");
}

TEST(SettingsStore, MissingFileIsEmptyAndSaveCreatesFolders)
{
    TempFolder folder;
    // Two folder levels are missing, and Save must create both.
    const auto file = folder / "deep/er/Zintra.conf";
    SettingsStore store(file);
    // A missing file is not an error and loads as empty.
    EXPECT_TRUE(store.Load());
    EXPECT_FALSE(store.Get(Prefix, "Flatness"));
    ASSERT_TRUE(store.SetDword(Prefix, "Flatness", 3));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Reloaded(file, Prefix, "Flatness")->Dword(), 3u);
    // Only the settings file is in the new folder: no temporary file was left.
    EXPECT_EQ(FolderContents(file.parent_path()), std::vector<std::string>{"Zintra.conf"});
}

TEST(SettingsStore, UnreadableFileIsReportedAndNotReplaced)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    // A folder at the settings path makes the file unreadable.
    std::filesystem::create_directory(file);
    SettingsStore store(file);
    EXPECT_FALSE(store.Load());
    EXPECT_FALSE(store.Get(Prefix, "Flatness"));
    ASSERT_TRUE(store.SetDword(Prefix, "Flatness", 3));
    // After a failed Load, Save refuses, so the store never overwrites something it could not
    // read.
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(SettingsStore, FailedWriteLeavesOldFile)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.SetDword(Prefix, "Flatness", 10));
        ASSERT_TRUE(store.Save());
    }
    const std::string before = ReadBytes(file);
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.Load());
        ASSERT_TRUE(store.SetDword(Prefix, "Flatness", 99));
        // The 8192-byte padding makes the new text longer than the old one, so the limit below
        // cuts the save.
        ASSERT_TRUE(store.SetString(Prefix, "Padding", std::string(8192, 'p')));
        ZintraTest::FileSizeLimit limit(before.size());
        EXPECT_FALSE(store.Save());
    }
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(Reloaded(file, Prefix, "Flatness")->Dword(), 10u);
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"Zintra.conf"});
}

// Restores one environment variable when the test ends.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value unsets the variable for the object's lifetime.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Stored as a pointer, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsStore, DefaultFileFollowsXdgConfigHome)
{
    // A fixed HOME makes the fallback path predictable.
    EnvironmentVariable home("HOME", "/home/someone");
    {
        EnvironmentVariable xdg("XDG_CONFIG_HOME", "/tmp/config");
        EXPECT_EQ(SettingsStore::DefaultFile(), "/tmp/config/Quorvel/Zintra/Zintra.conf");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME/.config as if it
        // were unset.
        EnvironmentVariable xdg("XDG_CONFIG_HOME", "relative/is/ignored");
        EXPECT_EQ(SettingsStore::DefaultFile(), "/home/someone/.config/Quorvel/Zintra/Zintra.conf");
    }
    {
        EnvironmentVariable xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(SettingsStore::DefaultFile(), "/home/someone/.config/Quorvel/Zintra/Zintra.conf");
    }
}

}  // namespace
