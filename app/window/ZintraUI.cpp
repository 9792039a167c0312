#include "app/window/ZintraUI.h"

#include <system_error>

#include "app/ZintHost.h"
#include "app/window/EnableRules.h"
#include "app/window/pages/FitToText.h"
#include "host/param/ParamControls.h"
#include "host/viewer/ViewerPanel.h"
#include "plugin/ZintraPlugin.h"

namespace Zintra {

namespace {

// The rules read the values as the effect reads them.
class PluginValueReader : public ParameterValueReader {
public:
    explicit PluginValueReader(const Plugin::ZintraPlugin& plugin) : plugin_(plugin) {}
    std::int32_t GetInt(std::uint64_t index) const override { return plugin_.GetInt(index); }
    bool GetBool(std::uint64_t index) const override { return plugin_.GetBool(index); }

private:
    const Plugin::ZintraPlugin& plugin_;
};

}  // namespace

bool StartPreviewWorker(QV::Host::App::Viewer& viewer)
{
    if (viewer.IsWorkerRunning())
        return true;  // one worker per viewer: starting again would wait for it to end
    try {
        viewer.StartWorker();
    } catch (const std::system_error&) {
        // No thread: the viewer renders synchronously, without the sink.
        viewer.GetHost()->SetProgressSink(nullptr);
    }
    return viewer.IsWorkerRunning();
}

ZintraUI::ZintraUI(QV::Host::Param::Parameters* parameters, ZintHost* host, wxWindow* parent, wxWindowID id,
                   const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : ZintraUIBase(parameters, parent, id, title, pos, size, style),
      host_(host),
      viewer_(host, parameters, GetViewerPanel())
{
    if (QV::Host::Param::ViewerPanel* panel = GetViewerPanel())
        panel->SetViewer(&viewer_);  // the panel draws through the viewer, which refreshes the panel
    viewer_.BindZoomControls(zoomField_, zoomSlider_);
    // The zoom field shows any zoom whole ("800.00"), under GTK too.
    using QV::Host::Param::ParamValidator;
    if (auto* zoom = zoomField_ ? dynamic_cast<ParamValidator*>(zoomField_->GetValidator()) : nullptr) {
        Pages::WidenFieldFor(zoomField_, QV::Host::Param::WidestValueText(*zoom->Entry()));
        Layout();
    }
    viewer_.SetBusyCursor(true);
    StartPreviewWorker(viewer_);
}

ZintraUI::~ZintraUI()
{
    if (host_->GetProgressSink() == &viewer_.Worker().Progress())
        host_->SetProgressSink(nullptr);
    viewer_.Worker().Stop();
    // The viewer's own end unlinks the panel, which outlives it by a moment.
}

void ZintraUI::UpdateControls()
{
    Plugin::ZintraPlugin plugin(GetParameters());
    plugin.SetColorAllowed(true);
    ApplyEnableRules(PluginValueReader(plugin));
}

}  // namespace Zintra
