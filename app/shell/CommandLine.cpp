/*
 * Parses the command line before the toolkit starts. The arguments are converted from UTF-8 into
 * wide strings, and the caller's describe callback adds the application's options. Hidden entries
 * let the GTK options through, and the parser's messages are collected instead of printed. A clean
 * parse leaves the verdict at Run; help or an error also fills in the usage text and the error
 * text for the caller to print.
 */
#include "app/shell/CommandLine.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include <string>
#include <vector>

namespace Zintra {

namespace {

// The options GTK and GDK read and remove before the application sees the
// command line; refusing them here would refuse what the toolkit accepts.
struct ToolkitOption {
    const char* name;
    bool takesValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"display", true},      {"class", true},     {"name", true},         {"gtk-module", true},
    {"g-fatal-warnings", false}, {"gtk-debug", true}, {"gtk-no-debug", true}, {"gdk-debug", true},
    {"gdk-no-debug", true},
};

// Collects what the parser says about a refused command line.
class CollectedOutput : public wxMessageOutput {
public:
    void Output(const wxString& text) override { said += text; }
    wxString said;
};

}  // namespace

EarlyCommandLine ReadCommandLineEarly(int argc, char** argv, const std::function<void(wxCmdLineParser&)>& describe)
{
    // The words vector owns the text that the pointers point into, so it must not grow after the
    // second loop.
    std::vector<std::wstring> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(wxString::FromUTF8(argv[i]).ToStdWstring());
    std::vector<wxChar*> pointers;
    for (std::wstring& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);

    wxCmdLineParser parser(argc, pointers.data());
    describe(parser);
    for (const ToolkitOption& option : kToolkitOptions) {
        if (option.takesValue)
            parser.AddLongOption(option.name, wxEmptyString, wxCMD_LINE_VAL_STRING, wxCMD_LINE_HIDDEN);
        else
            parser.AddLongSwitch(option.name, wxEmptyString, wxCMD_LINE_HIDDEN);
    }

    CollectedOutput collected;
    wxMessageOutput* previous = wxMessageOutput::Set(&collected);
    // Parse(false) returns 0 on success, -1 for help and a positive value on an error; its
    // messages go to the collector until the previous output is put back.
    const int result = parser.Parse(false);
    wxMessageOutput::Set(previous);

    EarlyCommandLine out;
    if (result == 0)
        return out;
    out.verdict = result < 0 ? CommandLineVerdict::Usage : CommandLineVerdict::Refused;
    out.usage = parser.GetUsageString().utf8_string();
    out.error = collected.said.utf8_string();
    return out;
}

}  // namespace Zintra
