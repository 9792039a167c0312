// The switches that keep the effect kernels on their narrower forms. A
// process reads them once, at its first question, so each case asks in a
// process of its own started with the switch set: the cases hold however the
// test program itself was started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "effect/core/CpuFeatures.h"

namespace {

// Sets an environment variable for the length of a scope, so that the
// program's later cases see the environment it was started with.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(CpuFeatures, EnvironmentSwitchTurnsTheVectorFormsOff)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, which has asked nothing yet
    const ScopedVariable off("ZINTRA_DISABLE_AVX2", "1");
    EXPECT_EXIT(std::_Exit((Effect::UseAvx2() ? 1 : 0) | (Effect::UseAvx512() ? 2 : 0)),
                ::testing::ExitedWithCode(0), "");
}

TEST(CpuFeatures, EnvironmentSwitchTurnsTheWidestFormsOff)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedVariable off("ZINTRA_DISABLE_AVX512", "1");
    EXPECT_EXIT(std::_Exit(Effect::UseAvx512() ? 1 : 0), ::testing::ExitedWithCode(0), "");
}
