#include "host/app/TiffMessages.h"

#include <dlfcn.h>
#include <wx/log.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace QV::Host::App {

namespace {

// libtiff's handler types (tiffio.h). libtiff is loaded with FreeImage, which
// reads and writes TIFF through it; its headers are not needed for these two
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
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* name : {"TIFFSetWarningHandler", "TIFFSetErrorHandler"})
            if (void* found = ::dlsym(RTLD_DEFAULT, name))
                reinterpret_cast<SetTiffHandler>(found)(&ToLog);
    });
}

}  // namespace QV::Host::App
