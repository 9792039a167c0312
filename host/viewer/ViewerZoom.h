#pragma once
// The viewer's zoom arithmetic, as pure functions.
#include <cstdint>

namespace QV::Host::Param {

// Equal within a relative tolerance of 2^-23 (one float step).
bool SameScale(float a, float b);
// Whole factors above 1 and reciprocals of whole numbers below 1.
float ZoomInStep(float zoom);
float ZoomOutStep(float zoom);
// The pan that keeps the anchor's image position when the zoom goes from z0
// to z (single precision, truncated towards zero).
std::int32_t AnchoredPan(std::int32_t pan, std::int32_t anchor, float z0, float z);

}  // namespace QV::Host::Param
