#include "host/system/FileAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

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

// A name no other writer in this folder is using: pid, a per-process counter
// and the clock keep concurrent saves (threads or processes) apart. The
// target's name is cut (at a character boundary) so that the whole stays
// within the name limit even when the target's own name is near it.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<std::uint64_t> counter{0};
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%llu-%llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)), ticks);
    std::size_t keep = std::min(target.size(), MaxNameBytes - 1 - std::strlen(suffix));
    while (keep > 0 && keep < target.size() && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80)
        --keep;  // not inside a UTF-8 sequence
    return "." + target.substr(0, keep) + suffix;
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

    // An existing file keeps its permissions; a new one gets 0666 less the
    // umask, as a plain create would.
    struct stat old {};
    const bool hadFile = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::filesystem::path temporary;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temporary = folder / TemporaryName(fileName);
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (raw < 0 && errno != EEXIST)
            return false;
    }
    if (raw < 0)
        return false;

    FileDescriptor fd(raw);
    bool ok = WriteAll(fd.Get(), bytes);
    if (ok && hadFile)
        ok = ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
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
