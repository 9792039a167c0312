#pragma once
// The gamma tone curve: byte(255 x x^g / divisor + 0.5) per byte x, in double
// precision, with divisor = 255^g so that 0 stays 0 and 255 stays 255. Where
// 255^g overflows a double the curve is evaluated as 255 x (x / 255)^g, which
// keeps 255 at 255. A g that is not finite or not above 0 throws
// std::invalid_argument.
#include "effect/core/Plane.h"

namespace Effect {

// byte(x^g x k / n + c) for every element, all in double; out may be x.
void EvalGammaCurve(BytePlane& out, const BytePlane& x, double g, double k, double n, double c);

// The curve of every element of src, into a new plane.
BytePlane EvaluateGamma(const BytePlane& src, double gamma, double divisor);

// One band-parallel run of the curve; the band rows come from the shared
// band driver.
struct GammaCurveBandJob {
    const BytePlane* src;
    BytePlane* dst;  // src's extent; may be src itself
    double gamma;
    double divisor;
};
using GammaBandJob = GammaCurveBandJob;

// Writes the curve of src's rows [firstRow, endRow) into the same rows of dst.
void GammaCurveBandWorker(const GammaCurveBandJob& job, int firstRow, int endRow);

// The curve over the current host's threads, divisor 255^g unless given.
BytePlane GammaCurve(const BytePlane& src, double gamma);
BytePlane GammaCurve(const BytePlane& src, double gamma, double divisor);

}  // namespace Effect
