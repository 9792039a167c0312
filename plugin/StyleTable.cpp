// The styles of this build. To plug a style in, include its header and put
// its functions in its slot; a null slot makes the dispatchers throw
// StyleNotAvailable naming the style.
#include "plugin/StyleTable.h"

#include "plugin/BlacklightEdgesStyle.h"
#include "plugin/GothStyle.h"
#include "plugin/HeatVisionStyle.h"
#include "plugin/OutlinesOnlyStyle.h"
#include "plugin/RotoRender.h"

namespace Plugin {

const StyleTable& BuiltStyles()
{
    static const StyleTable table = [] {
        StyleTable t;
        t.prepareRoto = &PrepareRotoStyle;
        t.renderRoto = &RenderRotoStyle;
        t.markerPlaneRoto = &RotoMarkerPlane;
        t.outlinesOnly = {&PrepareOutlinesOnlyStyle, &RenderOutlinesOnlyStyle};
        t.markerPlaneOutlinesOnly = &OutlinesOnlyMarkerPlane;
        t.blacklightEdges = {&PrepareBlacklightEdgesStyle, &RenderBlacklightEdgesStyle};
        t.goth = {&PrepareGothStyle, &RenderGothStyle};
        t.heatVision = {&PrepareHeatVisionStyle, &RenderHeatVisionStyle};
        return t;
    }();
    return table;
}

}  // namespace Plugin
