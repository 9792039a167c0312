// Built into every test program: what the sanitizers are to leave out of
// their reports. The GUI toolkit's libraries are built without them; their
// lazily made statics (per-thread log state, the font set-up's own threads)
// are guarded by code the race checker cannot see, and they keep caches to
// the end of the process, which the leak checker would report. FreeImage's
// Photoshop reader and writer lose a few hundred bytes of their own on every
// file; our bitmaps are all held by owning handles (Bitmap), so suppressing
// the library's leaks hides none of ours.

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libwx_baseu-3.2.so.0\n"
           "called_from_lib:libwx_gtk3u_core-3.2.so.0\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libfontconfig.so\n"
           "race:libwx_baseu-3.2.so\n"
           "race:libglib-2.0.so\n"
           "race:libfontconfig.so\n"
           "race:libpango\n";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libfreeimage.so\n"
           // The sanitizer build's own FreeImage (cmake/ZintraFreeImage.cmake).
           "leak:libfreeimage-sanitized.so\n";
}
