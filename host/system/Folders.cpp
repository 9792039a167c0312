#include "host/system/Folders.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef ZINTRA_DATA_DIR
#define ZINTRA_DATA_DIR "/usr/local/share/zintra"
#endif

namespace QV::Host::System {

namespace {

wxString WithSlash(wxString folder)
{
    if (!folder.EndsWith("/"))
        folder += '/';
    return folder;
}

// An XDG variable counts only when it holds an absolute path.
wxString XdgFolder(const char* variable, const wxString& fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return WithSlash(wxString::FromUTF8(value));
    return WithSlash(wxGetHomeDir()) + fallbackUnderHome + '/';
}

}  // namespace

wxString GetExecutableDirectory()
{
    // The kernel's link to the running executable; needs no toolkit start-up.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "./";
    return WithSlash(wxString::FromUTF8(exe.parent_path().string()));
}

wxString GetProgramFolder() { return GetExecutableDirectory(); }

wxString GetSharedDataFolder(const wxString& product, const wxString& subFolder)
{
    return XdgFolder("XDG_DATA_HOME", ".local/share") + "Quorvel/" + product + '/' + subFolder + '/';
}

wxString GetUserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

wxString GetInstalledDataFolder() { return WithSlash(wxString::FromUTF8(ZINTRA_DATA_DIR)); }

wxString FindDataFile(const wxString& name)
{
    // Beside the program first: a build run from its own folder uses its own
    // files, not those of a copy installed earlier.
    const wxString beside = GetExecutableDirectory() + name;
    if (wxFileName::FileExists(beside))
        return beside;
    const wxString installed = GetInstalledDataFolder() + name;
    return wxFileName::FileExists(installed) ? installed : beside;
}

}  // namespace QV::Host::System
