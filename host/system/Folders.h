#pragma once
// Where the program finds its own files and keeps the user's, on the Linux
// desktop (XDG base directories).
#include <wx/string.h>

namespace QV::Host::System {

// The folder of the running executable, with a trailing '/'.
wxString GetExecutableDirectory();
// The program's own folder: the same.
wxString GetProgramFolder();
// $XDG_DATA_HOME (an absolute path, else ~/.local/share) + "Quorvel/" +
// product + "/" + subFolder + "/". Not created.
wxString GetSharedDataFolder(const wxString& product, const wxString& subFolder);
// The user's configuration folder: $XDG_CONFIG_HOME (absolute), else
// ~/.config, with a trailing '/'.
wxString GetUserConfigFolder();
// The folder the installed program's data files live in, with a trailing '/'.
wxString GetInstalledDataFolder();
// A data file shipped with the program (the sample image, the editor
// preset): from the executable's folder when it is there, else from the
// installed data folder; the path beside the executable when neither has it.
wxString FindDataFile(const wxString& name);

}  // namespace QV::Host::System
