#pragma once
// Modal boxes and dialogs in the window tests, answered from beside as a user
// answers them, without ever waiting for ever: a box is found as the window of
// the modal dialog the toolkit shows (a box may have no title), answered again
// while it stays, and past a deadline the test ends its modal loop itself from
// the GUI thread and fails, saying what it saw.
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class wxDialog;

namespace ZintraTest {

// How long a box or dialog may stay unanswered: time enough for a box to come
// up under a sanitizer on a loaded machine, and no ctest timeout.
inline constexpr std::chrono::seconds kModalPatience{30};

// Runs xdotool with `arguments`, killed if it takes more than a few seconds
// (a window that goes while xdotool waits on it); its output goes to `output`
// when given. True when it succeeded.
bool RunXdotool(const std::string& arguments, std::string* output = nullptr);

// The ids of this process's visible windows titled exactly `title` (a window
// on its way in or out may be among them, or missing). A box without a title
// of its own is found by ModalDeadline instead.
std::vector<std::string> WindowsTitled(const std::string& title);

// While it lives, ends a modal dialog or box (a toolkit dialog or a native
// one) still open `patience` after the guard was made, from the GUI thread,
// and fails the test naming it. Ended() says whether it had to.
class ModalDeadline : private wxModalDialogHook {
public:
    explicit ModalDeadline(std::chrono::milliseconds patience = kModalPatience);
    ~ModalDeadline() override;
    bool Ended() const { return !ended_.empty(); }
    // The X window of the innermost modal dialog while it is on the screen,
    // else 0; read from any thread.
    unsigned long ShownWindow() const { return shown_.load(); }
    // The titles of the dialogs it ended.
    const std::string& EndedWhat() const { return ended_; }

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    void Check();

    std::chrono::steady_clock::time_point deadline_;
    std::vector<wxDialog*> open_;
    std::string ended_;
    std::atomic<unsigned long> shown_{0};
    wxTimer timer_;
};

// Calls `show`, which opens a modal box or dialog and returns once it is
// closed, while another thread answers it as a user does: it takes the X
// window of the modal dialog the toolkit shows, makes it active and presses
// `keys` (xdotool's names), and does so again while the box stays. `look(id)`
// is called for the box found, before its first answer; when it returns
// false the box is looked at again at the next round. Past `patience` the
// box is ended and the test fails, naming it and what the answering thread
// saw. Returns the X window id of the box ("" when none was shown).
std::string ShowAnswered(const std::function<void()>& show, const std::string& keys,
                         const std::function<bool(const std::string& id)>& look = {},
                         std::chrono::milliseconds patience = kModalPatience);

// A click of the first button at (x, y) on the screen, the pointer moved there
// first; true when xdotool succeeded, its words in `output` when given.
bool ClickAt(int x, int y, std::string* output = nullptr);

// Shows `dialog` modally; it answers `answer` itself once the window manager
// has made it active, as after the user's click, and is ended (the test
// failing) if that never comes within kModalPatience. Returns ShowModal's
// result.
int ShowModalAnsweredOnceActive(wxDialog& dialog, int answer);

}  // namespace ZintraTest
