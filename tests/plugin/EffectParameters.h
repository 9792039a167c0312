#pragma once
// A parameter set holding the effect's 152 entries, with short setters for
// the tests.
#include <cstdint>

#include "host/param/Parameters.h"
#include "plugin/ZintraPlugin.h"

namespace ZintraTest {

struct EffectParameters {
    QV::Host::Param::Parameters set;

    EffectParameters()
    {
        Plugin::ZintraPlugin definer(&set, nullptr, &set);
        definer.DefineParameters();
    }

    void Int(std::uint64_t i, std::int32_t v) { set.SetIntRaw(v, i); }
    void Double(std::uint64_t i, double v) { set.SetFloatRaw(v, i); }
    void Bool(std::uint64_t i, bool v) { set.SetBoolRaw(v, i); }
    // The seven entries of a blur group.
    void Group(std::uint64_t first, int type, int radius, int quality = 1, double blurringPercent = 25.0,
               int testRadius = 5, int blurRadius = 10)
    {
        Int(first + 0, type);
        Int(first + 1, radius);
        Int(first + 3, quality);
        Double(first + 4, blurringPercent);
        Int(first + 5, testRadius);
        Int(first + 6, blurRadius);
    }
};

}  // namespace ZintraTest
