#pragma once
// One parameter: its kind, names, choices, value, default, ranges and flags.
// Entries are plain values; a set copies them whole.
#include <cstdint>
#include <string>
#include <vector>

#include "host/param/ParamTypes.h"

namespace QV::Host::Param {

struct ParameterEntry {
    ParamKind kind = ParamKind::Choice;
    std::string name;  // label, preset line name and settings key
    std::uint32_t id = 0;  // four-character code, first character in the top byte
    std::int32_t choiceType = 0;
    std::vector<std::int32_t> choiceCodes;
    std::vector<std::string> choiceLabels;
    ValueRecord value;
    ValueRecord defaultValue;
    ValueRecord sliderMin;
    ValueRecord sliderMax;
    ValueRecord hardMin;  // setters and readers of stored values clamp to the hard range
    ValueRecord hardMax;
    std::uint32_t flags = 0;
    double displayScale = 1.0;
    std::int32_t link = -1;

    // The filler of an empty entry vector.
    ParameterEntry() = default;
    // The caller fills the six records (and a choice's codes and labels).
    ParameterEntry(ParamKind kind, std::string name, std::uint32_t id, std::int32_t choiceType, std::uint32_t flags);

    bool HasFlag(std::uint32_t flag) const { return (flags & flag) != 0; }
    void SetEnabled(bool enabled);
};

}  // namespace QV::Host::Param
