#include "app/window/pages/MainWindowLayout.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/choicebk.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/window/pages/FitToText.h"
#include "app/window/pages/GrowToFit.h"
#include "app/window/pages/LayoutBitmaps.h"
#include "app/window/pages/PageBuilders.h"
#include "app/window/pages/PageCells.h"
#include "app/window/pages/ShownScrollBar.h"
#include "app/window/pages/SmallDisplay.h"
#include "host/viewer/ViewerPanel.h"

namespace Zintra::Pages {
namespace {

wxSizer* gStylesColumn = nullptr;
wxSizer* gBottomRow = nullptr;

wxString Tr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

wxStaticText* Title(wxWindow* parent, int id, const char* text)
{
    return new wxStaticText(parent, id, Tr(text), wxDefaultPosition, wxDefaultSize, 0, "staticText");
}

wxButton* Button(wxWindow* parent, int id, const wxString& label, wxSize size = wxDefaultSize)
{
    return new wxButton(parent, id, label, wxDefaultPosition, size, 0, wxDefaultValidator, "button");
}

// The room a book needs: at least its own minimum (the notebook's fixed
// 680 x 340), and enough for its largest page. GTK's rows are taller than that
// fixed size allows for, and a page must never be clipped.
wxSize SizeForPages(wxBookCtrlBase* book, wxSize minimum)
{
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
        wxWindow* page = book->GetPage(i);
        // Measured afresh: a header's bold font counts only once realised.
        for (wxWindow* child : page->GetChildren())
            child->InvalidateBestSize();
        page->InvalidateBestSize();
        // A scrolled page's grid is laid out over the page's virtual size,
        // which follows the grid only when asked.
        if (dynamic_cast<wxScrolledWindow*>(page))
            page->FitInside();
        else
            page->Layout();
    }
    return NaturalBookSize(book, minimum);
}

// A page of a book; on a small display it scrolls up and down, as its book
// may be lower than the page.
wxWindow* MakePage(wxBookCtrlBase* book)
{
    const long style = wxTAB_TRAVERSAL | wxNO_BORDER;
    if (!IsSmallDisplay())
        return new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "panel");
    auto* page = new wxScrolledWindow(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, style | wxVSCROLL, "panel");
    page->SetScrollRate(0, 10);
    KeepScrollBarShown(page);
    return page;
}

template <size_t N>
void FillBook(wxBookCtrlBase* book, const PageEntry (&pages)[N])
{
    for (const PageEntry& entry : pages) {
        wxWindow* page = MakePage(book);
        entry.build(page, false, true);
        book->AddPage(page, Tr(entry.title), false, -1);
    }
}

// Sizes both books for their pages, and the frame for the books. Controls
// know their final sizes only once the toolkit has realised them, so this
// runs again when the frame is first shown.
void FitBooks(wxWindow* frame, wxBookCtrlBase* notebook, wxBookCtrlBase* choicebook)
{
    RefitTexts(frame);
    bool grown = false;
    for (auto [book, minimum] : {std::pair{notebook, wxSize(680, 340)}, std::pair{choicebook, wxDefaultSize}}) {
        const wxSize needed = SizeForPages(book, minimum);
        if (needed != book->GetMinSize()) {
            book->SetMinSize(needed);
            grown = true;
        }
    }
    if (!frame->GetSizer())
        return;
    if (grown)
        GrowToFit(frame);
    else
        frame->Layout();  // a field of the frame itself may have grown
}

}  // namespace

wxSizer* StylesColumnSizer() { return gStylesColumn; }
wxSizer* BottomRowSizer() { return gBottomRow; }

wxSizer* BuildMainWindowLayout(wxWindow* frame, bool fit, bool setSizer)
{
    // Alignment bits that a box sizer ignores (those along its own direction,
    // and across it together with wxEXPAND) are left out: they change nothing
    // and the toolkit reports them as mistakes.
    const int kAllExpand = wxALL | wxEXPAND;
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    // The frame links the panel to its viewer once both exist.
    topRow->Add(new QV::Host::Param::ViewerPanel(frame, kViewerPanelId), 1, kAllExpand, 5);

    auto* rightColumn = new wxBoxSizer(wxVERTICAL);
    wxStaticText* presetTitle = Title(frame, kPresetTitleId, "Preset Manager");
    presetTitle->SetFont(wxFont(16, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                                wxEmptyString, wxFONTENCODING_DEFAULT));
    rightColumn->Add(presetTitle, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    rightColumn->Add(new wxListBox(frame, kPresetListId, wxDefaultPosition, wxSize(155, 80), 0, nullptr,
                                   wxLB_SINGLE | wxLB_SORT, wxDefaultValidator, "listBox"),
                     1, kAllExpand, 5);
    rightColumn->Add(new wxStaticBitmap(frame, kThumbnailId, GetLayoutBitmap(0), wxDefaultPosition,
                                        wxSize(130, 98), 0, "staticBitmap"),
                     0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    auto* presetButtons = new wxBoxSizer(wxHORIZONTAL);
    presetButtons->Add(Button(frame, kSavePresetId, Tr("Save Preset")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    presetButtons->Add(Button(frame, kApplyPresetId, Tr("Apply Preset")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    rightColumn->Add(presetButtons, 0, 0, 5);
    rightColumn->Add(Title(frame, kZoomTitleId, "Zoom Control"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    auto* zoomRow = new wxBoxSizer(wxHORIZONTAL);
    zoomRow->Add(Button(frame, wxID_ZOOM_OUT, Tr("-"), wxSize(38, -1)), 0, wxRIGHT, 5);
    zoomRow->Add(new wxTextCtrl(frame, kZoomFieldId, wxEmptyString, wxDefaultPosition, wxSize(49, -1), 0,
                                wxDefaultValidator, "text"),
                 0, wxLEFT, 5);
    zoomRow->Add(Button(frame, wxID_ZOOM_IN, Tr("+"), wxSize(38, -1)), 0, wxLEFT, 5);
    rightColumn->Add(zoomRow, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    topRow->Add(rightColumn, 0, kAllExpand, 5);
    frameSizer->Add(topRow, 1, kAllExpand, 5);

    auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);
    auto* effectsColumn = new wxBoxSizer(wxVERTICAL);
    effectsColumn->Add(Title(frame, kEffectsTitleId, "Effects Palette"), 0, wxALL, 5);
    auto* notebook = new wxNotebook(frame, kEffectsBookId, wxDefaultPosition, wxSize(680, 340), 0, "notebook");
    FillBook(notebook, kEffectsPages);
    effectsColumn->Add(notebook, 0, wxALL, 5);
    bottomRow->Add(effectsColumn, 0, kAllExpand, 5);

    auto* stylesColumn = new wxBoxSizer(wxVERTICAL);
    stylesColumn->Add(Title(frame, kStylesTitleId, "Style Selector"), 0, wxALL, 5);
    auto* choicebook = new wxChoicebook(frame, kStyleBookId, wxDefaultPosition, wxDefaultSize, 0, wxEmptyString);
    FillBook(choicebook, kStylePages);
    FitBooks(frame, notebook, choicebook);
    frame->Bind(wxEVT_SHOW, [frame, notebook, choicebook](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            frame->CallAfter([=] { FitBooks(frame, notebook, choicebook); });
    });
    stylesColumn->Add(choicebook, 0, wxALL, 5);
    stylesColumn->Add(new wxBoxSizer(wxVERTICAL), 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    stylesColumn->Add(new wxStaticBitmap(frame, kLogoId, GetLayoutBitmap(1), wxDefaultPosition, wxDefaultSize, 0,
                                         "staticBitmap"),
                      0, wxALL | wxALIGN_RIGHT, 5);

    // Reset stands apart on the left; OK and Cancel in the platform's order.
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(Button(frame, wxID_RESET, Tr("Reset")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // OK is never the frame's default button: GTK keeps a default widget even
    // after the toolkit forgets its own record, and Enter in any field would
    // then render every file over itself.
    auto* standard = new wxStdDialogButtonSizer();
    standard->AddButton(Button(frame, wxID_OK, wxEmptyString));
    standard->AddButton(Button(frame, wxID_CANCEL, wxEmptyString));
    standard->Realize();
    buttonRow->Add(standard, 0, wxEXPAND, 5);
    stylesColumn->Add(buttonRow, 0, wxALIGN_RIGHT, 5);
    bottomRow->Add(stylesColumn, 1, kAllExpand, 5);
    frameSizer->Add(bottomRow, 0, kAllExpand, 5);

    gStylesColumn = stylesColumn;
    gBottomRow = bottomRow;
    return FinishBuild(frame, frameSizer, fit, setSizer);
}

}  // namespace Zintra::Pages
