// The command line as it is read before the toolkit starts: the usage and a
// refused command line are decided without a display, and the toolkit's own
// options are let through to it.
#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include <string>
#include <vector>

#include "app/shell/CommandLine.h"

namespace {

using Zintra::CommandLineVerdict;

// The application's description: the toolkit's standard switches and the
// image files.
void Describe(wxCmdLineParser& parser)
{
    parser.AddSwitch("h", "help", "show this help message", wxCMD_LINE_OPTION_HELP);
    parser.AddLongSwitch("verbose", "generate verbose log messages");
    parser.AddParam("image files", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
}

Zintra::EarlyCommandLine Read(std::vector<std::string> words)
{
    words.insert(words.begin(), "/usr/bin/zintra");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return Zintra::ReadCommandLineEarly(static_cast<int>(words.size()), argv.data(), Describe);
}

TEST(CommandLine, HelpAndRefusalsAreDecidedBeforeTheToolkitAndItsOptionsPassThrough)
{
    const struct {
        std::vector<std::string> words;
        CommandLineVerdict verdict;
    } cases[] = {
        {{}, CommandLineVerdict::Run},
        {{"a.jpg", "b c.png"}, CommandLineVerdict::Run},
        {{"--help"}, CommandLineVerdict::Usage},
        {{"-h"}, CommandLineVerdict::Usage},
        {{"a.jpg", "--help"}, CommandLineVerdict::Usage},
        {{"--verbose", "a.jpg"}, CommandLineVerdict::Run},
        {{"--no-such-option"}, CommandLineVerdict::Refused},
        {{"-x", "a.jpg"}, CommandLineVerdict::Refused},
        // "--" ends the options: what follows are file names.
        {{"--", "-x.jpg", "--help"}, CommandLineVerdict::Run},
        // GTK's own options, in both of their spellings.
        {{"--display=:7", "a.jpg"}, CommandLineVerdict::Run},
        {{"--display", ":7", "a.jpg"}, CommandLineVerdict::Run},
        {{"--class", "Photos", "--name=zintra", "--g-fatal-warnings", "a.jpg"}, CommandLineVerdict::Run},
        {{"--gtk-module=canberra-gtk-module", "--help"}, CommandLineVerdict::Usage},
        {{"Größe.jpg"}, CommandLineVerdict::Run},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& w : c.words)
            shown += w + " ";
        SCOPED_TRACE(shown);
        const Zintra::EarlyCommandLine read = Read(c.words);
        EXPECT_EQ(read.verdict, c.verdict) << read.error;
        if (c.verdict == CommandLineVerdict::Run)
            continue;
        // The usage names the program and its parameter, and keeps the
        // toolkit's options out of it.
        EXPECT_EQ(read.usage.rfind("Usage: zintra ", 0), 0u) << read.usage;
        EXPECT_NE(read.usage.find("image files"), std::string::npos) << read.usage;
        EXPECT_EQ(read.usage.find("display"), std::string::npos) << read.usage;
        if (c.verdict == CommandLineVerdict::Refused)
            EXPECT_FALSE(read.error.empty()) << "a refusal says why";
        else
            EXPECT_TRUE(read.error.empty()) << read.error;
    }
}

}  // namespace
