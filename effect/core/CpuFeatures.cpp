/*
 * Decides once per process whether the AVX2 and AVX-512 kernel forms may run, from an environment
 * switch and the processor's reported features.
 */
#include "effect/core/CpuFeatures.h"

#include <cstdlib>

namespace Effect {

namespace {

bool SwitchedOff(const char* name)
{
    const char* off = std::getenv(name);
    // A variable that is set, non-empty and does not start with '0' switches the path off; an
    // empty value or one starting with '0' leaves it on.
    return off && *off && *off != '0';
}

}  // namespace

bool UseAvx2() noexcept
{
    // Computed on the first call and cached, so later changes to the environment are not seen.
    static const bool use = [] {
        if (SwitchedOff("ZINTRA_DISABLE_AVX2"))
            return false;
#if defined(__x86_64__)
        return bool(__builtin_cpu_supports("avx2"));
#else
        return false;
#endif
    }();
    return use;
}

bool UseAvx512() noexcept
{
    static const bool use = [] {
        // AVX-512 needs the AVX2 path, so switching off AVX2 also switches off AVX-512.
        if (!UseAvx2() || SwitchedOff("ZINTRA_DISABLE_AVX512"))
            return false;
#if defined(__x86_64__)
        // Everything ZINTRA_AVX512 lets the compiler use.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
        return false;
#endif
    }();
    return use;
}

}  // namespace Effect
