#include "app/window/pages/SmallDisplay.h"

#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

#include "app/window/pages/MainWindowLayout.h"

namespace Zintra::Pages {
namespace {

// A lowered book still shows about three rows of its page.
constexpr int kLowestPageHeight = 130;

wxBookCtrlBase* BookOf(wxWindow* frame, int id)
{
    return dynamic_cast<wxBookCtrlBase*>(wxWindow::FindWindowById(id, frame));
}

void SetMinHeight(wxWindow* window, wxSize natural, int height)
{
    const wxSize size(natural.x, height);
    if (window->GetMinSize() != size)
        window->SetMinSize(size);
}

}  // namespace

bool IsSmallDisplay() { return wxGetDisplaySize().y < kSmallDisplayHeight; }

wxSize NaturalBookSize(wxBookCtrlBase* book, wxSize minimum)
{
    wxSize largest(0, 0);
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
        wxWindow* page = book->GetPage(i);
        // A scrolled page reports only what it needs across; its grid tells
        // the rest, and the scroll bar takes room beside it.
        if (dynamic_cast<wxScrolledWindow*>(page) && page->GetSizer())
            largest.IncTo(page->GetSizer()->GetMinSize() +
                          wxSize(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, page), 0));
        else
            largest.IncTo(page->GetBestSize());
    }
    wxSize needed = book->CalcSizeFromPage(largest);
    needed.IncTo(minimum);
    return needed;
}

void FitBooksToHeight(wxWindow* frame, int clientHeight)
{
    wxSizer* frameSizer = frame ? frame->GetSizer() : nullptr;
    wxBookCtrlBase* notebook = frame ? BookOf(frame, kEffectsBookId) : nullptr;
    wxBookCtrlBase* choicebook = frame ? BookOf(frame, kStyleBookId) : nullptr;
    if (!IsSmallDisplay() || !frameSizer || !notebook || !choicebook || !notebook->IsShown() ||
        !choicebook->IsShown())
        return;
    wxSizer* effectsColumn = notebook->GetContainingSizer();
    wxSizer* stylesColumn = choicebook->GetContainingSizer();
    if (!effectsColumn || !stylesColumn)
        return;

    const wxSize notebookNatural = NaturalBookSize(notebook, wxSize(680, 340));
    const wxSize choicebookNatural = NaturalBookSize(choicebook, wxDefaultSize);
    const int notebookLowest =
        std::min(notebookNatural.y, notebook->CalcSizeFromPage(wxSize(0, kLowestPageHeight)).y);
    const int choicebookLowest =
        std::min(choicebookNatural.y, choicebook->CalcSizeFromPage(wxSize(0, kLowestPageHeight)).y);

    SetMinHeight(notebook, notebookNatural, notebookNatural.y);
    SetMinHeight(choicebook, choicebookNatural, choicebookNatural.y);
    // The preset column sets the preview's height (the preview itself asks
    // for next to nothing): a hidden thumbnail's room stays in that row, for
    // the list to take, or the books would take it and the preview shrink
    // whenever no thumbnail shows.
    int hiddenThumbnail = 0;
    if (wxWindow* thumbnail = wxWindow::FindWindowById(kThumbnailId, frame); thumbnail && !thumbnail->IsShown()) {
        wxSizer* column = thumbnail->GetContainingSizer();
        if (wxSizerItem* item = column ? column->GetItem(thumbnail) : nullptr)
            hiddenThumbnail = item->CalcMin().y;
    }
    const int missing = std::max(0, frameSizer->GetMinSize().y + hiddenThumbnail - clientHeight);
    SetMinHeight(notebook, notebookNatural, std::max(notebookLowest, notebookNatural.y - missing));
    // The style column follows the effects column down.
    const int taller = std::max(0, stylesColumn->GetMinSize().y - effectsColumn->GetMinSize().y);
    SetMinHeight(choicebook, choicebookNatural, std::max(choicebookLowest, choicebookNatural.y - taller));
}

}  // namespace Zintra::Pages
