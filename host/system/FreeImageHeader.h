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
