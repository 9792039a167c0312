#include "host/system/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace QV::Host::System {

namespace {

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    // Closes now and says whether the close succeeded: on some file systems
    // a failed write only shows here.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The longest file name the file systems in use take, in bytes.
constexpr std::size_t MaxNameBytes = 255;

// The target's name as temporary names start with it: cut (at a character
// boundary) so that the whole stays within the name limit even when the
// target's own name is near it.
std::string TargetPart(const std::string& target, std::size_t suffixBytes)
{
    std::size_t keep = std::min(target.size(), MaxNameBytes - 1 - suffixBytes);
    while (keep > 0 && keep < target.size() && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80)
        --keep;  // not inside a UTF-8 sequence
    return target.substr(0, keep);
}

constexpr const char* TemporaryMark = ".tmp-";

// A name no other writer in this folder is using: pid, a per-process counter
// and the clock keep concurrent saves (threads or processes) apart.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<std::uint64_t> counter{0};
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, "%s%ld-%llu-%llx", TemporaryMark, static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)), ticks);
    return "." + TargetPart(target, std::strlen(suffix)) + suffix;
}

// The process that made the temporary file `name` for `target`, or 0 when
// the name is not one of ours for that target.
pid_t TemporaryOwner(const std::string& name, const std::string& target)
{
    const std::size_t mark = name.rfind(TemporaryMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark < 2)
        return 0;
    const std::string part = name.substr(1, mark - 1);
    // A cut target part only where the whole name reached the limit.
    if (part != target && (target.compare(0, part.size(), part) != 0 || name.size() + 4 < MaxNameBytes))
        return 0;
    const char* digits = name.c_str() + mark + std::strlen(TemporaryMark);
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0)
        return 0;
    return static_cast<pid_t>(pid);
}

// Temporary files that earlier saves of `target` left in `folder` when their
// process died part-way (killed, or the machine went down). A file of a
// process still running is another save in progress and stays.
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& target)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = TemporaryOwner(name, target);
        if (pid == 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        stale.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        const std::filesystem::path leftover = folder / name;
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(leftover.c_str());
    }
}

bool IsKeptAttribute(const std::string& name)
{
    return name.rfind("user.", 0) == 0 || name == "system.posix_acl_access";
}

// Every extended attribute of `from` (its access ACL among them) onto the
// open file. The user's own attributes and the ACL must come along; the
// others (security labels, trusted ones) only where the process may set them.
bool CopyAttributes(const std::filesystem::path& from, int to)
{
    bool hasAcl = false;
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    std::vector<char> names;
    while (size > 0) {
        names.resize(static_cast<std::size_t>(size));
        size = ::listxattr(from.c_str(), names.data(), names.size());
        if (size >= 0 || errno != ERANGE)
            break;
        size = ::listxattr(from.c_str(), nullptr, 0);
    }
    if (size < 0 && errno != ENOTSUP && errno != ENODATA)
        return false;
    std::vector<char> value;
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        hasAcl = hasAcl || name == "system.posix_acl_access";
        ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        bool ok = length >= 0;
        if (ok) {
            value.resize(static_cast<std::size_t>(length));
            length = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
            ok = length >= 0 && ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) == 0;
        }
        if (!ok && IsKeptAttribute(name))
            return false;
    }
    // A default ACL of the folder gave the new file an ACL the old one lacked.
    if (!hasAcl && ::fremovexattr(to, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
        return false;
    return true;
}

std::string UserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

bool InGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int n = count > 0 ? ::getgroups(count, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(n, 0), gid) != groups.begin() + std::max(n, 0);
}

}  // namespace

ReadResult ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& bytes)
{
    bytes.clear();
    // Non-blocking so that opening a FIFO does not wait for a writer; it is
    // refused just below anyway.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;

    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ReadResult::Unreadable;
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return ReadResult::Unreadable;

    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            bytes.clear();
            return ReadResult::Unreadable;
        }
        if (n == 0)
            break;
        // The file may have grown since fstat.
        if (bytes.size() + static_cast<std::uint64_t>(n) > maxBytes) {
            bytes.clear();
            return ReadResult::Unreadable;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadResult::Ok;
}

std::optional<std::filesystem::path> ResolveSymbolicLinks(std::filesystem::path path)
{
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec)
            return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;  // a loop of links
}

FolderLock::FolderLock(const std::filesystem::path& folder)
    : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0)
        return;
    int result;
    do
        result = ::flock(fd_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the lock
}

std::string OwnershipLoss(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || ::geteuid() == 0)
        return {};
    std::string lost;
    if (info.st_uid != ::geteuid())
        lost = "its owner " + UserName(info.st_uid) + " would become " + UserName(::geteuid());
    if (!InGroup(info.st_gid))
        lost += (lost.empty() ? "its group " : " and its group ") + GroupName(info.st_gid) + " would become " +
                GroupName(::getegid());
    return lost;
}

bool WriteFileReplacing(const std::filesystem::path& link, std::string_view bytes)
{
    // Through a symbolic link the save replaces the link's target and the
    // link stays: renaming over the link itself would put a plain file in
    // its place and leave the target as it was.
    const std::optional<std::filesystem::path> resolved = ResolveSymbolicLinks(link);
    if (!resolved)
        return false;
    const std::filesystem::path& path = *resolved;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string fileName = path.filename().string();
    if (fileName.empty())
        return false;

    // An existing file keeps its owner, group, permissions, ACL and extended
    // attributes. Its temporary copy is readable by the writer alone until
    // then, so a private picture is never readable by others on its way. A
    // new file gets 0666 less the umask (and the folder's default ACL), as a
    // plain create would.
    struct stat old {};
    const bool hadFile = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    RemoveLeftovers(folder, fileName);

    std::filesystem::path temporary;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temporary = folder / TemporaryName(fileName);
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, hadFile ? 0600 : 0666);
        if (raw < 0 && errno != EEXIST)
            return false;
    }
    if (raw < 0)
        return false;

    FileDescriptor fd(raw);
    bool ok = WriteAll(fd.Get(), bytes);
    if (ok && hadFile) {
        // Owner and group where the process may set them (the pre-check of
        // a write-back says when it may not); the mode last, as a change of
        // owner clears the set-id bits.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd.Get(), old.st_uid, old.st_gid) != 0)
            (void)!::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid);
        ok = CopyAttributes(path, fd.Get()) && ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
    }
    if (ok)
        ok = ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }

    // Make the rename itself durable; the new file is already in place, so a
    // failure here is not a failed save.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    return true;
}

}  // namespace QV::Host::System
