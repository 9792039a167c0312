// The styles of this build. To plug a style in, include its header and put
// its functions in its slot; a null slot makes the dispatchers throw
// StyleNotAvailable naming the style.
#include "plugin/StyleTable.h"

#include "plugin/RotoRender.h"

namespace Plugin {

const StyleTable& BuiltStyles()
{
    static const StyleTable table = [] {
        StyleTable t;
        t.prepareRoto = &PrepareRotoStyle;
        t.renderRoto = &RenderRotoStyle;
        // Style 1, Outlines Only:   t.outlinesOnly = {&PrepareOutlinesOnlyStyle, &RenderOutlinesOnlyStyle};
        // Style 2, Blacklight Edges: t.blacklightEdges = {&PrepareBlacklightEdgesStyle, &RenderBlacklightEdgesStyle};
        // Style 3, Goth:            t.goth = {&PrepareGothStyle, &RenderGothStyle};
        // Style 4, Heat Vision:     t.heatVision = {&PrepareHeatVisionStyle, &RenderHeatVisionStyle};
        return t;
    }();
    return table;
}

}  // namespace Plugin
