#include "host/app/TileWriteBack.h"

#include <algorithm>
#include <utility>

namespace QV::Host::App {

namespace {

// The sorted, distinct edges of the inputs inside [lo, hi], with lo and hi.
template <class Edge>
std::vector<std::int32_t> Cuts(std::int32_t lo, std::int32_t hi, const std::vector<Rect>& inputs, Edge edges)
{
    std::vector<std::int32_t> cuts{lo, hi};
    for (const Rect& r : inputs) {
        const auto [a, b] = edges(r);
        for (std::int32_t v : {a, b})
            if (v > lo && v < hi)
                cuts.push_back(v);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

}  // namespace

TileWriteBack::TileWriteBack(Image& picture, std::vector<Rect> inputs) : picture_(picture), inputs_(std::move(inputs))
{
}

bool TileWriteBack::ReadLater(const Rect& area) const
{
    for (std::size_t j = next_; j < inputs_.size(); ++j)
        if (!Rect::Intersect(inputs_[j], area).Empty())
            return true;
    return false;
}

void TileWriteBack::Write(const Image& from, const Rect& area)
{
    Image view(picture_.GetHost());
    view.View(picture_, area);
    view.CopyPixels(from);
}

void TileWriteBack::Finished(std::size_t index, const Image& rendered)
{
    next_ = index + 1;
    const Rect tile = rendered.GetRect();
    if (!tile.Empty()) {
        // The tile cut along every edge of the later inputs: each cell is
        // then read by a later tile as a whole or not at all. Cells read
        // later wait (joined along their row of cells), the rest is written.
        const std::vector<Rect> later(inputs_.begin() + std::ptrdiff_t(std::min(next_, inputs_.size())),
                                      inputs_.end());
        const auto xs = Cuts(tile.x0, tile.x1, later, [](const Rect& r) { return std::pair(r.x0, r.x1); });
        const auto ys = Cuts(tile.y0, tile.y1, later, [](const Rect& r) { return std::pair(r.y0, r.y1); });
        for (std::size_t b = 0; b + 1 < ys.size(); ++b) {
            std::size_t a = 0;
            while (a + 1 < xs.size()) {
                const auto cell = [&](std::size_t i) { return Rect{xs[i], ys[b], xs[i + 1], ys[b + 1]}; };
                const bool waits = ReadLater(cell(a));
                std::size_t end = a + 1;
                while (end + 1 < xs.size() && ReadLater(cell(end)) == waits)
                    ++end;
                const Rect run{xs[a], ys[b], xs[end], ys[b + 1]};
                if (waits) {
                    Piece piece{run, std::make_unique<Image>(picture_.GetHost())};
                    piece.pixels->CopyFormat(rendered, run);
                    piece.pixels->CopyPixels(rendered);
                    pending_.push_back(std::move(piece));
                } else {
                    Write(rendered, run);
                }
                a = end;
            }
        }
    }
    // Pieces no later tile reads any more.
    auto kept = pending_.begin();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (ReadLater(it->rect)) {
            if (kept != it)
                *kept = std::move(*it);
            ++kept;
        } else {
            Write(*it->pixels, it->rect);
        }
    }
    pending_.erase(kept, pending_.end());
}

std::size_t TileWriteBack::PendingBytes() const
{
    std::size_t bytes = 0;
    for (const Piece& piece : pending_)
        bytes += std::size_t(piece.rect.Width() * piece.rect.Height() * piece.pixels->PixelBytes());
    return bytes;
}

}  // namespace QV::Host::App
