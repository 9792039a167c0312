// libtiff's warnings and errors never reach the terminal: a TIFF with EXIF
// read and written back says nothing on the standard error stream, and what
// libtiff says goes to the program's log at the verbose level.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/imagtiff.h>
#include <wx/log.h>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <functional>
#include <string>

#include "FileFixtures.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/Image.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// What `body` printed on the standard error stream (file descriptor 2).
std::string StandardErrorOf(const std::function<void()>& body, const std::filesystem::path& scratch)
{
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int into = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(into, 2);
    ::close(into);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return ReadAll(scratch);
}

void AddExif(const std::filesystem::path& path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Quorvel Optics";
    exif["Exif.Image.Orientation"] = std::uint16_t(1);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
    exif["Exif.Photo.DateTimeOriginal"] = "2026:05:01 10:20:30";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    image->writeMetadata();
}

class Collected : public wxLog {
public:
    std::string said;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { said += text.utf8_string() + "\n"; }
};

}  // namespace

TEST(TiffMessages, ATiffWithExifIsReadAndWrittenBackWithoutAWordOnTheTerminal)
{
    TempFolder folder;
    for (const int flags : {0, TIFF_LZW}) {
        SCOPED_TRACE(flags);
        const auto path = folder / "exif.tif";
        SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_TIFF, path, flags);
        AddExif(path);
        const std::string before = ReadAll(path);
        const std::string said = StandardErrorOf(
            [&] {
                for (int round = 0; round < 3; ++round) {
                    AppTestHost host;
                    host.AddFile(path.string());
                    Image image(&host);
                    image.LoadFile(1, 1.0f, true);
                    for (std::int64_t y = 0; y < image.Height(); ++y)
                        for (std::int64_t x = 0; x < image.Width() * 4; ++x)
                            image.Row(y)[x] = static_cast<unsigned char>(255 - image.Row(y)[x]);
                    image.SaveFile();
                }
            },
            folder / "stderr.txt");
        EXPECT_EQ(said, "");
        EXPECT_NE(ReadAll(path), before) << "the file was not written back";
    }
}

TEST(TiffMessages, WhatLibtiffSaysGoesToTheVerboseLog)
{
    TempFolder folder;
    const auto path = folder / "odd.tif";
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_TIFF, path);
    // A tag libtiff does not know, in the first directory.
    AddExif(path);
    {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
        image->readMetadata();
        image->exifData()["Exif.Image.0xc7a1"] = std::uint16_t(7);
        image->writeMetadata();
    }
    // The toolkit's TIFF image handler takes libtiff's messages for itself
    // when it is made (the program registers it at start, after the first
    // file may have been read): they must still reach our log, not its boxes.
    { const wxTIFFHandler registered; }
    Collected log;
    wxLog* previous = wxLog::SetActiveTarget(&log);
    const bool verbose = wxLog::GetVerbose();
    wxLog::SetVerbose(true);
    const std::string said = StandardErrorOf(
        [&] {
            QV::Host::Files::Bitmap loaded(QV::Host::Files::LoadBitmap(FIF_TIFF, path.string(), 0));
            EXPECT_TRUE(loaded);
            wxLog::FlushActive();
        },
        folder / "stderr.txt");
    wxLog::SetVerbose(verbose);
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ(said, "");
    EXPECT_NE(log.said.find("libtiff: "), std::string::npos) << log.said;
}
