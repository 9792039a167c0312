/*
 * Copies the screen area a window covers into a 24-bit bitmap by blitting from a screen DC, then
 * saves it as a PNG in the artefact folder.
 */
#include "tests/support/Screenshot.h"

#include "tests/support/Artefacts.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

namespace ZintraTest {

bool CaptureWindow(wxWindow* window, const std::string& name)
{
    const wxRect rect = window->GetScreenRect();
    wxBitmap shot(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        if (!memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y))
            return false;
        // Deselects the bitmap so that no DC holds it while it is converted.
        memory.SelectObject(wxNullBitmap);
    }
    // The handler is added only when it is missing, so repeated captures keep a single PNG
    // handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const std::string path = ArtefactPath(name + ".png").string();
    return shot.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

}  // namespace ZintraTest
