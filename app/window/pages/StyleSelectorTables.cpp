// The twelve "Style Selector" pages: 3-column grids of label, value and
// slider, one page per "Roto" choice.
#include <wx/sizer.h>

#include "app/window/pages/PageBuilders.h"
#include "app/window/pages/PageCells.h"

namespace Zintra::Pages {
namespace {

// Shared by the three Quality choices (Flat Shaded, Bristle, Gouache); each Choice call copies
// these items into its own Cell.
const std::initializer_list<const char*> kFastHigh = {"Fast", "High"};

// A default 20 x 20 centred spacer. It fills the slider column of a row that has no slider, so the
// next label still starts a new row.
Cell S() { return Spacer(); }

// Flat Shaded stretches every window over its cell.
const int kE = wxALL | wxEXPAND;

// The only table with proportion 1. Its 11 cells make three label, text and slider rows, then a
// Quality row with two cells.
const PageTable kFlatShaded{3, 1, {
    Label(10070, "Flatness", kE), Text(10071, kE), Slider(10072, kE | wxALIGN_CENTER_HORIZONTAL),
    Label(10073, "Simplicity", kE), Text(10074, kE), Slider(10075, kE | wxALIGN_CENTER_HORIZONTAL),
    Label(10076, "Strength", kE), Text(10077, kE), Slider(10078, kE | wxALIGN_CENTER_HORIZONTAL),
    Label(10079, "Quality", kE), Choice(10080, kFastHigh, kE),
}};

// Sliders here take kV in place of their default kC. The lone Temporal Fix check on the last row
// sits at the bottom of its cell.
const PageTable kFlatDetailed{3, 0, {
    Label(10081, "Strength"), Text(10082), Slider(10083, kV),
    Label(10084, "Level"), Text(10085), Slider(10086, kV),
    Check(10087, "Temporal Fix", wxALL | wxALIGN_BOTTOM),
}};

const PageTable kAirbrush{3, 0, {
    Label(10088, "Brush Size"), Text(10089), Slider(10090),
    Label(10091, "Light Mix"), Text(10092), Slider(10093),
    Label(10094, "Strength"), Text(10095), Slider(10096),
}};

// Colour rows pad the slider column with S(). The two checks share the last row and fill only its
// first two columns.
const PageTable kBlacklightEdges{3, 0, {
    Label(10233, "Edge Color"), Color(10234), S(),
    Label(10235, "Background Color"), Color(10236), S(),
    Label(10237, "Edge Width"), Text(10238), Slider(10239),
    Check(10240, "Invert"), Check(10241, "Colorflow"),
}};

const PageTable kBristle{3, 0, {
    Label(10147, "Pre-Sharpen"), Text(10148), Slider(10149),
    Label(10150, "Brush Size"), Text(10151), Slider(10152),
    Label(10153, "Post-Sharpen"), Text(10154), Slider(10155),
    Label(10156, "Quality"), Choice(10157, kFastHigh),
}};

const PageTable kCrackle{3, 0, {
    Label(10097, "Flatness"), Text(10098), Slider(10099),
    Label(10100, "Simplicity"), Text(10101), Slider(10102),
    Label(10103, "Crack Size"), Text(10104), Slider(10105),
    Label(10106, "Strength"), Text(10107), Slider(10108),
}};

const PageTable kDroplet{3, 0, {
    Label(10141, "Brush Size"), Text(10142), Slider(10143),
    Label(10144, "Strength"), Text(10145), Slider(10146),
}};

// 21 cells make 7 full rows: the Type choice and the three colour rows are padded with a spacer,
// and the text fields are centred with kC.
const PageTable kGoth{3, 0, {
    Label(10216, "Type"), Choice(10217, {"Goth 1", "Goth 2"}, kC), S(),
    Label(10218, "Light Color"), Color(10219), S(),
    Label(10220, "Mid Color"), Color(10221), S(),
    Label(10222, "Dark Color"), Color(10223), S(),
    Label(10224, "Level"), Text(10225, kC), Slider(10226),
    Label(10227, "Color Width"), Text(10228, kC), Slider(10229),
    Label(10230, "Antialias"), Text(10231, kC), Slider(10232),
}};

const PageTable kGouache{3, 0, {
    Label(10109, "Pre-Blur"), Text(10110), Slider(10111),
    Label(10112, "Pre-Sharpen"), Text(10113), Slider(10114),
    Label(10115, "Brush Size"), Text(10116), Slider(10117),
    Label(10118, "Post-Sharpen"), Text(10119), Slider(10120),
    Label(10121, "Quality"), Choice(10122, kFastHigh),
}};

// A single row with every cell centred.
const PageTable kHeatVision{3, 0, {
    Label(10213, "Offset", kC), Text(10214, kC), Slider(10215, kC),
}};

const PageTable kPosterPaint{3, 0, {
    Label(10123, "Poster Paint 1"), Text(10124), Slider(10125),
    Label(10126, "Poster Paint 2"), Text(10127), Slider(10128),
    Label(10129, "Poster Paint Blend"), Text(10130), Slider(10131),
    Label(10132, "Foreground"), Text(10133), Slider(10134),
    Label(10135, "Radius"), Text(10136), Slider(10137),
    Label(10138, "Contrast"), Text(10139), Slider(10140),
}};

}  // namespace

// Each builder passes its table unchanged to BuildPage, along with its fit and set-sizer flags.
wxSizer* BuildFlatShadedPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kFlatShaded, f, s); }
wxSizer* BuildFlatDetailedPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kFlatDetailed, f, s); }
wxSizer* BuildAirbrushPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kAirbrush, f, s); }
wxSizer* BuildBlacklightEdgesPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kBlacklightEdges, f, s); }
wxSizer* BuildBristlePage(wxWindow* p, bool f, bool s) { return BuildPage(p, kBristle, f, s); }
wxSizer* BuildCracklePage(wxWindow* p, bool f, bool s) { return BuildPage(p, kCrackle, f, s); }
wxSizer* BuildDropletPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kDroplet, f, s); }
wxSizer* BuildGothPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kGoth, f, s); }
wxSizer* BuildGouachePage(wxWindow* p, bool f, bool s) { return BuildPage(p, kGouache, f, s); }
wxSizer* BuildHeatVisionPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kHeatVision, f, s); }
wxSizer* BuildPosterPaintPage(wxWindow* p, bool f, bool s) { return BuildPage(p, kPosterPaint, f, s); }

// "No Roto" shows an empty page: no windows, an empty column.
wxSizer* BuildNoRotoPage(wxWindow* p, bool f, bool s) { return FinishBuild(p, new wxBoxSizer(wxVERTICAL), f, s); }

// The order is the contract: a page's index is the "Roto" choice it shows, and FillBook adds the
// pages in this order, so index 0 is Flat Shaded and 11 is No Roto. Reordering or inserting an
// entry moves every later choice onto a different page, and the count must stay at the 12 declared
// in PageBuilders.h.
const PageEntry kStylePages[12] = {
    {"Flat Shaded", BuildFlatShadedPage}, {"Flat Detailed", BuildFlatDetailedPage},
    {"Airbrush", BuildAirbrushPage},      {"Blacklight Edges", BuildBlacklightEdgesPage},
    {"Bristle", BuildBristlePage},        {"Crackle", BuildCracklePage},
    {"Droplet", BuildDropletPage},        {"Goth", BuildGothPage},
    {"Gouache", BuildGouachePage},        {"Heat Vision", BuildHeatVisionPage},
    {"Poster Paint", BuildPosterPaintPage}, {"No Roto", BuildNoRotoPage},
};

}  // namespace Zintra::Pages
