// A button that shows and chooses a parameter's colour.
#include <wx/bitmap.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>

#include "host/param/ParamControls.h"

namespace QV::Host::Param {

wxIMPLEMENT_DYNAMIC_CLASS(ColorButton, wxButton);

wxBEGIN_EVENT_TABLE(ColorButton, wxButton)
    EVT_BUTTON(wxID_ANY, ColorButton::OnClick)
wxEND_EVENT_TABLE()

namespace {
unsigned char Byte(double component) { return static_cast<unsigned char>(component * 255.0); }

// The swatch the button shows, edge included.
constexpr int kSwatchWidth = 20, kSwatchHeight = 12;
}  // namespace

ColorButton::ColorButton(wxWindow* parent, wxWindowID id, const wxBitmap&, const wxPoint& pos, const wxSize& size,
                         long style, const wxValidator& validator, const wxString& name)
    : wxButton(parent, id, wxEmptyString, pos, size, style, validator, name)
{
    ResetColor();
    Update();
    // The size asked for is a least size: GTK draws a frame and padding
    // around the swatch, and a button smaller than they need shows no edge
    // (a white one vanishes on a white page) and makes GTK complain.
    wxSize least = GetBestSize();
    least.IncTo(size);
    SetMinSize(least);
    SetSize(least);
}

wxSize ColorButton::DoGetBestSize() const
{
    // What the swatch with the toolkit's frame needs, without the width of
    // a button with a text.
    return wxControl::DoGetBestSize();
}

void ColorButton::Update()
{
    const wxColour colour(Byte(red), Byte(green), Byte(blue), wxALPHA_OPAQUE);
    SetBackgroundColour(colour);
    // The swatch: GTK3 themes draw buttons their own way and may never show
    // the background colour.
    const int width = kSwatchWidth, height = kSwatchHeight;
    wxBitmap swatch(width, height, 24);
    {
        wxMemoryDC dc(swatch);
        dc.SetBackground(wxBrush(colour));
        dc.Clear();
        dc.SetPen(*wxGREY_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, width, height);
    }
    SetBitmap(swatch);
    Refresh();
}

void ColorButton::ChooseColor()
{
    wxColourData data;
    data.SetColour(wxColour(Byte(red), Byte(green), Byte(blue)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxColour chosen = dialog.GetColourData().GetColour();
    red = chosen.Red() / 255.0;
    green = chosen.Green() / 255.0;
    blue = chosen.Blue() / 255.0;
    Update();
    SendParamCommand(this, EVT_PARAM_COLOR_CHOSEN, 0, nullptr, 0);
}

void ColorButton::OnClick(wxCommandEvent&) { ChooseColor(); }

}  // namespace QV::Host::Param
