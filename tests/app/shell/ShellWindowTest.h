#pragma once
// What the application's window tests share: the product host with its
// message boxes answered at once and kept, and a start that puts the user's
// folders (settings, presets) into the test's own.
#include <wx/image.h>

#include <wx/gdicmn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/ZintHost.h"
#include "app/shell/ExitStatus.h"
#include "tests/host/param/ToolkitDisplay.h"

namespace ZintraTest {

// Message boxes answered at once (so that a render started by mistake runs to
// its end instead of waiting for a click) and kept for the test to read.
class AnsweringHost : public Zintra::ZintraPluginApp {
public:
    int DisplayMessageBox(wxWindow*, const std::string& text, const std::string&, unsigned) override
    {
        boxes.push_back(text);
        return 1;
    }
    std::vector<std::string> boxes;
};

// Starts the toolkit and its image handlers, points the user's settings and
// data folders into `folder` and clears the exit reason; false without a
// display (the test then skips).
inline bool StartWindowTest(const std::filesystem::path& folder)
{
    if (!ToolkitOnDisplay())
        return false;
    wxInitAllImageHandlers();
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    Zintra::SetExitReason(Zintra::ExitReason::None);
    return true;
}

// The place and size the X server gives the window `id` (a number, or a
// shell expression that prints one), read from xwininfo: not what the
// toolkit believes them to be.
inline wxRect WindowOnServer(const std::string& id)
{
    std::map<std::string, int> values;
    if (std::FILE* out = popen(("xwininfo -id \"" + id + "\"").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            const std::string text(line);
            const size_t colon = text.find(':'), start = text.find_first_not_of(' ');
            if (colon != std::string::npos && start < colon)
                values[text.substr(start, colon - start)] = std::atoi(text.c_str() + colon + 1);
        }
        pclose(out);
    }
    return wxRect(values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                  values["Height"]);
}

}  // namespace ZintraTest
