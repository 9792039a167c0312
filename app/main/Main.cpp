// The program's entry: the toolkit's assertions off (they would stop a user's
// run with a dialog), its log down to informational messages, then the
// application.
#include <wx/debug.h>
#include <wx/log.h>

#include "app/shell/ZintraApp.h"

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return Zintra::RunZintraApp(argc, argv);
}
