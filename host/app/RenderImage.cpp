// The full render of one file: prepare, load, render in tiles, save.
#include <algorithm>

#include "host/app/Host.h"
#include "host/system/Exception.h"

namespace QV::Host::App {

void Host::RenderImage(Param::Parameters& set)
{
    std::int64_t tileWidth = 256, tileHeight = 256;
    const Rect picture = GetImageRect();
    if (picture.Empty())
        return;
    SetPreviewScale(1.0f);
    PrepareRender(set, picture);
    SetupRender(set, picture);
    GetTileSize(picture, tileWidth, tileHeight);
    tileWidth = std::max<std::int64_t>(tileWidth, 1);
    tileHeight = std::max<std::int64_t>(tileHeight, 1);

    Image source(this);
    source.LoadFile(0, 1.0f, true);
    const Rect r = source.GetRect();
    Image result(this);
    result.CopyFormat(source);
    result.CopyPixels(source);
    Image scratch(this);

    const std::int64_t rows = (r.Height() + tileHeight - 1) / tileHeight;
    const std::int64_t columns = (r.Width() + tileWidth - 1) / tileWidth;
    ProgressLevel& level = Level(2);
    if (!level.held) {
        level.index = 0;
        level.count = static_cast<std::uint64_t>(rows * columns);
        level.weight = 1;
    }
    for (std::int64_t row = 0; row < rows; ++row)
        for (std::int64_t column = 0; column < columns; ++column) {
            const std::int64_t x0 = r.x0 + column * tileWidth, y0 = r.y0 + row * tileHeight;
            const Rect tile{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                            static_cast<std::int32_t>(std::min<std::int64_t>(x0 + tileWidth, r.x1)),
                            static_cast<std::int32_t>(std::min<std::int64_t>(y0 + tileHeight, r.y1))};
            Image view(this);
            view.View(result, tile);
            RenderTile(set, source, view, scratch, nullptr);
            if (level.count > 1) {
                Progress(0, 1, 1);
                ++level.index;
            }
        }
    if (IsCancelled())
        return;
    result.SaveFile();
}

}  // namespace QV::Host::App
