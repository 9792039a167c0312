/*
 * Render runs on the GUI thread and first tries the render lock without waiting. When the worker
 * holds it, the pass works from cache B and the fallback image and posts nothing. When the lock is
 * taken, the pass works from cache A and the current record's result, and may post setup and
 * render requests to the worker. Either way it draws whichever of result, fallback or source holds
 * pixels, turned and magnified for the view. It reports 0 for a drawn result, 1 when the source
 * stood in, and 3 after a failure.
 */
#pragma once
// Viewer::Render: loads the source at the render scale, decides what must
// be rendered for the visible part, posts it to the worker, and draws the
// result, the last complete result, or the source meanwhile.
#include <wx/cursor.h>
#include <wx/utils.h>

#include <exception>
#include <optional>
#include <string>

#include "host/system/ThreadTeam.h"

namespace QV::Host::Param {

template <class HostT>
void Viewer<HostT>::Render(Rect& V, double deviceScale, wxGraphicsContext* gc, bool draw, int& status)
{
    OnBeforeRender();
    status = 0;
    FollowViewSize(V.x0, V.y0, V.x1, V.y1);
    anchorX_ = (V.x0 + V.x1) / 2;
    anchorY_ = (V.y0 + V.y1) / 2;
    // Held to the end of Render, so the worker cannot start draining while this pass reads cache A
    // or the result.
    System::TryLockGuard renderHold(renderLock_);
    const bool busy = !renderHold.Locked();
    // A pass that neither draws nor can post has nothing to do; the raised level makes a later
    // pass redraw.
    if (!draw && busy) {
        RaiseRenderLevel(2);
        return;
    }
    rendering_ = true;
    Image& R = *results_[currentImage_];
    ParameterSetHolder& record = CurrentRecord();
    // While busy, cache A and the result belong to the worker, so every read below goes to cache B
    // and the fallback.
    ViewerImageCache* C = busy ? &cacheB_ : &cacheA_;
    Image* T = busy ? &fallback_ : &R;
    // Cache B only matters while the worker holds the lock; once it is free, the copy is dropped
    // and rebuilt by the next snapshot.
    if (!busy)
        cacheB_.Clear();
    try {
        // The entry is a percentage: 150 gives a zoom of 1.5.
        SetZoom(static_cast<float>(zoomEntry_.value.x.AsDouble() / 100.0));
        float g = zoom_;
        if (fitRequested_)
            g = std::min(host_->GetFitScale(V), static_cast<float>(GetContentScaleFactor()));
        // The render scale never exceeds 1: at a zoom of 2, the pixels are rendered at scale 1 and
        // doubled when drawn.
        const float h = std::min(g, 1.0f);
        bool noRender = showOriginal_;
        bool recentre = false;
        if (!sourceValid_ || rescalePending_ || fitRequested_) {
            // The source must be reloaded when it is invalid or was loaded at another scale.
            if (!sourceValid_ || !SameScale(h, C->source.GetScale())) {
                if (busy) {
                    noRender = true;
                    RaiseRenderLevel(2);
                }
                sourceValid_ = false;
                // Results are the worker's while it holds the lock, so they are cleared only when
                // this pass has it.
                if ((rescalePending_ || fitRequested_) && !busy)
                    ResetResults();
                C->source.Reset();
                C->scratch.Reset();
                T->Reset();
                magnified_.Reset();
                C->ClearExtras();
                if (busy) {
                    RaiseRenderLevel(3);
                    CancelRender();
                    // A drain that ended before the cancel leaves a result
                    // at the old scale, which must not pass for this one.
                    record.dirty = true;
                }
            }
            SetZoom(g);
            recentre = fitRequested_;
            // Fitted stays set until a pan clears it.
            fitted_ = fitted_ || fitRequested_;
            rescalePending_ = false;
            fitRequested_ = false;
        }
        host_->SetPreviewScale(h);
        // The picture is laid out as shown (turned by its orientation); the
        // render works on the file's pixels, in file coordinates: the visible
        // region is mapped back to them, and only the drawn pixels turn.
        turn_ = host_->GetImageOrientation();
        const Rect I = host_->GetImageRect().Scale(h);
        const Rect shownI = App::ShownFrame(I, turn_);
        const App::ViewPlacement place = App::PlaceInView(V, shownI, g, panX_, panY_, recentre);
        panX_ = place.panX;
        panY_ = place.panY;
        const Rect& K = place.inView;
        const Rect& shownO = place.visible;
        const Rect O = App::FileRegion(shownO, turn_, I);
        const Rect& L = place.enlarged;
        // A fallback that does not cover the visible region would draw stale edges, so it is
        // dropped.
        if (busy && !Rect::Contains(fallback_.GetRect(), O))
            fallback_.Reset();

        // Output region Q and input region N.
        Rect Q = O, N = O;
        std::vector<App::ExtraInput> extras;
        // Covered means the clean result already holds every visible pixel, so nothing needs
        // rendering.
        const bool covered = R.Origin() && !record.dirty.load() && Rect::Contains(R.GetRect(), O);
        if (!noRender) {
            // Work is needed but cannot be posted under a busy lock: a clean result that falls
            // short is cancelled and marked dirty, so that an unlocked pass posts it again.
            if (!covered && busy) {
                noRender = true;
                if (!record.dirty.load() && !Rect::Contains(R.GetRect(), O)) {
                    CancelRender();
                    record.dirty = true;
                }
                RaiseRenderLevel(2);
            } else {
                if (!covered)
                    Q = App::GrowWithin(O, App::kPreviewMargin, I);
                N = Rect::Intersect(host_->GetInputRect(CurrentSet(), Q, I, &extras), I);
            }
        }

        // Extra inputs a host asked for, each loaded whole at the render scale.
        if (noRender) {
            C->ClearExtras();
        } else {
            // The extra-input slots are rebuilt when the source is reloaded or the host asks for a
            // different number of inputs.
            if (!sourceValid_ || C->extraInputs.size() != extras.size()) {
                C->ClearExtras();
                C->extraKeys.assign(extras.size(), -1);
                for (std::size_t k = 0; k < extras.size(); ++k)
                    C->extraInputs.push_back(nullptr);
            }
            for (std::size_t k = 0; k < extras.size(); ++k) {
                auto& image = C->extraInputs[k];
                if (!image)
                    image = std::make_unique<Image>(host_);
                // A slot whose file changed must not keep the other file's pixels.
                if (C->extraKeys[k] != extras[k].file) {
                    image->Reset();
                    C->extraKeys[k] = extras[k].file;
                }
                const Rect E = Rect::Intersect(extras[k].rect, I);
                if (!sourceValid_ || !image->Origin() || !Rect::Contains(image->GetRect(), E))
                    image->LoadFile(extras[k].file, h, true);
            }
            // The pointer list is rebuilt on every pass, because the images in the slots may have
            // been replaced.
            C->extraPointers.clear();
            for (auto& image : C->extraInputs)
                C->extraPointers.push_back(image.get());
        }

        // The load and the preparation below share one team of threads for
        // their parallel runs, made only when one of them has work.
        std::optional<System::ThreadTeamScope> team;
        // Made lazily, so that a pass that only draws creates no threads.
        auto teamUp = [&] {
            if (!team)
                team.emplace(host_->GetThreadCount());
        };

        // The whole picture at the render scale, so that any later N is held.
        auto loadSource = [&] {
            teamUp();
            C->source.LoadFile(0, h, true);
            sourceValid_ = true;
        };
        // The source is loaded whole at the render scale, so it must also contain the input region
        // N.
        if (!sourceValid_ || !C->source.Origin() || !Rect::Contains(C->source.GetRect(), N))
            loadSource();

        // The host's preparation may load the picture at the render scale
        // (or, outside preview mode, from full size) itself: the source in
        // the cache serves it rather than a second decode of the file.
        auto prepare = [&](Parameters& set, const Rect& bounds) {
            teamUp();
            const typename HostT::PictureAtHand atHand(*host_, C->source);
            host_->PrepareRender(set, bounds);
        };

        ViewerImageCache* work = C;
        Image* shown = T;
        bool showSource = false;
        // Switches drawing to the fallback. When the fallback does not cover X, it also refreshes
        // cache B's source from cache A and draws that source instead.
        auto fallbackDisplay = [&](const Rect& X) {
            shown = &fallback_;
            const bool wasA = work == &cacheA_;
            work = &cacheB_;
            if (!Rect::Contains(fallback_.GetRect(), X) || !fallback_.Origin()) {
                fallback_.Reset();
                if (wasA && (!cacheB_.source.Origin() || !Rect::Contains(cacheB_.source.GetRect(), X))) {
                    cacheB_.source.CopyFormat(cacheA_.source, X);
                    cacheB_.source.CopyPixels(cacheA_.source);
                }
                showSource = true;
            }
        };
        const bool workerRuns = worker_.Running();
        // A level raised by an earlier busy pass means the result is being rebuilt, so the last
        // complete image is shown.
        if (GetRenderLevel() >= 2 && draw && workerRuns) {
            fallbackDisplay(O);
        } else if (noRender) {
            showSource = true;
        } else if (covered) {
            shown = T;
        } else {
            // A load can still leave an empty source (for example after a reset above); it is
            // retried once, then the empty source is drawn.
            if (C->source.GetBounds().Empty())
                loadSource();
            if (C->source.GetBounds().Empty()) {
                showSource = true;
            } else {
                const Rect W = Q;
                // The hourglass appears only when rendering happens on this thread, with no worker
                // to hand the job to.
                const bool cursor = busyCursor_ && !workerRuns;
                if (cursor)
                    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
                // The busy cursor is ended even when the render throws.
                struct EndCursor {
                    bool on;
                    ~EndCursor()
                    {
                        if (on)
                            wxEndBusyCursor();
                    }
                } endCursor{cursor};
                Parameters& set = CurrentSet();
                const Rect bounds = C->source.GetBounds();
                // Without a result, or with a dirty one, the whole rectangle W is rendered anew.
                if (!R.Origin() || record.dirty.load()) {
                    SnapshotForDisplay(busy);
                    R.CopyFormat(C->source, W);
                    worker_.ResetProgress();
                    prepare(set, bounds);
                    worker_.PostSetup(set, bounds);
                    worker_.PostRender(set, C, &R, &C->scratch, C->Extras());
                    // The worker fills R in the background; until it finishes, the fallback is
                    // drawn.
                    if (draw && workerRuns)
                        fallbackDisplay(W);
                    record.dirty = false;
                } else {
                    const Rect P = R.GetRect();
                    // A clean result that only partly covers W is cropped, and only the strips
                    // outside the old rectangle P are posted.
                    if (!Rect::Contains(P, W)) {
                        SnapshotForDisplay(busy);
                        R.Crop(W);
                        if (draw && workerRuns)
                            fallbackDisplay(W);
                        worker_.ResetProgress();
                        prepare(set, bounds);
                        worker_.PostSetup(set, bounds);
                        for (const Rect& strip : App::UncoveredStrips(P, R.GetRect()))
                            worker_.PostRenderRegion(set, C, &R, &C->scratch, C->Extras(), strip);
                    }
                }
            }
        }

        // A shown image without pixels (nothing rendered yet) gives way to the source.
        if (!shown->Origin())
            showSource = true;
        const Image* drawn = showSource ? &work->source : shown;
        if (draw) {
            Rect region = O;
            turned_.Reset();
            // Orientation 1 is drawn as stored; any other orientation turns the visible file
            // region into the shown one.
            if (turn_ != 1) {
                App::TurnForDisplay(*drawn, O, turn_, turned_);
                drawn = &turned_;
                region = shownO;
            }
            // Zooms above 1 are reached only here, by resampling the drawn region to the enlarged
            // rectangle L.
            if (g > 1.0f) {
                magnified_.Reset();
                try {
                    Image part(host_);
                    part.View(*drawn, region);
                    magnified_.Resample(part, L, g);
                    drawn = &magnified_;
                    region = L;
                } catch (...) {
                    // Drawn unenlarged.
                }
            }
            App::DrawViewerImage(deviceScale, host_, region, K, *drawn, gc, V);
        }
        const std::string messages = host_->TakeMessages();
        // Deferred, not shown, because this pass may be painting.
        if (!messages.empty())
            DeferMessage(messages, wxGetTranslation("Viewer Error").utf8_string());
        if (showSource)
            status = 1;
    } catch (const std::string& text) {
        DeferMessage(text, "Viewer Error");
        // Fail empties the view rectangle and reports status 3.
        Fail(V, status);
    } catch (const std::exception& e) {
        DeferMessage(e.what(), "Viewer Error");
        Fail(V, status);
    } catch (...) {
        Fail(V, status);
    }
    // Cleared on every path, since each exception is caught above.
    rendering_ = false;
}

}  // namespace QV::Host::Param
