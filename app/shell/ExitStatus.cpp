/*
 * Keeps the reason the program ended in one atomic value and turns it into the exit status.
 */
#include "app/shell/ExitStatus.h"

#include <atomic>

namespace Zintra {

namespace {
std::atomic<ExitReason> reason{ExitReason::None};
}

void SetExitReason(ExitReason r) { reason.store(r); }

ExitReason GetExitReason() { return reason.load(); }

int ExitStatus(int toolkitResult)
{
    switch (reason.load()) {
    case ExitReason::Done:
    case ExitReason::Usage:
        return 0;
    case ExitReason::Failed:
        return 1;
    case ExitReason::BadCommandLine:
        return 2;
    case ExitReason::None:
        break;
    }
    // With no reason set, any non-zero toolkit result becomes 1.
    return toolkitResult == 0 ? 0 : 1;
}

}  // namespace Zintra
