// Every way a load or a save can fail: each one raises a message naming the
// file, and the original file is left byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "tests/host/files/DamagedFiles.h"
#include "tests/host/files/FileFixtures.h"
#include "TestAppHost.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using QV::Host::App::Rect;
using namespace ZintraTest;

namespace {

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    // The names are sorted, so comparing two listings does not depend on directory order; the
    // comparison shows that a failed save left no extra file behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a failing call said, or "" when it did not fail.
std::string FailureOf(const std::function<void()>& call)
{
    // Only QV::Exception is caught, and its message is returned. Any other exception escapes to
    // the test and fails it.
    try {
        call();
    } catch (const QV::Exception& e) {
        return e.what();
    }
    return "";
}

// Root passes every permission check: permission cases run as "nobody" in a
// child process then. The child's answer is its exit code.
int AsOrdinaryUser(const std::function<int()>& body)
{
    // An ordinary user runs the body in this process; only root needs a child process.
    if (::geteuid() != 0)
        return body();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed before the user, because after setuid the process may no longer
        // change its group. Exit code 90 stands apart from SaveOver's codes 0 to 3.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ends through a signal rather than an exit reports 91.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

// Loads `source` and saves it over `target`: 0 when the save failed with a
// message naming the target, 1 when it succeeded, 2 for another failure.
int SaveOver(const std::filesystem::path& source, const std::filesystem::path& target)
{
    // The picture is loaded through one host, then swapped into an image whose host names the
    // target, so SaveFile writes the loaded pixels to the target file.
    AppTestHost loading;
    loading.AddFile(source.string());
    Image image(&loading);
    try {
        image.LoadFile(1, 1.0f, true);
    } catch (...) {
        // Code 3 marks a source that could not be loaded, so it cannot be mistaken for a save
        // result.
        return 3;
    }
    AppTestHost saving;
    saving.AddFile(target.string());
    Image out(&saving);
    out.Swap(image);
    const std::string said = FailureOf([&] { out.SaveFile(); });
    if (said.empty())
        return 1;
    // Code 0 requires the message to contain the target's full path string; a failure that names
    // something else gives 2.
    return said.find(target.string()) != std::string::npos ? 0 : 2;
}

void WritePng(const std::filesystem::path& path)
{
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, path);
}

// A PNG whose header claims width x height pixels (and holds none).
std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    // The header chunk carries the claimed size, and the data chunk holds no pixel rows, so only a
    // size check can reject the file. For example, 100000 x 100000 is 10^10 pixels, which is above
    // the one-gigapixel limit that the case below expects.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR" + Be(width, 4) + Be(height, 4) + std::string{8, 2, 0, 0, 0}) +
           PngChunk("IDAT" + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + PngChunk("IEND");
}

}  // namespace

TEST(ImageFailure, UnreadableFilesRaiseAMessageAndChangeNothing)
{
    // Each case names the file, builds it (the missing case builds nothing), and gives the text
    // the message must contain.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    } cases[] = {
        {"missing.png", [](const auto&) {}, "No such file"},
        {"text.jpg", [](const auto& p) { WriteAll(p, "this is not a picture\n"); }, "not a picture"},
        {"empty.png", [](const auto& p) { WriteAll(p, ""); }, "not a picture"},
        {"truncated.jpg",
         [](const auto& p) {
             SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_JPEG, p, JPEG_QUALITYSUPERB);
             const std::string bytes = ReadAll(p);
             // Half of a JPEG keeps its header but loses pixel data, so only the full load fails.
             WriteAll(p, bytes.substr(0, bytes.size() / 2));
         },
         "cut short"},
        {"truncated.png",
         [](const auto& p) {
             WritePng(p);
             const std::string bytes = ReadAll(p);
             WriteAll(p, bytes.substr(0, bytes.size() * 2 / 3));
         },
         "cut short"},
        {"huge.png", [](const auto& p) { WriteAll(p, PngHeader(100000, 100000)); }, "1 gigapixel"},
        {"huge.gif",
         [](const auto& p) { WriteAll(p, std::string("GIF89a\xff\xff\xff\xff\x00\x00\x00;", 14)); },
         "1 gigapixel"},
        {"folder.png", [](const auto& p) { std::filesystem::create_directory(p); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.Path() / c.name;
        c.make(path);
        // The bytes before the load are kept only for regular files; the missing file and the
        // folder have none.
        const std::string before = std::filesystem::is_regular_file(path) ? ReadAll(path) : "";

        AppTestHost host;
        host.AddFile(path.string());
        // The host's rectangle and a 2 x 2 buffer are set up first so the test can see that a
        // failed load leaves both alone.
        host.SetImageRect(Rect{0, 0, 3, 3}, 0);
        Image image(&host);
        image.Allocate(Rect{0, 0, 2, 2}, 8);
        const std::string said = FailureOf([&] { image.LoadFile(1, 1.0f, true); });
        EXPECT_NE(said.find(path.string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Nothing is taken from a failed load: not the rectangle, not pixels.
        EXPECT_EQ(image.GetRect(), (Rect{0, 0, 2, 2}));
        EXPECT_EQ(host.GetImageRect(), (Rect{0, 0, 3, 3}));
        // A header read fails too, unless only the pixels are damaged.
        if (std::string(c.name).rfind("truncated", 0) != 0) {
            EXPECT_FALSE(FailureOf([&] { image.LoadFile(1, 1.0f, false); }).empty());
        }
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(ReadAll(path), before);
        }
    }
}

TEST(ImageFailure, SavesThatCannotBeDoneLeaveTheOriginalByteForByte)
{
    struct Case {
        const char* name;
        // Makes the original; returns false when the case cannot run here.
        std::function<bool(const std::filesystem::path&)> make;
        const char* says;
    } cases[] = {
        {"readonly.png",
         [](const auto& p) {
             WritePng(p);
             // The case runs only if the chmod to 0444 succeeds.
             return ::chmod(p.c_str(), 0444) == 0;
         },
         "read-only"},
        {"cannot write.pcx",
         [](const auto& p) {
             // A 2 x 2 PCX of three planes, no run-length codes: a format
             // FreeImage reads but cannot write.
             std::string pcx(128, '\0');
             pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
             pcx[8] = 1, pcx[10] = 1;  // xmax, ymax
             pcx[12] = 72, pcx[14] = 72;
             pcx[65] = 3, pcx[66] = 2, pcx[68] = 1;
             for (int row = 0; row < 2; ++row)
                 pcx += std::string{char(0x30), char(0x31), char(0x20), char(0x21), char(0x10), char(0x11)};
             WriteAll(p, pcx);
             return true;
         },
         "cannot write PCX"},
        {"pages.tif",
         [](const auto& p) {
             // FreeImage creates a new file open for writing and keeps the pages in memory; the
             // pages are written when the file is closed.
             FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_TIFF, p.c_str(), TRUE, FALSE, TRUE, 0);
             Bitmap page = MakeFixture(FIT_BITMAP, 24);
             FreeImage_AppendPage(pages, page.get());
             FreeImage_AppendPage(pages, page.get());
             return FreeImage_CloseMultiBitmap(pages, 0) == TRUE;
         },
         "2 pages"},
        {"frames.gif",
         [](const auto& p) {
             FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_GIF, p.c_str(), TRUE, FALSE, TRUE, 0);
             Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
             // The frame is quantized to a palette first, because GIF holds only palette images.
             Bitmap frame(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT));
             for (int i = 0; i < 3; ++i)
                 FreeImage_AppendPage(pages, frame.get());
             return FreeImage_CloseMultiBitmap(pages, 0) == TRUE;
         },
         "3 pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.Path() / c.name;
        ASSERT_TRUE(c.make(path));
        const std::string before = ReadAll(path);
        // The folder listing is taken before the save, so any leftover file from a failed save
        // would show up in the comparison.
        const auto entries = FolderEntries(folder.Path());

        AppTestHost host;
        host.AddFile(path.string());
        Image image(&host);
        // The load must succeed here; only the save is meant to fail.
        ASSERT_NO_THROW(image.LoadFile(1, 1.0f, true));
        const std::string said = FailureOf([&] { image.SaveFile(); });
        EXPECT_NE(said.find(path.string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(FolderEntries(folder.Path()), entries);  // no temporary file left
    }
}

TEST(ImageFailure, ReadOnlyFolderRefusesTheSave)
{
    TempFolder folder;
    // The outer folder is made 0755 so the ordinary user can enter it and read the source.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const auto locked = folder.Path() / "locked";
    std::filesystem::create_directory(locked);
    const auto source = folder.Path() / "source.png";
    WritePng(source);
    ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
    const auto target = locked / "original.png";
    SaveBitmap(MakeFixture(FIT_BITMAP, 32).get(), FIF_PNG, target);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);  // the file itself may be written
    // A 0555 folder forbids creating or renaming entries while the file itself stays writable; the
    // save must still refuse, and the original's bytes must stay unchanged.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string before = ReadAll(target);

    // The save runs as an ordinary user because root would pass the folder's permission check.
    EXPECT_EQ(AsOrdinaryUser([&] { return SaveOver(source, target); }), 0);
    EXPECT_EQ(ReadAll(target), before);
    EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"original.png"});
    ::chmod(locked.c_str(), 0755);
}

TEST(ImageFailure, FullDiskLeavesTheOriginal)
{
    TempFolder folder;
    const auto disk = folder.Path() / "disk";
    std::filesystem::create_directory(disk);
    // Mounting needs privilege; without it the case is skipped rather than failed.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno) << ")";
    struct Unmount {
        std::filesystem::path at;
        // The guard detaches the mount even when an assertion ends the test early.
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    const auto target = disk / "original.png";
    WritePng(target);
    const std::string before = ReadAll(target);
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // The filler grows in 4096-byte blocks until a write or flush fails, which leaves the
        // small disk full.
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    // A picture of noise does not compress: its PNG needs far more than is left.
    const auto source = folder.Path() / "noise.png";
    Bitmap noise(FreeImage_Allocate(256, 256, 24));
    std::uint32_t seed = 12345;
    for (int y = 0; y < 256; ++y) {
        unsigned char* line = FreeImage_GetScanLine(noise.get(), y);
        for (int x = 0; x < 256 * 3; ++x) {
            // A linear congruential step with a fixed seed makes the same noise on every run; the
            // top byte of each state is taken.
            seed = seed * 1664525u + 1013904223u;
            line[x] = static_cast<unsigned char>(seed >> 24);
        }
    }
    // The source is saved outside the small disk so that it can be written.
    SaveBitmap(noise.get(), FIF_PNG, source);

    EXPECT_EQ(SaveOver(source, target), 0);
    EXPECT_EQ(ReadAll(target), before);
    // After the failed save only the filler and the original remain, so no temporary file was left
    // behind.
    EXPECT_EQ(FolderEntries(disk), (std::vector<std::string>{"filler", "original.png"}));
}

TEST(ImageFailure, SavingThroughALinkReplacesItsTargetAndKeepsPermissions)
{
    TempFolder folder;
    const auto real = folder.Path() / "real picture.png";
    WritePng(real);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const auto link = folder.Path() / "link.png";
    std::filesystem::create_symlink(real, link);

    const auto source = folder.Path() / "other.png";
    SaveBitmap(MakeFixture(FIT_BITMAP, 32).get(), FIF_PNG, source);
    // The save through the link must succeed (code 1), unlike the failure cases above.
    EXPECT_EQ(SaveOver(source, link), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    Bitmap saved = LoadBitmap(real);
    // 32 bits per pixel shows the new picture with alpha reached the link's target.
    EXPECT_EQ(FreeImage_GetBPP(saved.get()), 32u);  // the new picture, with alpha
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The target keeps its 0640 mode after being replaced.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ImageFailure, PicturesInAFileAreCounted)
{
    TempFolder folder;
    // Photoshop files: the layer count of their layer information, whatever
    // its sign; a file without layer information is one picture.
    auto psd = [](int layers, bool withLayerInfo) {
        // be writes the low n bytes of v in big-endian order.
        auto be = [](std::uint64_t v, int n) {
            std::string s;
            for (int i = n - 1; i >= 0; --i)
                s += char((v >> (8 * i)) & 0xFF);
            return s;
        };
        std::string d = "8BPS" + be(1, 2) + std::string(6, '\0') + be(3, 2) + be(4, 4) + be(4, 4) + be(8, 2) +
                        be(3, 2);
        d += be(0, 4);                   // colour mode data
        d += be(4, 4) + "ABCD";          // image resources
        if (!withLayerInfo) {
            d += be(0, 4);
        } else {
            d += be(100, 4) + be(90, 4);  // layer and mask information, layer information
            // The count is stored as a signed 16-bit value, so -2 is written as its
            // two's-complement form and is expected to count as 2.
            d += be(std::uint16_t(std::int16_t(layers)), 2) + std::string(90, '\0');
        }
        return d + std::string(64, '\0');
    };
    struct Case {
        int layers;
        bool withInfo;
        int expected;
    } cases[] = {{3, true, 3}, {-2, true, 2}, {0, true, 1}, {1, true, 1}, {0, false, 1}};
    for (const Case& c : cases) {
        const auto path = folder.Path() / "layers.psd";
        WriteAll(path, psd(c.layers, c.withInfo));
        EXPECT_EQ(QV::Host::Files::PictureCount(FIF_PSD, path.string()), c.expected) << c.layers;
    }
    const auto single = folder.Path() / "single.tif";
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_TIFF, single);
    // A TIFF with a single page counts as one picture.
    EXPECT_EQ(QV::Host::Files::PictureCount(FIF_TIFF, single.string()), 1);
}
