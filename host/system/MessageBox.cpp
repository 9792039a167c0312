/*
 * Turns the host's message flags into a wxMessageDialog style, shows the dialog modally and maps
 * its result back to the host's 1, 2 or 3. The text first passes through BreakLongWords, which
 * inserts line breaks into long unbroken runs.
 */
#include "host/system/MessageBox.h"

#include <wx/msgdlg.h>

namespace QV::Host::System {

long MessageBoxStyle(unsigned flags)
{
    long style = 0;
    // With neither OK nor Yes/No, the box gets a lone OK button. For example, 0x6 (Yes/No plus
    // Cancel) gives wxYES_NO | wxCANCEL | wxYES_DEFAULT.
    if (flags & MessageOk)
        style |= wxOK | ((flags & MessageCancel) ? wxCANCEL : 0);
    else if (flags & MessageYesNo)
        style |= wxYES_NO | ((flags & MessageCancel) ? wxCANCEL : 0) |
                 ((flags & MessageDefaultSecond) ? wxNO_DEFAULT : wxYES_DEFAULT);
    else
        style |= wxOK;

    if (flags & MessageWarning)
        style |= wxICON_WARNING;
    else if (flags & MessageError)
        style |= wxICON_ERROR;
    else if (flags & MessageInformation)
        style |= wxICON_INFORMATION;
    else if (flags & MessageQuestion)
        style |= wxICON_QUESTION;
    else
        style |= wxICON_NONE;
    return style;
}

int MessageBoxAnswer(int dialogResult)
{
    if (dialogResult == wxID_CANCEL)
        return 2;
    if (dialogResult == wxID_NO)
        return 3;
    // Everything else, including wxID_OK and wxID_YES, answers 1.
    return 1;
}

wxString BreakLongWords(const wxString& text)
{
    const auto isBlank = [](wxUniChar c) { return c == ' ' || c == '\n' || c == '\t'; };
    const auto isSeparator = [](wxUniChar c) { return c == '/' || c == '.' || c == '_' || c == '-'; };
    wxString out;
    std::size_t runStart = 0;  // where the present run of non-blanks begins in out
    for (wxUniChar c : text) {
        out += c;
        if (isBlank(c)) {
            runStart = out.length();
            continue;
        }
        // A run reaching 60 characters gets a break after the last separator found past runStart +
        // 30, or else right after the current character. runStart then moves past the inserted
        // newline, so any characters already after the break count toward the next run.
        if (out.length() - runStart < kLongestBoxWord)
            continue;
        // After the last separator in the run's second half, else here.
        std::size_t at = out.length();
        for (std::size_t k = out.length(); k > runStart + kLongestBoxWord / 2; --k)
            if (isSeparator(out[k - 1])) {
                at = k;
                break;
            }
        out.insert(at, 1, '\n');
        runStart = at + 1;
    }
    return out;
}

int ShowMessageBox(wxWindow* parent, const std::string& text, const std::string& title, unsigned flags)
{
    wxMessageDialog dialog(parent, BreakLongWords(wxString::FromUTF8(text)), wxString::FromUTF8(title),
                           MessageBoxStyle(flags) | wxCENTRE);
    return MessageBoxAnswer(dialog.ShowModal());
}

}  // namespace QV::Host::System
