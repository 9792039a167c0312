// Folders of the Linux desktop, command-line files and the one-time offer of
// the external-editor preset.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "../system/TempFolder.h"
#include "TestAppHost.h"
#include "host/app/HostFolders.h"
#include "host/param/Parameters.h"
#include "host/system/Folders.h"

using namespace QV::Host;

namespace {

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Folders, FollowTheXdgBaseDirectories)
{
    const wxString home = wxFileName::GetHomeDir();
    {
        ScopedEnv data("XDG_DATA_HOME", "/tmp/xdg-data");
        EXPECT_EQ(System::GetSharedDataFolder("Zintra", "Presets"), "/tmp/xdg-data/Quorvel/Zintra/Presets/");
    }
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv data("XDG_DATA_HOME", unusable);
        EXPECT_EQ(System::GetSharedDataFolder("Zintra", "Presets"), home + "/.local/share/Quorvel/Zintra/Presets/");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/tmp/xdg-config/");
        EXPECT_EQ(System::GetUserConfigFolder(), "/tmp/xdg-config/");
        EXPECT_EQ(App::LightroomPresetFolder(), "/tmp/xdg-config/Adobe/Lightroom/External Editor Presets/");
    }
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(System::GetUserConfigFolder(), home + "/.config/");
}

TEST(Folders, ProgramFolderIsTheExecutablesAndDataFilesFallBackToIt)
{
    const wxString folder = System::GetProgramFolder();
    ASSERT_TRUE(folder.EndsWith("/"));
    EXPECT_TRUE(wxFileName::FileExists(folder + "test_host_app")) << folder;
    EXPECT_EQ(System::GetExecutableDirectory(), folder);
    // Not installed: a data file is looked for beside the program.
    EXPECT_EQ(System::FindDataFile("no-such-data-file.jpg"), folder + "no-such-data-file.jpg");
}

TEST(CommandLine, FilesComeFromTheParserMadeAbsolute)
{
    wxInitializer toolkit;  // the parser reports through the toolkit's output
    ZintraTest::TempFolder temp;
    const wxString cwd = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(temp.Path().string()));
    struct Case {
        std::vector<wxString> arguments;
        std::vector<wxString> files;  // relative to the temporary folder unless absolute
        bool parsed;
    } cases[] = {
        {{"zintra", "a.jpg", "/photos/b.png"}, {"a.jpg", "/photos/b.png"}, true},
        {{"zintra", "--", "-odd.jpg", "--x.png"}, {"-odd.jpg", "--x.png"}, true},
        {{"zintra", "sub/../c.tif"}, {"c.tif"}, true},
        {{"zintra", "--unknown", "a.jpg"}, {}, false},
        {{"zintra"}, {}, true},
    };
    for (const Case& c : cases) {
        wxArrayString files;
        EXPECT_EQ(App::CommandLineFiles(c.arguments, files), c.parsed) << c.arguments.size();
        ASSERT_EQ(files.size(), c.files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const wxString expected =
                c.files[i].StartsWith("/") ? c.files[i] : wxString(temp.Path().string()) + "/" + c.files[i];
            EXPECT_EQ(files[i], expected);
        }
    }
    wxSetWorkingDirectory(cwd);
}

// "link/.." leads out of the link's target, as the kernel resolves it, not
// back to the folder holding the link.
TEST(CommandLine, DotDotAfterASymbolicLinkNamesTheFileTheKernelOpens)
{
    wxInitializer toolkit;
    ZintraTest::TempFolder temp;
    const std::filesystem::path root = temp.Path();
    std::filesystem::create_directories(root / "dir");
    std::filesystem::create_directories(root / "other/deep");
    std::filesystem::create_directory_symlink(root / "other/deep", root / "dir/link");
    ZintraTest::WriteBytes(root / "dir/p.jpg", "decoy");
    ZintraTest::WriteBytes(root / "other/p.jpg", "the file");
    // A link to a picture keeps its own name: the save writes through it.
    std::filesystem::create_symlink(root / "other/p.jpg", root / "dir/named.jpg");

    wxArrayString files;
    ASSERT_TRUE(App::CommandLineFiles({"zintra", (root / "dir/link/../p.jpg").string(),
                                       (root / "dir/link/..").string() + "/../dir/named.jpg"},
                                      files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].utf8_string(), (root / "other/p.jpg").string());
    EXPECT_EQ(ZintraTest::ReadBytes(files[0].utf8_string()), "the file");
    EXPECT_EQ(files[1].utf8_string(), (root / "dir/named.jpg").string());
}

TEST(CommandLine, AFileGivenTwiceIsAddedOnce)
{
    wxInitializer toolkit;
    ZintraTest::AppTestHost host;
    wxArrayString files;
    ASSERT_TRUE(App::CommandLineFiles({"zintra", "/p/a.jpg", "/p/b.jpg", "/p/./a.jpg", "/p/a.jpg"}, files));
    App::AddFilesOnce(host, files);
    ASSERT_EQ(host.FileCount(), 2u);
    EXPECT_EQ(host.GetFiles()[0], "/p/a.jpg");
    EXPECT_EQ(host.GetFiles()[1], "/p/b.jpg");
}

TEST(ImageChoice, FilterListsAllImagesFirstThenEachFormat)
{
    const wxArrayString parts = wxSplit(App::ImageFileFilter(), '|');
    ASSERT_EQ(parts.size(), 24u);  // twelve description and pattern pairs
    EXPECT_EQ(parts[0], "Image files (*.bmp;*.gif;*.iff;*.jpg;*.jpeg;*.pcx;*.pgm;*.pnm;*.ppm;*.png;*.psb;*.psd;*.tga;"
                        "*.tif;*.tiff;*.webp)");
    EXPECT_EQ(parts[2], "BMP files (*.bmp)");
    EXPECT_EQ(parts[20], "TIFF files (*.tif;*.tiff)");
    EXPECT_EQ(parts[22], "WebP files (*.webp)");
}

// The file chooser globs each pattern as given (GTK: case by case); a
// camera's "IMG_0001.JPG" must be offered as well as "img_0001.jpg".
TEST(ImageChoice, PatternsMatchNamesInEitherCase)
{
    const wxArrayString parts = wxSplit(App::ImageFileFilter(), '|');
    auto matches = [](const wxString& patterns, const std::string& name) {
        for (const wxString& pattern : wxSplit(patterns, ';'))
            if (fnmatch(pattern.utf8_str(), name.c_str(), 0) == 0)
                return true;
        return false;
    };
    const struct {
        std::size_t entry;  // the pattern half of a pair
        const char* name;
        bool offered;
    } cases[] = {
        {1, "IMG_0001.JPG", true}, {1, "img_0001.jpg", true}, {1, "Scan.Tiff", true},  {1, "a.PSB", true},
        {1, "notes.txt", false},   {1, "a.JPGX", false},      {9, "P.JPEG", true},     {9, "p.png", false},
        {21, "SCAN.TIF", true},    {21, "scan.tiff", true},   {21, "scan.jpg", false}, {15, "Photo.PNG", true},
        {1, "photo.webp", true},   {1, "PHOTO.WEBP", true},   {23, "Photo.WebP", true}, {23, "photo.web", false},
        {23, "photo.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches(parts[c.entry], c.name), c.offered) << c.name << " against " << parts[c.entry];
}

// The offer with Lightroom's folder under a temporary configuration folder,
// the settings in a temporary file and the answer given by the test.
class PresetOffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.emplace("XDG_CONFIG_HOME", temp.Path().string().c_str());
        presets = App::LightroomPresetFolder();
        ASSERT_TRUE(wxFileName::Mkdir(presets, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        source = System::GetProgramFolder() + presetName;
        std::ofstream(source.utf8_string()) << "preset\n";
        host.SetRegistryPrefix("Software\\Quorvel\\Zintra\\");
        host.SetSettingsFile(temp / "settings.conf");
    }
    void TearDown() override { std::filesystem::remove(source.utf8_string()); }

    // Runs the offer answering `answer`; how often it asked.
    int Offer(int answer, bool copyFails = false)
    {
        int asked = 0;
        failures = 0;
        if (copyFails)
            wxRemoveFile(source);
        host.OfferLightroomPreset(nullptr, presetName,
                                  App::PresetOfferDialogs{[&](wxWindow*) { ++asked; return answer; },
                                                          [&](wxWindow*) { ++failures; }});
        return asked;
    }
    bool Installed() const { return wxFileName::FileExists(presets + presetName); }

    ZintraTest::TempFolder temp;
    std::optional<ScopedEnv> env;
    ZintraTest::AppTestHost host;
    // The preset stands beside the test program: a name of this process's
    // own, so that cases running at once in other processes keep their file.
    const wxString presetName = wxString::Format("ZintraTest-offer-%lu.lrtemplate", wxGetProcessId());
    wxString presets, source;
    int failures = 0;
};

TEST_F(PresetOffer, YesInstallsAndTheOfferEnds)
{
    EXPECT_EQ(Offer(wxID_YES), 1);
    EXPECT_TRUE(Installed());
    EXPECT_EQ(Offer(wxID_YES), 0) << "the preset stands in the folder";
    EXPECT_FALSE(std::filesystem::exists(temp / "settings.conf")) << "nothing stored";
}

TEST_F(PresetOffer, NoAsksAgainAndNeverOrClosingStopsForGood)
{
    EXPECT_EQ(Offer(wxID_NO), 1);
    EXPECT_EQ(Offer(wxID_NO), 1);
    EXPECT_FALSE(Installed());
    EXPECT_EQ(Offer(wxID_CANCEL), 1);  // "Never", also the close box
    EXPECT_EQ(Offer(wxID_YES), 0);
    EXPECT_FALSE(Installed());
    // Stored under the prefix as the parameters' layout keeps a bool.
    QV::Host::Param::Parameters stored;
    QV::Host::Param::ParameterEntry flag(QV::Host::Param::ParamKind::Bool, "Install Lightroom", 0, 0, 0);
    flag.value = flag.hardMax = QV::Host::Param::ValueRecord::Bool(true);
    stored.Append(flag);
    ASSERT_TRUE(stored.LoadFromRegistry("Software\\Quorvel\\Zintra\\", temp / "settings.conf"));
    EXPECT_FALSE(stored.GetBoolRaw(0));
}

TEST_F(PresetOffer, AFailedCopyIsReportedAndOfferedAgain)
{
    EXPECT_EQ(Offer(wxID_YES, true), 1);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(Installed());
    EXPECT_EQ(Offer(wxID_NO), 1);
}

TEST_F(PresetOffer, WithoutLightroomNothingIsAsked)
{
    ASSERT_TRUE(wxFileName::Rmdir(presets));
    EXPECT_EQ(Offer(wxID_YES), 0);
}

}  // namespace
