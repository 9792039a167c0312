#pragma once
// The viewer model realised over an application host: two image caches (A,
// which the worker renders from, and B, a GUI-side copy drawn while the
// worker holds the render lock), the result per record, the last complete
// result kept for display, and the background worker.
//
// Threads: Render and the queries run on the GUI thread. Cache A and the
// result belong to the worker from a post until the end of its drain; the
// GUI thread touches them only while it holds the render lock. Message boxes
// are never shown from inside a render (it may be painting): their texts are
// deferred and shown from the panel's event queue afterwards.
#include <wx/event.h>
#include <wx/intl.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/app/Image.h"
#include "host/app/PictureOrientation.h"
#include "host/app/Rect.h"
#include "host/system/CriticalSection.h"
#include "host/viewer/BackgroundProgress.h"
#include "host/viewer/RenderRequest.h"
#include "host/viewer/ViewerBase.h"
#include "host/viewer/ViewerDrawing.h"
#include "host/viewer/ViewerGeometry.h"
#include "host/viewer/ViewerWorker.h"
#include "host/viewer/ViewerZoom.h"

class wxGraphicsContext;

namespace QV::Host::Param {

template <class HostT>
class Viewer : public ViewerBase {
public:
    using BackgroundProgress = Param::BackgroundProgress;
    using Image = App::Image;
    using Rect = App::Rect;

    Viewer(HostT* host, Parameters* parameters, wxWindow* panel)
        : ViewerBase(parameters, panel),
          host_(host),
          magnified_(host),
          turned_(host),
          fallback_(host),
          cacheA_(host),
          cacheB_(host),
          worker_(host, this)
    {
        results_.push_back(std::make_unique<Image>(host));
        worker_.Progress().wake = [this] { WakeGui(); };
    }
    ~Viewer() override { StopWorker(true); }

    // Starts the worker and makes its progress sink the host's, with the
    // host in preview mode so that progress and cancellation reach it.
    void StartWorker()
    {
        worker_.Start();
        host_->SetPreviewMode(true);
        host_->SetProgressSink(&worker_.Progress());
    }

    // Ends the worker (before a batch render or when the window closes); the
    // results are gone afterwards and the viewer must not render again.
    void StopWorker(bool keepPanelLink)
    {
        host_->SetProgressSink(nullptr);
        if (worker_.Running())
            host_->SetPreviewMode(false);
        worker_.Stop();
        results_.clear();
        fallback_.Reset();
        turned_.Reset();
        if (!keepPanelLink)
            UnlinkPanel();
    }

    // ---- Operations of the model ----
    void ReportErrors() override { host_->ReportPendingError(); }
    bool IsWorkerRunning() override { return worker_.Running(); }
    bool IsBusy() override { return worker_.Running() && !worker_.QueueEmpty(); }
    void CancelRender() override { worker_.CancelPending(); }
    void WaitIdle() override { worker_.WaitIdle(); }
    bool PollProgress() override
    {
        BackgroundProgress& p = worker_.Progress();
        p.wakePending = false;
        if (TryIsBusy()) {
            const std::uint64_t done = p.done.load(), total = p.total.load();
            const bool changed = done != polledDone_ || total != polledTotal_;
            polledDone_ = done;
            polledTotal_ = total;
            return changed;
        }
        const bool changed = polledDone_ != 0 || polledTotal_ != 0;
        polledDone_ = polledTotal_ = 0;
        return changed;
    }
    void SetOrigin(int x, int y) override
    {
        const double s = GetContentScaleFactor();
        const auto px = static_cast<std::int32_t>(x * s), py = static_cast<std::int32_t>(y * s);
        if (px == panX_ && py == panY_)
            return;
        panX_ = px;
        panY_ = py;
        fitted_ = false;
        Refresh(true);
    }

    // ---- Image queries ----
    // The picture as shown (turned by its orientation); view coordinates are
    // those of the shown picture, image coordinates those of the file.
    std::int64_t GetImageWidth() override
    {
        return App::ShownFrame(QueryCache().source.GetBounds(), turn_).Width();
    }
    std::int64_t GetImageHeight() override
    {
        return App::ShownFrame(QueryCache().source.GetBounds(), turn_).Height();
    }
    int GetShownOrientation() const { return turn_; }
    bool GetPixel(float out[4], int x, int y) override
    {
        const Image& source = QueryCache().source;
        const double s = GetContentScaleFactor();
        std::int64_t xi = static_cast<std::int64_t>(x * s) - panX_;
        std::int64_t yi = static_cast<std::int64_t>(y * s) - panY_;
        if (zoom_ > 1.0f) {
            xi = static_cast<std::int64_t>(static_cast<float>(xi) / zoom_);
            yi = static_cast<std::int64_t>(static_cast<float>(yi) / zoom_);
        }
        const Rect& b = source.GetBounds();
        App::FilePoint(xi + b.x0, yi + b.y0, turn_, b, xi, yi);
        const Rect& r = source.GetRect();
        if (!source.Origin() || xi < r.x0 || xi >= r.x1 || yi < r.y0 || yi >= r.y1) {
            std::fill(out, out + 4, 0.0f);
            return false;
        }
        ReadSamples(source, xi, yi, out);
        return true;
    }
    void ConvertCoords(int x, int y, int& outX, int& outY, bool toView) override
    {
        const float e = zoom_ > 1.0f ? zoom_ : 1.0f;
        const Rect& b = QueryCache().source.GetBounds();
        std::int64_t u, v;
        if (toView) {
            App::ShownPoint(x, y, turn_, b, u, v);
            outX = static_cast<int>(static_cast<float>(u - b.x0) * e) + panX_;
            outY = static_cast<int>(static_cast<float>(v - b.y0) * e) + panY_;
        } else {
            u = static_cast<std::int64_t>(static_cast<float>(x - panX_) / e) + b.x0;
            v = static_cast<std::int64_t>(static_cast<float>(y - panY_) / e) + b.y0;
            App::FilePoint(u, v, turn_, b, u, v);
            outX = static_cast<int>(u);
            outY = static_cast<int>(v);
        }
    }

    // Reads one pixel's four samples as floats: 8-bit by 1/255, 16-bit by
    // 1/65535, float as stored; 1 for a channel the image lacks.
    static void ReadSamples(const Image& image, std::int64_t x, std::int64_t y, float out[4])
    {
        const unsigned char* p = image.Pixel(x, y);
        for (int c = 0; c < 4; ++c) {
            if (c >= image.GetChannels()) {
                out[c] = 1.0f;
            } else if (image.GetBits() == 8) {
                out[c] = p[c] / 255.0f;
            } else if (image.GetBits() == 16) {
                out[c] = reinterpret_cast<const std::uint16_t*>(p)[c] / 65535.0f;
            } else {
                out[c] = reinterpret_cast<const float*>(p)[c];
            }
        }
    }

    // ---- The render pipeline ----
    void Render(Rect& view, double deviceScale, wxGraphicsContext* gc, bool draw, int& status);

    void SnapshotForDisplay(bool busy)
    {
        if (!worker_.Running() || busy)
            return;
        Image& r = *results_[currentImage_];
        if (!r.Origin())
            fallback_.Reset();
        else if (CurrentRecord().ready.load())
            CopyImage(fallback_, r);
        for (auto [a, b] : {std::pair{&cacheA_.source, &cacheB_.source}, std::pair{&cacheA_.scratch, &cacheB_.scratch}}) {
            if (!a->Origin())
                b->Reset();
            else if (!b->Origin() || !Rect::Contains(b->GetRect(), a->GetRect()))
                CopyImage(*b, *a);
        }
    }

    void ResetResults()
    {
        for (auto& result : results_)
            result->Reset();
    }

    // Shows the texts deferred by renders; called from the panel's event
    // queue after the paint (or by a caller without a panel).
    void ShowDeferredMessages()
    {
        std::vector<std::pair<std::string, std::string>> pending;
        pending.swap(deferred_);
        for (const auto& [text, caption] : pending)
            host_->ShowMessage(text, caption, 0x1);
    }
    bool HasDeferredMessages() const { return !deferred_.empty(); }

    // For tests and the window.
    HostT* GetHost() const { return host_; }
    Image& Result() { return *results_[currentImage_]; }
    Image& Fallback() { return fallback_; }
    ViewerImageCache& CacheA() { return cacheA_; }
    ViewerImageCache& CacheB() { return cacheB_; }
    ViewerWorker<HostT>& Worker() { return worker_; }

protected:
    // Clears the panel's link to this viewer.
    virtual void UnlinkPanel() { UnlinkPanelWindow(); }

    ViewerImageCache& QueryCache() { return TryIsBusy() ? cacheB_ : cacheA_; }

    static void CopyImage(Image& to, const Image& from)
    {
        to.CopyFormat(from);
        to.CopyPixels(from);
    }

    // A render that threw: status 3, failed, an empty view rectangle.
    void Fail(Rect& view, int& status)
    {
        status = 3;
        failed_ = true;
        view.x1 = view.x0;
        view.y1 = view.y0;
    }

    void DeferMessage(const std::string& text, const std::string& caption)
    {
        deferred_.emplace_back(text, caption);
        if (panel_ && deferred_.size() == 1)
            panel_->CallAfter([this] { ShowDeferredMessages(); });
    }

    HostT* host_;
    Image magnified_;
    // The drawn region turned as the picture is shown, and the orientation
    // of the last render (1: drawn as stored).
    Image turned_;
    int turn_ = 1;
    std::vector<std::unique_ptr<Image>> results_;
    Image fallback_;
    ViewerImageCache cacheA_;
    ViewerImageCache cacheB_;
    ViewerWorker<HostT> worker_;
    std::vector<std::pair<std::string, std::string>> deferred_;  // GUI thread only
};

}  // namespace QV::Host::Param

#include "host/viewer/ViewerRender.h"
