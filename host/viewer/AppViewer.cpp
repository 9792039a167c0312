/*
 * Instantiates the viewer templates for the application host and converts between wxRect and the
 * render's Rect, calling Render without a graphics context to update and with one to draw.
 */
#include "host/viewer/AppViewer.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#include <memory>

namespace QV::Host::Param {
template class Viewer<App::Host>;
template class ViewerWorker<App::Host>;
}  // namespace QV::Host::Param

namespace QV::Host::App {

// Rect holds corners, not a size: wxRect(10, 20, 30, 40) becomes Rect{10, 20, 40, 60}.
static Rect ToRect(const wxRect& r) { return Rect{r.x, r.y, r.x + r.width, r.y + r.height}; }
static wxRect ToWxRect(const Rect& r)
{
    return wxRect(r.x0, r.y0, static_cast<int>(r.Width()), static_cast<int>(r.Height()));
}

void Viewer::Update(wxRect& rect)
{
    Rect view = ToRect(rect);
    int status = 0;
    Render(view, 1.0, nullptr, false, status);
    rect = ToWxRect(view);
}

void Viewer::Draw(wxRect& rect, wxDC& dc, int& status)
{
    // Owned for the call: any window, paint or memory device context.
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::CreateFromUnknownDC(dc));
    Rect view = ToRect(rect);
    Render(view, 1.0, context.get(), true, status);
    rect = ToWxRect(view);
}

}  // namespace QV::Host::App
