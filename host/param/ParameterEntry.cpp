/*
 * Builds one parameter entry from its kind, name, id, choice type and flags, deriving the display
 * scale from those flags, and switches the entry's Disabled flag on or off.
 */
#include "host/param/ParameterEntry.h"

#include <utility>

namespace QV::Host::Param {

// displayScale is 0.01 when DisplayHundredth is set and 1.0 otherwise.
ParameterEntry::ParameterEntry(ParamKind kind_, std::string name_, std::uint32_t id_, std::int32_t choiceType_,
                               std::uint32_t flags_)
    : kind(kind_), name(std::move(name_)), id(id_), choiceType(choiceType_), flags(flags_),
      displayScale((flags_ & ParamFlag::DisplayHundredth) != 0 ? 0.01 : 1.0)
{
}

void ParameterEntry::SetEnabled(bool enabled)
{
    if (enabled)
        flags &= ~ParamFlag::Disabled;
    else
        flags |= ParamFlag::Disabled;
}

}  // namespace QV::Host::Param
