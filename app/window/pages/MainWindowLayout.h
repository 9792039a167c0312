// The main window's tree of sizers and windows: preview, preset column, zoom
// row, the two books of effect pages, logo and buttons.
#pragma once

#include <wx/sizer.h>
#include <wx/window.h>

namespace Zintra::Pages {

// Fixed ids of the main layout's own windows.
enum LayoutId {
    kViewerPanelId = 10000,
    kPresetTitleId = 10001,
    kPresetListId = 10002,
    kThumbnailId = 10003,
    kSavePresetId = 10004,
    kApplyPresetId = 10005,
    kZoomTitleId = 10006,
    kZoomFieldId = 10007,
    kEffectsTitleId = 10008,
    kEffectsBookId = 10009,
    kStylesTitleId = 10010,
    kStyleBookId = 10011,
    kLogoId = 10012,
};

// Builds the layout into the frame (page-builder contract: with setSizer the
// frame takes the returned sizer, with fit too the sizer sets its size hints).
wxSizer* BuildMainWindowLayout(wxWindow* frame, bool fit, bool setSizer);

// The two sizers that the small-screen pass lays out again; null until the
// layout has been built.
wxSizer* StylesColumnSizer();
wxSizer* BottomRowSizer();

}  // namespace Zintra::Pages
