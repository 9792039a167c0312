/*
 * Builds ParameterEntry values for the tests from a kind, a name, a value and a range. MakeEntry
 * is the common path that each of the other makers calls, and each maker wraps its arguments in
 * the ValueRecord form that suits its kind.
 */
#pragma once
// Small entry makers for the tests, in the manner of the effect's definers:
// value and default equal, slider range equal to the hard range.
#include <cstdint>
#include <string>
#include <vector>

#include "host/param/Parameters.h"

namespace ZintraTest {

using QV::Host::Param::ParamKind;
using QV::Host::Param::ParameterEntry;
using QV::Host::Param::ValueRecord;

// Overwrites the constructed value, default and both ranges, so the value and the default start
// equal, and each slider limit matches its hard limit.
inline ParameterEntry MakeEntry(ParamKind kind, const std::string& name, const ValueRecord& value,
                                const ValueRecord& low, const ValueRecord& high, std::uint32_t flags = 0)
{
    ParameterEntry e(kind, name, 0, 0, flags);
    e.value = e.defaultValue = value;
    e.sliderMin = e.hardMin = low;
    e.sliderMax = e.hardMax = high;
    return e;
}

inline ParameterEntry IntEntry(const std::string& name, int value, int low, int high, std::uint32_t flags = 0)
{
    return MakeEntry(ParamKind::Int, name, ValueRecord::Int(value), ValueRecord::Int(low), ValueRecord::Int(high), flags);
}

inline ParameterEntry DoubleEntry(const std::string& name, double value, double low, double high,
                                  std::uint32_t flags = 0)
{
    return MakeEntry(ParamKind::Double, name, ValueRecord::Double(value), ValueRecord::Double(low),
                     ValueRecord::Double(high), flags);
}

inline ParameterEntry BoolEntry(const std::string& name, bool value, std::uint32_t flags = 0)
{
    // The range is false to true, which covers both values.
    return MakeEntry(ParamKind::Bool, name, ValueRecord::Bool(value), ValueRecord::Bool(false), ValueRecord::Bool(true),
                     flags);
}

// Hard range 0 .. label count, as the effect defines its choices.
inline ParameterEntry ChoiceEntry(const std::string& name, int value, std::vector<std::string> labels)
{
    // A choice with three labels gets a hard range of 0 to 3.
    const int count = static_cast<int>(labels.size());
    ParameterEntry e =
        MakeEntry(ParamKind::Choice, name, ValueRecord::Int(value), ValueRecord::Int(0), ValueRecord::Int(count));
    e.choiceLabels = std::move(labels);
    // One code per label, all zero, so choiceCodes always matches choiceLabels in length.
    e.choiceCodes.assign(e.choiceLabels.size(), 0);
    return e;
}

// All six records hold the colour, as the effect defines colours.
inline ParameterEntry ColorEntry(const std::string& name, double r, double g, double b)
{
    const ValueRecord c = ValueRecord::Color(r, g, b);
    return MakeEntry(ParamKind::Color, name, c, c, c);
}

inline ParameterEntry PointEntry(const std::string& name, double x, double y, std::uint32_t flags = 0)
{
    // Points and texts get empty ValueRecord ranges, and only the value and the default carry
    // data.
    return MakeEntry(ParamKind::Point, name, ValueRecord::Point(x, y), ValueRecord(), ValueRecord(), flags);
}

inline ParameterEntry TextEntry(ParamKind kind, const std::string& name, const std::string& text)
{
    return MakeEntry(kind, name, ValueRecord::Text(text), ValueRecord(), ValueRecord());
}

}  // namespace ZintraTest
