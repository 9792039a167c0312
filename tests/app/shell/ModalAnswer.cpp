// Modal boxes and dialogs answered from beside, bounded by a deadline that
// ends the modal loop from the GUI thread (see ModalAnswer.h).
#include "tests/app/shell/ModalAnswer.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ZintraTest {

namespace {

// The seconds an xdotool command may take: `--sync` waits for a state the
// window may never reach when it goes meanwhile.
constexpr int kXdotoolSeconds = 10;

std::string Describe(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        return "box \"" + box->GetCaption().utf8_string() + "\" saying \"" +
               box->GetMessage().Left(120).utf8_string() + "\"";
    return "dialog \"" + dialog->GetTitle().utf8_string() + "\"";
}

// Ends the modal loop of `dialog`: a toolkit dialog's own, or the native
// box's, which the toolkit runs as GTK's dialog loop.
void EndModalLoop(wxDialog* dialog)
{
    if (dialog->IsModal()) {
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    auto* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    if (widget && GTK_IS_DIALOG(widget))
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
}

}  // namespace

bool RunXdotool(const std::string& arguments, std::string* output)
{
    const std::string command =
        "timeout -s KILL " + std::to_string(kXdotoolSeconds) + " xdotool " + arguments + " 2>&1";
    std::FILE* out = popen(command.c_str(), "r");
    if (!out)
        return false;
    std::string text;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    const int status = pclose(out);
    if (output)
        *output = text;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> WindowsTitled(const std::string& title)
{
    // The title as a regular expression of itself.
    std::string pattern = "^";
    for (char c : title) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            pattern += '\\';
        pattern += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    pattern += "$";
    std::string listed;
    // A window that goes while xdotool reads it makes it fail with what it
    // had listed so far: the ids it printed still count.
    RunXdotool("search --all --onlyvisible --pid " + std::to_string(getpid()) + " --name '" + pattern + "'", &listed);
    std::vector<std::string> ids;
    size_t start = 0;
    while (start < listed.size()) {
        size_t end = listed.find('\n', start);
        if (end == std::string::npos)
            end = listed.size();
        const std::string line = listed.substr(start, end - start);
        if (!line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return std::isdigit(c) != 0; }))
            ids.push_back(line);
        start = end + 1;
    }
    return ids;
}

ModalDeadline::ModalDeadline(std::chrono::milliseconds patience)
    : deadline_(std::chrono::steady_clock::now() + patience)
{
    Register();
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Check(); });
    timer_.Start(100);
}

ModalDeadline::~ModalDeadline()
{
    timer_.Stop();
    Unregister();
}

int ModalDeadline::Enter(wxDialog* dialog)
{
    open_.push_back(dialog);
    return wxID_NONE;
}

void ModalDeadline::Exit(wxDialog* dialog)
{
    open_.erase(std::remove(open_.begin(), open_.end(), dialog), open_.end());
}

void ModalDeadline::Check()
{
    // The X window of the innermost dialog, once it is on the screen.
    unsigned long shown = 0;
    if (!open_.empty())
        if (auto* widget = static_cast<GtkWidget*>(open_.back()->GetHandle()); widget && gtk_widget_get_mapped(widget))
            if (GdkWindow* window = gtk_widget_get_window(widget); window && GDK_IS_X11_WINDOW(window))
                shown = gdk_x11_window_get_xid(window);
    shown_ = shown;
    if (open_.empty() || std::chrono::steady_clock::now() < deadline_)
        return;
    wxDialog* dialog = open_.back();
    const std::string what = Describe(dialog);
    ADD_FAILURE() << "the " << what << " was still open past the deadline: the test ended it";
    ended_ += (ended_.empty() ? "" : ", ") + what;
    // Once more a second later, should this not end it.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    EndModalLoop(dialog);
}

std::string ShowAnswered(const std::function<void()>& show, const std::string& keys,
                         const std::function<bool(const std::string& id)>& look, std::chrono::milliseconds patience)
{
    ModalDeadline deadline(patience);
    std::atomic<bool> closed{false};
    // Written by the answering thread alone, read after it has ended.
    std::string found;
    std::vector<std::string> seen;
    std::string lastFailure;
    int rounds = 0, answers = 0;
    std::thread answerer([&] {
        bool looked = !look;
        // The GUI thread's deadline ends the box first; this one is for a
        // show() that never opened it.
        const auto end = std::chrono::steady_clock::now() + patience + std::chrono::seconds(5);
        while (!closed.load() && std::chrono::steady_clock::now() < end) {
            ++rounds;
            const unsigned long window = deadline.ShownWindow();
            if (window != 0) {
                const std::string id = std::to_string(window);
                if (std::find(seen.begin(), seen.end(), id) == seen.end())
                    seen.push_back(id);
                if (looked || (looked = look(id))) {
                    found = id;
                    std::string said;
                    if (RunXdotool("windowactivate --sync " + id + " key --clearmodifiers " + keys, &said))
                        ++answers;
                    else
                        lastFailure = "answering window " + id + ": " + said;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    show();
    closed = true;
    answerer.join();
    if (deadline.Ended()) {
        std::string windows;
        for (const std::string& id : seen)
            windows += " " + id;
        ADD_FAILURE() << "the " << deadline.EndedWhat() << " was not answered by " << keys << " in "
                      << patience.count() << " ms; in " << rounds << " rounds the answering thread saw windows"
                      << (windows.empty() ? " none" : windows) << ", answered " << answers << " times"
                      << (lastFailure.empty() ? "" : "; last failure: " + lastFailure);
    }
    return found;
}

bool ClickAt(int x, int y, std::string* output)
{
    // A --sync move waits seconds for a pointer already there to move: it
    // comes from a pixel beside.
    return RunXdotool("mousemove " + std::to_string(x + 1) + " " + std::to_string(y + 1) + " mousemove --sync " +
                          std::to_string(x) + " " + std::to_string(y) + " click 1",
                      output);
}

int ShowModalAnsweredOnceActive(wxDialog& dialog, int answer)
{
    ModalDeadline deadline;
    dialog.Bind(wxEVT_ACTIVATE, [&dialog, answer](wxActivateEvent& event) {
        if (event.GetActive())
            dialog.CallAfter([&dialog, answer] {
                if (dialog.IsModal())
                    dialog.EndModal(answer);
            });
        event.Skip();
    });
    return dialog.ShowModal();
}

}  // namespace ZintraTest
