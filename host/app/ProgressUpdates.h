#pragma once
// What the application host needs of a batch's progress dialog: a way to ask
// it, from any thread, to read the host's counters again, and to take the
// batch's result. The dialog queues the request to the GUI thread; it never
// touches a window from the caller.
namespace QV::Host::App {

class ProgressUpdates {
public:
    virtual ~ProgressUpdates() = default;
    virtual void PostUpdate() = 0;
    // 1 every file rendered, -1 failed or cancelled; written once by the
    // batch (under the host lock) before its last PostUpdate.
    virtual void SetResult(int) {}
};

}  // namespace QV::Host::App
