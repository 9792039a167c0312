#pragma once
// The preview viewer over the application host, with its two drawing entry
// points for the viewer window.
#include <wx/gdicmn.h>

#include "host/app/Host.h"
#include "host/viewer/ViewerTemplate.h"

class wxDC;

namespace QV::Host::App {

class Viewer : public Param::Viewer<Host> {
public:
    Viewer(Host* host, Param::Parameters* parameters, wxWindow* panel) : Param::Viewer<Host>(host, parameters, panel)
    {
    }

    // rect: x, y, width, height in panel pixels; empty on return when the
    // render failed.
    void Update(wxRect& rect) override;
    void Draw(wxRect& rect, wxDC& dc, int& status) override;
};

}  // namespace QV::Host::App
