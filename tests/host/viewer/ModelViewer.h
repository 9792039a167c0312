#pragma once
// A viewer model without images for the window tests: Draw reports a chosen
// image rectangle and status, the pan is stored as the real viewer stores
// it, and progress polls follow a script.
#include <wx/dc.h>

#include <cstdint>
#include <deque>
#include <utility>

#include "host/viewer/ViewerBase.h"

namespace ZintraTest {

class ModelViewer : public QV::Host::Param::ViewerBase {
public:
    explicit ModelViewer(QV::Host::Param::Parameters* set) : ViewerBase(set, nullptr)
    {
        SetCapsLockQuery([this] { return capsLock; });
    }
    void Update(wxRect&) override { ++updates; }
    void Draw(wxRect& rect, wxDC&, int& status) override
    {
        ++draws;
        drawnIn = rect;
        if (image.width > 0)
            rect = image;
        status = drawStatus;
    }
    std::int64_t GetImageWidth() override { return 100; }
    std::int64_t GetImageHeight() override { return 100; }
    bool GetPixel(float[4], int, int) override { return false; }
    void ConvertCoords(int x, int y, int& ox, int& oy, bool) override { ox = x, oy = y; }
    void ReportErrors() override {}
    bool IsWorkerRunning() override { return false; }
    bool IsBusy() override { return false; }
    void CancelRender() override {}
    void WaitIdle() override {}
    // Each poll takes the next (done, total) of the script; no change when
    // it is empty.
    bool PollProgress() override
    {
        if (progress.empty())
            return false;
        std::tie(polledDone_, polledTotal_) = progress.front();
        progress.pop_front();
        return true;
    }
    void SetOrigin(int x, int y) override
    {
        panX_ = x;
        panY_ = y;
    }
    bool Dirty() { return CurrentRecord().dirty.load(); }
    void Clean() { CurrentRecord().dirty = false; }
    void SetFailed(bool on) { failed_ = on; }

    int updates = 0, draws = 0;
    wxRect drawnIn;
    wxRect image;  // reported as drawn when not empty
    int drawStatus = 0;
    bool capsLock = false;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> progress;
};

}  // namespace ZintraTest
