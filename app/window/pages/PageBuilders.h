// The effect pages of the main window. Every builder takes the page window,
// a fit flag and a set-sizer flag and returns the page's top-level sizer.
#pragma once

#include <wx/sizer.h>
#include <wx/window.h>

namespace Zintra::Pages {

using PageBuilder = wxSizer* (*)(wxWindow* page, bool fit, bool setSizer);

// "Effects Palette" notebook pages.
wxSizer* BuildPreBlurPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildHalftoneStipplePage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildShadowColorPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildOutlinesPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildMarkerWoodcutPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildScratchContePage(wxWindow* page, bool fit, bool setSizer);

// "Style Selector" choicebook pages.
wxSizer* BuildFlatShadedPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildFlatDetailedPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildAirbrushPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildBlacklightEdgesPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildBristlePage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildCracklePage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildDropletPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildGothPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildGouachePage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildHeatVisionPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildPosterPaintPage(wxWindow* page, bool fit, bool setSizer);
wxSizer* BuildNoRotoPage(wxWindow* page, bool fit, bool setSizer);

struct PageEntry {
    const char* title;  // untranslated
    PageBuilder build;
};

// The pages of each book in book order; a choicebook page's index is the
// "Roto" choice it shows.
extern const PageEntry kEffectsPages[6];
extern const PageEntry kStylePages[12];

}  // namespace Zintra::Pages
