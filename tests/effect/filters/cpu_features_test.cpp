// The switch that keeps the filter scans on their baseline forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "effect/core/CpuFeatures.h"

TEST(CpuFeatures, EnvironmentSwitchTurnsTheVectorFormsOff)
{
    const char* off = std::getenv("ZINTRA_DISABLE_AVX2");
    if (off && std::strcmp(off, "1") == 0) {
        EXPECT_FALSE(Effect::UseAvx2());
        EXPECT_FALSE(Effect::UseAvx512());
    } else
        GTEST_SKIP() << "runs in the baseline pass only";
}

TEST(CpuFeatures, EnvironmentSwitchTurnsTheWidestFormsOff)
{
    const char* off = std::getenv("ZINTRA_DISABLE_AVX512");
    if (off && std::strcmp(off, "1") == 0)
        EXPECT_FALSE(Effect::UseAvx512());
    else
        GTEST_SKIP() << "runs in the AVX2 pass only";
}
