#pragma once
// The program's exit status, decided by what ended it: 0 for a finished
// render, for leaving without rendering and for the usage text; 1 when the
// start-up or the render failed; 2 for a command line that was refused.
namespace Zintra {

enum class ExitReason { None, Done, Failed, BadCommandLine, Usage };

void SetExitReason(ExitReason reason);
ExitReason GetExitReason();
// The status to exit with, given what the toolkit's entry returned (non-zero
// when the start-up was refused before any reason was set).
int ExitStatus(int toolkitResult);

}  // namespace Zintra
