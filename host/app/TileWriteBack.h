#pragma once
// A full render that writes its result into the picture it reads from. Each
// tile is rendered into a buffer of its own; the buffer's pixels go into the
// picture as soon as no later tile reads them (none of the later tiles'
// input rectangles covers them). Pixels a later tile still reads wait in
// small pieces until that tile is done. So every tile reads only unrendered
// samples, the bytes equal those of a render into a separate copy, and the
// render needs one whole picture instead of two.
#include <cstddef>
#include <memory>
#include <vector>

#include "host/app/Image.h"
#include "host/app/Rect.h"

namespace QV::Host::App {

class TileWriteBack {
public:
    // inputs[i]: what tile i reads of the picture, in render order.
    TileWriteBack(Image& picture, std::vector<Rect> inputs);

    // Tile `index` is rendered into `rendered` (its rectangle the tile's);
    // tiles are finished in order. After the last one every rendered pixel
    // is in the picture.
    void Finished(std::size_t index, const Image& rendered);

    // Rendered pixels still waiting for a later tile, in bytes.
    std::size_t PendingBytes() const;

private:
    struct Piece {
        Rect rect;
        std::unique_ptr<Image> pixels;
    };
    bool ReadLater(const Rect& area) const;
    void Write(const Image& from, const Rect& area);

    Image& picture_;
    std::vector<Rect> inputs_;
    std::size_t next_ = 0;
    std::vector<Piece> pending_;
};

}  // namespace QV::Host::App
