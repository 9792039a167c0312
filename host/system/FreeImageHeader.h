#pragma once
// FreeImage's header declares a global struct named Plugin (its format
// plug-in record), which collides with the effect interface's namespace.
// Include FreeImage only through this header: it renames that struct.
#define Plugin FreeImagePluginRecord
#include <FreeImage.h>
#undef Plugin
// On this platform FreeImage declares the Windows types itself and defines
// _WINDOWS_ to say so, which the toolkit's headers would take for Windows.
#undef _WINDOWS_

// Exported by FreeImage for its readers' header-only reads, not declared in
// its public header; the readers of ours allocate through it too, so that a
// header-only read gives the bitmap FreeImage's own reader gives.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                            int height, int bpp, unsigned red_mask,
                                                            unsigned green_mask, unsigned blue_mask);
