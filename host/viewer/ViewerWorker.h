#pragma once
// The viewer's background render thread: requests are queued under the
// viewer's queue lock and drained in order while the worker holds the
// viewer's render lock; the host's hooks render them, and the viewer is told
// once at the end of each drain. Failures never leave the thread: they
// become lines of the host's pending error text.
//
// The worker sleeps until the queue holds a request, not once per post: a
// worker that woke for each post would, after draining several requests in
// one go, wake again to an empty queue and take the render lock for nothing,
// and an update made at that moment is deferred instead of posted. It clears
// the abort flag in the same locked section in which it takes a request, so
// a cancel made after that moment stops the request and one made before
// drops it; WaitIdle returns once no request is queued and the worker has
// let go of the render lock.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "host/app/Image.h"
#include "host/app/Rect.h"
#include "host/system/CriticalSection.h"
#include "host/system/Exception.h"
#include "host/system/ThreadTeam.h"
#include "host/system/WorkerThread.h"
#include "host/viewer/BackgroundProgress.h"
#include "host/viewer/RenderRequest.h"
#include "host/viewer/ViewerBase.h"

namespace QV::Host::Param {

template <class HostT>
class ViewerWorker {
public:
    using Hold = std::unique_lock<System::CriticalSection>;

    ViewerWorker(HostT* host, ViewerBase* viewer) : host_(host), viewer_(viewer) {}
    ~ViewerWorker()
    {
        Stop();
        Hold q(viewer_->QueueLock());
        queue_.clear();
    }
    ViewerWorker(const ViewerWorker&) = delete;
    ViewerWorker& operator=(const ViewerWorker&) = delete;

    static void ThreadEntry(void* worker) { static_cast<ViewerWorker*>(worker)->Run(); }
    void Start()
    {
        stop_ = false;
        thread_.Start(&ThreadEntry, this);
    }
    bool Running() const { return thread_.Running(); }
    BackgroundProgress& Progress() { return progress_; }
    void ResetProgress() { progress_.Reset(); }

    void PostSetup(Parameters& set, const App::Rect& rect)
    {
        if (!Running()) {
            progress_.Reset();
            host_->SetupRender(set, rect);
            return;
        }
        RenderRequest request;
        request.kind = RenderRequest::Prepare;
        request.rect = rect;
        Post(std::move(request), set);
    }

    void PostRender(Parameters& set, ViewerImageCache* source, App::Image* target, App::Image* scratch,
                    App::Image** extras)
    {
        const App::Rect rect = target->GetRect();
        if (rect.Empty())
            return;
        if (!Running()) {
            progress_.Reset();
            host_->RenderTile(set, source->source, *target, *scratch, extras);
            return;
        }
        PostRegion(set, source, target, scratch, extras, rect);
    }

    void PostRenderRegion(Parameters& set, ViewerImageCache* source, App::Image* target, App::Image* scratch,
                          App::Image** extras, const App::Rect& rect)
    {
        if (!Running()) {
            progress_.Reset();
            App::Image view(host_);
            view.View(*target, rect);
            host_->RenderTile(set, source->source, view, *scratch, extras);
            return;
        }
        PostRegion(set, source, target, scratch, extras, rect);
    }

    void CancelPending()
    {
        if (!Running())
            return;
        Hold q(viewer_->QueueLock());
        SetPreviewLevel(false);
        progress_.aborted = true;
        queue_.clear();
        idle_.notify_all();
    }

    // Returns once nothing is queued and the worker, asleep, holds no render
    // lock.
    void WaitIdle()
    {
        if (!Running())
            return;
        Hold q(viewer_->QueueLock());
        idle_.wait(q, [this] { return stop_ || (queue_.empty() && !draining_); });
    }

    void Stop()
    {
        if (!Running())
            return;
        {
            Hold q(viewer_->QueueLock());
            stop_ = true;
            progress_.aborted = true;
            wake_.notify_one();
            idle_.notify_all();
        }
        thread_.Join();
    }

    bool QueueEmpty()
    {
        Hold q(viewer_->QueueLock());
        return queue_.empty();
    }

private:
    void PostRegion(Parameters& set, ViewerImageCache* source, App::Image* target, App::Image* scratch,
                    App::Image** extras, const App::Rect& rect)
    {
        RenderRequest request;
        request.kind = RenderRequest::Region;
        request.rect = rect;
        request.source = source;
        request.target = target;
        request.scratch = scratch;
        request.extraInputs = extras;
        Post(std::move(request), set);
    }

    void Post(RenderRequest request, Parameters& set)
    {
        request.parameters = host_->NewParameters();
        request.parameters->AssignValues(set);
        Hold q(viewer_->QueueLock());
        if (request.kind == RenderRequest::Prepare) {
            std::lock_guard<System::CriticalSection> h(host_->Lock());
            ++host_->Level(2).count;
            host_->Level(2).weight = 1;
        }
        request.imageIndex = viewer_->CurrentImage();
        queue_.push_back(std::move(request));
        wake_.notify_one();
    }

    // The host's preview counters (progress level 2), read by its progress
    // fold under the host lock; the caller holds the queue lock.
    void SetPreviewLevel(bool advance)
    {
        std::lock_guard<System::CriticalSection> h(host_->Lock());
        if (advance) {
            ++host_->Level(2).index;
        } else {
            host_->Level(2).index = 0;
            host_->Level(2).count = 0;
        }
    }

    void Run()
    {
        for (;;) {
            {
                Hold q(viewer_->QueueLock());
                wake_.wait(q, [this] { return !queue_.empty() || stop_; });
                if (stop_)
                    break;
                // Busy from here until the drain has let go of the render
                // lock, even if a cancel empties the queue meanwhile.
                draining_ = true;
            }
            Drain();
            {
                Hold q(viewer_->QueueLock());
                draining_ = false;
            }
            idle_.notify_all();
        }
        host_->OnViewerWorkerExit();
    }

    void Drain()
    {
        bool processed = false, interrupted = false, failed = false;
        std::uint64_t last = 0;
        std::lock_guard<System::CriticalSection> render(viewer_->RenderLock());
        // One team of threads for the parallel runs of every request drained,
        // made with the first request (a queue a cancel emptied after the
        // wake holds the render lock no longer than it takes to look).
        std::optional<System::ThreadTeamScope> team;
        while (!stop_) {
            std::optional<RenderRequest> request;
            {
                Hold q(viewer_->QueueLock());
                if (!queue_.empty()) {
                    request.emplace(std::move(queue_.front()));
                    queue_.pop_front();
                    last = request->imageIndex;
                    // Cleared where the request is taken: a cancel either
                    // dropped this request or comes after and stops it.
                    progress_.Reset();
                } else if (processed) {
                    SetPreviewLevel(false);
                }
            }
            if (!request) {
                team.reset();  // joined before the viewer hears the drain ended
                if (processed) {
                    progress_.done = 0;
                    progress_.total = 0;
                    viewer_->BackgroundRenderFinished(interrupted, last, failed);
                }
                return;
            }
            processed = true;
            if (!team)
                team.emplace(host_->GetThreadCount());
            auto fail = [&](const std::string& text) {
                interrupted = true;
                failed = true;
                host_->AppendMessage("Render Failed: " + text);
            };
            try {
                RunRequest(*request);
            } catch (const Interrupted&) {
                interrupted = true;
            } catch (const std::bad_alloc&) {
                fail("Out of memory");
            } catch (const std::string& text) {
                fail(text);
            } catch (const std::exception& e) {
                fail(e.what());
            } catch (...) {
                fail("Unknown error");
            }
        }
    }

    void RunRequest(RenderRequest& request)
    {
        if (request.kind == RenderRequest::Prepare) {
            host_->SetupRender(*request.parameters, request.rect);
            return;
        }
        ParameterSetHolder& record = viewer_->Record(request.imageIndex);
        record.ready = false;
        App::Image view(host_);
        view.View(*request.target, request.rect);
        host_->RenderTile(*request.parameters, request.source->source, view, *request.scratch,
                          request.extraInputs);
        {
            Hold q(viewer_->QueueLock());
            SetPreviewLevel(true);
        }
        host_->Progress(0, 1, 1);
        record.ready = true;
    }

    HostT* host_;
    ViewerBase* viewer_;
    System::WorkerThread thread_;
    std::condition_variable_any wake_;  // a request queued, or stop
    std::condition_variable_any idle_;  // the end of a drain, a cancel, stop
    std::deque<RenderRequest> queue_;   // under the queue lock
    bool draining_ = false;             // woken until the drain ends; under the queue lock
    BackgroundProgress progress_;
    std::atomic<bool> stop_{false};
};

}  // namespace QV::Host::Param
