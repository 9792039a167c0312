#include "app/window/SupersmartSwap.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include <algorithm>

#include "app/window/ZintraUIBase.h"

namespace Zintra {

namespace {

constexpr int kSpacerSize = 20;

// How a grid item is placed: its proportion, flags and border.
struct Look {
    int proportion = 0, flag = 0, border = 0;
};

Look LookOf(const wxSizerItem* item) { return {item->GetProportion(), item->GetFlag(), item->GetBorder()}; }

wxSizerItem* ItemOf(wxSizer* grid, wxWindow* window)
{
    const int index = ZintraUIBase::GetSizerItemIndex(grid, window);
    return index < 0 ? nullptr : grid->GetItem(static_cast<size_t>(index));
}

// Puts `window` into the grid at `index` with the look given, and shows it.
void InsertLike(wxSizer* grid, size_t index, wxWindow* window, const Look& like)
{
    grid->Insert(index, window, like.proportion, like.flag, like.border);
    grid->Show(window, true);
}

// GTK styles a window hidden since it was made only a frame after it is
// shown: until then the "Blur Radius" field and slider measure lower than
// their neighbours in the "Test Radius" row, and take the neighbour's size.
// (Swapped in before the frame is first shown, they are measured afresh
// with the whole page then.)
void SizeLike(wxWindow* window, wxWindow* neighbour)
{
    const wxSize own = window->GetBestSize(), other = neighbour->GetSize();
    wxSize least = window->GetMinSize();
    least.x = std::max(least.x, neighbour->GetMinSize().x);
    if (other.y > own.y)
        least.y = std::max(least.y, other.y);
    window->SetMinSize(least);
}

void Remove(wxSizer* grid, wxWindow* window)
{
    grid->Detach(window);
    window->Hide();
}

// The label `incoming` takes the grid place of `outgoing`.
void ExchangeLabel(wxSizer* grid, wxWindow* outgoing, wxWindow* incoming)
{
    const int index = ZintraUIBase::GetSizerItemIndex(grid, outgoing);
    InsertLike(grid, static_cast<size_t>(index), incoming, LookOf(grid->GetItem(static_cast<size_t>(index))));
    Remove(grid, outgoing);
}

}  // namespace

int ZintraUIBase::GetSizerItemIndex(wxSizer* sizer, wxWindow* window)
{
    if (!sizer || !window)
        return -1;
    int index = 0;
    for (const wxSizerItem* item : sizer->GetChildren()) {
        if (item->GetWindow() == window)
            return index;
        ++index;
    }
    return -1;
}

bool SwapSupersmartRows(const BlurGroupWindows& w, bool supersmart)
{
    for (wxWindow* window : {w.typeLabel, w.typeChoice, w.radiusLabel, w.thresholdLabel, w.qualityLabel,
                             w.qualityChoice, w.blurringLabel, w.testRadiusLabel, w.testRadiusField,
                             w.testRadiusSlider, w.blurRadiusLabel, w.blurRadiusField, w.blurRadiusSlider}) {
        if (!window)
            return false;
    }
    wxSizer* grid = w.typeLabel->GetContainingSizer();
    if (!grid || (ZintraUIBase::GetSizerItemIndex(grid, w.blurringLabel) >= 0) == supersmart)
        return false;
    if (supersmart) {
        if (!ItemOf(grid, w.radiusLabel) || !ItemOf(grid, w.thresholdLabel) || !ItemOf(grid, w.qualityLabel) ||
            !ItemOf(grid, w.testRadiusField) || !ItemOf(grid, w.testRadiusSlider))
            return false;
        ExchangeLabel(grid, w.radiusLabel, w.blurringLabel);
        ExchangeLabel(grid, w.thresholdLabel, w.testRadiusLabel);
        // The "Blur Radius" row looks like the "Test Radius" row.
        const Look labelLook = LookOf(ItemOf(grid, w.testRadiusLabel));
        const Look fieldLook = LookOf(ItemOf(grid, w.testRadiusField));
        const Look sliderLook = LookOf(ItemOf(grid, w.testRadiusSlider));
        const size_t k = static_cast<size_t>(ZintraUIBase::GetSizerItemIndex(grid, w.qualityLabel));
        grid->Detach(static_cast<int>(k + 2));  // the spacer that closes the "Quality" row
        InsertLike(grid, k, w.blurRadiusLabel, labelLook);
        InsertLike(grid, k + 1, w.blurRadiusField, fieldLook);
        InsertLike(grid, k + 2, w.blurRadiusSlider, sliderLook);
        SizeLike(w.blurRadiusField, w.testRadiusField);
        SizeLike(w.blurRadiusSlider, w.testRadiusSlider);
        Remove(grid, w.qualityLabel);
        Remove(grid, w.qualityChoice);
    } else {
        const int typeIndex = ZintraUIBase::GetSizerItemIndex(grid, w.typeChoice);
        if (!ItemOf(grid, w.testRadiusLabel) || !ItemOf(grid, w.blurRadiusLabel) || typeIndex < 0 ||
            !grid->GetItem(static_cast<size_t>(typeIndex + 1)))
            return false;
        ExchangeLabel(grid, w.blurringLabel, w.radiusLabel);
        ExchangeLabel(grid, w.testRadiusLabel, w.thresholdLabel);
        const Look labelLook = LookOf(ItemOf(grid, w.thresholdLabel));
        const Look choiceLook = LookOf(ItemOf(grid, w.typeChoice));
        const Look spacerLook = LookOf(grid->GetItem(static_cast<size_t>(typeIndex + 1)));
        const size_t k = static_cast<size_t>(ZintraUIBase::GetSizerItemIndex(grid, w.blurRadiusLabel));
        InsertLike(grid, k, w.qualityLabel, labelLook);
        InsertLike(grid, k + 1, w.qualityChoice, choiceLook);
        grid->Insert(k + 2, kSpacerSize, kSpacerSize, spacerLook.proportion, spacerLook.flag, spacerLook.border);
        Remove(grid, w.blurRadiusLabel);
        Remove(grid, w.blurRadiusField);
        Remove(grid, w.blurRadiusSlider);
    }
    grid->Layout();
    // A scrolled page (on a small display) scrolls over the grid's new size.
    if (auto* page = dynamic_cast<wxScrolledWindow*>(grid->GetContainingWindow()))
        page->FitInside();
    return true;
}

}  // namespace Zintra
