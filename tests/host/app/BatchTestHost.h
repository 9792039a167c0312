#pragma once
// A host whose effect inverts the red, green and blue of 8-bit pictures, in
// small tiles, with a hook called before each tile (to cancel, throw or look
// at the progress), and fixture files to run batches over.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/host/files/FileFixtures.h"
#include "TestAppHost.h"
#include "tests/host/system/TempFolder.h"

namespace ZintraTest {

class InvertHost : public AppTestHost {
public:
    void RenderTile(QV::Host::Param::Parameters&, QV::Host::App::Image& source, QV::Host::App::Image& target,
                    QV::Host::App::Image&, QV::Host::App::Image**) override
    {
        if (beforeTile)
            beforeTile(GetCurrentIndex(), tileOfFile);
        ++tileOfFile;
        const QV::Host::App::Rect& r = target.GetRect();
        for (std::int64_t y = r.y0; y < r.y1; ++y)
            for (std::int64_t x = r.x0; x < r.x1; ++x) {
                const unsigned char* from = source.Pixel(x, y);
                unsigned char* to = target.Pixel(x, y);
                for (int c = 0; c < 3; ++c)
                    to[c] = static_cast<unsigned char>(255 - from[c]);
                to[3] = from[3];
            }
    }
    void SetupRender(QV::Host::Param::Parameters&, const QV::Host::App::Rect&) override { tileOfFile = 0; }
    bool UseTiles(const QV::Host::App::Rect&, std::int64_t& width, std::int64_t& height) override
    {
        width = height = tileSize;
        return true;
    }

    std::int64_t MinimumPictureSide(QV::Host::Param::Parameters&) override { return minimumSide; }

    // (file index, tile index within the file), on the rendering thread.
    std::function<void(std::uint64_t, int)> beforeTile;
    std::int64_t tileSize = 10;
    std::int64_t minimumSide = 1;
    int tileOfFile = 0;
};

// Three fixture PNG files in a fresh folder, with their bytes as written.
struct BatchFiles {
    BatchFiles()
    {
        const QV::Host::Files::Bitmap fixture = MakeFixture(FIT_BITMAP, 24);
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            paths.push_back(folder / name);
            SaveBitmap(fixture.get(), FIF_PNG, paths.back());
            bytes.push_back(ReadBytes(paths.back()));
        }
    }
    void AddTo(QV::Host::App::Host& host) const
    {
        for (const auto& path : paths)
            host.AddFile(path.string());
    }
    bool Unchanged(int k) const { return ReadBytes(paths[k]) == bytes[k]; }

    TempFolder folder;
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> bytes;
};

// True when the file holds the fixture with red, green and blue inverted.
::testing::AssertionResult HoldsInvertedFixture(const std::filesystem::path& path);

}  // namespace ZintraTest
