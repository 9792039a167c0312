#pragma once
// GTK's fonts and padding need more room than the layout's fixed widths
// allow for: a fixed width is a least width, and a field or choice grows to
// show its text whole (elsewhere nothing changes where the widths suffice).
// GTK styles a window only once it is shown, so what is measured before that
// is measured again when the frame is first shown (RefitTexts).
#include <wx/choice.h>
#include <wx/textctrl.h>

namespace Zintra::Pages {

// Grows the field's minimum width to show `text` whole, with the caret
// after it, and keeps the text that needs the most room for RefitTexts.
void WidenFieldFor(wxTextCtrl* field, const wxString& text);

// Grows a choice of fixed width to show its widest entry whole beside its
// arrow; a choice of default width is sized for its entries already.
void WidenChoiceForItems(wxChoice* choice);

// Below `window`: every field given a text and every choice measured again.
void RefitTexts(wxWindow* window);

}  // namespace Zintra::Pages
