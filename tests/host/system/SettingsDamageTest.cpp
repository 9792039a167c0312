// Damaged settings files, names the toolkit reads as syntax, links and
// saves from two programs at once.
#include <gtest/gtest.h>
#include <wx/debug.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "host/system/SettingsStore.h"
#include "host/system/SettingsText.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::System::SettingsStore;
using QV::Host::System::TidySettingsText;
using ZintraTest::ReadBytes;
using ZintraTest::TempFolder;
using ZintraTest::WriteBytes;

using namespace std::string_literals;

// Backslash-separated with a trailing backslash; in the file the same path shows as the header
// [Software/Quorvel/Zintra].
const std::string Prefix = "Software\\Quorvel\\Zintra\\";

// Counts the toolkit's assertions (each a dialog in the program) while it lives.
class AssertionCounter {
public:
    // The handler is a plain function with no object, so the count lives in a static that the
    // constructor resets.
    AssertionCounter() { old_ = wxSetAssertHandler(&Count); Count_() = 0; }
    // Puts the previous handler back, so code after the test sees the toolkit's usual behaviour.
    ~AssertionCounter() { wxSetAssertHandler(old_); }
    int Count() const { return Count_(); }

private:
    // A function-local static shared by every counter, so two live counters would count into the
    // same number.
    static int& Count_()
    {
        static int count = 0;
        return count;
    }
    static void Count(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++Count_(); }
    wxAssertHandler_t old_ = nullptr;
};

// The text of an entry as stored (other programs' keys carry no type tag).
std::string Stored(const std::filesystem::path& file, const std::string& prefix, const std::string& name)
{
    // A fresh store loads the file each time, so only what reached the disk is seen.
    SettingsStore store(file);
    EXPECT_TRUE(store.Load());
    const auto value = store.Get(prefix, name);
    // A missing entry gives a readable text in the failure message instead of a null dereference.
    return value ? value->data : "<missing>";
}

TEST(SettingsDamage, DamagedFilesLoadQuietlyAndKeepOtherGroups)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::tuple<std::string, std::string, std::string>> kept;  // prefix, name, text
    };
    // kept lists entries that must survive load and save; for example, the second [A] header adds
    // c to the same A group instead of replacing it, and [a] and [/A//b] join A and A/B, so group
    // names match regardless of case and extra slashes.
    const Case cases[] = {
        {"a repeated group header", "[A]\na=1\n[B]\nb=2\n[A]\nc=3\n",
         {{"A\\", "a", "1"}, {"A\\", "c", "3"}, {"B\\", "b", "2"}}},
        {"a repeated header in another case and form", "[A/B]\nx=1\n[a]\ny=2\n[/A//b]\nz=3\n",
         {{"A\\B\\", "x", "1"}, {"A\\B\\", "z", "3"}, {"A\\", "y", "2"}}},
        {"lines with an empty key", "=x\n[A]\n \t= y\na=1\n", {{"A\\", "a", "1"}}},
        {"a NUL byte", "[A]\na=1\0x\n[B]\nb=2\n[C]\nc=3\n"s,
         {{"A\\", "a", "1\xC0\x80x"}, {"B\\", "b", "2"}, {"C\\", "c", "3"}}},
        {"a broken header keeps the group before it", "[B]\n[A\nb=1\n", {{"B\\", "b", "1"}}},
        {"line ends of three kinds", "[A]\r\na=1\r[B]\nb=2\r\n", {{"A\\", "a", "1"}, {"B\\", "b", "2"}}},
        {"binary junk", "\xFF\xFE[\x01]\n\x80=\x90\n[A]\na=1\n\x00\x00[\n]\n==\n"s,
         {{"A\\", "a", "1"}}},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps one case's file from leaking into the next.
        TempFolder folder;
        const auto file = folder / "Zintra.conf";
        WriteBytes(file, c.text);
        AssertionCounter assertions;
        {
            SettingsStore store(file);
            ASSERT_TRUE(store.Load()) << c.what;
            ASSERT_TRUE(store.SetDword(Prefix, "Radius", 7)) << c.what;
            ASSERT_TRUE(store.Save()) << c.what;
        }
        // Damaged input must load and save without raising a toolkit assertion.
        EXPECT_EQ(assertions.Count(), 0) << c.what;
        for (const auto& [prefix, name, text] : c.kept)
            EXPECT_EQ(Stored(file, prefix, name), text) << c.what << ": " << prefix << name << "\n" << ReadBytes(file);
        EXPECT_EQ(Stored(file, Prefix, "Radius"), "7") << c.what;
        EXPECT_EQ(assertions.Count(), 0) << c.what;
    }
}

TEST(SettingsDamage, UndamagedTextIsHandedOnAsItIs)
{
    // Comments, a blank line, spaces around '=' and a note after a header are all left untouched.
    const std::string text = "top=1\n# comment\n[A]\na=1\n\n[A/B]\n; other comment\nb = 2 \n[C] # note\nc=3\n";
    EXPECT_EQ(TidySettingsText(text), text);
}

// A leading '!' marks a key the toolkit may not change. Our names are
// escaped so they never start with one, and a mark found in the file is
// dropped on reading: this program never writes one, and a marked key
// would make writes to it vanish.
TEST(SettingsDamage, LeadingExclamationMarks)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.SetString(Prefix, "!bang", "one"));
        ASSERT_TRUE(store.SetString(Prefix, "![group]", "two"));
        ASSERT_TRUE(store.Save());
    }
    // Names beginning with '!' come back under their own name after escaping.
    EXPECT_EQ(Stored(file, Prefix, "!bang"), "one");
    EXPECT_EQ(Stored(file, Prefix, "![group]"), "two");
    // No line in the saved file begins with '!'.
    EXPECT_EQ(ReadBytes(file).find("\n!"), std::string::npos) << ReadBytes(file);

    struct Case {
        const char* what;
        std::string text;
        const char* name;  // the key the marked line holds
    };
    // Each text holds the named key behind a '!' mark, which must be dropped on reading so that
    // writes reach the key.
    const Case cases[] = {
        {"a marked key that looks like a header", "[Software/Quorvel/Zintra]\n![group]=\n", "[group]"},
        {"a marked key", "[Software/Quorvel/Zintra]\n!Radius=dword:3\n", "Radius"},
        {"a marked key written twice", "[Software/Quorvel/Zintra]\n!Radius=1\n!Radius=2\n[Other]\nkept=1\n", "Radius"},
        {"marked twice", "[Software/Quorvel/Zintra]\n!!Radius=1\n", "Radius"},
    };
    for (const Case& c : cases) {
        WriteBytes(file, c.text);
        AssertionCounter assertions;
        // Two rounds, so the second value has to overwrite the first; a write swallowed by a
        // marked key would leave x.
        for (const char* value : {"x", "y"}) {
            SettingsStore store(file);
            ASSERT_TRUE(store.Load()) << c.what;
            EXPECT_TRUE(store.SetString(Prefix, c.name, value)) << c.what;
            ASSERT_TRUE(store.Save()) << c.what;
            EXPECT_EQ(Stored(file, Prefix, c.name), value) << c.what << "\n" << ReadBytes(file);
        }
        EXPECT_EQ(assertions.Count(), 0) << c.what;
        if (c.text.find("[Other]") != std::string::npos) {
            EXPECT_EQ(Stored(file, "Other\\", "kept"), "1") << c.what;
        }
    }
}

TEST(SettingsDamage, SavesThroughALinkWriteItsTarget)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directories(folder / "config");
    WriteBytes(folder / "real/Zintra.conf", "[Other]\nkept=1\n");
    struct Case {
        const char* what;
        std::filesystem::path link, target;
    };
    // The link points to the real file by absolute path, by a path relative to the link's folder,
    // and to a file that does not exist yet and that the save creates.
    const Case cases[] = {
        {"absolute", folder.Path() / "real/Zintra.conf", folder / "real/Zintra.conf"},
        {"relative", "../real/Zintra.conf", folder / "real/Zintra.conf"},
        {"dangling", "../real/New.conf", folder / "real/New.conf"},
    };
    int value = 0;
    for (const Case& c : cases) {
        const auto link = folder / "config/Zintra.conf";
        // Each case replaces the previous case's link.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(c.link, link);
        SettingsStore store(link);
        // A new value per case, so a result left over from an earlier case cannot pass.
        ++value;
        ASSERT_TRUE(store.Update([&](SettingsStore& s) { return s.SetDword(Prefix, "Radius", value); })) << c.what;
        // The link is still a link, so the save wrote through to the target rather than replacing
        // the link with a file.
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.what;
        EXPECT_EQ(Stored(c.target, Prefix, "Radius"), std::to_string(value)) << c.what;
    }
    // The absolute and relative cases both saved into this file, and the other group still
    // survived.
    EXPECT_EQ(Stored(folder / "real/Zintra.conf", "Other\\", "kept"), "1");

    const auto loop = folder / "config/Loop.conf";
    // The link points at itself, so it never resolves and Update must fail.
    std::filesystem::create_symlink("Loop.conf", loop);
    SettingsStore store(loop);
    EXPECT_FALSE(store.Update([](SettingsStore& s) { return s.SetDword(Prefix, "Radius", 1); }));
}

// Two programs saving their own keys at the same time: each read, change
// and rename runs under the lock, so neither write undoes the other's.
TEST(SettingsDamage, ConcurrentUpdatesKeepEachOthersKeys)
{
    TempFolder folder;
    const auto file = folder / "Zintra.conf";
    constexpr int Rounds = 40;
    std::vector<pid_t> children;
    for (const char* name : {"a", "b"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < Rounds; ++i) {
                SettingsStore store(file);
                // ok sits on the right of &&, so Update still runs in every round after a failure.
                ok = store.Update([&](SettingsStore& s) { return s.SetDword(Prefix, name + std::to_string(i), i); }) &&
                     ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < Rounds; ++i) {
        // All 80 keys, 40 from each child, must be present in the end.
        EXPECT_EQ(Stored(file, Prefix, "a" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(Stored(file, Prefix, "b" + std::to_string(i)), std::to_string(i));
    }
}

}  // namespace
