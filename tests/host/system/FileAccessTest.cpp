#include "host/system/FileAccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/host/system/FileSizeLimit.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::System::ReadRegularFile;
using QV::Host::System::ReadResult;
using QV::Host::System::WriteFileReplacing;
using ZintraTest::FolderContents;
using ZintraTest::ReadBytes;
using ZintraTest::TempFolder;
using ZintraTest::WriteBytes;

TEST(FileAccess, ReplacesContentAndKeepsPermissions)
{
    TempFolder folder;
    const auto file = folder / "preset.txt";
    WriteBytes(file, "old content that is longer than the new one");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    ASSERT_TRUE(WriteFileReplacing(file, "new"));
    EXPECT_EQ(ReadBytes(file), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"preset.txt"});
}

TEST(FileAccess, FailedWriteLeavesOldFileAndNoTemporary)
{
    TempFolder folder;
    const auto file = folder / "settings.conf";
    const std::string old = "old";
    WriteBytes(file, old);
    {
        ZintraTest::FileSizeLimit limit(8);
        EXPECT_FALSE(WriteFileReplacing(file, std::string(4096, 'x')));
    }
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"settings.conf"});
}

TEST(FileAccess, WriteIntoMissingFolderOrOverFolderFails)
{
    TempFolder folder;
    EXPECT_FALSE(WriteFileReplacing(folder / "missing/file.txt", "x"));
    std::filesystem::create_directory(folder / "taken");
    EXPECT_FALSE(WriteFileReplacing(folder / "taken", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"taken"});
}

TEST(FileAccess, ReadRefusesWhatIsNotASmallRegularFile)
{
    TempFolder folder;
    std::string bytes = "left over";

    EXPECT_EQ(ReadRegularFile(folder / "missing", 100, bytes), ReadResult::Missing);
    EXPECT_EQ(ReadRegularFile(folder.Path(), 100, bytes), ReadResult::Unreadable);

    // A FIFO without a writer would block a plain open for ever.
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadRegularFile(fifo, 100, bytes), ReadResult::Unreadable);

    const auto file = folder / "file";
    WriteBytes(file, std::string(101, 'a'));
    EXPECT_EQ(ReadRegularFile(file, 100, bytes), ReadResult::Unreadable);
    ASSERT_EQ(ReadRegularFile(file, 101, bytes), ReadResult::Ok);
    EXPECT_EQ(bytes, std::string(101, 'a'));

    WriteBytes(file, std::string("a\0b", 3));
    ASSERT_EQ(ReadRegularFile(file, 100, bytes), ReadResult::Ok);
    EXPECT_EQ(bytes, std::string("a\0b", 3));
}

}  // namespace
