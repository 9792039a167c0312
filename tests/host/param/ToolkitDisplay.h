#pragma once
// Starts the toolkit once per test process on the display (Xvfb under the
// test command). False without a display: window tests then skip.
#include <wx/app.h>
#include <wx/init.h>

#include <wx/utils.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/WaitFor.h"

namespace ZintraTest {

inline bool ToolkitOnDisplay()
{
    static const bool started = [] {
        if (!std::getenv("DISPLAY"))
            return false;
        static int argc = 1;
        static char name[] = "zintra-test";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        return wxEntryStart(argc, argv);
    }();
    return started;
}

// Runs the events the toolkit has queued (deferred calls among them).
inline void RunPendingEvents()
{
    if (!wxTheApp)  // no display: the toolkit was never started
        return;
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// Runs the toolkit's events until `done` holds or the (generous) time is up;
// returns whether it came.
template <class Done>
bool PumpUntil(Done&& done, std::chrono::milliseconds limit = kPatience)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        RunPendingEvents();
        wxMilliSleep(10);
    }
    return true;
}

}  // namespace ZintraTest
