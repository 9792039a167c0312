#pragma once
// Reading and replacing the small text files the program keeps (presets, the
// settings file). Both treat the file as outside input: reading never blocks
// on a special file and never takes more than a stated size; replacing never
// leaves a half-written file where the old one was.
#include <cstdint>
#include <filesystem>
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

// Writes `bytes` to a new file in the target's folder, flushes it to disk and
// renames it over `path`. A file that was there keeps its permission bits. On
// any failure the temporary file is removed, the old file is untouched and
// false is returned.
bool WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace QV::Host::System
