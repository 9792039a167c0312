/*
 * Builds a small RGB image under a four-thread test host and takes its Luma601Plane, so the build
 * and link are checked.
 */
#include <gtest/gtest.h>
#include "effect/core/Colour.h"
#include "tests/support/TestHost.h"
TEST(Smoke, Builds) { ZintraTest::ScopedTestHost h(4); Effect::ByteImage img("RGB", 3, 2); (void)Effect::Luma601Plane(img); }
