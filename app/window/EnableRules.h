#pragma once
// Which parameters apply under the current values. Pure decisions over a value
// reader, so the rules hold the same whether a window asks or a test does.
#include <cstdint>

namespace Zintra {

// Reads parameter values by index. ZintraPlugin's GetInt and GetBool have this
// shape; an index past the set throws there, and the rules do not catch it.
class ParameterValueReader {
public:
    virtual ~ParameterValueReader() = default;
    virtual std::int32_t GetInt(std::uint64_t index) const = 0;
    virtual bool GetBool(std::uint64_t index) const = 0;
    // The tinted overlays need a colour picture; the application always has one.
    virtual bool IsColor() const { return true; }
};

// 1 when the parameter applies, 0 when it does not, -1 when no rule covers the
// index ("Blend With Original" and above).
int IsParameterEnabled(const ParameterValueReader& values, std::uint64_t index);

// The rule inside the blur group whose " Type" row is at walkPosition: 1 or 0
// for the group's seven rows, 1 for an index before the group, -1 for one past
// it. Always advances walkPosition by the group's size.
int IsBlurGroupParameterEnabled(const ParameterValueReader& values, std::uint64_t& walkPosition,
                                std::uint64_t index);

}  // namespace Zintra
