#include "host/system/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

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

// A name no other writer in this folder is using: pid, a per-process counter
// and the clock keep concurrent saves (threads or processes) apart.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<std::uint64_t> counter{0};
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%llu-%llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)), ticks);
    return "." + target + suffix;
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

bool WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes)
{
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
