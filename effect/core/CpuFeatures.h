#pragma once
// Which vector forms of the effect kernels may run.

namespace Effect {

// True when the processor has AVX2 and the environment does not set
// ZINTRA_DISABLE_AVX2. The switch lets the tests run the baseline forms on
// any machine, and lets a user rule out the vector path. Both forms give the
// same bytes.
bool UseAvx2() noexcept;

// True when UseAvx2() holds, the processor has AVX-512 (F, BW, VL), BMI,
// BMI2 and POPCNT, and the environment does not set ZINTRA_DISABLE_AVX512
// (which lets the tests run the AVX2 forms on a machine that has both).
// Gives the same bytes as the other forms.
bool UseAvx512() noexcept;

}  // namespace Effect

// The target of the AVX-512 forms (run only where UseAvx512() holds).
#define ZINTRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,popcnt")))

// GCC 12's AVX-512 headers give the unmasked intrinsics a self-initialised
// "undefined" source, which -Wuninitialized and -Wmaybe-uninitialized report
// once they are inlined; code between these two is spared that false report.
#define ZINTRA_AVX512_QUIET_BEGIN                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define ZINTRA_AVX512_QUIET_END _Pragma("GCC diagnostic pop")
