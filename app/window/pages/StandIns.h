// Minimal stand-ins for the preview panel and the colour button until the
// parameter controls exist; each creates a toolkit window of the right kind
// under the window name the layout promises, and nothing more.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/panel.h>

namespace Zintra::Pages {

class ViewerPanel : public wxPanel {
public:
    ViewerPanel(wxWindow* parent, wxWindowID id)
        : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, 0, "viewerPanel") {}
};

class ColorButton : public wxButton {
public:
    ColorButton(wxWindow* parent, wxWindowID id, const wxBitmap& /*unused*/, const wxSize& size, long style)
        : wxButton(parent, id, wxEmptyString, wxDefaultPosition, size, style, wxDefaultValidator, "colorButton")
    {
        ResetColor();
    }
    void ResetColor() { red_ = green_ = blue_ = 1.0; }
    double Red() const { return red_; }
    double Green() const { return green_; }
    double Blue() const { return blue_; }

private:
    double red_ = 1.0, green_ = 1.0, blue_ = 1.0;
};

}  // namespace Zintra::Pages
