// zintra-screenshot OUTPUT.png [X Y WIDTH HEIGHT]: saves the whole screen of
// the display (the virtual one of a run without a display), or the rectangle
// given, as a PNG file.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: zintra-screenshot OUTPUT.png [X Y WIDTH HEIGHT]\n");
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
        wxRect area(screen.GetSize());
        if (argc == 6)
            area = wxRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]))
                       .Intersect(area);
        if (area.IsEmpty()) {
            std::fprintf(stderr, "zintra-screenshot: the rectangle lies off the screen\n");
            wxEntryCleanup();
            return 2;
        }
        wxBitmap shot(area.width, area.height, 24);
        {
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
        }
        saved = shot.ConvertToImage().SaveFile(wxString::FromUTF8(argv[1]), wxBITMAP_TYPE_PNG);
    }
    wxEntryCleanup();
    if (!saved)
        std::fprintf(stderr, "zintra-screenshot: %s could not be written\n", argv[1]);
    return saved ? 0 : 1;
}
