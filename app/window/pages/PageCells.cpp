/*
 * Turns page tables into windows. The cell factories fill a Cell with the default size, style and
 * alignment of its kind. MakeWindow creates one window for each kind of cell. BuildPage adds the
 * results in table order to a flexible grid with the table's column count, so the cells fill each
 * row from left to right. FinishBuild is the shared tail, and builders that skip the table use it
 * too. Label and choice texts stay untranslated in the table and are translated only when their
 * window is made.
 */
#include "app/window/pages/PageCells.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/window/pages/FitToText.h"
#include "app/window/pages/LayoutBitmaps.h"
#include "host/param/ParamControls.h"

namespace Zintra::Pages {

Cell Label(int id, const char* text, int flags) { return Cell{CellKind::Label, id, text, flags, wxDefaultSize, {}, 0}; }
Cell Header(int id, const char* text, int flags) { return Cell{CellKind::Header, id, text, flags, wxDefaultSize, {}, 0}; }
Cell Text(int id, int flags, wxSize size) { return Cell{CellKind::Text, id, nullptr, flags, size, {}, 0}; }
// Every slider is 90 wide, with a height the toolkit picks; callers choose only the alignment and
// the style.
Cell Slider(int id, int flags, long style)
{
    return Cell{CellKind::Slider, id, nullptr, flags, wxSize(90, -1), {}, style};
}
Cell Check(int id, const char* text, int flags) { return Cell{CellKind::Check, id, text, flags, wxDefaultSize, {}, 0}; }
Cell Choice(int id, std::initializer_list<const char*> items, int flags, wxSize size)
{
    return Cell{CellKind::Choice, id, nullptr, flags, size, items, 0};
}
Cell Color(int id, int flags)
{
    // A colour cell is always 15 x 15 and carries wxBU_AUTODRAW as its style.
    return Cell{CellKind::Color, id, nullptr, flags, wxSize(15, 15), {}, wxBU_AUTODRAW};
}
Cell Spacer(int width, int height, int flags)
{
    // The width and height go in size, which BuildPage reads to add empty room of that size; no
    // window is made, so the id is never used.
    return Cell{CellKind::Spacer, wxID_ANY, nullptr, flags, wxSize(width, height), {}, 0};
}

namespace {

wxString Translated(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

// Returns null for Spacer; BuildPage handles spacers itself and never passes one here.
wxWindow* MakeWindow(wxWindow* page, const Cell& cell)
{
    switch (cell.kind) {
    case CellKind::Label:
        return new wxStaticText(page, cell.id, Translated(cell.label), wxDefaultPosition, cell.size, cell.style,
                                "staticText");
    case CellKind::Header: {
        auto* header = new wxStaticText(page, cell.id, Translated(cell.label), wxDefaultPosition, cell.size,
                                        cell.style, "staticText");
        header->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                               wxEmptyString, wxFONTENCODING_DEFAULT));
        return header;
    }
    case CellKind::Text:
        return new wxTextCtrl(page, cell.id, wxEmptyString, wxDefaultPosition, cell.size, cell.style,
                              wxDefaultValidator, "text");
    case CellKind::Slider:
        // The range is 0 to 100 and the slider starts at 0.
        return new wxSlider(page, cell.id, 0, 0, 100, wxDefaultPosition, cell.size, cell.style, wxDefaultValidator,
                            "slider");
    case CellKind::Check:
        return new wxCheckBox(page, cell.id, Translated(cell.label), wxDefaultPosition, cell.size, cell.style,
                              wxDefaultValidator, "check");
    case CellKind::Choice: {
        wxArrayString items;
        // Items are translated one at a time in table order, so a choice index matches its
        // position in cell.items.
        for (const char* item : cell.items)
            items.Add(Translated(item));
        auto* choice = new wxChoice(page, cell.id, wxDefaultPosition, cell.size, items, cell.style,
                                    wxDefaultValidator, "choice");
        // Widened only after construction, once the translated items are in the control.
        WidenChoiceForItems(choice);
        return choice;
    }
    case CellKind::Color:
        return new QV::Host::Param::ColorButton(page, cell.id, GetLayoutBitmap(0), wxDefaultPosition, cell.size,
                                                cell.style, wxDefaultValidator, "colorButton");
    case CellKind::Spacer:
        break;
    }
    return nullptr;
}

}  // namespace

// Without setSizer the window is left alone and fit is ignored; the caller gets the sizer back
// either way and must place it itself.
wxSizer* FinishBuild(wxWindow* window, wxSizer* sizer, bool fit, bool setSizer)
{
    if (setSizer) {
        window->SetSizer(sizer);
        if (fit)
            sizer->SetSizeHints(window);
    }
    return sizer;
}

wxSizer* BuildPage(wxWindow* page, const PageTable& table, bool fit, bool setSizer)
{
    // No gaps between cells; the row count follows from the cells. For example, 11 cells over 3
    // columns give 4 rows, and the last row holds only 2 cells.
    auto* grid = new wxFlexGridSizer(table.columns, 0, 0);
    for (const Cell& cell : table.cells) {
        // Every cell, spacer or window, gets the table's one proportion and a border of 5 on the
        // sides its flags name.
        if (cell.kind == CellKind::Spacer)
            grid->Add(cell.size.x, cell.size.y, table.proportion, cell.flags, 5);
        else
            grid->Add(MakeWindow(page, cell), table.proportion, cell.flags, 5);
    }
    return FinishBuild(page, grid, fit, setSizer);
}

}  // namespace Zintra::Pages
