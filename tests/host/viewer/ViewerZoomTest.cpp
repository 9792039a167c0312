// The viewer's zoom steps and the pan that keeps the anchor fixed.
#include <gtest/gtest.h>

#include <cmath>

#include "host/viewer/ViewerZoom.h"

namespace {

using namespace QV::Host::Param;

TEST(ViewerZoom, StepsAreWholeFactorsAndTheirReciprocals)
{
    struct Case {
        float zoom, in, out;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 0.5f},         {2.0f, 3.0f, 1.0f},      {0.5f, 1.0f, 1.0f / 3},
        {1.0f / 3, 0.5f, 0.25f},    {0.7f, 2.0f, 0.5f},  {1.2f, 2.0f, 0.5f},
        {1.5f, 3.0f, 1.0f},         {8.0f, 9.0f, 7.0f},      {0.01f, 1.0f / 99, 1.0f / 101},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ZoomInStep(c.zoom), c.in) << c.zoom;
        EXPECT_FLOAT_EQ(ZoomOutStep(c.zoom), c.out) << c.zoom;
    }
}

TEST(ViewerZoom, ScalesCompareWithinOneFloatStep)
{
    EXPECT_TRUE(SameScale(1.0f, 1.0f));
    EXPECT_TRUE(SameScale(0.5f, std::nextafter(0.5f, 1.0f)));
    EXPECT_FALSE(SameScale(0.5f, 0.5001f));
    EXPECT_TRUE(SameScale(0.0f, 0.0f));
}

TEST(ViewerZoom, AnchoredPanKeepsTheAnchor)
{
    struct Case {
        int pan, anchor;
        float z0, z;
        int want;
    };
    const Case cases[] = {
        {0, 200, 1.0f, 2.0f, -200},   // the point under the anchor moves twice as far
        {-200, 200, 2.0f, 1.0f, 0},   // and back
        {50, 200, 1.0f, 0.5f, 125},
        {-333, 100, 1.0f, 3.0f, -1199},
        {10, 10, 1.0f, 7.0f, 10},     // the anchor on the corner stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnchoredPan(c.pan, c.anchor, c.z0, c.z), c.want) << c.pan << " " << c.z0 << "->" << c.z;
}

}  // namespace
