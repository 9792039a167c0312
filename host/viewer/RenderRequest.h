#pragma once
// The viewer's image caches and one queued preview request.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/app/Image.h"
#include "host/app/Rect.h"
#include "host/param/Parameters.h"

namespace QV::Host::Param {

// One set of images a preview render works from.
struct ViewerImageCache {
    explicit ViewerImageCache(App::Host* host) : source(host), scratch(host) {}

    void ClearExtras()
    {
        extraInputs.clear();
        extraKeys.clear();
        extraPointers.clear();
    }
    // Both images reset and the extra inputs dropped.
    void Clear()
    {
        source.Reset();
        scratch.Reset();
        ClearExtras();
    }
    // The array handed to the tile render, or null when there is none.
    App::Image** Extras() { return extraPointers.empty() ? nullptr : extraPointers.data(); }

    App::Image source;
    App::Image scratch;
    std::vector<std::unique_ptr<App::Image>> extraInputs;
    std::vector<std::int64_t> extraKeys;
    std::vector<App::Image*> extraPointers;  // parallel to extraInputs
};

struct RenderRequest {
    enum Kind : std::int32_t { Prepare = 0, Region = 1 };

    std::int32_t kind = Prepare;
    // A copy of the set's values made at posting time: the worker never
    // reads the live set, and the undo history is not copied.
    std::unique_ptr<Parameters> parameters;
    App::Rect rect;
    ViewerImageCache* source = nullptr;
    App::Image* target = nullptr;
    App::Image* scratch = nullptr;
    App::Image** extraInputs = nullptr;
    std::uint64_t imageIndex = 0;
};

}  // namespace QV::Host::Param
