// One page of the effect books as data: its grid's column count and its cells
// in creation order. One builder turns any such table into windows.
#pragma once

#include <wx/gdicmn.h>
#include <wx/sizer.h>

#include <initializer_list>
#include <vector>

namespace Zintra::Pages {

enum class CellKind { Label, Header, Text, Slider, Check, Choice, Color, Spacer };

// Cell alignments of the page grids (border 5 on the sides wxALL names).
constexpr int kV = int{wxALL} | int{wxALIGN_CENTER_VERTICAL};
constexpr int kC = int{wxALL} | int{wxALIGN_CENTER};

struct Cell {
    CellKind kind;
    int id = wxID_ANY;
    const char* label = nullptr;  // untranslated text; looked up when the window is made
    int flags = kV;
    wxSize size = wxDefaultSize;
    std::vector<const char*> items;  // choice items, in order
    long style = 0;
};

struct PageTable {
    int columns;
    int proportion;  // of every cell
    std::vector<Cell> cells;
};

// Row pieces with the default size, style and alignment of their kind.
Cell Label(int id, const char* text, int flags = kV);
Cell Header(int id, const char* text, int flags = kV);
Cell Text(int id, int flags = kV, wxSize size = wxSize(80, -1));
Cell Slider(int id, int flags = kC, long style = 4 /* wxSL_HORIZONTAL */);
Cell Check(int id, const char* text, int flags = kV);
Cell Choice(int id, std::initializer_list<const char*> items, int flags = kV, wxSize size = wxDefaultSize);
Cell Color(int id, int flags = kC);
Cell Spacer(int width = 20, int height = 20, int flags = kC);

// Creates the table's windows as children of the page, in table order, into a
// new flexible grid; with setSizer the page takes the grid, and with fit too
// the grid sets the page's size hints. The grid is returned either way.
wxSizer* BuildPage(wxWindow* page, const PageTable& table, bool fit, bool setSizer);

// The tail every builder shares: hand the sizer to the window if asked.
wxSizer* FinishBuild(wxWindow* window, wxSizer* sizer, bool fit, bool setSizer);

}  // namespace Zintra::Pages
