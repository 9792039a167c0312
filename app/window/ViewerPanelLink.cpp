#include "app/window/ViewerPanelLink.h"

namespace Zintra {

// The layout still makes a plain panel for the preview: it has no viewer to
// draw through and no shortcuts of its own.
void LinkViewerPanel(wxWindow*, QV::Host::Param::ViewerBase*) {}

int ViewerPanelAccelerators(wxWindow*, wxAcceleratorEntry*, int) { return 0; }

}  // namespace Zintra
