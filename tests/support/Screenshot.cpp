#include "tests/support/Screenshot.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdlib>

namespace ZintraTest {

bool CaptureWindow(wxWindow* window, const std::string& name)
{
    const char* folder = std::getenv("ZINTRA_SCREENSHOTS");
    const wxString dir = folder ? wxString::FromUTF8(folder) : wxString("screenshots");
    if (!wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
    const wxRect rect = window->GetScreenRect();
    wxBitmap shot(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        if (!memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y))
            return false;
        memory.SelectObject(wxNullBitmap);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return shot.ConvertToImage().SaveFile(dir + "/" + wxString::FromUTF8(name) + ".png", wxBITMAP_TYPE_PNG);
}

}  // namespace ZintraTest
