#pragma once
// The only door between the effect code and whatever application runs it:
// memory, worker threads, progress and cancellation.
#include <cstdint>

namespace Plugin {

class Host;

// How a cancelled render leaves the effect code. Deliberately empty.
struct Interrupted {};

// A band worker: (host, ignored, band index, band count, data). The result is
// not used.
using WorkerFunction = int (*)(Host* host, const void* ignored, std::uint64_t index,
                               std::uint64_t count, void* data);

class Host {
public:
    virtual ~Host() = default;
    virtual bool Query() { return true; }
    // Never returns null: running out of memory throws std::bad_alloc.
    virtual void* Allocate(std::uint64_t size) = 0;
    // Takes a pointer from Allocate, or null (ignored).
    virtual void Free(void* block) = 0;
    virtual void* NewBuffer(std::uint64_t size) = 0;
    virtual void DeleteBuffer(void* handle) = 0;
    virtual void* BufferData(void* handle) = 0;
    // At least 1.
    virtual std::uint64_t GetThreadCount() = 0;
    // 0 means one thread per processor.
    virtual void SetThreadCount(std::uint64_t count) = 0;
    // Runs worker(host, &i, i, count, data) for i in [0, count) and returns
    // only after every call ended; a failed call is thrown again here as
    // std::bad_alloc, Plugin::Interrupted or QV::Exception.
    virtual int RunParallel(WorkerFunction worker, void* data, std::uint64_t count) = 0;
    // Cancellation check: throws Plugin::Interrupted when the render must stop.
    // A null level means the host's default (outermost) level.
    virtual void Tick(const int* /*level*/, std::uint64_t /*a*/, std::uint64_t /*b*/) {}
    virtual void Progress(const int* /*level*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

}  // namespace Plugin
