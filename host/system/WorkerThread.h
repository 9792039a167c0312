#pragma once
// A long-lived worker thread (the batch render, the viewer's background
// worker): started by its constructor or Start, joined by Join, by the next
// Start or by the destructor. Whatever the function throws is swallowed: the
// functions run here report their own failures first.
#include <thread>

namespace QV::Host::System {

class WorkerThread {
public:
    using Function = void (*)(void* argument);

    WorkerThread() = default;
    WorkerThread(Function function, void* argument) { Start(function, argument); }
    ~WorkerThread() { Join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void Start(Function function, void* argument);
    void Join();
    bool Running() const noexcept { return thread_.joinable(); }

private:
    static void ThreadProc(Function function, void* argument) noexcept;
    std::thread thread_;
};

}  // namespace QV::Host::System
