#pragma once
// libtiff says what it finds odd in a file decoded or written (tags it does
// not know, EXIF tags FreeImage hands it for a page, damage) through
// process-wide handlers whose default prints on the standard error stream:
// dozens of lines for every TIFF written with EXIF. They go to the program's log instead, at the
// verbose level: silent unless the program runs with --verbose, and
// dropped inside a load or save (QuietLog).
namespace QV::Host::Files {

// Installs the handlers (again, should something else have replaced them).
void SendTiffMessagesToLog();

}  // namespace QV::Host::Files
