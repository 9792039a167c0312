#pragma once
// Which vector forms of the effect kernels may run.

namespace Effect {

// True when the processor has AVX2 and the environment does not set
// ZINTRA_DISABLE_AVX2. The switch lets the tests run the baseline forms on
// any machine, and lets a user rule out the vector path. Both forms give the
// same bytes.
bool UseAvx2() noexcept;

// True when UseAvx2() holds, the processor has AVX-512 (F, BW, VL) and BMI2,
// and the environment does not set ZINTRA_DISABLE_AVX512 (which lets the
// tests run the AVX2 forms on a machine that has both). Gives the same bytes
// as the other forms.
bool UseAvx512() noexcept;

}  // namespace Effect
