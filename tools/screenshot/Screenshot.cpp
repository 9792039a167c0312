// zintra-screenshot OUTPUT.png: saves the whole screen of the display (the
// virtual one of a run without a display) as a PNG file.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zintra-screenshot OUTPUT.png\n");
        return 2;
    }
    int toolkitArgc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(toolkitArgc, argv)) {
        std::fprintf(stderr, "zintra-screenshot: no display\n");
        return 1;
    }
    bool saved = false;
    {
        wxImage::AddHandler(new wxPNGHandler);
        wxScreenDC screen;
        const wxSize size = screen.GetSize();
        wxBitmap shot(size.x, size.y, 24);
        {
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        }
        saved = shot.ConvertToImage().SaveFile(wxString::FromUTF8(argv[1]), wxBITMAP_TYPE_PNG);
    }
    wxEntryCleanup();
    if (!saved)
        std::fprintf(stderr, "zintra-screenshot: %s could not be written\n", argv[1]);
    return saved ? 0 : 1;
}
