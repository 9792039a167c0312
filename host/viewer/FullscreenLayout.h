#pragma once
// The frame's layout while the preview fills the screen: every sizer item
// that does not lead to the panel is hidden and every border set to 0;
// Restore brings back each item's visibility and border exactly.
#include <cstddef>
#include <vector>

class wxSizer;
class wxTopLevelWindow;
class wxWindow;

namespace QV::Host::Param {

class FullscreenLayout {
public:
    // Hides what does not lead to the panel, makes the frame full screen and
    // gives the panel the keyboard focus.
    FullscreenLayout(wxTopLevelWindow* frame, wxWindow* panel);
    // Frees the records only: the frame may be going away with the panel.
    ~FullscreenLayout() = default;
    FullscreenLayout(const FullscreenLayout&) = delete;
    FullscreenLayout& operator=(const FullscreenLayout&) = delete;

    // Leaves full screen and brings the layout back.
    void Restore();

    wxTopLevelWindow* Frame() const { return frame_; }

private:
    struct SavedItem {
        wxSizer* sizer;
        std::size_t index;
        int border;
    };
    // Walks one sizer depth first; true when it holds the panel.
    bool Walk(wxSizer* sizer, wxWindow* panel);

    wxTopLevelWindow* frame_;
    std::vector<SavedItem> shown_;
    // Items hidden before: showing a sizer shows everything inside it, so
    // these are hidden again after the others are shown.
    std::vector<SavedItem> hidden_;
};

}  // namespace QV::Host::Param
