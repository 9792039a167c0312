/*
 * Gives the test host its two parameters and counts each time they are defined.
 */
#include "TestAppHost.h"

#include "tests/host/param/SampleEntries.h"

namespace ZintraTest {

void AppTestHost::DefineParameters(QV::Host::Param::Parameters& set)
{
    ++definitions;
    set.Append(IntEntry("Radius", 5, 0, 100));
    set.Append(DoubleEntry("Strength", 0.5, 0.0, 1.0));
}

}  // namespace ZintraTest
