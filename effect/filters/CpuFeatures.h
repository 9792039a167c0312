#pragma once
// The filter scans' choice of vector forms: the effect core's.
#include "effect/core/CpuFeatures.h"

namespace Effect::FilterDetail {

using Effect::UseAvx2;
using Effect::UseAvx512;

// The target of the AVX-512 forms (run only where UseAvx512() holds).
#define ZINTRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,popcnt")))

// GCC 12's AVX-512 headers give the unmasked intrinsics a self-initialised
// "undefined" source, which -Wuninitialized and -Wmaybe-uninitialized report
// once they are inlined; code between these two is spared that false report.
#define ZINTRA_AVX512_QUIET_BEGIN                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define ZINTRA_AVX512_QUIET_END _Pragma("GCC diagnostic pop")

}  // namespace Effect::FilterDetail
