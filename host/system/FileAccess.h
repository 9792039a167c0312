#pragma once
// Reading and replacing the small text files the program keeps (presets, the
// settings file). Both treat the file as outside input: reading never blocks
// on a special file and never takes more than a stated size; replacing never
// leaves a half-written file where the old one was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace QV::Host::System {

enum class ReadResult {
    Ok,
    Missing,     // no file at the path
    Unreadable,  // not a regular file, too large, or a read failed
};

// Reads the whole of a regular file into `bytes` (cleared first). A FIFO or
// device is refused without being waited on; a file above `maxBytes` is
// refused rather than cut. `bytes` is only meaningful when Ok is returned.
ReadResult ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& bytes);

// The file a path names once every symbolic link at its end is followed
// (a relative link target counts from the link's folder); the path itself
// when it is no link. None for a loop of links or a link that cannot be read.
std::optional<std::filesystem::path> ResolveSymbolicLinks(std::filesystem::path path);

// Writes `bytes` to a new file in the target's folder, flushes it to disk and
// renames it over `path`; when `path` is a symbolic link, over the file it
// leads to, so the link stays a link. A file that was there keeps its
// permission bits, ACL and extended attributes, and its owner and group
// where the process may give them (see OwnershipLoss); until the rename only
// the writer can read the new file. Temporary files that earlier saves of the
// same file left when their process died are removed first. On any failure
// the temporary file is removed, the old file is untouched and false is
// returned.
bool WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

// What WriteFileReplacing cannot keep of the file at `path` because the
// process may not give it away: its owner ("its owner bob would become
// alice") and its group (one the process is not a member of). Empty when
// both are kept, or when there is no such file.
std::string OwnershipLoss(const std::filesystem::path& path);

// An advisory lock on a folder (flock), held from construction to
// destruction; it waits while another holder has it. For read, change and
// replace cycles on one file of the folder that other processes run too. When
// the folder cannot be opened or locked the holder goes on unlocked (Held()
// is false): the lock only orders cooperating writers.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace QV::Host::System
