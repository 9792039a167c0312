#pragma once
// The job records of the filters' band workers (the band rule of
// effect/core/Bands.h). A driver fills one on its stack and hands its address to
// Plugin::Host::RunParallel with the worker and the band count; every band
// reads the record and none writes it. Pointers address the first element of
// packed planes of rows x cols elements.
//
// Every worker has the host's worker form: it installs the host it is
// given, runs its kernel on its band's rows plus a halo of `radius` rows
// (none for the horizontal one-axis means) and copies the rows it owns into
// `dst`. Band b of n owns rows [b * rowsPerBand, (b + 1) * rowsPerBand), the
// last band up to `rows`. The workers are thin wrappers over the band step of
// effect/core/Bands.h (RunOneBand); the *Banded drivers of each header use its
// RunBands directly and need no record.
#include <cstdint>

#include "effect/core/PluginHost.h"

namespace Effect {

// One input plane: medians, mode, max, min, box mean, SmoothBinomial (whose
// radius is the iteration count).
struct PlainBandJob {
    int radius;
    int rows;
    int cols;
    const unsigned char* src;
    unsigned char* dst;
    int rowsPerBand;
};

// A guide (centre values) and a working plane: JointRangeMeanFilter2D, and
// SelectiveModeFilter (guide = A, the centre plane; work = B, the counted one).
struct GuidedBandJob {
    int radius;
    int rows;
    int cols;
    const unsigned char* guide;
    const unsigned char* work;
    int thresh;
    unsigned char* dst;
    int rowsPerBand;
};

// JointRangeMeanFilter1D: horizontal = 0 filters vertically, else horizontally.
struct GuidedAxisBandJob {
    int radius;
    int rows;
    int cols;
    const unsigned char* guide;
    const unsigned char* work;
    int thresh;
    int horizontal;
    unsigned char* dst;
    int rowsPerBand;
};

// RangeMeanFilter2D.
struct SelfGuidedBandJob {
    int radius;
    int rows;
    int cols;
    const unsigned char* src;
    int thresh;
    unsigned char* dst;
    int rowsPerBand;
};

// RangeMeanFilter1D.
struct SelfGuidedAxisBandJob {
    int radius;
    int rows;
    int cols;
    const unsigned char* src;
    int thresh;
    int horizontal;
    unsigned char* dst;
    int rowsPerBand;
};

// MeanAbsDeviationMap: window plane A, centre plane B, float destination.
struct DeviationBandJob {
    int radius;
    int rows;
    int cols;
    const unsigned char* a;
    const unsigned char* b;
    float* dst;
    int rowsPerBand;
};

}  // namespace Effect
