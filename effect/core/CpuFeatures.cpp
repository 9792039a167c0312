#include "effect/core/CpuFeatures.h"

#include <cstdlib>

namespace Effect {

bool UseAvx2() noexcept
{
    static const bool use = [] {
        const char* off = std::getenv("ZINTRA_DISABLE_AVX2");
        if (off && *off && *off != '0')
            return false;
#if defined(__x86_64__)
        return bool(__builtin_cpu_supports("avx2"));
#else
        return false;
#endif
    }();
    return use;
}

}  // namespace Effect
