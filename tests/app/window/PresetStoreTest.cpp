// The stored presets without a window: the list, the names a preset may take,
// and the save, apply and delete flows with every way they can fail.
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "tests/app/window/PresetFixture.h"

namespace ZintraPresetTest {
namespace {

using Zintra::ApplyPreset;
using Zintra::DeletePreset;
using Zintra::PresetFolder;
using Zintra::ResolvePresetTarget;
using Zintra::SavePreset;

// A thumbnail stand-in: a flat picture of the thumbnail's size, fast enough
// for the failure cases.
wxImage FlatThumbnail(const wxImage&)
{
    wxImage image(Zintra::kThumbnailWidth, Zintra::kThumbnailHeight);
    image.SetRGB(wxRect(0, 0, Zintra::kThumbnailWidth, Zintra::kThumbnailHeight), 10, 20, 30);
    return image;
}

const fs::path kSample = SampleFolder() / Zintra::kSampleFileName;

using PresetStore = PresetFixture;

TEST_F(PresetStore, ListsTextFilesOnlySortedWithoutHiddenOnesOrFolders)
{
    for (const char* file : {"b.txt", "a.txt", ".hidden.txt", "c.png", "d.TXT", "e.txt.bak"})
        WriteAll(presetsPath_ / file, "x");
    fs::create_directories(presetsPath_ / "folder.txt");
    const auto names = presets_.List();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"a", "b"}));

    EXPECT_FALSE(PresetFolder(temp_ / "none").List()) << "a missing folder cannot be listed";
    WriteAll(temp_ / "file", "x");
    EXPECT_FALSE(PresetFolder(temp_ / "file").List()) << "a file is no folder";
}

TEST_F(PresetStore, EveryNameGetsTxtUnlessItEndsInTxtAndNamesThatWouldTakeAnotherFileAreRefused)
{
    WriteAll(presetsPath_ / "Old.txt", "Plugin Name: Zintra\r\n");
    WriteAll(presetsPath_ / "orphan.png", "x");
    fs::create_directories(temp_ / "elsewhere");
    WriteAll(temp_ / "elsewhere" / "holiday.png", "a photograph of the user's");

    struct Case {
        fs::path chosen;
        const char* name;       // null: refused
        const char* text;       // the settings file's name
        const char* thumbnail;  // the thumbnail's name
        bool asks;              // the file is there and the dialog did not ask about it
        const char* why;        // part of the reason when refused
    };
    const Case cases[] = {
        {presetsPath_ / "N", "N", "N.txt", "N.png", false, nullptr},
        {presetsPath_ / "N.txt", "N", "N.txt", "N.png", false, nullptr},
        {presetsPath_ / "N.TXT", "N", "N.txt", "N.png", false, nullptr},
        {presetsPath_ / "N.Txt", "N", "N.txt", "N.png", false, nullptr},
        // A dot anywhere else is part of the name: the files are the whole
        // name plus ".txt" and ".png", so the list shows the preset.
        {presetsPath_ / "St. Ives", "St. Ives", "St. Ives.txt", "St. Ives.png", false, nullptr},
        {presetsPath_ / "Portrait v1.5", "Portrait v1.5", "Portrait v1.5.txt", "Portrait v1.5.png", false, nullptr},
        {presetsPath_ / "My.Look", "My.Look", "My.Look.txt", "My.Look.png", false, nullptr},
        {presetsPath_ / "Old.Look", "Old.Look", "Old.Look.txt", "Old.Look.png", false, nullptr},  // not Old's files
        {presetsPath_ / "N.txt.bak", "N.txt.bak", "N.txt.bak.txt", "N.txt.bak.png", false, nullptr},
        {presetsPath_ / "N.png", "N.png", "N.png.txt", "N.png.png", false, nullptr},
        {presetsPath_ / "N.PNG.txt", "N.PNG", "N.PNG.txt", "N.PNG.png", false, nullptr},
        {presetsPath_ / "orphan.png", "orphan.png", "orphan.png.txt", "orphan.png.png", false, nullptr},
        {presetsPath_ / ".txt", nullptr, "", "", false, "begins with"},
        {presetsPath_ / ".hidden", nullptr, "", "", false, "begins with"},
        // "Old" typed: the dialog saw no file of that name, so the save asks.
        {presetsPath_ / "Old", "Old", "Old.txt", "Old.png", true, nullptr},
        {presetsPath_ / "Old.TXT", "Old", "Old.txt", "Old.png", true, nullptr},
        {presetsPath_ / "Old.txt", "Old", "Old.txt", "Old.png", false, nullptr},  // the dialog asked
        {presetsPath_ / "orphan", "orphan", "orphan.txt", "orphan.png", false, nullptr},  // a leftover thumbnail
        {temp_ / "elsewhere" / "holiday", nullptr, "", "", false, "not a preset's thumbnail"},
        {temp_ / "elsewhere" / "look", "look", "look.txt", "look.png", false, nullptr},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto target = ResolvePresetTarget(c.chosen, presets_, why);
        if (!c.name) {
            EXPECT_FALSE(target) << c.chosen;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.chosen << ": " << why;
            continue;
        }
        ASSERT_TRUE(target) << c.chosen << ": " << why;
        EXPECT_EQ(target->name, c.name) << c.chosen;
        EXPECT_EQ(target->text, c.chosen.parent_path() / c.text) << c.chosen;
        EXPECT_EQ(target->thumbnail, c.chosen.parent_path() / c.thumbnail) << c.chosen;
        EXPECT_EQ(target->replacesUnasked, c.asks) << c.chosen;
    }
}

// A preset whose name was typed without ".txt" is replaced only when the
// user says so; a name with a dot in it is saved with ".txt" after it.
TEST_F(PresetStore, AnExistingPresetTypedWithoutTxtIsReplacedOnlyWhenTheUserSaysSo)
{
    const std::string oldText = "Plugin Name: Zintra\r\nVersion Number: 3.0\r\nComic Sensitivity: 12\r\n";
    const std::string oldPng = Zintra::EncodePng(wxImage(5, 5));
    SetLook(Set(), {37.0, 2, true});
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "replace" : "keep");
        WriteAll(presetsPath_ / "AGoth.txt", oldText);
        WriteAll(presetsPath_ / "AGoth.png", oldPng);
        std::vector<fs::path> asked;
        const auto outcome = SavePreset(Set(), presetsPath_ / "AGoth", presets_, kSample, FlatThumbnail,
                                        [&](const fs::path& file) {
                                            asked.push_back(file);
                                            return answer;
                                        });
        EXPECT_EQ(asked, std::vector<fs::path>{presetsPath_ / "AGoth.txt"});
        EXPECT_EQ(outcome.done, answer);
        EXPECT_EQ(outcome.message, "") << "a refusal to replace is the user's, and needs no message";
        const std::string text = ReadAll(presetsPath_ / "AGoth.txt");
        if (answer) {
            EXPECT_NE(text.find("Comic Sensitivity: 37\r\n"), std::string::npos);
            EXPECT_NE(ReadAll(presetsPath_ / "AGoth.png"), oldPng);
            EXPECT_TRUE(outcome.inPresetsFolder);
        } else {
            EXPECT_EQ(text, oldText);
            EXPECT_EQ(ReadAll(presetsPath_ / "AGoth.png"), oldPng);
        }
    }

    // A dot in the name: the files are the whole name plus ".txt" and
    // ".png", the list shows it, and the preset named before the dot keeps
    // its own files.
    const std::string agothPng = ReadAll(presetsPath_ / "AGoth.png");
    const std::string agothText = ReadAll(presetsPath_ / "AGoth.txt");
    SetLook(Set(), {21.0, 1, false});
    const auto look = SavePreset(Set(), presetsPath_ / "AGoth.v2", presets_, kSample, FlatThumbnail);
    ASSERT_TRUE(look.done) << look.message;
    EXPECT_EQ(look.message, "");
    EXPECT_EQ(look.name, "AGoth.v2");
    EXPECT_TRUE(look.inPresetsFolder);
    EXPECT_NE(ReadAll(presetsPath_ / "AGoth.v2.txt").find("Comic Sensitivity: 21\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(presetsPath_ / "AGoth.v2.png"));
    EXPECT_FALSE(fs::exists(presetsPath_ / "AGoth.v2"));
    EXPECT_EQ(ReadAll(presetsPath_ / "AGoth.png"), agothPng);
    EXPECT_EQ(ReadAll(presetsPath_ / "AGoth.txt"), agothText);
    const auto names = presets_.List();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"AGoth", "AGoth.v2"}));

    // Typed again without ".txt": asked about like any other name.
    std::vector<fs::path> asked;
    const auto again = SavePreset(Set(), presetsPath_ / "AGoth.v2", presets_, kSample, FlatThumbnail,
                                  [&](const fs::path& file) {
                                      asked.push_back(file);
                                      return false;
                                  });
    EXPECT_FALSE(again.done);
    EXPECT_EQ(asked, std::vector<fs::path>{presetsPath_ / "AGoth.v2.txt"});

    // A preset file saved under another name before (an older version
    // saved these as typed) stays as it is and is not listed.
    WriteAll(presetsPath_ / "Sharp.look", oldText);
    const auto fresh = SavePreset(Set(), presetsPath_ / "Sharp.look", presets_, kSample, FlatThumbnail);
    ASSERT_TRUE(fresh.done) << fresh.message;
    EXPECT_EQ(ReadAll(presetsPath_ / "Sharp.look"), oldText);
    EXPECT_TRUE(fs::exists(presetsPath_ / "Sharp.look.txt"));
    EXPECT_TRUE(fs::exists(presetsPath_ / "Sharp.look.png"));
    EXPECT_FALSE(fs::exists(presetsPath_ / "Sharp.png"));
}

TEST_F(PresetStore, SaveWritesTheSettingsAndARenderedThumbnailBesideThem)
{
    SetLook(Set(), {37.0, 2, true});
    ZintraAppTest::TestHost& host = host_;
    const auto outcome = SavePreset(Set(), presetsPath_ / "N", presets_, kSample, [&](const wxImage& sample) {
        return Zintra::RenderThumbnailImage(host, host.Set(), sample);
    });
    ASSERT_TRUE(outcome.done) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.name, "N");
    EXPECT_TRUE(outcome.inPresetsFolder);

    const std::string text = ReadAll(presetsPath_ / "N.txt");
    EXPECT_EQ(text.rfind("Plugin Name: Zintra\r\nVersion Number: 3.0\r\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("Comic Sensitivity: 37\r\n"), std::string::npos);

    const auto thumbnail = Zintra::LoadImageFile(presetsPath_ / "N.png");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->GetWidth(), Zintra::kThumbnailWidth);
    EXPECT_EQ(thumbnail->GetHeight(), Zintra::kThumbnailHeight);
    EXPECT_FALSE(thumbnail->HasAlpha());
    // Rendered, not a copy of the sample stretched: the effect changes it.
    const auto sample = Zintra::LoadImageFile(kSample);
    ASSERT_TRUE(sample);
    const wxImage plain = sample->Scale(Zintra::kThumbnailWidth, Zintra::kThumbnailHeight, wxIMAGE_QUALITY_HIGH);
    EXPECT_NE(0, std::memcmp(plain.GetData(), thumbnail->GetData(), 138 * 89 * 3));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(presetsPath_), fs::directory_iterator()), 2);
}

TEST_F(PresetStore, SaveFailuresLeaveWhatWasThereAndSaySo)
{
    const std::string oldText = "Plugin Name: Zintra\r\nVersion Number: 3.0\r\nComic Sensitivity: 12\r\n";
    const std::string oldPng = Zintra::EncodePng(wxImage(5, 5));
    fs::create_directories(presetsPath_ / "Folder.txt");

    struct Case {
        const char* what;
        fs::path chosen;
        std::function<void(QV::Host::Param::Parameters&)> spoil;  // makes the settings unsavable
        const char* reason;
    };
    const Case cases[] = {
        {"unwritable folder", temp_ / "no" / "such" / "folder" / "N", nullptr, "could not be written"},
        {"settings file is a folder", presetsPath_ / "Folder.txt", nullptr, "could not be written"},
        {"settings that cannot be written",
         presetsPath_ / "Old.txt",
         [](QV::Host::Param::Parameters& set) {
             set.SetFloatRaw(std::numeric_limits<double>::quiet_NaN(), P::ComicSensitivity);
         },
         "not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(presetsPath_ / "Old.txt", oldText);
        WriteAll(presetsPath_ / "Old.png", oldPng);
        ZintraAppTest::TestHost host;
        if (c.spoil)
            c.spoil(host.Set());
        const auto outcome = SavePreset(host.Set(), c.chosen, presets_, kSample, FlatThumbnail);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.message.rfind("Unable to save preset: ", 0), 0u) << outcome.message;
        EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << outcome.message;
        EXPECT_EQ(ReadAll(presetsPath_ / "Old.txt"), oldText);
        EXPECT_EQ(ReadAll(presetsPath_ / "Old.png"), oldPng);
        EXPECT_FALSE(fs::exists(presetsPath_ / "Folder.png")) << "a thumbnail put back when its settings fail";
        EXPECT_FALSE(fs::exists(temp_ / "no"));
        const auto names = presets_.List();
        ASSERT_TRUE(names);
        EXPECT_EQ(*names, std::vector<std::string>{"Old"});
    }
}

TEST_F(PresetStore, WithoutAUsableSampleTheSettingsAreSavedWithoutAThumbnail)
{
    struct Case {
        const char* what;
        fs::path sample;
        Zintra::ThumbnailRenderer render;
        const char* reason;
    };
    WriteAll(temp_ / "not-a-picture.jpg", "text, not a JPEG");
    const Case cases[] = {
        {"missing sample", temp_ / "sample.jpg", FlatThumbnail, "is missing or cannot be read"},
        {"sample that is no picture", temp_ / "not-a-picture.jpg", FlatThumbnail, "is missing or cannot be read"},
        {"render that fails", kSample, [](const wxImage&) -> wxImage { throw std::runtime_error("too small"); },
         "could not be rendered: too small"},
        {"render interrupted", kSample, [](const wxImage&) -> wxImage { throw QV::Interrupted(); },
         "could not be rendered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(presetsPath_ / "N.png", "the thumbnail of older settings");
        const auto outcome = SavePreset(Set(), presetsPath_ / "N", presets_, c.sample, c.render);
        EXPECT_TRUE(outcome.done);
        EXPECT_NE(outcome.message.find("was saved without a thumbnail"), std::string::npos) << outcome.message;
        EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << outcome.message;
        EXPECT_EQ(ReadAll(presetsPath_ / "N.txt").rfind("Plugin Name: Zintra\r\n", 0), 0u);
        EXPECT_FALSE(fs::exists(presetsPath_ / "N.png")) << "a thumbnail of other settings stays";
        fs::remove(presetsPath_ / "N.txt");
    }
}

TEST_F(PresetStore, ApplyIsOneUndoStepAndRestoresLeftOutEntriesToTheirDefaults)
{
    const Look defaults = LookOf(Set());
    SetLook(Set(), {37.0, 2, !defaults.comic});
    ASSERT_TRUE(Set().SaveToFile(presetsPath_ / "A.txt", "Zintra", "3.0"));
    // A preset holding one line: everything else comes back at its default.
    WriteAll(presetsPath_ / "B.txt", "Plugin Name: Zintra\r\nVersion Number: 3.0\r\nComic Sensitivity: 55\r\n");

    const Look before{21.0, 1, defaults.comic};
    SetLook(Set(), before);
    const std::size_t steps = Set().UndoList().size();
    auto outcome = ApplyPreset(Set(), presetsPath_ / "A.txt");
    ASSERT_TRUE(outcome.done) << outcome.message;
    EXPECT_EQ(LookOf(Set()), (Look{37.0, 2, !defaults.comic}));
    EXPECT_EQ(Set().UndoList().size(), steps + 1);
    ASSERT_TRUE(Set().Undo());
    EXPECT_EQ(LookOf(Set()), before);

    outcome = ApplyPreset(Set(), presetsPath_ / "B.txt");
    ASSERT_TRUE(outcome.done) << outcome.message;
    EXPECT_EQ(LookOf(Set()), (Look{55.0, defaults.roto, defaults.comic}));
}

TEST_F(PresetStore, ApplyingAMissingUnreadableOrForeignFileChangesNothing)
{
    WriteAll(presetsPath_ / "Foreign.txt", "Plugin Name: Other\r\nVersion Number: 3.0\r\nComic Sensitivity: 55\r\n");
    WriteAll(presetsPath_ / "Headless.txt", "Comic Sensitivity: 55\r\n");
    WriteAll(presetsPath_ / "Empty.txt", "");
    fs::create_directories(presetsPath_ / "Folder.txt");
    ASSERT_EQ(mkfifo((presetsPath_ / "Pipe.txt").c_str(), 0600), 0);

    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"Missing.txt", "is missing"},          {"Folder.txt", "cannot be read"},
        {"Pipe.txt", "cannot be read"},         {"Foreign.txt", "is not a Zintra preset"},
        {"Headless.txt", "is not a Zintra preset"}, {"Empty.txt", "is not a Zintra preset"},
    };
    const Look before{21.0, 1, true};
    SetLook(Set(), before);
    const std::size_t steps = Set().UndoList().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = ApplyPreset(Set(), presetsPath_ / c.file);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.message.rfind("Unable to apply preset: ", 0), 0u) << outcome.message;
        EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << outcome.message;
        EXPECT_EQ(LookOf(Set()), before);
        EXPECT_EQ(Set().UndoList().size(), steps);
    }
}

TEST_F(PresetStore, DeleteRemovesBothFilesAndAFailureKeepsThePreset)
{
    WriteAll(presetsPath_ / "N.txt", "Plugin Name: Zintra\r\n");
    WriteAll(presetsPath_ / "N.png", "png");
    auto outcome = DeletePreset(presets_, "N");
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.message, "");
    EXPECT_FALSE(fs::exists(presetsPath_ / "N.txt"));
    EXPECT_FALSE(fs::exists(presetsPath_ / "N.png"));

    // Without a thumbnail there is nothing more to say.
    WriteAll(presetsPath_ / "T.txt", "Plugin Name: Zintra\r\n");
    outcome = DeletePreset(presets_, "T");
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.message, "");

    // A settings "file" that cannot be removed (a folder with something in
    // it): the preset stays whole.
    fs::create_directories(presetsPath_ / "Stuck.txt" / "inside");
    WriteAll(presetsPath_ / "Stuck.png", "png");
    outcome = DeletePreset(presets_, "Stuck");
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.message.rfind("Unable to delete preset: ", 0), 0u) << outcome.message;
    EXPECT_TRUE(fs::exists(presetsPath_ / "Stuck.txt"));
    EXPECT_TRUE(fs::exists(presetsPath_ / "Stuck.png"));

    // A thumbnail that cannot be removed: the preset is gone, and that is said.
    WriteAll(presetsPath_ / "Half.txt", "Plugin Name: Zintra\r\n");
    fs::create_directories(presetsPath_ / "Half.png" / "inside");
    outcome = DeletePreset(presets_, "Half");
    EXPECT_TRUE(outcome.done);
    EXPECT_NE(outcome.message.find("could not be removed"), std::string::npos) << outcome.message;
    EXPECT_FALSE(fs::exists(presetsPath_ / "Half.txt"));
}

TEST_F(PresetStore, ANonAsciiNameRoundTrips)
{
    const std::string name = "Größe – 漫画 ÿ";
    SetLook(Set(), {42.0, 3, true});
    const auto saved = SavePreset(Set(), presetsPath_ / fs::path(name), presets_, kSample, FlatThumbnail);
    ASSERT_TRUE(saved.done) << saved.message;
    EXPECT_EQ(saved.name, name);
    const auto names = presets_.List();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{name});
    EXPECT_EQ(Zintra::PathFromWx(Zintra::WxFromPath(presets_.TextFile(name))), presets_.TextFile(name));
    EXPECT_TRUE(Zintra::LoadImageFile(presets_.ThumbnailFile(name)));

    SetLook(Set(), {10.0, 1, false});
    ASSERT_TRUE(ApplyPreset(Set(), presets_.TextFile(name)).done);
    EXPECT_EQ(LookOf(Set()), (Look{42.0, 3, true}));
    EXPECT_TRUE(DeletePreset(presets_, name).done);
    EXPECT_TRUE(presets_.List()->empty());
}

TEST(PresetThumbnail, ALargeSampleIsReducedToAboutAMegapixelBeforeItIsRendered)
{
    struct Case {
        int w, h;
        bool reduced;
    };
    for (const Case c : {Case{600, 400, false}, Case{1024, 1024, false}, Case{4000, 3000, true},
                         Case{1025, 1024, true}, Case{16384, 256, true}}) {
        wxImage picture(c.w, c.h);
        float scale = 0.0f;
        const wxImage out = Zintra::ReduceToBudget(picture, scale);
        EXPECT_LE(std::int64_t(out.GetWidth()) * out.GetHeight(), 1048576) << c.w << " x " << c.h;
        EXPECT_GE(out.GetHeight(), 1);
        EXPECT_EQ(scale < 1.0f, c.reduced) << c.w << " x " << c.h;
        if (!c.reduced)
            EXPECT_EQ(out.GetWidth(), c.w);
        else
            EXPECT_NEAR(double(out.GetWidth()) / c.w, scale, 0.01);
    }
}

TEST(PresetThumbnail, ALargeSampleRendersAtTheReducedScale)
{
    // Heavy: a 12-megapixel sample would take the render's full time and
    // memory without the reduction.
    const int w = ZintraAppTest::kSanitized ? 1600 : 4000, h = ZintraAppTest::kSanitized ? 1000 : 3000;
    const auto photo = Zintra::LoadImageFile(kSample);
    ASSERT_TRUE(photo);
    const wxImage sample = photo->Scale(w, h);
    ZintraAppTest::TestHost host;
    const wxImage thumbnail = Zintra::RenderThumbnailImage(host, host.Set(), sample);
    EXPECT_EQ(thumbnail.GetWidth(), Zintra::kThumbnailWidth);
    EXPECT_EQ(thumbnail.GetHeight(), Zintra::kThumbnailHeight);
    EXPECT_THROW(Zintra::RenderThumbnailImage(host, host.Set(), wxImage()), QV::Exception);
    // Too thin to shrink safely: refused before the toolkit resamples it.
    EXPECT_THROW(Zintra::RenderThumbnailImage(host, host.Set(), wxImage(65535, 17)), QV::Exception);
}


TEST(PresetThumbnail, AStoredThumbnailClaimingTooManyPixelsIsNotDecoded)
{
    ZintraAppTest::TempFolder folder;
    // A flat picture just over the cap compresses to a small file; its
    // decode would take far longer and far more memory than a thumbnail.
    const int side = 4097;
    QV::Host::Files::Bitmap flat(FreeImage_Allocate(side, side, 8));
    ASSERT_TRUE(flat);
    const fs::path large = folder / "large.png";
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, flat.get(), large.c_str(), PNG_Z_BEST_COMPRESSION));
    EXPECT_FALSE(Zintra::LoadImageFile(large));
    // Under the cap it loads, and a caller may allow more.
    EXPECT_TRUE(Zintra::LoadImageFile(large, std::uint64_t(side) * side));
    const auto sample = Zintra::LoadImageFile(kSample);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->GetWidth(), 600);
}

// A stored thumbnail or sample that is a JPEG whose EXIF segment claims a
// first directory of 65535 entries in a few bytes, or that holds such a
// JPEG as its JFXX thumbnail: FreeImage's own EXIF reader, which reads the
// header (and decodes the JFXX thumbnail whole), walked past the segment
// and ended the program. It loads as its picture.
TEST(PresetThumbnail, AJpegWhoseExifRunsPastItsSegmentLoads)
{
    ZintraAppTest::TempFolder folder;
    QV::Host::Files::Bitmap picture(FreeImage_Allocate(16, 8, 24));
    ASSERT_TRUE(picture);
    const fs::path plain = folder / "plain.jpg", damaged = folder / "damaged.jpg";
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, picture.get(), plain.c_str(), 90));
    std::ifstream in(plain, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(original.size(), 2u);
    // "II", 42, the first directory at 8: 65535 entries, of which the
    // segment holds none.
    const std::string exif("Exif\0\0II\x2A\0\x08\0\0\0\xFF\xFF", 16);
    std::string withExif = original;
    withExif.insert(2, std::string("\xFF\xE1", 2) + char(0) + char(2 + exif.size()) + exif);
    // A JFXX extension whose JPEG thumbnail is that file.
    const std::string jfxx = std::string("JFXX\0\x10", 6) + withExif;
    std::string withThumbnail = original;
    withThumbnail.insert(2, std::string("\xFF\xE0", 2) + char((2 + jfxx.size()) >> 8) +
                                char((2 + jfxx.size()) & 0xFF) + jfxx);
    for (const std::string& jpeg : {withExif, withThumbnail}) {
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << jpeg;
        const auto loaded = Zintra::LoadImageFile(damaged);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetWidth(), 16);
        EXPECT_EQ(loaded->GetHeight(), 8);
    }
}

}  // namespace
}  // namespace ZintraPresetTest
