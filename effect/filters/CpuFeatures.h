#pragma once
// The filter scans' choice of vector forms: the effect core's.
#include "effect/core/CpuFeatures.h"

namespace Effect::FilterDetail {

using Effect::UseAvx2;
using Effect::UseAvx512;

}  // namespace Effect::FilterDetail
