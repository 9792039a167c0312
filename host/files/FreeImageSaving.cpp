// FreeImage's writers into a string whose gaps are zero.
#include "host/files/FreeImageSaving.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace QV::Host::Files {

namespace {

// The in-memory stream FreeImage's writer drives: the bytes so far and the position of the next
// read or write. A seek may leave `at` past the end of `bytes`.
struct Sink {
    std::string bytes;
    std::uint64_t at = 0;
};

unsigned SinkWrite(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* sink = static_cast<Sink*>(handle);
    // The product is taken in 64 bits so that two large unsigned counts cannot wrap before the
    // size check.
    const std::uint64_t n = std::uint64_t(size) * count;
    if (n == 0)
        return count;
    // Growing a string fills with zeros: a gap left by a seek past the end
    // is written as zeros.
    if (sink->at + n > sink->bytes.size())
        sink->bytes.resize(std::size_t(sink->at + n));
    // The copy follows the resize, so the span from `at` to `at + n` always lies inside `bytes`,
    // even after a seek past the end.
    std::memcpy(sink->bytes.data() + sink->at, buffer, std::size_t(n));
    sink->at += n;
    return count;
}

unsigned SinkRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* sink = static_cast<Sink*>(handle);
    if (size == 0 || sink->at >= sink->bytes.size())
        return 0;
    // Only whole items are read. For example, with 10 bytes left, size 4 and count 5, min(5, 2)
    // gives 2 items: 8 bytes are copied and `at` moves on by 8.
    const unsigned items = unsigned(std::min<std::uint64_t>(count, (sink->bytes.size() - sink->at) / size));
    std::memcpy(buffer, sink->bytes.data() + sink->at, std::size_t(items) * size);
    sink->at += std::uint64_t(items) * size;
    return items;
}

int SinkSeek(fi_handle handle, long offset, int origin)
{
    auto* sink = static_cast<Sink*>(handle);
    const std::int64_t base = origin == SEEK_SET ? 0 :
                              origin == SEEK_CUR ? std::int64_t(sink->at) :
                              origin == SEEK_END ? std::int64_t(sink->bytes.size()) :
                                                   -1;
    // An unknown origin gives a base of -1 and is refused, as is a target before 0. A target past
    // the end is accepted, and the next write fills the gap.
    if (base < 0 || base + offset < 0)
        return -1;
    sink->at = std::uint64_t(base + offset);
    return 0;
}

long SinkTell(fi_handle handle) { return long(static_cast<Sink*>(handle)->at); }

}  // namespace

bool SaveToBytes(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, int flags, std::string& out)
{
    // Cleared first, so that every failing return leaves `out` empty.
    out.clear();
    Sink sink;
    FreeImageIO functions{&SinkRead, &SinkWrite, &SinkSeek, &SinkTell};
    // An empty result counts as failure even when the writer reports success.
    if (!FreeImage_SaveToHandle(format, bitmap, &functions, &sink, flags) || sink.bytes.empty())
        return false;
    out.swap(sink.bytes);
    return true;
}

}  // namespace QV::Host::Files
