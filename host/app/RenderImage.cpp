// The full render of one file: load, prepare, render in tiles, save.
#include "host/app/Host.h"
#include "host/app/TileGrid.h"
#include "host/system/Exception.h"

namespace QV::Host::App {

void Host::RenderImage(Param::Parameters& set)
{
    // The file is loaded first and its rectangle taken from what was
    // loaded: a header read that failed, or a file that changed since it was
    // opened, must not pass as an empty picture rendered without a word.
    Image source(this);
    source.LoadFile(0, 1.0f, true);
    const Rect picture = source.GetRect();
    if (picture.Empty())
        throw Exception("The picture \"" + FilePath(GetCurrentIndex()) + "\" is empty.");
    SetImageRect(picture, GetCurrentIndex());

    std::int64_t tileWidth = 256, tileHeight = 256;
    SetPreviewScale(1.0f);
    PrepareRender(set, picture);
    SetupRender(set, picture);
    GetTileSize(picture, tileWidth, tileHeight);

    Image result(this);
    result.CopyFormat(source);
    result.CopyPixels(source);
    Image scratch(this);

    const std::vector<Rect> tiles = TileGrid(picture, tileWidth, tileHeight);
    ProgressLevel& level = Level(2);
    if (!level.held) {
        level.index = 0;
        level.count = tiles.size();
        level.weight = 1;
    }
    for (const Rect& tile : tiles) {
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
    // The source is not needed any more; the save makes a bitmap of its own.
    source.Reset();
    result.SaveFile();
}

}  // namespace QV::Host::App
