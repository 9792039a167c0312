#include "app/window/pages/ShownScrollBar.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace Zintra::Pages {

namespace {
// A window made with scroll bars is, under the toolkit's GTK port, a
// GtkScrolledWindow around its drawing area.
GtkScrolledWindow* ScrolledWidget(wxWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    return widget && GTK_IS_SCROLLED_WINDOW(widget) ? GTK_SCROLLED_WINDOW(widget) : nullptr;
}
}  // namespace

void KeepScrollBarShown(wxWindow* scrolled)
{
    if (GtkScrolledWindow* widget = ScrolledWidget(scrolled))
        gtk_scrolled_window_set_overlay_scrolling(widget, FALSE);
}

bool HasOverlayScrollBar(wxWindow* scrolled)
{
    GtkScrolledWindow* widget = ScrolledWidget(scrolled);
    return widget && gtk_scrolled_window_get_overlay_scrolling(widget);
}

}  // namespace Zintra::Pages
