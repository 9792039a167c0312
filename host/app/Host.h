#pragma once
// The stand-alone host of one effect: the opened files and the current one,
// the parameter sets (one shared, or one per file), the current picture's
// rectangle and display colour profile, messages, and the nested progress of
// a render. A product host derives from it and fills the hooks.
//
// Threads: files, sets, the current index and the hooks' answers change on
// the GUI thread while no render runs (or on the batch worker while the GUI
// thread only runs the progress dialog). Tick and Progress run on any
// rendering thread; the flags and pointers they read are atomic and the
// counters they write are guarded by the host lock. Only the GUI thread shows
// a message box: any other caller's message is queued.
#include <lcms2.h>
#include <wx/arrstr.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class wxSizer;
class wxWindow;

#include "host/app/DisplayTransform.h"
#include "host/app/Image.h"
#include "host/app/ProgressUpdates.h"
#include "host/app/ProxyProgress.h"
#include "host/app/Rect.h"
#include "host/param/AppParameters.h"
#include "host/system/CriticalSection.h"
#include "host/system/HostQV.h"
#include "host/system/Thread.h"

class wxWindow;
class wxTopLevelWindow;

namespace QV::Host::App {

struct PresetOfferDialogs;

enum class BatchResult { Done, Cancelled, Failed };

// One nested level of progress. count 0 or 1: the level is not in use.
struct ProgressLevel {
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    std::uint64_t weight = 0;
    bool held = false;
};

// A further input a host asks for to render a region: a file selector (as
// for Image::LoadFile) and the rectangle it needs of that file.
struct ExtraInput {
    std::int64_t file = 0;
    Rect rect;
};

class Host : public System::Host, public ParameterHost {
public:
    static constexpr int kProgressLevels = 4;

    Host();
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Preview scale 1, message parent, current index, picture rectangle,
    // dialog, counters and sink cleared, the three flags false.
    void ResetState();

    // ---- Hooks, with their defaults ----
    virtual bool UsePerceptualIntent() { return true; }
    virtual std::unique_ptr<Param::Parameters> CloneParameters(const Param::Parameters& set);
    virtual std::unique_ptr<Param::Parameters> NewParameters();
    // Appends the effect's entries to a new set.
    virtual void DefineParameters(Param::Parameters& set) = 0;
    virtual void OnFileSelected() {}
    virtual void PrepareRender(Param::Parameters&, const Rect&) {}
    virtual void SetupRender(Param::Parameters&, const Rect&) {}
    // Renders the target view's pixels from the whole loaded source; extra
    // inputs are the images GetInputRect asked for, or null.
    virtual void RenderTile(Param::Parameters& set, Image& source, Image& target, Image& scratch,
                            Image** extraInputs) = 0;
    // PrepareRender, SetupRender and RenderTile, when the target is not empty.
    virtual void RenderRegion(Param::Parameters& set, Image& source, Image& target, Image& scratch,
                              Image** extraInputs);
    virtual void OnViewerWorkerExit() {}
    // The input rectangle needed to render `output`; default `output`.
    virtual Rect GetInputRect(Param::Parameters& set, const Rect& output, const Rect& picture,
                              std::vector<ExtraInput>* extraInputs);
    virtual std::string GetVendorId() { return "com.quorvel"; }
    virtual std::string GetVendorName() { return "Quorvel"; }
    virtual std::string GetHostSuffix() { return "_LR"; }
    // 16-bit and float pictures stay so outside preview mode.
    virtual bool KeepHighBitDepth() { return true; }
    // A batch renders every file, and other files can be selected.
    virtual bool ProcessAllFiles() { return true; }
    virtual bool ParametersPerFile() { return false; }
    // Every loaded or formatted image gets the alpha flag.
    virtual bool ForceAlpha() { return false; }
    // The most pixels a file may claim before it is refused unread: 2^30
    // (16 GiB at the widest working format).
    virtual std::uint64_t MaxPicturePixels() { return std::uint64_t(1) << 30; }
    // The memory a picture may take while it loads; a picture that would need
    // more is refused before it is decoded.
    virtual std::uint64_t MemoryForPictures();
    // The narrowest side a picture may have for the effect to render it at
    // full size with these settings; a smaller one is named before a batch
    // writes anything.
    virtual std::int64_t MinimumPictureSide(Param::Parameters&) { return 1; }
    virtual bool UseTiles(const Rect&, std::int64_t&, std::int64_t&) { return true; }
    // The tile size: the caller's suggestion, or the whole picture when
    // UseTiles answers false.
    virtual void GetTileSize(const Rect& picture, std::int64_t& width, std::int64_t& height);
    bool HasParameterChangeHook() override { return false; }
    void OnParameterChangeHook(Param::Parameters&, std::uint64_t) override {}

    // Renders the current file with the set at full size, tile by tile, and
    // saves the result over the file (RenderImage.cpp). The result is
    // written into the loaded picture, each pixel once no later tile's input
    // rectangle (GetInputRect) covers it, so a tile render must read nothing
    // of the source outside that rectangle. Each tile's buffer starts as the
    // source, so no sample is ever saved unwritten; a failure or a
    // cancellation saves nothing.
    void RenderImage(Param::Parameters& set);

    // ---- A loaded picture at hand ----
    // A caller that holds the whole current file as Image::LoadFile made it
    // (the final render's full-size source, the preview's source) offers it
    // for a scope: a load of the same file on the same thread that the offer
    // gives exactly is then made from it rather than by decoding the file
    // again (Image::LoadFile). The picture must stay unchanged while offered.
    class PictureAtHand {
    public:
        PictureAtHand(Host& host, const Image& picture);
        ~PictureAtHand();
        PictureAtHand(const PictureAtHand&) = delete;
        PictureAtHand& operator=(const PictureAtHand&) = delete;

    private:
        Host& host_;
    };
    // The picture offered on this thread for file `index` in the present
    // preview mode; null when none.
    const Image* GetPictureAtHand(std::uint64_t index) const;

    // ---- Batch (Batch.cpp) ----
    // GUI thread: commits the shared set and stores it, then renders every
    // file behind the progress dialog; the main frame is closed at the end
    // whatever the outcome.
    BatchResult RenderAll();
    // GUI thread: the dialog, the batch's worker and the join; failures are
    // shown once the worker has ended.
    BatchResult RunWithProgress();
    static void RunBatchThreadProc(void* host);
    // Renders every file (or only the current one) in list order, each file
    // once, and gives the result to the dialog when one is up. Failures are
    // queued with the file's name; the cancel flag is not cleared here (the
    // caller clears it before the batch starts, so an early Cancel holds).
    BatchResult RunBatch();
    // The last batch's result.
    BatchResult GetBatchResult() const { return batchResult_.load(); }
    // True when file k names a file listed before it (the same path, or two
    // paths to one file): rendering it again would apply the effect to its
    // own result, so the batch renders it once.
    bool RepeatsEarlierFile(std::uint64_t k) const;
    // Leaves file k out of the next batch (it was found not to be renderable
    // before the batch started); AddFile never undoes it.
    void SkipFile(std::uint64_t k);
    bool IsSkipped(std::uint64_t k) const { return k < skipped_.size() && skipped_[k]; }
    // After a batch that was cancelled: which files it had written back and
    // which it left unchanged; empty after any other batch.
    std::string CancelledBatchText();

    // ---- Files ----
    void AddFile(const wxString& path);
    void AddFiles(const wxArrayString& paths);
    const wxArrayString& GetFiles() const { return files_; }
    std::uint64_t FileCount() const { return files_.size(); }
    std::uint64_t GetCurrentIndex() const { return currentIndex_; }
    // The path of file k as UTF-8; empty when k is out of range.
    std::string FilePath(std::uint64_t k) const;
    void SelectFile(std::uint64_t index);
    // Selects the file, sets the previous and next buttons and resets the
    // viewer (resetViewer, when given) when index is not the current file.
    void GoToFile(const std::function<void()>& resetViewer, std::uint64_t index, wxWindow* previous,
                  wxWindow* next);

    // ---- Parameter sets ----
    void InitParameterSets();
    void EnsureParameters(std::uint64_t index);
    Param::Parameters* GetCurrentParameters();
    // Slot k (null until its set is made).
    Param::Parameters* GetParameterSet(std::uint64_t k) const;
    std::uint64_t ParameterSlots() const { return sets_.size(); }
    // Where the last-used values are kept; null prefix: not kept.
    void SetRegistryPrefix(const char* prefix) { registryPrefix_ = prefix; }
    const char* GetRegistryPrefix() const { return registryPrefix_; }
    // The settings file read with the prefix; empty: the user's default.
    void SetSettingsFile(std::filesystem::path file) { settingsFile_ = std::move(file); }
    const std::filesystem::path& GetSettingsFile() const { return settingsFile_; }

    // ---- Window services (HostFolders.cpp) ----
    // The previous and next image buttons, with two files or more; without a
    // sizer, into the one holding the parent's wxID_RESET button.
    void AddImageNavigationButtons(wxWindow* parent, wxSizer* sizer);
    // Offers once to install the external-editor preset `presetName` (from
    // the program's folder) into Lightroom's presets folder, when that folder
    // exists; "Never" is kept under the registry prefix.
    void OfferLightroomPreset(wxWindow* parent, const wxString& presetName);
    void OfferLightroomPreset(wxWindow* parent, const wxString& presetName, const PresetOfferDialogs& dialogs);

    // ---- Picture rectangle ----
    // The preview's worker learns and asks the rectangle while the GUI thread
    // asks it too (a load learns it, a first question reads the file's
    // header): it is kept under a lock of its own and given by value.
    void SetImageRect(const Rect& rect, std::uint64_t fileIndex);
    void InvalidateImageRect();
    Rect GetImageRect();
    // The current file's EXIF orientation (1 to 8; 1 when it has none or
    // cannot be read): the preview shows the picture turned by it.
    int GetImageOrientation();
    // The zoom at which the picture, as shown, fits the window.
    float GetFitScale(const Rect& window);
    // Loads file `index` header-only to learn its rectangle (ImageFiles.cpp);
    // a file that cannot be read leaves the rectangle unknown.
    void ReadImageInfo(std::uint64_t index);

    // ---- Main frame and colour ----
    void SetMainFrame(wxTopLevelWindow* frame);
    void CloseMainFrame();
    wxTopLevelWindow* GetMainFrame() const { return mainFrame_; }
    wxWindow* GetMessageParent() const;
    void SetMessageParent(wxWindow* parent);
    // Takes ownership of `profile` (may be null) and closes the previous one.
    void SetColorProfile(cmsHPROFILE profile);
    bool HasColorProfile() const;
    // The display profile's colour space (0 without one) and its ICC bytes
    // as Little CMS writes them (empty without one).
    cmsColorSpaceSignature GetColorProfileSpace() const;
    std::vector<unsigned char> GetColorProfileBytes() const;
    // The cached transform from the display profile to sRGB for the current
    // intent; null when there is no profile or it is not an RGB profile.
    std::shared_ptr<void> GetDisplayTransform();

    // ---- Messages ----
    // 1 (OK, Yes), 2 (Cancel) or 3 (No); 0 when the text was queued instead
    // (a progress dialog is up, or the caller is not the GUI thread).
    int ShowMessage(const std::string& text, const std::string& title, unsigned flags);
    void AppendMessage(const std::string& text);
    std::string TakeMessages();
    // Shows the queued text in a box titled "Error" (the lock is not held
    // while the box is up).
    void ReportPendingError();
    // The thread that shows boxes: the one that made the host, unless moved.
    void SetGuiThread(std::thread::id id) { guiThread_.store(id); }
    bool IsGuiThread() const { return std::this_thread::get_id() == guiThread_.load(); }

    // ---- Render state ----
    float GetPreviewScale() const override { return previewScale_.load(); }
    void SetPreviewScale(float scale) { previewScale_.store(scale); }
    bool IsPreviewMode() const { return previewMode_.load(); }
    void SetPreviewMode(bool on) { previewMode_.store(on); }
    bool IsCancelled() const { return cancel_.load(); }
    void SetCancel(bool on) { cancel_.store(on); }
    void SetProgressSink(ProxyProgress* sink) { sink_.store(sink); }
    ProxyProgress* GetProgressSink() const { return sink_.load(); }
    // The batch's dialog (null when none is up); set and read under the lock.
    void SetProgressDialog(ProgressUpdates* dialog);
    ProgressUpdates* GetProgressDialog();
    ProgressLevel& Level(int i) { return levels_[i]; }
    // The stored top-level progress, read under the lock.
    void GetProgress(std::uint64_t& done, std::uint64_t& total);
    void SetProgress(std::uint64_t done, std::uint64_t total);
    System::CriticalSection& Lock() { return lock_; }

    // Throws QV::Interrupted when cancelled (outside preview mode).
    void Tick(int level, std::uint64_t a, std::uint64_t b);
    void Progress(int level, std::uint64_t done, std::uint64_t total);
    // The pair folded through the four levels, innermost first.
    void FoldProgress(std::uint64_t& done, std::uint64_t& total) const;

protected:
    // Shows one box; tests stand in for it.
    virtual int DisplayMessageBox(wxWindow* parent, const std::string& text, const std::string& title,
                                  unsigned flags);

private:
    std::string pendingText_;
    wxWindow* messageParent_ = nullptr;
    wxTopLevelWindow* mainFrame_ = nullptr;
    cmsHPROFILE profile_ = nullptr;
    std::uint64_t profileGeneration_ = 0;
    DisplayTransform displayTransform_;
    wxArrayString files_;
    std::vector<bool> skipped_;
    // The files the last batch wrote back, in order (its worker writes them,
    // the GUI thread reads them once it has joined the worker).
    std::vector<std::uint64_t> written_;
    std::vector<std::unique_ptr<Param::Parameters>> sets_;
    std::mutex imageRectLock_;  // imageRect_ and imageRectKnown_
    Rect imageRect_;
    std::uint64_t currentIndex_ = 0;
    std::atomic<float> previewScale_{1.0f};
    const char* registryPrefix_ = nullptr;
    std::filesystem::path settingsFile_;
    bool imageRectKnown_ = false;
    int orientation_ = 1;
    bool orientationKnown_ = false;
    std::atomic<bool> previewMode_{false};
    std::atomic<bool> cancel_{false};
    ProgressUpdates* dialog_ = nullptr;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    std::atomic<ProxyProgress*> sink_{nullptr};
    mutable System::CriticalSection lock_;
    ProgressLevel levels_[kProgressLevels];
    std::atomic<std::thread::id> guiThread_;
    std::atomic<BatchResult> batchResult_{BatchResult::Cancelled};
    // The offered picture, the thread that offered it, the file and the
    // preview mode it was loaded for.
    std::atomic<const Image*> atHand_{nullptr};
    std::atomic<std::thread::id> atHandThread_;
    std::atomic<std::uint64_t> atHandFile_{0};
    std::atomic<bool> atHandPreview_{false};
};

// The effect's host interface over the application host.
using HostAdapter = Plugin::HostQV<Host>;

}  // namespace QV::Host::App
