#pragma once
// FreeImage's writers into memory of our own. FreeImage's memory stream
// leaves whatever the heap held in bytes a writer seeks past (the byte
// before a TIFF directory, placed at an even offset): here they are zero, as
// they are in a file.
#include <string>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// The bitmap encoded by FreeImage's writer of `format` with `flags`; false,
// `out` empty, when the writer fails.
bool SaveToBytes(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, int flags, std::string& out);

}  // namespace QV::Host::Files
