#pragma once
// The window ids of every parameter's controls in the main window: one row per
// parameter, in parameter order, for the window to find its controls again.
#include <array>
#include <cstdint>

namespace Zintra {

// Ids of the main layout's own windows, and of the pages' parameter windows.
inline constexpr int kFirstLayoutWindowId = 10000;  // Pages::LayoutId
inline constexpr int kLastLayoutWindowId = 10012;
inline constexpr int kFirstParameterWindowId = 10013;
inline constexpr int kLastParameterWindowId = 10325;

inline constexpr int kNoWindow = -1;     // the row has no such window
inline constexpr int kAddedWindow = -2;  // created without a fixed id with the Supersmart rows

enum class ControlRowKind : std::uint8_t {
    Field,             // label, text field and slider
    Choice,            // label and a choice or colour button
    CheckBox,          // a check box alone
    StyleBook,         // the "Style Selector" choice book
    SupersmartShared,  // an added label over the text field and slider of the row three above
    SupersmartOwn,     // added label, text field and slider
    MainBlurCopy,      // the windows of the main blur group's row at the same offset
};

struct ControlRowIds {
    int label;
    int value;
    int slider;
    ControlRowKind kind;
};

// 152 effect parameters and the product host's "Blend With Original".
inline constexpr std::size_t kControlRowCount = 153;

extern const std::array<ControlRowIds, kControlRowCount> kControlRows;

// Whether the table has one row for each entry of a parameter set of that
// size; the window checks it once when it is built.
bool ControlTableFits(std::uint64_t parameterCount);

}  // namespace Zintra
