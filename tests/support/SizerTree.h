#pragma once
// A sizer tree written out as text, to compare a layout before and after a
// change that must restore it.
#include <string>

class wxSizer;

namespace ZintraTest {

// Every item depth first: shown ('S') or hidden ('h'), its border, for a
// window whether the window itself is shown ('w') or not ('x'), and the
// items of a nested sizer in parentheses.
std::string DescribeSizerTree(wxSizer* sizer);

}  // namespace ZintraTest
