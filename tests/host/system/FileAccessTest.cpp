/*
 * Tests WriteFileReplacing, ReadRegularFile and OwnershipLoss against real files in a TempFolder.
 * A save must replace the content while the new inode keeps the old file's mode, owner, group,
 * extended attributes and ACL. A failed or killed write must leave the old file as it was, and
 * reads must refuse anything that is not a regular file within the size limit. Failures are forced
 * with FileSizeLimit or, in a forked child, with a hard RLIMIT_FSIZE whose SIGXFSZ ends the child
 * mid-write. Most tests end by listing the folder, so a stray temporary file is caught.
 */
#include "host/system/FileAccess.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "tests/host/system/FileSizeLimit.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::System::OwnershipLoss;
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
    // The old content is longer than the new, so a tail left over from an in-place overwrite would
    // show up in the read-back.
    WriteBytes(file, "old content that is longer than the new one");
    // 0640 is not a usual create mode, so finding it afterwards shows the mode was carried over to
    // the new file.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    ASSERT_TRUE(WriteFileReplacing(file, "new"));
    EXPECT_EQ(ReadBytes(file), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the target is left, so the temporary file was renamed onto it and none stayed behind.
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"preset.txt"});
}

TEST(FileAccess, FailedWriteLeavesOldFileAndNoTemporary)
{
    TempFolder folder;
    const auto file = folder / "settings.conf";
    const std::string old = "old";
    WriteBytes(file, old);
    {
        // Eight bytes lets the three-byte old file stand but cuts off the 4096-byte write; the
        // inner scope restores the limit before the old file is read back.
        ZintraTest::FileSizeLimit limit(8);
        EXPECT_FALSE(WriteFileReplacing(file, std::string(4096, 'x')));
    }
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"settings.conf"});
}

TEST(FileAccess, WriteIntoMissingFolderOrOverFolderFails)
{
    TempFolder folder;
    // The parent folder does not exist, so the save has nowhere to put its temporary file and must
    // fail without creating anything.
    EXPECT_FALSE(WriteFileReplacing(folder / "missing/file.txt", "x"));
    std::filesystem::create_directory(folder / "taken");
    // A folder sits at the target path; the save must fail and leave it a folder.
    EXPECT_FALSE(WriteFileReplacing(folder / "taken", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"taken"});
}

TEST(FileAccess, ReadRefusesWhatIsNotASmallRegularFile)
{
    TempFolder folder;
    std::string bytes = "left over";

    EXPECT_EQ(ReadRegularFile(folder / "missing", 100, bytes), ReadResult::Missing);
    // The path exists but is a folder, which gives Unreadable rather than Missing.
    EXPECT_EQ(ReadRegularFile(folder.Path(), 100, bytes), ReadResult::Unreadable);

    // A FIFO without a writer would block a plain open for ever.
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadRegularFile(fifo, 100, bytes), ReadResult::Unreadable);

    const auto file = folder / "file";
    WriteBytes(file, std::string(101, 'a'));
    // The limit is inclusive: 101 bytes are refused at 100 and accepted at 101.
    EXPECT_EQ(ReadRegularFile(file, 100, bytes), ReadResult::Unreadable);
    ASSERT_EQ(ReadRegularFile(file, 101, bytes), ReadResult::Ok);
    // The earlier "left over" contents of bytes were replaced, not appended to.
    EXPECT_EQ(bytes, std::string(101, 'a'));

    // An embedded NUL must survive, so the length comes from the file and not from a C string.
    WriteBytes(file, std::string("a\0b", 3));
    ASSERT_EQ(ReadRegularFile(file, 100, bytes), ReadResult::Ok);
    EXPECT_EQ(bytes, std::string("a\0b", 3));
}

// A save killed part-way, as by kill -9: the child's write passes its file
// size limit and SIGXFSZ ends it there, leaving its temporary file behind.
TEST(FileAccess, KilledSaveLeavesAPrivateTemporaryThatTheNextSaveRemoves)
{
    TempFolder folder;
    const auto file = folder / "private.jpg";
    WriteBytes(file, "the private photograph");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(0);  // a plain create would make the file 0666
        // The default action for SIGXFSZ ends the process, so passing the limit kills the child
        // mid-write instead of failing the write.
        std::signal(SIGXFSZ, SIG_DFL);
        // Soft and hard limits of 4096 bytes, well below the 1 MiB write that follows.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // If this save ever returns, the child exits normally and the signal check below fails.
        WriteFileReplacing(file, std::string(1 << 20, 'r'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the child's save was not cut off";

    std::vector<std::string> names = FolderContents(folder.Path());
    ASSERT_EQ(names.size(), 2u);
    // The folder holds the target and exactly one leftover; pick whichever name is not the target.
    const std::string leftover = names[0] == "private.jpg" ? names[1] : names[0];
    // rfind at position 0 is a starts-with check: a dot, the target's name, ".tmp-", the child's
    // pid and a dash.
    EXPECT_EQ(leftover.rfind(".private.jpg.tmp-" + std::to_string(child) + "-", 0), 0u) << leftover;
    struct stat info {};
    ASSERT_EQ(::stat((folder / leftover).c_str(), &info), 0);
    // With the child's umask at 0, group and other bits can only be clear if the save created its
    // temporary file private itself.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the rendered content was readable by others: " << std::oct
                                       << (info.st_mode & 07777);
    EXPECT_EQ(ReadBytes(file), "the private photograph");

    // The next save of the same file clears it; another file's leftover and a
    // running process's temporary file stay.
    WriteBytes(folder / ".other.jpg.tmp-999999999-0-0", "");
    // The test process's parent is alive, so a temporary file carrying its pid counts as a save
    // still running and must stay.
    const std::string running = ".private.jpg.tmp-" + std::to_string(::getppid()) + "-0-0";
    WriteBytes(folder / running, "");
    ASSERT_TRUE(WriteFileReplacing(file, "rendered"));
    EXPECT_EQ(ReadBytes(file), "rendered");
    EXPECT_EQ(FolderContents(folder.Path()), (std::vector<std::string>{".other.jpg.tmp-999999999-0-0", running,
                                                                       "private.jpg"}));
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The original 0600 carries over to the file that replaced it.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A posix_acl_access value: owner rw, user `reader` r, group r, mask r,
// others nothing.
std::string AccessAcl(std::uint32_t reader)
{
    // Each entry is 8 bytes: a 2-byte tag, a 2-byte permission and a 4-byte id, copied in host
    // byte order.
    auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        char bytes[8];
        std::memcpy(bytes, &tag, 2);
        std::memcpy(bytes + 2, &perm, 2);
        std::memcpy(bytes + 4, &id, 4);
        return std::string(bytes, 8);
    };
    // A 4-byte version header followed by five entries makes 44 bytes; entries with no id carry
    // none.
    const std::uint32_t version = 2, none = 0xFFFFFFFF;
    return std::string(reinterpret_cast<const char*>(&version), 4) + entry(0x01, 6, none) + entry(0x02, 4, reader) +
           entry(0x04, 4, none) + entry(0x10, 4, none) + entry(0x20, 0, none);
}

std::string Attribute(const std::filesystem::path& file, const char* name)
{
    // 256 bytes holds the 44-byte ACL and the one-byte rating.
    char value[256];
    const ssize_t n = ::getxattr(file.c_str(), name, value, sizeof value);
    // On failure the errno text is returned, so a mismatch in the test shows why the attribute was
    // not there.
    return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")" : std::string(value, std::size_t(n));
}

TEST(FileAccess, ReplacedFileKeepsOwnerGroupModeAclAndAttributes)
{
    TempFolder folder;
    const auto file = folder / "bob.png";
    WriteBytes(file, "bob's picture");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Without user attributes the test has nothing to check, so it is skipped rather than failed.
    if (::setxattr(file.c_str(), "user.rating", "5", 1, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    const std::string acl = AccessAcl(4321);
    // The file system may refuse ACLs; the ACL is only compared afterwards if setting it worked.
    const bool aclKept = ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    // Root gives the file to someone else first, as a shared folder has it.
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only root can give the file to uid 65534 and gid 4242; run as the owner, the file stays
        // the test user's.
        ASSERT_EQ(::chown(file.c_str(), 65534, 4242), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_TRUE(WriteFileReplacing(file, "rendered"));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A different inode shows the file was replaced by rename, so everything kept had to be copied
    // onto the new file.
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took its place
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(Attribute(file, "user.rating"), "5");
    if (aclKept) {
        EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
    }
    // An empty text means nothing would be lost.
    EXPECT_EQ(OwnershipLoss(file), "");  // root, or the owner
    EXPECT_EQ(FolderContents(folder.Path()), std::vector<std::string>{"bob.png"});
}

// A process that may not give a file away is told so before it writes.
TEST(FileAccess, OwnershipLossNamesOwnerAndGroupThatCannotBeKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    TempFolder folder;
    // Opened to everyone so that the unprivileged child can create its temporary file in the
    // folder.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    const auto file = folder / "shared.jpg";
    WriteBytes(file, "x");
    // Owner root and group 4242: after dropping root the child can keep neither.
    ASSERT_EQ(::chown(file.c_str(), 0, 4242), 0);
    // 0666 lets the child write the file although it owns nothing.
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An ordinary user in no group but its own.
        const gid_t own = 65534;
        // Groups and gid must change before setuid, since after setuid the child no longer has the
        // right to change them.
        if (::setgroups(1, &own) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const std::string said = OwnershipLoss(file);
        // The message must start with the owner's part and also name the group.
        const bool namesBoth = said.find("its owner root would become") == 0 &&
                               said.find(" and its group 4242 would become") != std::string::npos;
        // The save goes on all the same, with what can be kept.
        const bool saved = WriteFileReplacing(file, "rendered");
        ::_exit(namesBoth && saved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the loss was not named or the save failed; 2: could not drop root";
    EXPECT_EQ(ReadBytes(file), "rendered");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mode is still kept although owner and group could not be.
    EXPECT_EQ(info.st_mode & 07777, 0666u);
}

}  // namespace
