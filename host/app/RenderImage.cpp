// The full render of one file: load, prepare, render in tiles, save.
#include <malloc.h>

#include "host/app/Host.h"
#include "host/app/TileGrid.h"
#include "host/app/TileWriteBack.h"
#include "host/system/Exception.h"
#include "host/system/LargeBlockCache.h"
#include "host/system/ThreadTeam.h"

namespace QV::Host::App {

void Host::RenderImage(Param::Parameters& set)
{
    // One team of threads serves every parallel run of the file's load,
    // render and save.
    const System::ThreadTeamScope team(GetThreadCount());
    // The file is loaded first and its rectangle taken from what was
    // loaded: a header read that failed, or a file that changed since it was
    // opened, must not pass as an empty picture rendered without a word.
    Image picture(this);
    picture.LoadFile(0, 1.0f, true);
    const Rect rect = picture.GetRect();
    if (rect.Empty())
        throw Exception("The picture \"" + FilePath(GetCurrentIndex()) + "\" is empty.");
    SetImageRect(rect, GetCurrentIndex());

    std::int64_t tileWidth = 256, tileHeight = 256;
    SetPreviewScale(1.0f);
    {
        // A reduced copy the preparation loads comes from the picture in
        // memory, not from a second decode of the file.
        const PictureAtHand atHand(*this, picture);
        PrepareRender(set, rect);
    }
    SetupRender(set, rect);
    GetTileSize(rect, tileWidth, tileHeight);

    // The result is written into the picture itself, each tile's pixels once
    // no later tile reads them. Each tile's buffer starts as the source, so
    // no unwritten sample can reach the file.
    const std::vector<Rect> tiles = TileGrid(rect, tileWidth, tileHeight);
    std::vector<Rect> inputs;
    inputs.reserve(tiles.size());
    for (const Rect& tile : tiles)
        inputs.push_back(Rect::Intersect(GetInputRect(set, tile, rect, nullptr), rect));
    TileWriteBack writeBack(picture, inputs);

    ProgressLevel& level = Level(2);
    if (!level.held) {
        level.index = 0;
        level.count = tiles.size();
        level.weight = 1;
    }
    {
        Image rendered(this);
        Image scratch(this);
        KeptBlocksPerTile kept;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            kept.Before(inputs[i]);
            rendered.CopyFormat(picture, tiles[i]);
            rendered.CopyPixels(picture);
            RenderTile(set, picture, rendered, scratch, nullptr);
            writeBack.Finished(i, rendered);
            if (level.count > 1) {
                Progress(0, 1, 1);
                ++level.index;
            }
        }
    }
    if (IsCancelled())
        return;
    // The save makes a copy of the picture in the file's layout: the tile
    // buffers and the blocks kept for the next tile are let go first, and the
    // picture itself once its copy is made, before the copy is encoded.
    System::ReleaseKeptBlocks();
    malloc_trim(0);
    picture.SaveFileAndRelease();
    written_.push_back(GetCurrentIndex());
}

}  // namespace QV::Host::App
