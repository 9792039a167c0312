// The preview worker's thread is counted as started only when it runs: a
// thread that cannot be made leaves the viewer without a worker, rendering on
// the calling thread, and the host without the worker's progress sink.
// Not in the sanitizer builds: the sanitizers reserve address space of their
// own, so that a limit on it would stop them first.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "app/ZintHost.h"
#include "app/window/ZintraUI.h"
#include "tests/app/AppTestSupport.h"

#if !ZINTRA_TEST_SANITIZED
namespace {

// The process's address space in bytes.
rlim_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Exit codes: 0 as it should be, 1 started against the limit, 2 the sink or
// the worker left behind, 3 not started once the limit is gone.
int StartUnderATightAddressSpace()
{
    Zintra::ZintHost host;
    host.EnsureParameters(0);
    QV::Host::App::Viewer viewer(&host, host.GetCurrentParameters(), nullptr);
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    // No room for a thread's stack.
    const rlimit tight{AddressSpaceInUse() + (rlim_t(1) << 20), old.rlim_max};
    setrlimit(RLIMIT_AS, &tight);
    const bool started = Zintra::StartPreviewWorker(viewer);
    setrlimit(RLIMIT_AS, &old);
    if (started)
        return 1;
    if (viewer.IsWorkerRunning() || viewer.IsBusy() || host.GetProgressSink())
        return 2;
    if (!Zintra::StartPreviewWorker(viewer) || host.GetProgressSink() != &viewer.Worker().Progress())
        return 3;
    viewer.StopWorker(true);
    return 0;
}

TEST(PreviewWorkerStart, AThreadThatCannotBeMadeLeavesTheViewerWithoutWorkerOrSink)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(StartUnderATightAddressSpace()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
#endif
