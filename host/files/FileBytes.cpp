// A file's bytes at an offset or one after another, through a buffer.
#include "host/files/FileBytes.h"

#include <cstring>

namespace QV::Host::Files {

FileBytes::FileBytes(const std::string& path) : file_(std::fopen(path.c_str(), "rb"))
{
    // When the file cannot be opened or its end cannot be found, size_ stays 0. After this the
    // file's position is left at its end, so sequential reads give nothing until Seek.
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
        const long end = std::ftell(file_);
        size_ = end > 0 ? std::uint64_t(end) : 0;
    }
}

FileBytes::~FileBytes()
{
    if (file_)
        std::fclose(file_);
}

bool FileBytes::ReadAt(std::uint64_t offset, unsigned char* out, std::size_t n)
{
    // Checking n against size_ - offset, once offset <= size_ holds, cannot overflow as offset + n
    // could; offset equal to size_ with n of 0 succeeds.
    if (!file_ || offset > size_ || n > size_ - offset)
        return false;
    filled_ = at_ = 0;  // the sequential buffer no longer matches the file position
    position_ = offset + n;
    return std::fseek(file_, long(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file_) == n;
}

bool FileBytes::Seek(std::uint64_t offset)
{
    if (!file_ || offset > size_ || std::fseek(file_, long(offset), SEEK_SET) != 0)
        return false;
    filled_ = at_ = 0;
    position_ = offset;
    return true;
}

bool FileBytes::Buffered()
{
    if (at_ < filled_)
        return true;
    if (!file_)
        return false;
    // The refill reads from wherever Seek or ReadAt last left the file.
    filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    at_ = 0;
    return filled_ > 0;
}

bool FileBytes::Byte(unsigned char& b)
{
    if (!Buffered())
        return false;
    b = buffer_[at_++];
    ++position_;
    return true;
}

bool FileBytes::SkipPast(unsigned char value)
{
    while (Buffered()) {
        const auto* found = static_cast<const unsigned char*>(std::memchr(buffer_ + at_, value, filled_ - at_));
        // The found byte is counted as read: with at_ 10 and the byte at index 14, n is 5 and at_
        // becomes 15.
        const std::size_t n = found ? std::size_t(found - buffer_) + 1 - at_ : filled_ - at_;
        at_ += n;
        position_ += n;
        if (found)
            return true;
    }
    return false;
}

bool FileBytes::Skip(std::uint64_t n)
{
    const std::uint64_t buffered = filled_ - at_;
    if (n <= buffered) {
        at_ += std::size_t(n);
        position_ += n;
        return true;
    }
    if (position_ > size_ || n > size_ - position_)
        return false;
    // The seek starts from position_, the logical offset, and not from the file's own position,
    // which is past the buffered bytes.
    return Seek(position_ + n);
}

}  // namespace QV::Host::Files
