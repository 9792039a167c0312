/*
 * Turns a sizer tree into one string by recursing into nested sizers, writing one token per item.
 */
#include "tests/support/SizerTree.h"

#include <wx/sizer.h>
#include <wx/window.h>

namespace ZintraTest {

std::string DescribeSizerTree(wxSizer* sizer)
{
    std::string out;
    for (wxSizerItem* item : sizer->GetChildren()) {
        out += item->IsShown() ? 'S' : 'h';
        out += std::to_string(item->GetBorder());
        if (wxWindow* w = item->GetWindow())
            out += w->IsShown() ? 'w' : 'x';
        if (wxSizer* inner = item->GetSizer())
            out += '(' + DescribeSizerTree(inner) + ')';
        // Every item ends with a space; for example, a shown item with border 5 holding a visible
        // window writes "S5w ".
        out += ' ';
    }
    return out;
}

}  // namespace ZintraTest
