#pragma once
// The filter scans' choice of vector forms: the effect core's.
#include "effect/core/CpuFeatures.h"

namespace Effect::FilterDetail {

using Effect::UseAvx2;
using Effect::UseAvx512;

// The target of the AVX-512 forms (run only where UseAvx512() holds).
#define ZINTRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,popcnt")))

}  // namespace Effect::FilterDetail
