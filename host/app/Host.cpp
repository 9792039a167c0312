/*
 * Keeps the stand-alone host's state: the file list, the parameter slots, the current picture's
 * rectangle and orientation, the display colour profile, queued messages and nested progress.
 * SelectFile drives a file change. It commits the outgoing set, makes sure the incoming slot
 * exists through EnsureParameters and moves the live set object across, then drops the cached
 * rectangle and orientation so that GetImageRect and GetImageOrientation read them again lazily.
 * Messages, profile, dialog and counters share the host lock, while the rectangle has its own
 * mutex. Tick and Progress run on render threads: they fold nested levels under the lock, then
 * either forward to the preview sink or update the counters and post to the dialog, throwing
 * Interrupted once cancel is set.
 */
#include "host/app/Host.h"

#include <sys/stat.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <mutex>

#include "host/files/FileMetadata.h"
#include "host/app/PictureOrientation.h"
#include "host/system/Exception.h"
#include "host/system/LargeBlockCache.h"
#include "host/system/MessageBox.h"

namespace QV::Host::App {

using namespace Files;

using HostLock = std::lock_guard<System::CriticalSection>;

// One empty slot exists from the start, so slot 0 can be asked for before InitParameterSets, and
// the constructing thread is taken as the GUI thread.
Host::Host() : sets_(1), guiThread_(std::this_thread::get_id()) { SetThreadCount(0); }

Host::~Host()
{
    // The host owns the profile handed to SetColorProfile, so it is closed here.
    if (profile_)
        cmsCloseProfile(profile_);
}

void Host::ResetState()
{
    previewScale_.store(1.0f);
    SetMessageParent(nullptr);
    currentIndex_ = 0;
    {
        const std::lock_guard<std::mutex> hold(imageRectLock_);
        imageRect_ = Rect{};
    }
    SetProgressDialog(nullptr);
    SetProgress(0, 0);
    sink_.store(nullptr);
    // This also clears the orientation flag, so both the rectangle and the orientation are read
    // again on the next question.
    InvalidateImageRect();
    previewMode_.store(false);
    cancel_.store(false);
}

std::unique_ptr<Param::Parameters> Host::CloneParameters(const Param::Parameters& set)
{
    auto copy = std::make_unique<Parameters>(this);
    // Assignment goes through the base class, so only the Param::Parameters part is copied from
    // set; the new object keeps the host it was constructed with.
    static_cast<Param::Parameters&>(*copy) = set;
    return copy;
}

std::unique_ptr<Param::Parameters> Host::NewParameters() { return std::make_unique<Parameters>(this); }

void Host::RenderRegion(Param::Parameters& set, Image& source, Image& target, Image& scratch, Image** extraInputs)
{
    // With an empty target rectangle, none of the three hooks runs.
    if (target.GetRect().Empty())
        return;
    PrepareRender(set, target.GetRect());
    SetupRender(set, target.GetRect());
    RenderTile(set, source, target, scratch, extraInputs);
}

Host::PictureAtHand::PictureAtHand(Host& host, const Image& picture) : host_(host)
{
    // The file, preview mode and thread are recorded with the pointer so that GetPictureAtHand can
    // refuse a lookup made for another file, mode or thread.
    host.atHandFile_.store(host.GetCurrentIndex());
    host.atHandPreview_.store(host.IsPreviewMode());
    host.atHandThread_.store(std::this_thread::get_id());
    host.atHand_.store(&picture);
}

Host::PictureAtHand::~PictureAtHand()
{
    host_.atHand_.store(nullptr);
    // A default thread id equals no running thread's id, so every later lookup fails until a new
    // offer is made.
    host_.atHandThread_.store(std::thread::id());
}

const Image* Host::GetPictureAtHand(std::uint64_t index) const
{
    // All three must match: a picture offered in preview mode for file 2 gives null to a full-size
    // load of file 2 outside preview mode.
    if (atHandThread_.load() != std::this_thread::get_id() || atHandFile_.load() != index ||
        atHandPreview_.load() != IsPreviewMode())
        return nullptr;
    return atHand_.load();
}

Rect Host::GetInputRect(Param::Parameters&, const Rect& output, const Rect&, std::vector<ExtraInput>*)
{
    return output;
}

void Host::GetTileSize(const Rect& picture, std::int64_t& width, std::int64_t& height)
{
    // UseTiles may leave its suggestion in width and height; when it answers false, the whole
    // picture becomes a single tile.
    if (!UseTiles(picture, width, height)) {
        width = picture.Width();
        height = picture.Height();
    }
}

// ---- Files ----

void Host::AddFile(const wxString& path) { files_.Add(path); }

void Host::AddFiles(const wxArrayString& paths)
{
    // Duplicates are not filtered here; AddFilesOnce does that by comparing resolved paths.
    for (const wxString& path : paths)
        files_.Add(path);
}

std::string Host::FilePath(std::uint64_t k) const
{
    if (k >= files_.size())
        return {};
    return std::string(files_[k].utf8_str());
}

void Host::SelectFile(std::uint64_t index)
{
    // The bound is at least 1, so index 0 is accepted with no file listed: 0 files gives a bound
    // of 1, and a shared set can still be made.
    if (index >= std::max<std::uint64_t>(1, files_.size()))
        return;
    const bool perFile = ParametersPerFile();
    // The outgoing file's edits are committed before its slot can be swapped or cloned below.
    if (perFile && currentIndex_ < sets_.size() && sets_[currentIndex_])
        sets_[currentIndex_]->CommitAll();
    // This runs even when index is already current, which is how InitParameterSets gets the
    // current slot created.
    EnsureParameters(perFile ? index : 0);
    // When the index is the same, or other files may not be selected, the work stops after the set
    // is ensured and currentIndex_ stays as it is.
    if (index == currentIndex_ || !ProcessAllFiles())
        return;

    if (perFile && currentIndex_ < sets_.size() && sets_[currentIndex_]) {
        // The live object (the one the controls are bound to) moves to the
        // new file and takes its values; the old file keeps a clone. The
        // clone is owned here until it is stored, so a failure frees it.
        Param::Parameters& live = *sets_[currentIndex_];
        std::unique_ptr<Param::Parameters> clone = CloneParameters(live);
        // This is a qualified, non-virtual call to the base assignment, so the live object takes
        // the new file's values without being replaced.
        live.Param::Parameters::operator=(*sets_[index]);
        sets_[index] = std::move(sets_[currentIndex_]);
        sets_[currentIndex_] = std::move(clone);
    }
    currentIndex_ = index;
    InvalidateImageRect();
    // Blocks kept from the last file's planes fit its sizes only; another
    // picture would leave them held, unused, for as long as the program runs.
    System::ReleaseKeptBlocks();
    // Everything bound to the live object is told that all values changed, since the whole set now
    // holds another file's values.
    if (perFile && sets_[index])
        sets_[index]->NotifyAllChanged();
    OnFileSelected();
}

void Host::GoToFile(const std::function<void()>& resetViewer, std::uint64_t index, wxWindow* previous,
                    wxWindow* next)
{
    // For the same file, the buttons and viewer are left untouched.
    if (index == currentIndex_)
        return;
    SelectFile(index);
    if (previous)
        previous->Enable(index > 0);
    // With 3 files and index 2, previous is enabled and next is disabled, because 2 + 1 is not
    // below 3.
    if (next)
        next->Enable(index + 1 < files_.size());
    if (resetViewer)
        resetViewer();
}

// ---- Parameter sets ----

void Host::InitParameterSets()
{
    wxInitAllImageHandlers();
    // Every slot is dropped and rebuilt as one per file, with at least one; SelectFile then
    // recreates only the current slot, since its index equals currentIndex_.
    sets_.clear();
    sets_.resize(std::max<std::size_t>(1, files_.size()));
    SelectFile(currentIndex_);
}

void Host::EnsureParameters(std::uint64_t index)
{
    const bool perFile = ParametersPerFile();
    // In shared mode, every request maps to slot 0.
    if (!perFile)
        index = 0;
    if (index >= sets_.size())
        sets_.resize(index + 1);
    if (sets_[index])
        return;
    std::unique_ptr<Param::Parameters> set = NewParameters();
    DefineParameters(*set);
    // With no prefix, the set keeps its defined defaults.
    if (registryPrefix_) {
        if (settingsFile_.empty())
            set->LoadFromRegistry(registryPrefix_);
        else
            set->LoadFromRegistry(registryPrefix_, settingsFile_);
    }
    // A new per-file slot other than the current one is then assigned from the current file's set,
    // after the registry load.
    if (perFile && index != currentIndex_ && currentIndex_ < sets_.size() && sets_[currentIndex_])
        set->Assign(*sets_[currentIndex_]);
    sets_[index] = std::move(set);
}

Param::Parameters* Host::GetCurrentParameters()
{
    // Per-file mode reads the current file's slot; otherwise slot 0 is read.
    return GetParameterSet(ParametersPerFile() ? currentIndex_ : 0);
}

Param::Parameters* Host::GetParameterSet(std::uint64_t k) const { return k < sets_.size() ? sets_[k].get() : nullptr; }

// ---- Picture rectangle ----

void Host::SetImageRect(const Rect& rect, std::uint64_t fileIndex)
{
    // A rectangle learned for a file that is no longer current is dropped, for example one found
    // by a worker after SelectFile has moved on.
    if (fileIndex != currentIndex_)
        return;
    const std::lock_guard<std::mutex> hold(imageRectLock_);
    imageRect_ = rect;
    imageRectKnown_ = true;
}

void Host::InvalidateImageRect()
{
    {
        const std::lock_guard<std::mutex> hold(imageRectLock_);
        imageRectKnown_ = false;
    }
    orientationKnown_ = false;
}

Rect Host::GetImageRect()
{
    {
        const std::lock_guard<std::mutex> hold(imageRectLock_);
        if (imageRectKnown_)
            return imageRect_;
    }
    // The header is read outside the lock (it takes a file's time, and the
    // read sets the rectangle itself); two threads asking at once both read
    // it and learn the same.
    ReadImageInfo(currentIndex_);
    const std::lock_guard<std::mutex> hold(imageRectLock_);
    // A read that could not learn the rectangle leaves it known and empty, so later calls do not
    // read the file again.
    if (!imageRectKnown_) {
        imageRect_ = Rect{};
        imageRectKnown_ = true;
    }
    return imageRect_;
}

int Host::GetImageOrientation()
{
    // The value stays cached until InvalidateImageRect clears the flag.
    if (!orientationKnown_) {
        // Only a regular file is read: a special one is never waited on.
        orientation_ = 1;
        struct stat info {};
        const std::string path = FilePath(currentIndex_);
        if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            orientation_ = FileMetadata::Read(path).Orientation();
        orientationKnown_ = true;
    }
    return orientation_;
}

float Host::GetFitScale(const Rect& window)
{
    const Rect picture = ShownFrame(GetImageRect(), GetImageOrientation());
    // A zero side gives a factor of 1. With a window of 800×600 and a picture of 4000×2000, fx is
    // 0.2 and fy is 0.3, so the fit scale is 0.2.
    const float fx = picture.Width() > 0 ? float(window.Width()) / float(picture.Width()) : 1.0f;
    const float fy = picture.Height() > 0 ? float(window.Height()) / float(picture.Height()) : 1.0f;
    return std::min(fx, fy);
}

// ---- Main frame and colour ----

void Host::SetMainFrame(wxTopLevelWindow* frame)
{
    mainFrame_ = frame;
    if (!frame)
        return;
    // The place the window comes back to when the user un-maximises it: its
    // own size within the screen's work area, centred there. Left to the
    // window manager, that place can lie half off the screen.
    const wxRect area = wxDisplay(frame).GetClientArea();
    wxSize size = frame->GetSize();
    // The restored size is at least the frame's minimum and at most the work area. With an area of
    // 1920×1040 at (0,40) and a size of 1000×800, the frame goes to x 460, y 160.
    size.IncTo(frame->GetMinSize());
    size.DecTo(area.GetSize());
    frame->SetSize(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2, size.x, size.y);
    // Maximising comes after the restored geometry is set, so un-maximising returns to that
    // centred place.
    frame->Maximize();
    SetMessageParent(frame);
    frame->Show();
}

void Host::CloseMainFrame()
{
    // The parent is cleared before the frame is destroyed, so no later box is parented to a
    // destroyed window.
    SetMessageParent(nullptr);
    if (mainFrame_) {
        mainFrame_->Destroy();
        mainFrame_ = nullptr;
    }
}

wxWindow* Host::GetMessageParent() const
{
    HostLock hold(lock_);
    return messageParent_;
}

void Host::SetMessageParent(wxWindow* parent)
{
    HostLock hold(lock_);
    messageParent_ = parent;
}

void Host::SetColorProfile(cmsHPROFILE profile)
{
    HostLock hold(lock_);
    // Passing the current handle again does not close it.
    if (profile_ && profile_ != profile)
        cmsCloseProfile(profile_);
    profile_ = profile;
    // The generation number changes on every call, which tells displayTransform_ that its cached
    // transform is out of date.
    ++profileGeneration_;
}

bool Host::HasColorProfile() const
{
    HostLock hold(lock_);
    return profile_ != nullptr;
}

cmsColorSpaceSignature Host::GetColorProfileSpace() const
{
    HostLock hold(lock_);
    return profile_ ? cmsGetColorSpace(profile_) : cmsColorSpaceSignature(0);
}

std::vector<unsigned char> Host::GetColorProfileBytes() const
{
    HostLock hold(lock_);
    std::vector<unsigned char> bytes;
    cmsUInt32Number size = 0;
    // Little CMS is called twice: first with a null buffer to learn the size, then to fill the
    // buffer. A failure at either step returns an empty vector.
    if (profile_ && cmsSaveProfileToMem(profile_, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile_, bytes.data(), &size))
            bytes.clear();
    }
    return bytes;
}

std::shared_ptr<void> Host::GetDisplayTransform()
{
    // The hook is asked before the lock is taken, so it runs without the lock held.
    const bool perceptual = UsePerceptualIntent();
    HostLock hold(lock_);
    return displayTransform_.Get(profile_, profileGeneration_, perceptual);
}

// ---- Messages ----

int Host::ShowMessage(const std::string& text, const std::string& title, unsigned flags)
{
    wxWindow* parent = nullptr;
    {
        HostLock hold(lock_);
        // A box from a worker is not allowed by the toolkit, and one on top
        // of the progress dialog would block the batch: queue the text.
        if (dialog_ || !IsGuiThread()) {
            AppendMessage(text);
            return 0;
        }
        // The parent is read under the lock, but the box is shown after the lock is released.
        parent = messageParent_;
    }
    return DisplayMessageBox(parent, text, title, flags);
}

void Host::AppendMessage(const std::string& text)
{
    HostLock hold(lock_);
    // Queued messages are joined by newlines, and the first one has no newline before it.
    if (!pendingText_.empty())
        pendingText_ += "\n";
    pendingText_ += text;
}

std::string Host::TakeMessages()
{
    HostLock hold(lock_);
    std::string text;
    // The swap reads and empties the queue in one step under the lock.
    text.swap(pendingText_);
    return text;
}

void Host::ReportPendingError()
{
    // The lock is released before the box opens: workers reporting progress
    // would otherwise wait on it for as long as the box is up.
    const std::string text = TakeMessages();
    if (!text.empty())
        ShowMessage(text, "Error", System::MessageOk);
}

int Host::DisplayMessageBox(wxWindow* parent, const std::string& text, const std::string& title, unsigned flags)
{
    return System::ShowMessageBox(parent, text, title, flags);
}

// ---- Progress ----

void Host::SetProgressDialog(ProgressUpdates* dialog)
{
    HostLock hold(lock_);
    dialog_ = dialog;
}

ProgressUpdates* Host::GetProgressDialog()
{
    HostLock hold(lock_);
    return dialog_;
}

void Host::GetProgress(std::uint64_t& done, std::uint64_t& total)
{
    HostLock hold(lock_);
    done = done_;
    total = total_;
}

void Host::SetProgress(std::uint64_t done, std::uint64_t total)
{
    HostLock hold(lock_);
    done_ = done;
    total_ = total;
}

void Host::FoldProgress(std::uint64_t& done, std::uint64_t& total) const
{
    for (const ProgressLevel& level : levels_) {
        // A zero total becomes 0 of 1 so the division below never divides by zero.
        if (total == 0) {
            done = 0;
            total = 1;
        }
        if (level.count <= 1)
            continue;
        // A level past its last item counts as complete: count 3 gives 3000 of 3000.
        if (level.index >= level.count) {
            done = total = level.count * 1000;
        } else {
            // With count 4, index 1, weight 1 and an inner 50 of 100: 1·50·1000/100 + 1000 = 1500
            // of 4000.
            done = level.weight * done * 1000 / total + level.index * 1000;
            total = level.count * 1000;
        }
    }
}

void Host::Tick(int level, std::uint64_t a, std::uint64_t b)
{
    // In preview mode the call only forwards to the sink and never checks cancel.
    if (previewMode_.load()) {
        if (ProxyProgress* sink = sink_.load())
            sink->Tick(level, a, b);
        return;
    }
    if (cancel_.load())
        throw Interrupted();
    if (level != 0)
        return;
    HostLock hold(lock_);
    // Ticks count only while no total is known: each one adds 1 to done_.
    if (total_ == 0) {
        ++done_;
        if (dialog_)
            dialog_->PostUpdate();
    }
}

void Host::Progress(int level, std::uint64_t done, std::uint64_t total)
{
    {
        // The viewer changes its level from other threads under this lock.
        HostLock hold(lock_);
        FoldProgress(done, total);
    }
    if (previewMode_.load()) {
        if (ProxyProgress* sink = sink_.load())
            sink->Progress(level, done, total);
        return;
    }
    if (cancel_.load())
        throw Interrupted();
    if (level != 0)
        return;
    HostLock hold(lock_);
    const bool changed = done != done_ || total != total_;
    done_ = done;
    total_ = total;
    // The dialog is posted to only when the pair changed, so a repeated report posts nothing.
    if (changed && dialog_)
        dialog_->PostUpdate();
}

}  // namespace QV::Host::App
