#pragma once
// Message boxes through the toolkit, with the host's own flag bits: OK 0x1,
// Yes/No 0x2, Cancel 0x4, second button default 0x20, warning 0x1000, error
// 0x2000, question 0x4000, information 0x8000. A box answers 1 (OK, Yes),
// 2 (Cancel) or 3 (No). Call only on the GUI thread.
#include <wx/string.h>

#include <string>

class wxWindow;

namespace QV::Host::System {

enum MessageFlags : unsigned {
    MessageOk = 0x1,
    MessageYesNo = 0x2,
    MessageCancel = 0x4,
    MessageDefaultSecond = 0x20,
    MessageWarning = 0x1000,
    MessageError = 0x2000,
    MessageQuestion = 0x4000,
    MessageInformation = 0x8000,
};

// The wxMessageDialog style of a set of flags: buttons (OK wins over Yes/No),
// the default button and one icon (warning, error, information, question, in
// that order of precedence).
long MessageBoxStyle(unsigned flags);
// 1, 2 or 3 for the dialog's answer (wxID_CANCEL 2, wxID_NO 3, others 1).
int MessageBoxAnswer(int dialogResult);

// The longest run of characters without a blank that a box's line holds.
inline constexpr std::size_t kLongestBoxWord = 60;
// `text` with a line break in every run of more than kLongestBoxWord
// characters without a blank (a long file or preset name), after a '/', '.',
// '_' or '-' near the limit where there is one. A box breaks its lines only
// at blanks: an unbroken name makes it wider than the screen. Every box that
// may name a file or preset shows its text through this.
wxString BreakLongWords(const wxString& text);

// A modal box with UTF-8 text and title; without a parent it is modal to
// the whole application.
int ShowMessageBox(wxWindow* parent, const std::string& text, const std::string& title, unsigned flags);

}  // namespace QV::Host::System
