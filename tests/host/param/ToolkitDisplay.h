#pragma once
// Starts the toolkit once per test process on the display (Xvfb under the
// test command). False without a display: window tests then skip.
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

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

}  // namespace ZintraTest
