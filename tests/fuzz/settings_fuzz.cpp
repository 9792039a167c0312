// The settings store on any bytes as the settings file: loading never
// asserts, the values read are usable, and a save keeps every other key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/param/Parameters.h"
#include "tests/fuzz/FuzzSet.h"

using QV::Host::Param::Parameters;
using namespace ZintraFuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = (AbortOnToolkitAssertions(), true);
    (void)once;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto settings = ScratchFolder() / "Zintra.conf";
    WriteFile(settings, input);

    Parameters read = EverySet();
    if (!read.LoadFromRegistry(Prefix, settings))
        Fail("a settings file that is a small regular file did not load");
    CheckValuesValid(read, "settings load");

    // Whatever the file held, the values read from it can be stored.
    if (!read.SaveToRegistry(Prefix, settings))
        Fail("settings save failed: \"" + read.SaveError() + "\"");
    const std::string first = ReadFile(settings);
    CheckSameKeys(OtherKeys(input), OtherKeys(first), "a settings save");

    Parameters stored = EverySet();
    if (!stored.LoadFromRegistry(Prefix, settings))
        Fail("saved settings did not load");
    CheckValuesValid(stored, "settings reload");
    CheckSameValues(read, stored, false, false, "settings save and load");
    if (!stored.SaveToRegistry(Prefix, settings))
        Fail("second settings save failed: " + stored.SaveError());
    // The same file again, so loading it gives `stored` again: the values
    // have settled after one save.
    if (ReadFile(settings) != first)
        Fail("a second settings save wrote another file");
    return 0;
}
