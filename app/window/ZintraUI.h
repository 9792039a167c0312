#pragma once
// The main window with its live preview: the viewer over the product host and
// the window's parameter set, linked with the preview window and the zoom
// field, and its background render worker started. The update pass reads
// the values through the plug-in.
//
// One class for the program's one combination of host, viewer and plug-in:
// the product host (or the application's class derived from it), the
// application viewer and ZintraPlugin.
#include "app/window/ZintraUIBase.h"
#include "host/viewer/AppViewer.h"

namespace Zintra {

class ZintHost;

class ZintraUI : public ZintraUIBase {
public:
    ZintraUI(QV::Host::Param::Parameters* parameters, ZintHost* host, wxWindow* parent, wxWindowID id,
             const wxString& title, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = wxDEFAULT_FRAME_STYLE);
    // Stops and joins the preview worker before the windows go.
    ~ZintraUI() override;

    void UpdateControls() override;
    // Waits for the preview worker to go idle, then renders on this thread
    // through the host's self-contained region render (preset code).
    wxImage RenderThumbnail(const wxImage& sample) override;
    QV::Host::Param::ViewerBase* GetViewer() override { return &viewer_; }

    QV::Host::App::Viewer& Viewer() { return viewer_; }
    ZintHost* Host() const { return host_; }

protected:
    ZintHost* host_;
    QV::Host::App::Viewer viewer_;
};

// Starts the viewer's background worker. The preview's progress goes through
// the worker only once its thread runs; a thread that could not be started
// leaves the viewer rendering on the calling thread. Returns whether it runs.
bool StartPreviewWorker(QV::Host::App::Viewer& viewer);

}  // namespace Zintra
