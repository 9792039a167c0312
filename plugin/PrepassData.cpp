#include "plugin/PrepassData.h"

namespace Plugin {

namespace {

std::int32_t* DataOrNull(const std::vector<std::int32_t>& v) noexcept
{
    // The tables hand out mutable pointers because the prepare kernels fill
    // through them; a render only reads.
    return v.empty() ? nullptr : const_cast<std::int32_t*>(v.data());
}

}  // namespace

Effect::PosterPaintLevelTables PrepassData::TablesOverOwnVectors() const noexcept
{
    Effect::PosterPaintLevelTables t = head.tables;
    t.paint1Thresholds = DataOrNull(paint1Thresholds);
    t.paint1Levels = DataOrNull(paint1Levels);
    t.paint2Thresholds = DataOrNull(paint2Thresholds);
    t.paint2Levels = DataOrNull(paint2Levels);
    return t;
}

void PrepassData::RepointTables() noexcept { head.tables = TablesOverOwnVectors(); }

}  // namespace Plugin
