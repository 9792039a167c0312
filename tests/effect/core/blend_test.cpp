// Blend, mix and select operations and their element kernels.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "effect/core/Blend.h"
#include "effect/core/BlendKernels.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Evaluators.h"
#include "effect/core/GammaCurve.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::RandomFloatPlane;
using ZintraTest::ScopedTestHost;

// Wraps one value as a 1x1 byte operand through TruncToByte, so every byte operand in the cases is
// a whole number from 0 to 255.
BytePlane Bytes(float v) { return BytePlane(1, 1, TruncToByte(v)); }
// Float operands keep the value as given, so fractional inputs such as 127.5 reach the float
// operations unchanged.
FloatPlane Floats(float v) { return FloatPlane(1, 1, v); }
template <class T>
double At(const Plane<T>& p)
{
    // Reads the only element as a double, so byte and float results compare against Case::expected
    // with the same 1e-4 tolerance.
    return double(p(0, 0));
}

// One worked example: the operation applied to one element of each operand.
// a and b are the operand planes' values; p1 and p2 the scalar parameters:
// BlendScaledMix (a, x = p1, m = b), BlendSelectScale (a, b, x = p1, k = p2),
// EvalSelectBelowScalar (a, k = p1, u = 11, v = 22), GammaCurve (x = a,
// g = p1). The others take a and b only.
struct Case {
    // Key into kOperations; an unknown name makes at() throw std::out_of_range, which fails the
    // test instead of skipping the case.
    const char* op;
    float a, b, p1, p2;
    // With a 1e-4 tolerance a byte result must match exactly, while float results carry their
    // fraction, e.g. 64.25098 for 128 x 128 / 255.
    double expected;
};

// Each entry builds fresh 1x1 operands from a case and returns the single result element, so every
// case is independent of the others.
const std::map<std::string, std::function<double(const Case&)>> kOperations = {
    {"BlendScaledMix", [](const Case& c) { return At(BlendScaledMix(Bytes(c.a), c.p1, Bytes(c.b))); }},
    {"AlphaMixInverted", [](const Case& c) { return At(AlphaMixInverted(Floats(c.a), Floats(c.b))); }},
    {"AlphaMixHalf", [](const Case& c) { return At(AlphaMixHalf(Floats(c.a), Floats(c.b))); }},
    {"BlendMultiply", [](const Case& c) { return At(BlendMultiply(Bytes(c.a), Bytes(c.b))); }},
    {"BlendMultiplyFloat", [](const Case& c) { return At(BlendMultiplyFloat(Floats(c.a), Floats(c.b))); }},
    {"BlendDodge", [](const Case& c) { return At(BlendDodge(Bytes(c.a), Bytes(c.b))); }},
    {"BlendSoftLight", [](const Case& c) { return At(BlendSoftLight(Bytes(c.a), Bytes(c.b))); }},
    {"BlendSoftLightFloat", [](const Case& c) { return At(BlendSoftLightFloat(Floats(c.a), Floats(c.b))); }},
    {"BlendSelectScale", [](const Case& c) { return At(BlendSelectScale(Bytes(c.a), Bytes(c.b), c.p1, c.p2)); }},
    {"EvalSelectBelowScalar",
     [](const Case& c) {
         // EvalSelectBelowScalar writes into a caller-supplied output plane rather than returning
         // one, so the plane is made here with the operand's extent.
         BytePlane out(1, 1);
         // The threshold p1 goes through TruncToInt with the bounds -1000 and 1000; a = 2 below k
         // = 3 selects u = 11, and a = 3, not below, selects v = 22.
         EvalSelectBelowScalar(out, Bytes(c.a), Bytes(11), Bytes(22), TruncToInt(c.p1, -1000, 1000));
         return At(out);
     }},
    {"GammaCurve", [](const Case& c) { return At(GammaCurve(Bytes(c.a), c.p1)); }},
};

// Traced examples: BlendMultiply 128, 128 gives 16384 / 255 = 64.25, rounded to 64; BlendScaledMix
// with b = 0 gives x + 0.5 truncated, so 254.6 becomes 255 and 254.4 becomes 254; GammaCurve 64
// with g = 0.5 gives 255 x sqrt(64 / 255) = 127.75, rounded to 128; 254 with g = 300 gives 255 x
// 0.3077 = 78.5, which becomes 78.
const Case kCases[] = {
    {"BlendMultiply", 255, 255, 0, 0, 255},
    {"BlendMultiply", 128, 128, 0, 0, 64},
    {"BlendMultiply", 255, 1, 0, 0, 1},
    {"BlendMultiply", 0, 200, 0, 0, 0},
    {"BlendMultiply", 200, 0, 0, 0, 0},
    {"BlendMultiplyFloat", 128, 128, 0, 0, 64.25098},
    {"BlendDodge", 0, 77, 0, 0, 0},
    {"BlendDodge", 255, 0, 0, 0, 255},
    {"BlendDodge", 77, 255, 0, 0, 77},
    {"BlendDodge", 1, 1, 0, 0, 128},
    {"BlendDodge", 100, 100, 0, 0, 253},
    {"BlendDodge", 128, 127, 0, 0, 255},
    {"BlendSoftLight", 0, 99, 0, 0, 0},
    {"BlendSoftLight", 255, 3, 0, 0, 255},
    {"BlendSoftLight", 128, 128, 0, 0, 128},
    {"BlendSoftLight", 64, 64, 0, 0, 40},
    {"BlendSoftLight", 200, 200, 0, 0, 225},
    {"BlendSoftLight", 100, 50, 0, 0, 63},
    {"BlendSoftLightFloat", 128, 128, 0, 0, 128.25},
    {"BlendSoftLightFloat", 0, 77, 0, 0, 0},
    {"BlendSoftLightFloat", 255, 77, 0, 0, 255},
    {"BlendScaledMix", 37, 255, 200, 0, 37},
    {"BlendScaledMix", 37, 0, 254.6f, 0, 255},
    {"BlendScaledMix", 37, 0, 254.4f, 0, 254},
    {"BlendScaledMix", 100, 128, 200, 0, 150},
    {"AlphaMixInverted", 255, 77, 0, 0, 77},
    {"AlphaMixInverted", 0, 77, 0, 0, 0},
    {"AlphaMixInverted", 127.5f, 255, 0, 0, 191.25},
    {"AlphaMixHalf", 255, 0, 0, 0, 127.5},
    {"AlphaMixHalf", 0, 77, 0, 0, 77},
    {"AlphaMixHalf", 255, 255, 0, 0, 255},
    {"BlendSelectScale", 100, 0, 200.5f, 255, 127},
    {"BlendSelectScale", 100, 100, 200.5f, 255, 100},
    {"BlendSelectScale", 100, 101, 200.5f, 255, 101},
    {"BlendSelectScale", 200, 0, 200.5f, 255, 254},
    {"BlendSelectScale", 0, 0, 200.5f, 255, 0},
    {"EvalSelectBelowScalar", 2, 0, 3, 0, 11},
    {"EvalSelectBelowScalar", 3, 0, 3, 0, 22},
    {"GammaCurve", 0, 0, 0.5f, 0, 0},
    {"GammaCurve", 255, 0, 0.5f, 0, 255},
    {"GammaCurve", 1, 0, 0.5f, 0, 16},
    {"GammaCurve", 64, 0, 0.5f, 0, 128},
    {"GammaCurve", 0, 0, 2.2f, 0, 0},
    {"GammaCurve", 255, 0, 2.2f, 0, 255},
    {"GammaCurve", 1, 0, 2.2f, 0, 0},
    {"GammaCurve", 128, 0, 2.2f, 0, 56},
    {"GammaCurve", 77, 0, 1, 0, 77},
    // 255^300 overflows a double: the curve is taken as 255 x (x / 255)^g.
    {"GammaCurve", 255, 0, 300, 0, 255},
    {"GammaCurve", 254, 0, 300, 0, 78},
    {"GammaCurve", 1, 0, 300, 0, 0},
};

TEST(BlendOperations, WorkedExamples)
{
    ScopedTestHost h;
    for (const Case& c : kCases) {
        // One loop runs every case, so the trace names the operation and its four inputs on any
        // failure.
        SCOPED_TRACE(std::string(c.op) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ", " +
                     std::to_string(c.p1) + ", " + std::to_string(c.p2) + ")");
        EXPECT_NEAR(kOperations.at(c.op)(c), c.expected, 1e-4);
    }
}

// Every pair of byte operands: a the column, b the row.
struct AllPairs {
    // a holds the column index and b the row index, so element (y, x) is the pair a = x, b = y,
    // and result(b, a) reads that pair back.
    BytePlane a{256, 256}, b{256, 256};
    AllPairs()
    {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                a(y, x) = static_cast<unsigned char>(x);
                b(y, x) = static_cast<unsigned char>(y);
            }
    }
};

TEST(BlendOperations, LimitsHoldForEveryPairOfBytes)
{
    ScopedTestHost h;
    const AllPairs p;
    const BytePlane dodge = BlendDodge(p.a, p.b);
    const BytePlane soft = BlendSoftLight(p.a, p.b);
    const BytePlane multiply = BlendMultiply(p.a, p.b);
    // With x = k = 255 the scaled branch gives a x 255 / 255 = a, so the result must be the larger
    // of a and b.
    const BytePlane select = BlendSelectScale(p.a, p.b, 255.0f, 255.0f);
    // A mask of all 255 makes the weight b / 255 exactly 1, so the scalar 17.3 drops out and every
    // element returns a.
    const BytePlane maskedOut = BlendScaledMix(p.a, 17.3f, BytePlane(256, 256, 255));
    // ASSERT rather than EXPECT stops at the first wrong pair instead of reporting up to 65536
    // failures.
    for (int b = 0; b < 256; ++b) {
        for (int a = 0; a < 256; ++a) {
            SCOPED_TRACE("a = " + std::to_string(a) + ", b = " + std::to_string(b));
            // Dodge is a x 256 / (b + 1), which is 0 for a = 0 whatever b is.
            if (a == 0) {
                ASSERT_EQ(dodge(b, a), 0);
            }
            // With b = 255, dodge gives a x 256 / 256 = a and multiply gives a x 255 / 255 = a.
            if (b == 255) {
                ASSERT_EQ(dodge(b, a), a);
                ASSERT_EQ(multiply(b, a), a);
            }
            // Soft light has fixed points at 0 and 255: for a = 0 both stages vanish, and for a =
            // 255 the first stage is 0 and the second is 255 x 255 / 255.
            if (a == 0 || a == 255) {
                ASSERT_EQ(soft(b, a), a);
            }
            // The product must not depend on operand order; row and column are swapped to read the
            // mirrored pair.
            ASSERT_EQ(multiply(b, a), multiply(a, b));
            ASSERT_EQ(select(b, a), a > b ? a : b);
            ASSERT_EQ(maskedOut(b, a), a);
        }
    }
}

// The staged formulas, one float rounding per stage, as plain scalar code.
float StagedSoftLight(float a, float b)
{
    // m is the multiply term and s the screen term. For 64, 64: m = 16.06, s = 255 - 191 x 191 /
    // 255 = 111.94, and the result is (191 x 16.06 + 64 x 111.94) / 255 = 40.1, which rounds to
    // 40.
    const float m = (a * b) / 255.0f;
    const float s = 255.0f - ((255.0f - a) * (255.0f - b)) / 255.0f;
    const float s1 = (255.0f - a) * m;
    const float s2 = a * s;
    // With 128, 128 the unrounded result is 128.25, which is the float operation's expected value.
    return (s1 + s2) / 255.0f;
}

TEST(BlendOperations, MatchStagedSinglePrecisionFormulasOnRandomPlanes)
{
    ScopedTestHost h;
    const int rows = 7, cols = 37;  // rows of two groups of sixteen and a rest
    // Fixed seeds keep the random operands the same on every run, and different seeds keep a and b
    // apart.
    const BytePlane a = RandomBytePlane(rows, cols, 1), b = RandomBytePlane(rows, cols, 2);
    const FloatPlane fa = RandomFloatPlane(rows, cols, 3, 0.0f, 255.0f);
    const FloatPlane fb = RandomFloatPlane(rows, cols, 4, 0.0f, 255.0f);
    // A fractional scalar makes the +0.5 and truncation in the mix formula matter; a whole-number
    // x would hide a rounding difference.
    const float x = 181.7f;
    const BytePlane mix = BlendScaledMix(a, x, b), soft = BlendSoftLight(a, b), dodge = BlendDodge(a, b);
    const BytePlane select = BlendSelectScale(a, b, 200.5f, 255.0f), product = BlendMultiply(a, b);
    const FloatPlane softF = BlendSoftLightFloat(fa, fb), inverted = AlphaMixInverted(fa, fb);
    const FloatPlane half = AlphaMixHalf(fa, fb);
    for (int y = 0; y < rows; ++y) {
        for (int i = 0; i < cols; ++i) {
            const float av = a(y, i), bv = b(y, i), fav = fa(y, i), fbv = fb(y, i);
            const float w = bv / 255.0f;
            // For 100, 128, x = 200: w = 0.50196, giving 50.2 + 99.6 + 0.5 = 150.3, which
            // truncates to 150.
            EXPECT_EQ(mix(y, i), TruncToByte((av * w + (1.0f - w) * x) + 0.5f));
            EXPECT_EQ(soft(y, i), RoundToByte(StagedSoftLight(av, bv)));
            // The quotient is capped at 255 before rounding; for 128, 127 it is 32768 / 128 = 256,
            // so the result is 255.
            const float d = (av * 256.0f) / (bv + 1.0f);
            EXPECT_EQ(dodge(y, i), RoundToByte(d > 255.0f ? 255.0f : d));
            // Where a > b the result is a x 255 / 200.5, e.g. 100 gives 127.18, rounded to 127;
            // otherwise b is kept as is.
            EXPECT_EQ(select(y, i), RoundToByte(av > bv ? (av * 255.0f) / 200.5f : bv));
            // The product is formed in int, where it is exact up to 65025, and only the division
            // is done in float.
            EXPECT_EQ(product(y, i), RoundToByte(float(a(y, i) * b(y, i)) / 255.0f));
            // The float result is compared with EXPECT_EQ, so it must follow the same stages in
            // the same order to the last bit.
            EXPECT_EQ(softF(y, i), StagedSoftLight(fav, fbv));
            // For a = 127.5, b = 255 the inverted weight is 0.5, giving 191.25; the half weight a
            // / 510 is at most 0.5, so a = 255, b = 0 gives 127.5.
            const float wi = 1.0f - fav / 255.0f, wh = fav / 510.0f;
            EXPECT_EQ(inverted(y, i), (1.0f - wi) * fbv + wi * fav);
            EXPECT_EQ(half(y, i), (1.0f - wh) * fbv + wh * fav);
        }
    }
}

TEST(BlendOperations, SamePlaneAsBothOperandsEqualsACopy)
{
    ScopedTestHost h;
    const BytePlane a = RandomBytePlane(5, 9, 7);
    // The same operation on the plane and on a copy constructed from it must agree element for
    // element when the plane is passed as both operands.
    const BytePlane copy = a;
    const FloatPlane f = RandomFloatPlane(5, 9, 8, 0.0f, 255.0f);
    const FloatPlane fcopy = f;
    EXPECT_TRUE(PlanesEqual(BlendMultiply(a, a), BlendMultiply(a, copy)));
    EXPECT_TRUE(PlanesEqual(BlendSoftLight(a, a), BlendSoftLight(a, copy)));
    EXPECT_TRUE(PlanesEqual(BlendDodge(a, a), BlendDodge(a, copy)));
    EXPECT_TRUE(PlanesEqual(BlendScaledMix(a, 90.0f, a), BlendScaledMix(a, 90.0f, copy)));
    EXPECT_TRUE(PlanesEqual(BlendSelectScale(a, a, 255.0f, 255.0f), BlendSelectScale(a, copy, 255.0f, 255.0f)));
    EXPECT_TRUE(PlanesEqual(BlendMultiplyFloat(f, f), BlendMultiplyFloat(f, fcopy)));
    EXPECT_TRUE(PlanesEqual(BlendSoftLightFloat(f, f), BlendSoftLightFloat(f, fcopy)));
    EXPECT_TRUE(PlanesEqual(AlphaMixInverted(f, f), AlphaMixInverted(f, fcopy)));
    EXPECT_TRUE(PlanesEqual(AlphaMixHalf(f, f), AlphaMixHalf(f, fcopy)));
}

// The operations run their later stages in place over an operand; a kernel
// that read a neighbour or ran in two passes would give other values.
TEST(BlendKernels, InPlaceEqualsOutOfPlace)
{
    ScopedTestHost h;
    const int rows = 6, cols = 11;
    const BytePlane a = RandomBytePlane(rows, cols, 11);
    const FloatPlane p = RandomFloatPlane(rows, cols, 12, 0.0f, 255.0f);
    const FloatPlane q = RandomFloatPlane(rows, cols, 13, 0.0f, 255.0f);

    // Runs a kernel once into a fresh output and once with the output plane also passed as its
    // input, then requires identical planes.
    const auto check = [&](const char* name, auto&& kernel) {
        SCOPED_TRACE(name);
        FloatPlane separate(rows, cols);
        kernel(separate, p);
        FloatPlane inPlace = p;
        // Each kernel lambda binds the aliased argument to one operand position only; the other
        // operands are the fixed planes p, q and a.
        kernel(inPlace, inPlace);
        EXPECT_TRUE(PlanesEqual(separate, inPlace));
    };
    check("EvalAlphaMix", [&](FloatPlane& out, const FloatPlane& w) { EvalAlphaMix(out, p, q, w, 1.0f); });
    check("EvalAlphaMixNorm",
          [&](FloatPlane& out, const FloatPlane& m) { EvalAlphaMixNorm(out, a, m, q, 255.0f, 255.0f); });
    check("EvalAlphaMixNormFloat",
          [&](FloatPlane& out, const FloatPlane& m) { EvalAlphaMixNormFloat(out, q, m, q, 255.0f, 255.0f); });
    check("EvalScaleWhereGreater",
          [&](FloatPlane& out, const FloatPlane& t) { EvalScaleWhereGreater(out, a, a, t, t, 255.0f, 200.5f); });
    check("EvalInverseWeight", [&](FloatPlane& out, const FloatPlane& w) { EvalInverseWeight(out, w, 1.0f, 255.0f); });
    check("EvalReplaceAbove",
          [&](FloatPlane& out, const FloatPlane& d) { EvalReplaceAbove(out, d, 128.0f, 128.0f, d); });
}

TEST(BlendOperations, EmptyOperandsGiveEmptyResultsWithoutStorage)
{
    // One extent with zero rows and one with zero columns, since each case needs its own path to
    // produce an empty result.
    for (const auto& [rows, cols] : {std::pair{0, 5}, std::pair{4, 0}}) {
        // A host with four threads, so a zero-size call that still split work would show in
        // ParallelRuns.
        ScopedTestHost h(4);
        const BytePlane a(rows, cols);
        const FloatPlane f(rows, cols);
        // The result must keep the operand's extent, e.g. 0 x 5, rather than collapse to 0 x 0.
        const auto sameExtent = [&](const auto& p) { return p.Rows() == rows && p.Cols() == cols; };
        EXPECT_TRUE(sameExtent(BlendScaledMix(a, 10.0f, a)));
        EXPECT_TRUE(sameExtent(AlphaMixInverted(f, f)));
        EXPECT_TRUE(sameExtent(AlphaMixHalf(f, f)));
        EXPECT_TRUE(sameExtent(BlendMultiply(a, a)));
        EXPECT_TRUE(sameExtent(BlendMultiplyFloat(f, f)));
        EXPECT_TRUE(sameExtent(BlendDodge(a, a)));
        EXPECT_TRUE(sameExtent(BlendSoftLight(a, a)));
        EXPECT_TRUE(sameExtent(BlendSoftLightFloat(f, f)));
        EXPECT_TRUE(sameExtent(BlendSelectScale(a, a, 200.0f, 255.0f)));
        EXPECT_TRUE(sameExtent(GammaCurve(a, 2.2)));
        EXPECT_TRUE(sameExtent(EvaluateGamma(a, 2.2, 1.0)));
        // Neither storage from the host nor any parallel run may happen for an empty operand.
        EXPECT_EQ(h.host.Allocations(), 0u);
        EXPECT_EQ(h.host.ParallelRuns(), 0u);
    }
}

TEST(BlendOperations, OperandsOfDifferentExtentsAreRejected)
{
    ScopedTestHost h;
    // 3 x 4 against 4 x 3 has the same number of elements, so only a comparison of rows and
    // columns rejects it.
    const BytePlane a(3, 4, 1), b(4, 3, 1);
    const FloatPlane f(3, 4, 1.0f), g(3, 5, 1.0f);
    EXPECT_THROW(BlendMultiply(a, b), std::invalid_argument);
    EXPECT_THROW(BlendScaledMix(a, 1.0f, b), std::invalid_argument);
    EXPECT_THROW(BlendSelectScale(a, b, 1.0f, 1.0f), std::invalid_argument);
    EXPECT_THROW(AlphaMixHalf(f, g), std::invalid_argument);
    EXPECT_THROW(BlendSoftLightFloat(f, g), std::invalid_argument);
}

}  // namespace
