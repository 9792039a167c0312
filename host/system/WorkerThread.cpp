/*
 * Runs a function on one owned thread and swallows its exceptions, so none escapes the thread.
 */
#include "host/system/WorkerThread.h"

namespace QV::Host::System {

void WorkerThread::Start(Function function, void* argument)
{
    // Assigning over a still joinable std::thread would call std::terminate.
    Join();
    thread_ = std::thread(&WorkerThread::ThreadProc, function, argument);
}

void WorkerThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void WorkerThread::ThreadProc(Function function, void* argument) noexcept
{
    try {
        function(argument);
    } catch (...) {
    }
}

}  // namespace QV::Host::System
