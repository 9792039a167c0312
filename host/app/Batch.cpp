// The batch: every opened file rendered at full size and written back over
// itself, on one worker thread behind the progress dialog.
#include <wx/intl.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>

#include "host/app/Host.h"
#include "host/app/ProgressDialog.h"
#include "host/system/Exception.h"
#include "host/system/MessageBox.h"
#include "host/system/WorkerThread.h"

namespace QV::Host::App {

namespace {

using HostLock = std::lock_guard<System::CriticalSection>;

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), error);
}

// Load and save failures name their file already; anything else thrown
// while rendering (out of memory, the effect's own failures) gets the name.
std::string FailureText(const std::string& path, const std::string& text)
{
    if (path.empty() || text.find(path) != std::string::npos)
        return text;
    std::string reason = text;
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return "The picture \"" + path + "\" was not rendered: " + reason + ". The file is unchanged.";
}

}  // namespace

bool Host::RepeatsEarlierFile(std::uint64_t k) const
{
    for (std::uint64_t j = 0; j < k; ++j)
        if (SameFile(FilePath(j), FilePath(k)))
            return true;
    return false;
}

void Host::SkipFile(std::uint64_t k)
{
    if (k >= skipped_.size())
        skipped_.resize(k + 1, false);
    skipped_[k] = true;
}

std::string Host::CancelledBatchText()
{
    if (batchResult_.load() != BatchResult::Cancelled)
        return "";
    const std::uint64_t n = ProcessAllFiles() ? FileCount() : 1;
    std::string written, unchanged;
    for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t index = ProcessAllFiles() ? k : GetCurrentIndex();
        if (IsSkipped(index) || RepeatsEarlierFile(index) || index >= FileCount())
            continue;
        const bool done = std::find(written_.begin(), written_.end(), index) != written_.end();
        (done ? written : unchanged) += "\n" + FilePath(index);
    }
    std::string text = "The render was cancelled.";
    text += written.empty() ? "\n\nNo file was written." : "\n\nThese files were written back:" + written;
    if (!unchanged.empty())
        text += "\n\nThese files were left unchanged:" + unchanged;
    return text;
}

BatchResult Host::RenderAll()
{
    if (Param::Parameters* set = GetCurrentParameters()) {
        set->CommitAll();
        if (registryPrefix_) {
            const bool saved = settingsFile_.empty() ? set->SaveToRegistry(registryPrefix_)
                                                     : set->SaveToRegistry(registryPrefix_, settingsFile_);
            if (!saved)
                AppendMessage("The settings could not be stored for the next start.");
        }
    }
    const std::uint64_t n = ProcessAllFiles() ? FileCount() : 1;
    for (std::uint64_t k = 0; k < n; ++k)
        EnsureParameters(k);
    return RunWithProgress();
}

BatchResult Host::RunWithProgress()
{
    // Cleared here, before the worker exists: a Cancel pressed as soon as
    // the dialog shows is then never lost.
    SetCancel(false);
    SetPreviewMode(false);
    batchResult_.store(BatchResult::Cancelled);

    ProgressDialog dialog(this, GetMainFrame(), wxID_ANY, wxGetTranslation("Progress"));
    SetProgressDialog(&dialog);
    System::WorkerThread worker;
    try {
        worker.Start(&Host::RunBatchThreadProc, this);
    } catch (const std::exception& error) {
        AppendMessage(std::string("The render could not be started: ") + error.what() + ".");
        batchResult_.store(BatchResult::Failed);
    }
    // The dialog ends only on the worker's result, so the join below does
    // not wait long.
    if (worker.Running())
        dialog.ShowModal();

    SetCancel(true);
    SetProgressDialog(nullptr);
    worker.Join();
    ReportPendingError();
    // Cancel may come after some files are written: the user is told which,
    // or would take them all for unchanged.
    if (const std::string cancelled = CancelledBatchText(); !cancelled.empty())
        ShowMessage(cancelled, "Zintra", System::MessageOk | System::MessageInformation);
    CloseMainFrame();
    return batchResult_.load();
}

void Host::RunBatchThreadProc(void* host) { static_cast<Host*>(host)->RunBatch(); }

BatchResult Host::RunBatch()
{
    bool completed = false;
    bool failed = false;
    std::string path;
    std::uint64_t n = 0, next = 0;
    const auto fail = [&](const std::string& text) {
        failed = true;
        AppendMessage(FailureText(path, text));
    };
    written_.clear();
    try {
        OnFileSelected();
        n = ProcessAllFiles() ? FileCount() : 1;
        SetPreviewMode(false);
        ProgressLevel& level = Level(3);
        if (!level.held) {
            level.index = 0;
            level.count = n;
            level.weight = 1;
        }
        for (std::uint64_t i = 0; i < n && !IsCancelled(); ++i) {
            next = i + 1;
            if (!IsSkipped(i) && !RepeatsEarlierFile(i)) {
                path = FilePath(i);
                SelectFile(i);
                Param::Parameters* set = GetCurrentParameters();
                if (!set)
                    throw Exception("No parameters to render with");
                RenderImage(*set);
                path.clear();
            }
            if (level.count > 1) {
                Progress(0, 1, 1);
                ++level.index;
            }
        }
        completed = true;
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
    } catch (const std::string& text) {
        fail(text);
    } catch (const std::exception& error) {
        fail(error.what());
    } catch (const Interrupted&) {
    } catch (...) {
        fail("Unknown error");
    }
    if (failed) {
        // The files after the failed one are never reached: the user is told
        // which ones, or would take them for rendered.
        std::string left;
        for (std::uint64_t k = next; k < n; ++k)
            if (!IsSkipped(k) && !RepeatsEarlierFile(k))
                left += "\n" + FilePath(k);
        if (!left.empty())
            AppendMessage("The render stopped there; these files were not rendered and are unchanged:" + left);
    }

    const BatchResult result = failed                             ? BatchResult::Failed
                               : completed && !IsCancelled() ? BatchResult::Done
                                                                  : BatchResult::Cancelled;
    batchResult_.store(result);
    HostLock hold(lock_);
    if (dialog_) {
        dialog_->SetResult(result == BatchResult::Done ? 1 : -1);
        dialog_->PostUpdate();
    }
    return result;
}

}  // namespace QV::Host::App
