#pragma once
// A blur group's rows in the Pre-Blur page's seven-column grid: with the type
// "Supersmart" the "Blurring" and "Test Radius" labels take the places of the
// "Radius" and "Threshold" labels (the fields and sliders stay, re-bound to
// the Supersmart entries), and the "Blur Radius" row with its own field and
// slider takes the place of the "Quality" row. Each exchange puts exactly as
// many items in place as it removes, so the grid keeps its rows.
class wxWindow;

namespace Zintra {

struct BlurGroupWindows {
    wxWindow* typeLabel;  // the group's section header; its sizer is the grid
    wxWindow* typeChoice;
    wxWindow* radiusLabel;
    wxWindow* thresholdLabel;
    wxWindow* qualityLabel;
    wxWindow* qualityChoice;
    wxWindow* blurringLabel;
    wxWindow* testRadiusLabel;
    wxWindow* testRadiusField;  // the "Threshold" row's field and slider
    wxWindow* testRadiusSlider;
    wxWindow* blurRadiusLabel;
    wxWindow* blurRadiusField;
    wxWindow* blurRadiusSlider;
};

// Brings the grid to the Supersmart rows (supersmart) or the others; does
// nothing when the grid already shows them or a window is missing. Returns
// whether the grid changed.
bool SwapSupersmartRows(const BlurGroupWindows& group, bool supersmart);

}  // namespace Zintra
