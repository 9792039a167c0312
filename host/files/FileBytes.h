#pragma once
// Bytes of a file as the structure checks read them: at an offset, or one
// after another through a buffer, never past the end of the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace QV::Host::Files {

class FileBytes {
public:
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::uint64_t Size() const { return size_; }

    // n bytes at offset; false when they are not all in the file.
    bool ReadAt(std::uint64_t offset, unsigned char* out, std::size_t n);
    // Sequential reads from the offset last sought.
    bool Seek(std::uint64_t offset);
    bool Byte(unsigned char& b);
    // Reads up to and including the next byte of `value` (a JPEG's
    // entropy-coded data is searched so for its markers); false at the end
    // of the file, every byte read.
    bool SkipPast(unsigned char value);
    bool Skip(std::uint64_t n);
    // The offset of the next sequential byte.
    std::uint64_t Position() const { return position_; }

private:
    // Whether a byte is in the buffer, reading the next block when it is
    // used up; false at the end of the file.
    bool Buffered();

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    unsigned char buffer_[65536];
    std::size_t filled_ = 0, at_ = 0;
};

// A string's bytes read as FileBytes reads a file's: the walkers that go
// over a file's structure go over the bytes written for it the same way.
// Holds the string by reference, so its size is always the string's own.
class StringBytes {
public:
    explicit StringBytes(const std::string& bytes) : bytes_(bytes) {}
    std::uint64_t Size() const { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, unsigned char* out, std::size_t n) const
    {
        if (offset > bytes_.size() || n > bytes_.size() - offset)
            return false;
        bytes_.copy(reinterpret_cast<char*>(out), n, std::size_t(offset));
        return true;
    }
    bool Seek(std::uint64_t offset)
    {
        if (offset > bytes_.size())
            return false;
        position_ = offset;
        return true;
    }
    bool Byte(unsigned char& b)
    {
        if (position_ >= bytes_.size())
            return false;
        b = static_cast<unsigned char>(bytes_[std::size_t(position_++)]);
        return true;
    }
    bool SkipPast(unsigned char value)
    {
        const std::size_t from = std::size_t(std::min<std::uint64_t>(position_, bytes_.size()));
        const std::size_t at = bytes_.find(static_cast<char>(value), from);
        position_ = at == std::string::npos ? bytes_.size() : at + 1;
        return at != std::string::npos;
    }
    std::uint64_t Position() const { return position_; }

private:
    const std::string& bytes_;
    std::uint64_t position_ = 0;
};

// Closes a file opened with fopen when its owner goes.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// n bytes at `offset` of an open file; false when they are not all there.
inline bool ReadAt(std::FILE* f, long offset, unsigned char* out, std::size_t n)
{
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

inline std::uint64_t BigEndian(const unsigned char* p, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The n bytes at `at` of `bytes`, most significant first; the caller has
// checked that they are there.
inline std::uint64_t BigEndianAt(const std::string& bytes, std::size_t at, int n)
{
    return BigEndian(reinterpret_cast<const unsigned char*>(bytes.data()) + at, n);
}

inline std::uint64_t LittleEndian(const unsigned char* p, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Writes the n low bytes of `value` at `at`, least significant first.
inline void PutLittleEndian(std::string& out, std::size_t at, std::uint64_t value, int n)
{
    for (int i = 0; i < n; ++i)
        out[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

}  // namespace QV::Host::Files
