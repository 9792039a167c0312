#pragma once
// The one place where the main window meets its preview window's class: the
// link between the panel and the viewer, and the panel's shortcuts.
#include <wx/accel.h>

class wxWindow;

namespace QV::Host::Param {
class ViewerBase;
}

namespace Zintra {

// Makes the panel draw through the viewer (null: through nothing); the viewer
// keeps the panel itself.
void LinkViewerPanel(wxWindow* panel, QV::Host::Param::ViewerBase* viewer);

// Fills the first entries with the panel's shortcuts; returns how many.
int ViewerPanelAccelerators(wxWindow* panel, wxAcceleratorEntry* entries, int capacity);

}  // namespace Zintra
