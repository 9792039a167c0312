// libtiff's warnings and errors sent to the log.
#include "host/files/TiffMessages.h"

#include <dlfcn.h>
#include <wx/log.h>

#include <cstdarg>
#include <cstdio>
#include <array>
#include <mutex>

namespace QV::Host::Files {

namespace {

// libtiff's handler types (tiffio.h). libtiff is loaded with FreeImage, which
// writes TIFF through it; its headers are not needed for these two
// functions, which are looked up in the running program.
using TiffHandler = void (*)(const char* module, const char* format, va_list arguments);
using SetTiffHandler = TiffHandler (*)(TiffHandler);

void ToLog(const char* module, const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    wxLogVerbose("libtiff: %s%s%s", module ? module : "", module ? ": " : "", text);
}

}  // namespace

void SendTiffMessagesToLog()
{
    // The toolkit's own TIFF image handler installs handlers of its own when it
    // is registered (wxInitAllImageHandlers), which may happen after ours: set
    // ours again before every load and save rather than once.
    static const auto setters = [] {
        std::array<SetTiffHandler, 2> found{};
        const char* names[] = {"TIFFSetWarningHandler", "TIFFSetErrorHandler"};
        for (std::size_t i = 0; i < found.size(); ++i)
            found[i] = reinterpret_cast<SetTiffHandler>(::dlsym(RTLD_DEFAULT, names[i]));
        return found;
    }();
    static std::mutex guard;
    std::lock_guard lock(guard);
    for (SetTiffHandler set : setters)
        if (set)
            set(&ToLog);
}

}  // namespace QV::Host::Files
