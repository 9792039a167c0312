#pragma once
// A deterministic stand-in for a product host behind the preview viewer: its
// tile render writes a known function of the source and the "Strength"
// parameter, ticking once per row (so cancellation reaches it), and counts
// what it is asked; the viewer around it has a pretend panel.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "host/viewer/AppViewer.h"
#include "tests/host/app/TestAppHost.h"

namespace ZintraTest {

class CountingHost : public AppTestHost {
public:
    void RenderTile(QV::Host::Param::Parameters& set, QV::Host::App::Image& source, QV::Host::App::Image& target,
                    QV::Host::App::Image& scratch, QV::Host::App::Image** extras) override;
    void PrepareRender(QV::Host::Param::Parameters&, const QV::Host::App::Rect&) override { ++prepares; }
    void SetupRender(QV::Host::Param::Parameters&, const QV::Host::App::Rect&) override { ++setups; }
    // Every load with pixels asks for the intent once.
    QV::Host::App::Rect GetInputRect(QV::Host::Param::Parameters& set, const QV::Host::App::Rect& output,
                                     const QV::Host::App::Rect& picture,
                                     std::vector<QV::Host::App::ExtraInput>* extras) override
    {
        if (onInputRect)
            onInputRect();
        return AppTestHost::GetInputRect(set, output, picture, extras);
    }
    bool UsePerceptualIntent() override
    {
        ++loads;
        return true;
    }

    // The value the render writes for a source sample.
    static unsigned char Expected(unsigned char sample, double strength)
    {
        return static_cast<unsigned char>(255 - sample + static_cast<int>(strength * 100));
    }

    std::vector<QV::Host::App::Rect> Tiles()
    {
        std::lock_guard<std::mutex> hold(tileMutex);
        return tiles;
    }
    void ClearTiles()
    {
        std::lock_guard<std::mutex> hold(tileMutex);
        tiles.clear();
    }

    std::atomic<int> loads{0}, prepares{0}, setups{0};
    // Runs at the start of each tile on the worker (may throw or block).
    std::function<void(QV::Host::Param::Parameters&)> onTile;
    // Runs when the viewer asks for a region's input on the GUI thread.
    std::function<void()> onInputRect;

private:
    std::mutex tileMutex;
    std::vector<QV::Host::App::Rect> tiles;
};

class TestViewer : public QV::Host::App::Viewer {
public:
    TestViewer(CountingHost& host, wxSize size)
        : QV::Host::App::Viewer(&host, host.GetCurrentParameters(), nullptr), size_(size)
    {
        SetCapsLockQuery([this] { return capsLock.load(); });
    }
    ~TestViewer() override { StopWorker(true); }

    // Update over the whole pretend panel (inset as the window does).
    wxRect UpdateAll()
    {
        wxRect rect(2, 2, size_.x - 4, size_.y - 4);
        Update(rect);
        return rect;
    }

    // The pretend panel changes its size (the window was resized).
    void Resize(wxSize size) { size_ = size; }

    std::atomic<bool> capsLock{false};
    std::atomic<int> repaints{0}, wakes{0};

protected:
    bool HasPanel() const override { return true; }
    wxSize PanelDrawingSize() const override { return size_; }
    void RepaintPanel() override { ++repaints; }
    void WakeGui() override { ++wakes; }
    void TransferToControls() override {}

private:
    wxSize size_;
};

// A 24-bit PNG of the given size with distinct samples everywhere.
std::filesystem::path WriteGradientPng(const std::filesystem::path& folder, int width, int height);
// The same gradient as an LZW TIFF carrying the EXIF orientation given.
std::filesystem::path WriteTurnedGradientTiff(const std::filesystem::path& folder, int width, int height,
                                              int orientation);
// The sample the gradient holds at (x, y), channel c, y from the top.
unsigned char GradientSample(int x, int y, int c);

}  // namespace ZintraTest
