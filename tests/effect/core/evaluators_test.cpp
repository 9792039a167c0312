// The shared element-wise formulas, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "effect/core/Evaluators.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ScopedTestHost;

namespace {
BytePlane B(std::initializer_list<int> v)
{
    // The plane is one row whose columns hold the listed values in order, each cast to a byte.
    BytePlane p(1, int(v.size()));
    int i = 0;
    for (int x : v)
        p(0, i++) = static_cast<unsigned char>(x);
    return p;
}
FloatPlane F(std::initializer_list<float> v)
{
    FloatPlane p(1, int(v.size()));
    int i = 0;
    for (float x : v)
        p(0, i++) = x;
    return p;
}
template <class T>
std::vector<double> Values(const Plane<T>& p)
{
    // Flattens a byte or float plane into doubles, so both kinds are compared exactly against one
    // list of expected numbers.
    return std::vector<double>(p.Data(), p.Data() + p.Size());
}
}  // namespace

TEST(Evaluators, WorkedExamples)
{
    ScopedTestHost h;
    struct Case {
        const char* what;
        std::function<std::vector<double>()> run;
        std::vector<double> expected;
    };
    // The rounded weighted sums fit x x a + y x b plus the last argument, truncated. 1 x 0.5 + 0.5
    // = 1, 255 x 0.5 + 0.5 = 128, and 255 + 255 + 0.5 saturates to 255. Adding 0.5 and truncating
    // sends 254.49 to 254, sends negatives and NaN to 0, and sends 1e9 to 255. "Select less" takes
    // the third plane only where x < y strictly, so the tie 2 < 2 gives 7.
    const Case cases[] = {
        {"weighted sum, rounded", [] { return Values(EvalWeightedSum2Round(B({1, 0}), B({0, 255}), 0.5f, 0.5f, 0.5f)); },
         {1, 128}},
        {"weighted sum, saturates", [] { return Values(EvalWeightedSum2Round(B({255}), B({255}), 1.0f, 1.0f, 0.5f)); },
         {255}},
        {"add scalar, truncated",
         [] { return Values(EvalAddScalarTrunc(F({254.5f, 254.49f, 0.49f, -3.0f, 1e9f, NAN}), 0.5f)); },
         {255, 254, 0, 0, 255, 0}},
        {"select less, ties take y",
         [] { return Values(EvalSelectLess(B({1, 2, 3}), B({2, 2, 2}), B({9, 9, 9}), B({7, 7, 7}))); }, {9, 7, 7}},
        {"select greater", [] { return Values(EvalSelectGreater(B({3, 2}), B({2, 2}), B({9, 9}), B({7, 7}))); },
         {9, 7}},
        {"select above to const",
         [] { return Values(EvalSelectAboveToConst(B({127, 128}), 127.5f, 255, 0)); }, {0, 255}},
        {"select above to const keeps the low byte", [] { return Values(EvalSelectAboveToConst(B({1}), 0.0f, 257, 0)); },
         {1}},
        {"select above scalar 0", [] { return Values(EvalSelectAboveScalar(B({0, 1}), 0, B({5, 5}), B({6, 6}))); },
         {6, 5}},
        {"replace above", [] {
             // 255.1 becomes 255, while 254.9 keeps its float value and 255.0 is not above the
             // limit.
             const FloatPlane a = F({255.0f, 254.9f, 255.1f});
             return Values(EvalReplaceAbove(a, 255.0f, 255.0f, a));
         },
         {255.0, double(254.9f), 255.0}},
        {"replace below", [] {
             // -0.0 is not below 0.0, so it is kept and compares equal to the expected 0. -0.1 is
             // raised to 0.
             const FloatPlane a = F({-0.0f, 0.0f, -0.1f});
             return Values(EvalReplaceBelow(a, 0.0f, 0.0f, a));
         },
         {0, 0, 0}},
        {"scalar minus", [] { return Values(EvalScalarMinus(255, B({0, 255, 10}))); }, {255, 0, 245}},
        {"scalar minus wraps", [] { return Values(EvalScalarMinus(10, B({20}))); }, {246}},
        {"normalize", [] { return Values(EvalNormalize(F({10.0f, 14.0f}), 10.0f, 4.0f)); }, {0, 1}},
        {"weighted sum 3", [] { return Values(EvalWeightedSum3(F({1}), F({2}), F({4}), 1.0f, 2.0f, 0.5f)); }, {7}},
        {"residual", [] { return Values(EvalResidual2(F({10}), F({2}), F({4}), 1.0f, 2.0f, 2.0f)); }, {0}},
        {"scale offset", [] { return Values(EvalScaleOffset(F({2}), 3.0f, 0.5f)); }, {6.5}},
        {"scale add", [] { return Values(EvalScaleAdd(F({2}), F({1}), 3.0f)); }, {7}},
        {"difference scaled", [] { return Values(EvalDifferenceScaled(F({5}), F({1}), 2.0f)); }, {2}},
        {"add scalar", [] { return Values(EvalAddScalar(F({1.5f}), -2.0f)); }, {-0.5}},
    };
    // More worked numbers. 257 stored as a byte is 1, so "keeps the low byte" yields 1. 10 - 20
    // wraps to 246 instead of saturating. (14 - 10) / 4 = 1, 2 x 3 + 0.5 = 6.5, 2 x 3 + 1 = 7 and
    // (5 - 1) / 2 = 2.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(Evaluators, DivisionByZeroFollowsIEEE)
{
    ScopedTestHost h;
    // No check guards a zero divisor: 1 / 0 is infinity and 0 / 0 is NaN, as IEEE float gives.
    const FloatPlane r = EvalDivideScalar(F({1.0f, 0.0f}), 0.0f);
    EXPECT_TRUE(std::isinf(r(0, 0)));
    EXPECT_TRUE(std::isnan(r(0, 1)));
}

TEST(Evaluators, InPlaceEqualsOutOfPlace)
{
    ScopedTestHost h;
    FloatPlane a = F({1.0f, 300.0f, -2.0f});
    const FloatPlane separate = EvalReplaceAbove(a, 255.0f, 255.0f, a);
    // The same plane serves as input, as fourth argument and as assignment target. The result must
    // match the separately computed one.
    a = EvalReplaceAbove(a, 255.0f, 255.0f, a);
    EXPECT_EQ(Values(a), Values(separate));
}

TEST(Evaluators, MismatchedExtentsAreRejected)
{
    ScopedTestHost h;
    // A second plane of one column against first planes of two columns throws instead of reading
    // out of range.
    EXPECT_THROW(EvalSelectLess(B({1, 2}), B({1}), B({1, 2}), B({1, 2})), std::invalid_argument);
    EXPECT_THROW(EvalWeightedSum2(F({1}), F({1, 2}), 1, 1), std::invalid_argument);
}
