// The about box: who made the program, and the notices of what it uses.
#include "app/ZintHost.h"
#include "host/system/MessageBox.h"

namespace Zintra {

std::string ZintHost::AboutText()
{
    std::string text = "Zintra! 3.0\n"
                       "Turns photographs into comic-book, ink and paint-like pictures.\n"
                       "Made by the Zintra developers for Quorvel.";
    // Notices follow the product text; the base class adds none, ZintraPluginApp adds the image
    // library's.
    AppendAboutNotes(text);
    return text;
}

void ZintHost::ShowAbout() { ShowMessageBox(AboutText(), "Zintra!"); }

void ZintHost::AppendAboutNotes(std::string&) {}

int ZintHost::ShowMessageBox(const std::string& text, const std::string& title)
{
    // Asks for an OK button and the information style; the result is whatever ShowMessage returns.
    return ShowMessage(text, title, QV::Host::System::MessageOk | QV::Host::System::MessageInformation);
}

void ZintraPluginApp::AppendAboutNotes(std::string& text)
{
    // Starts with a blank line so the notice stands apart from the product text.
    text += "\n\nThis software uses the FreeImage open source image library. See https://freeimage.sourceforge.io "
            "for details.\nFreeImage is used under the FIPL, version 1.0.";
}

}  // namespace Zintra
