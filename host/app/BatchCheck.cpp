// The checks made on every file before a batch writes anything.
#include "host/app/BatchCheck.h"

#include <wx/intl.h>

#include <mutex>
#include <new>
#include <string>

#include "host/app/Host.h"
#include "host/app/Image.h"
#include "host/app/ProgressDialog.h"
#include "host/system/Exception.h"
#include "host/system/FileAccess.h"
#include "host/system/MessageBox.h"
#include "host/system/WorkerThread.h"

namespace QV::Host::App {

std::vector<BatchFileCheck> CheckBatchFiles(Host& host, const BatchCheckStep& step)
{
    std::vector<BatchFileCheck> checks;
    const std::uint64_t n = host.ProcessAllFiles() ? host.FileCount() : 1;
    for (std::uint64_t k = 0; k < n && k < host.FileCount(); ++k) {
        if (step && !step(k, n))
            break;
        const std::uint64_t index = host.ProcessAllFiles() ? k : host.GetCurrentIndex();
        if (host.RepeatsEarlierFile(index))
            continue;
        BatchFileCheck check;
        check.index = index;
        check.path = host.FilePath(index);
        int bits = 8;
        bool alpha = false;
        try {
            // All the picture data are read, so that damage after the header
            // is found before anything is written; no pixels are kept, and
            // the current file's colour profile stays as the preview has it.
            Image info(&host);
            info.CheckFile(std::int64_t(index) + 2);
            bits = info.GetBits();
            alpha = info.HasAlpha();
            // The effect's own refusal would come only once earlier files
            // are written.
            if (Param::Parameters* set = host.GetCurrentParameters()) {
                const std::int64_t minimum = host.MinimumPictureSide(*set);
                const std::int64_t width = info.Width(), height = info.Height();
                if (width < minimum || height < minimum)
                    check.problem = "The picture \"" + check.path + "\" is too small for this style: " +
                                    std::to_string(width) + " x " + std::to_string(height) + " pixels, at least " +
                                    std::to_string(minimum) + " x " + std::to_string(minimum) + " are needed.";
            }
        } catch (const std::bad_alloc&) {
            check.problem = "The picture \"" + check.path + "\" could not be read: out of memory.";
        } catch (const std::exception& error) {
            check.problem = error.what();
        }
        if (check.problem.empty()) {
            const int written = host.KeepHighBitDepth() ? bits : 8;
            check.reducedDepth = written < bits;
            const std::string problem = WriteBackProblem(check.path, written, alpha);
            if (!problem.empty())
                check.problem = "The picture \"" + check.path + "\" cannot be written back: " + problem + ".";
            else {
                check.ownership = System::OwnershipLoss(check.path);
                check.modeChange = WriteBackModeChange(check.path);
            }
        }
        checks.push_back(std::move(check));
    }
    return checks;
}

namespace {

// The check's thread: its result, and whether it ran to the end.
struct CheckRun {
    Host* host = nullptr;
    std::vector<BatchFileCheck> checks;
    bool complete = false;

    static void Entry(void* run) { static_cast<CheckRun*>(run)->Run(); }
    void Run()
    {
        try {
            checks = CheckBatchFiles(*host, [this](std::uint64_t done, std::uint64_t total) {
                if (host->IsCancelled())
                    return false;
                host->SetProgress(done, total);
                std::lock_guard<System::CriticalSection> hold(host->Lock());
                if (ProgressUpdates* dialog = host->GetProgressDialog())
                    dialog->PostUpdate();
                return true;
            });
            complete = !host->IsCancelled();
        } catch (...) {
            // Only the list itself can fail here (each file's failure is its
            // check's problem): the check is then as good as cancelled.
            complete = false;
        }
        std::lock_guard<System::CriticalSection> hold(host->Lock());
        if (ProgressUpdates* dialog = host->GetProgressDialog()) {
            dialog->SetResult(complete ? 1 : -1);
            dialog->PostUpdate();
        }
    }
};

}  // namespace

std::optional<std::vector<BatchFileCheck>> CheckBatchFilesWithProgress(Host& host)
{
    // Cleared before the thread exists: a Cancel pressed as soon as the
    // dialog shows is never lost.
    host.SetCancel(false);
    host.SetProgress(0, 0);
    ProgressDialog dialog(&host, host.GetMainFrame(), wxID_ANY, wxGetTranslation("Progress"));
    dialog.SetStatus(wxGetTranslation("Checking the files..."));
    host.SetProgressDialog(&dialog);
    CheckRun run;
    run.host = &host;
    System::WorkerThread worker;
    try {
        worker.Start(&CheckRun::Entry, &run);
    } catch (const std::exception&) {
        // No thread to be had: the check is made here, as it was before.
        run.Run();
    }
    // The dialog ends only on the check's result.
    if (worker.Running())
        dialog.ShowModal();
    host.SetProgressDialog(nullptr);
    worker.Join();
    host.SetCancel(false);
    host.SetProgress(0, 0);
    if (!run.complete)
        return std::nullopt;
    return std::move(run.checks);
}

std::string BatchCheckText(const std::vector<BatchFileCheck>& checks)
{
    std::string failed, reduced, owners, modes;
    for (const BatchFileCheck& check : checks) {
        if (!check.problem.empty())
            failed += "\n" + check.problem;
        else if (check.reducedDepth)
            reduced += "\n" + check.path;
        if (check.problem.empty() && !check.ownership.empty())
            owners += "\n" + check.path + ": " + check.ownership;
        if (check.problem.empty() && !check.modeChange.empty())
            modes += "\n" + check.path + ": " + check.modeChange;
    }
    std::string text;
    if (!failed.empty())
        text = "These files cannot be rendered and will be left unchanged:" + failed;
    if (!reduced.empty()) {
        if (!text.empty())
            text += "\n\n";
        text += "These pictures have more than 8 bits per channel and would be written back with 8 bits per "
                "channel:" +
                reduced;
    }
    if (!owners.empty()) {
        if (!text.empty())
            text += "\n\n";
        text += "These files belong to another user or group, which this program may not give them back after "
                "writing (their permissions, ACL and extended attributes are kept):" +
                owners;
    }
    if (!modes.empty()) {
        if (!text.empty())
            text += "\n\n";
        text += "These files would be written back in another colour mode:" + modes;
    }
    return text;
}

bool ConfirmBatch(Host& host)
{
    std::vector<BatchFileCheck> checks;
    if (host.GetMainFrame()) {
        std::optional<std::vector<BatchFileCheck>> checked = CheckBatchFilesWithProgress(host);
        if (!checked)
            return false;  // cancelled: the window stays as it was
        checks = std::move(*checked);
    } else {
        checks = CheckBatchFiles(host);
    }
    const std::string text = BatchCheckText(checks);
    if (text.empty())
        return true;
    std::uint64_t renderable = 0;
    for (const BatchFileCheck& check : checks)
        renderable += check.problem.empty() ? 1 : 0;
    if (renderable == 0) {
        host.ShowMessage(text + "\n\nNothing was written.", "Error", System::MessageOk | System::MessageError);
        return false;
    }
    // No is the default: going on overwrites files.
    const bool leftOut = renderable < checks.size();
    const char* question = leftOut ? "\n\nRender the other files and write them back now?"
                                   : "\n\nRender the files and write them back now?";
    const int answer = host.ShowMessage(text + question, "Zintra",
                                        System::MessageYesNo | System::MessageDefaultSecond |
                                            System::MessageWarning);
    if (answer != 1)
        return false;
    for (const BatchFileCheck& check : checks)
        if (!check.problem.empty())
            host.SkipFile(check.index);
    return true;
}

}  // namespace QV::Host::App
