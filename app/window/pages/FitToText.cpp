/*
 * Lets text fields and choices grow so their text fits, and never shrinks them. WidenFieldFor
 * raises a field's minimum width and keeps the widest text it was given on the field as client
 * data. RefitTexts later walks a window tree depth first and measures each such field against its
 * kept text, and every choice against its entries, again.
 */
#include "app/window/pages/FitToText.h"

#include <wx/clntdata.h>

namespace Zintra::Pages {
namespace {

// The text a field must show whole, kept with the field.
class ShownText : public wxClientData {
public:
    explicit ShownText(const wxString& text) : text(text) {}
    wxString text;
};

int WidthFor(wxTextCtrl* field, const wxString& text)
{
    // The text is measured with one space added, and GetSizeFromTextSize turns that width into the
    // whole control's width, borders included.
    return field->GetSizeFromTextSize(field->GetTextExtent(text + " ").x).x;
}

void Widen(wxTextCtrl* field, int needed)
{
    if (field->GetEffectiveMinSize().x < needed)
        field->SetMinSize(wxSize(needed, field->GetMinSize().y));
}

}  // namespace

void WidenFieldFor(wxTextCtrl* field, const wxString& text)
{
    if (!field || text.empty())
        return;
    const int needed = WidthFor(field, text);
    Widen(field, needed);
    wxClientData* kept = field->GetClientObject();
    if (!kept)
        field->SetClientObject(new ShownText(text));
    else if (auto* shown = dynamic_cast<ShownText*>(kept); shown && WidthFor(field, shown->text) < needed)
        shown->text = text;
}

void WidenChoiceForItems(wxChoice* choice)
{
    if (!choice)
        return;
    const wxSize least = choice->GetMinSize();
    // A choice of default width is skipped.
    if (least.x == wxDefaultCoord)
        return;
    // The cached best size is dropped so the entries are measured with the current font.
    choice->InvalidateBestSize();
    const int needed = choice->GetBestSize().x;
    if (least.x < needed)
        choice->SetMinSize(wxSize(needed, least.y));
}

void RefitTexts(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        RefitTexts(child);
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) {
            if (auto* shown = dynamic_cast<ShownText*>(field->GetClientObject()))
                Widen(field, WidthFor(field, shown->text));
        }
        WidenChoiceForItems(dynamic_cast<wxChoice*>(child));
    }
}

}  // namespace Zintra::Pages
