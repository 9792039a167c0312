#pragma once
// The command line read before the toolkit starts: the usage and a refused
// command line need no display, so `zintra --help` answers on a terminal or
// over a remote shell without one. The options the toolkit takes for itself
// (GTK's --display, --class and the like) are let through to it.
#include <functional>
#include <string>

class wxCmdLineParser;

namespace Zintra {

enum class CommandLineVerdict { Run, Usage, Refused };

struct EarlyCommandLine {
    CommandLineVerdict verdict = CommandLineVerdict::Run;
    std::string usage;  // the usage text (UTF-8), for Usage and Refused
    std::string error;  // what was refused, for Refused
};

// Reads argv (UTF-8) as the application will, its options and parameters
// given by `describe` (the application object's own description).
EarlyCommandLine ReadCommandLineEarly(int argc, char** argv, const std::function<void(wxCmdLineParser&)>& describe);

}  // namespace Zintra
