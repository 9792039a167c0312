#pragma once
// Storing values that come from outside the program (a preset file, the
// settings store) into an entry. Such values are never trusted: a number that
// is not finite is refused, numbers are held to the entry's hard range and a
// choice to a valid label index, so no render ever sees an impossible value.
#include <cstdint>

#include "host/param/ParameterEntry.h"

namespace QV::Host::Param {

// Int, IntB and Choice: clamped to the hard range; a choice with labels also
// to 0 .. labels - 1 (its hard range ends one past the last label).
void StoreOutsideInteger(ParameterEntry& entry, std::int64_t v);

// Double: false, leaving the entry as it was, when v is not finite.
bool StoreOutsideDouble(ParameterEntry& entry, double v);

// Color: the first `count` (at most 3) components, each clamped to 0..1.
// False, leaving the entry as it was, when any of them is not finite.
bool StoreOutsideColor(ParameterEntry& entry, const double* components, int count);

// Point: the first `count` (at most 2) coordinates, each held to the finite
// single-precision range (the range the settings store can hold). False,
// leaving the entry as it was, when any of them is not finite.
bool StoreOutsidePoint(ParameterEntry& entry, const double* coordinates, int count);

// Whether a point coordinate lies in that range, so that a save can hold it.
bool IsStorablePointCoordinate(double c);

}  // namespace QV::Host::Param
