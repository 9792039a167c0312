// The six "Effects Palette" pages: 7-column grids, two blocks of label, value
// and slider with a spacer column between them.
#include "app/window/pages/PageBuilders.h"
#include "app/window/pages/PageCells.h"

#include <wx/stattext.h>

namespace Zintra::Pages {
namespace {

// Adds wxEXPAND to kV's flags, so the blur-type and lightness-type choices fill their cell beyond
// their fixed width.
constexpr int kVExpand = kV | wxEXPAND;  // 0x28F0
// One list shared by every Quality and Dot Quality choice on these pages.
const std::initializer_list<const char*> kFastHigh = {"Fast", "High"};
// The Pre-Blur page's two type choices both list these. The Supersmart rows have no cells in any
// table: the control table adds their windows, hidden, under the blur groups' parent, and the
// update pass swaps them in.
const std::initializer_list<const char*> kBlurTypes = {"Gaussian", "Box", "Supersmart", "None"};

// Each call returns a fresh spacer cell. Rows pad unused columns with it, so every full row has
// seven cells.
Cell S() { return Spacer(); }

// The main and outline blocks are the only blur windows. The update pass binds the other blur
// groups' rows to them in turn. The "MAIN BLUR" header holds 10044, and a look-up by id runs depth
// first in creation order, so it finds the first window bearing an id. The blocks' slider column
// is empty in the header and Quality rows.
const PageTable kPreBlur{7, 0, {
    S(), S(), S(), S(), Check(10158, "Use Outline Blur"), S(), S(),
    Header(10044, "MAIN BLUR", kC), Choice(10159, kBlurTypes, kVExpand, wxSize(80, -1)), S(), S(),
        Header(10160, "OUTLINE BLUR"), Choice(10161, kBlurTypes, kVExpand, wxSize(80, -1)), S(),
    Label(10162, "Radius"), Text(10163), Slider(10164, kV), S(),
        Label(10165, "Radius"), Text(10166), Slider(10167, kV),
    Label(10168, "Threshold"), Text(10169), Slider(10170, kV), S(),
        Label(10171, "Threshold"), Text(10172), Slider(10173, kV),
    Label(10174, "Quality"), Choice(10175, kFastHigh), S(), S(), Label(10176, "Quality"), Choice(10177, kFastHigh), S(),
}};

// The Dot Size label is the one label here built as a raw Cell, so it can carry
// wxST_NO_AUTORESIZE. The left Transparency slider takes style 0. The last row fills only its
// first three columns.
const PageTable kHalftoneStipple{7, 0, {
    Check(10013, "Use Halftone"), S(), S(), S(), Check(10014, "Use Stipple", kC), S(), S(),
    Cell{CellKind::Label, 10015, "Dot Size", kV, wxDefaultSize, {}, wxST_NO_AUTORESIZE}, Text(10016),
        Slider(10017, kV), S(), Label(10018, "Density"), Text(10019), Slider(10020),
    Label(10021, "Red Angle"), Text(10022), Slider(10023, kV), S(),
        Label(10024, "Threshold"), Text(10025), Slider(10026),
    Label(10027, "Green Angle"), Text(10028), Slider(10029, kV), S(),
        Label(10030, "Dot Size"), Text(10031), Slider(10032),
    Label(10033, "Blue Angle"), Text(10034), Slider(10035, kV), S(),
        Label(10036, "Transparency"), Text(10037), Slider(10038),
    Label(10039, "Transparency"), Text(10040), Slider(10041, kV, 0), S(), S(), S(), S(),
    Label(10042, "Dot Quality"), Choice(10043, kFastHigh, wxALL | wxALIGN_CENTER_HORIZONTAL), S(),
}};

// The "SHADOW" header takes no fixed id: 10044 belongs to the "MAIN BLUR"
// header, and a look-up by id must not depend on which page came first.
const PageTable kShadowColor{7, 0, {
    Header(wxID_ANY, "SHADOW", kC), S(), S(), S(),
        Header(10045, "COLOR ", kV | wxALIGN_RIGHT), Header(10045, "EFFECTS"), S(),
    Check(10046, "Use Shadow"), S(), S(), S(), Label(10047, "Lightness"), Text(10048), Slider(10049, kV),
    Label(10050, "Threshold"), Text(10051), Slider(10052, kV), S(),
        Label(10053, "Lightness Type"), Choice(10054, {"Lighter 1", "Lighter 2"}, kVExpand, wxSize(80, -1)), S(),
    Label(10055, "Antialias"), Text(10056), Slider(10057, kV), S(),
        Label(10058, "Blend With Original"), Text(10059), Slider(10060, kV),
    Check(10061, "Tint"), S(), S(), S(), Header(10045, "DUOTONE ", kV | wxALIGN_RIGHT), Header(10045, "EFFECTS"), S(),
    Label(10062, "Transparency"), Text(10063), Slider(10064, kV), S(), Check(10065, "Use Duotone"), S(), S(),
    S(), S(), S(), S(), Label(10066, "Light Color"), Color(10067, kV), S(),
    S(), S(), S(), S(), Label(10068, "Dark Color"), Color(10069, kV), S(),
}};

// The gap column uses a sized spacer rather than S(). The Comic block's Quality sits in a short
// final row of two cells.
const PageTable kOutlines{7, 0, {
    Check(10178, "Outline Only", kC), S(), Label(10179, "Outline Color", kC), Color(10180, wxALIGN_CENTER),
        Spacer(6, 20), Label(10181, "Background Color", kC), Color(10182),
    Check(10183, "Use Comic"), S(), S(), S(), Check(10184, "Use Soft"), S(), S(),
    Label(10185, "Sensitivity"), Text(10186), Slider(10187), Spacer(25, 20),
        Label(10188, "Strength"), Text(10189), Slider(10190),
    Label(10191, "Strength"), Text(10192), Slider(10193), Spacer(25, 20),
        Label(10194, "Thickness"), Text(10195), Slider(10196),
    Label(10197, "Thickness"), Text(10198), Slider(10199), Spacer(25, 20),
        Label(10200, "Transparency "), Text(10201), Slider(10202),
    Label(10203, "Antialias"), Text(10204), Slider(10205), Spacer(25, 20),
        Label(10206, "Quality"), Choice(10207, kFastHigh), S(),
    Label(10208, "Transparency"), Text(10209), Slider(10210), Spacer(25, 20), S(), S(), S(),
    Label(10211, "Quality"), Choice(10212, kFastHigh),
}};

// Marker/Woodcut and Scratch/Conte centre their text fields and choices and
// give their sliders style 0.
Cell T(int id) { return Text(id, kC); }
// Every slider in the two tables below comes from H, so changing its style changes both pages.
Cell H(int id) { return Slider(id, kC, 0); }

// Only the Tint check and the Quality choice sit in the right block's own columns without a T/H
// pair. The choice's fixed width is a least width that FitToText may grow.
const PageTable kMarkerWoodcut{7, 0, {
    Check(10242, "Marker Outlines"), S(), S(), S(), Check(10243, "Woodcut"), S(), S(),
    Check(10244, "Reuse Crackle"), S(), S(), S(), Label(10245, "Threshold"), T(10246), H(10247),
    Label(10248, "Flatness"), T(10249), H(10250), S(), Label(10251, "Sensitivity"), T(10252), H(10253),
    Label(10254, "Simplicity"), T(10255), H(10256), S(), Label(10257, "Strength"), T(10258), H(10259),
    Label(10260, "Crack Size"), T(10261), H(10262), S(), Label(10263, "Thickness"), T(10264), H(10265),
    Label(10266, "Thickness"), T(10267), H(10268), S(), Label(10269, "Antialias"), T(10270), H(10271),
    Label(10272, "Minimum Difference"), T(10273), H(10274), S(), Check(10275, "Tint"), S(), S(),
    Label(10276, "Antialias"), T(10277), H(10278), S(), Label(10279, "Transparency"), T(10280), H(10281),
    Label(10282, "Transparency"), T(10283), H(10284), S(),
        Label(10285, "Quality"), Choice(10286, kFastHigh, kC, wxSize(100, -1)), S(),
}};

// The Style choice and the Light Color picker leave their rows' slider column empty.
const PageTable kScratchConte{7, 0, {
    Check(10287, "Scratchboard"), S(), S(), S(), Check(10288, "Conte"), S(), S(),
    Label(10289, "Threshold"), T(10290), H(10291), S(), Label(10292, "Light Color"), Color(10293), S(),
    Label(10294, "Style"), Choice(10295, {"Rough", "Smooth"}, kC), S(), S(),
        Label(10296, "Light Strength"), T(10297), H(10298),
    Label(10299, "Detail"), T(10300), H(10301), S(), Label(10302, "Light Thickness"), T(10303), H(10304),
    Label(10305, "Focus"), T(10306), H(10307), S(), Label(10308, "Dark Strength"), T(10309), H(10310),
    Label(10311, "Antialias"), T(10312), H(10313), S(), Label(10314, "Dark Thickness"), T(10315), H(10316),
    Check(10317, "Tint"), S(), S(), S(), Label(10318, "Transparency"), T(10319), H(10320),
    Label(10321, "Transparency"), T(10322), H(10323), S(), Label(10324, "Quality"), Choice(10325, kFastHigh, kC), S(),
}};

}  // namespace

// Each builder hands its parent and both flags to BuildPage unchanged, along with its own table.
// The pages differ only in their table.
wxSizer* BuildPreBlurPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kPreBlur, f, s); }
wxSizer* BuildHalftoneStipplePage(wxWindow* p, bool f, bool s) { return BuildPage(p, kHalftoneStipple, f, s); }
wxSizer* BuildShadowColorPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kShadowColor, f, s); }
wxSizer* BuildOutlinesPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kOutlines, f, s); }
wxSizer* BuildMarkerWoodcutPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kMarkerWoodcut, f, s); }
wxSizer* BuildScratchContePage(wxWindow* p, bool f, bool s) { return BuildPage(p, kScratchConte, f, s); }

// Pairs each page's title with its builder. The array's size of six matches the six builders
// above.
const PageEntry kEffectsPages[6] = {
    {"Pre-Blur", BuildPreBlurPage},         {"Halftone/Stipple", BuildHalftoneStipplePage},
    {"Shadow/Color", BuildShadowColorPage}, {"Outlines", BuildOutlinesPage},
    {"Marker/Woodcut", BuildMarkerWoodcutPage}, {"Scratch/Conte", BuildScratchContePage},
};

}  // namespace Zintra::Pages
