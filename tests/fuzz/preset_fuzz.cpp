// The preset reader on any bytes, then both saves of what it read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/param/Parameters.h"
#include "tests/fuzz/FuzzSet.h"

using QV::Host::Param::ParamKind;
using QV::Host::Param::Parameters;
using namespace ZintraFuzz;

namespace {

// A text that no preset line can carry: a line break or NUL, or a quoted
// form longer than a line's 255-character value.
bool HoldsUnwritableText(const Parameters& set)
{
    for (std::uint64_t i = 0; i < set.Count(); ++i) {
        const auto& e = set.Entry(i);
        if (e.kind != ParamKind::String && e.kind != ParamKind::StringB)
            continue;
        const std::string& t = e.value.text;
        std::size_t quoted = t.size() + 2;
        for (const char c : t)
            quoted += c == '"' || c == '\\';
        if (t.find_first_of(std::string("\r\n\0", 3)) != std::string::npos || quoted > 255)
            return true;
    }
    return false;
}

bool HoldsNul(const Parameters& set)
{
    for (std::uint64_t i = 0; i < set.Count(); ++i)
        if (set.Entry(i).value.text.find('\0') != std::string::npos)
            return true;
    return false;
}

const std::string OtherSettings =
    "[Other]\nkept=1\n[Software/Quorvel/Zintra]\nRadius=dword:3\nUnrelated=sz:x\n[Software/Quorvel/Zintra/Sub]\ny=2\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = (AbortOnToolkitAssertions(), true);
    (void)once;
    const auto& folder = ScratchFolder();
    WriteFile(folder / "in.txt", std::string(reinterpret_cast<const char*>(data), size));

    Parameters read = EverySet();
    if (!read.LoadFromFile(folder / "in.txt"))
        Fail("a preset that is a small regular file did not load");
    CheckValuesValid(read, "preset load");

    // Preset: saved, loaded and saved again gives the same file and values.
    if (!read.SaveToFile(folder / "p1.txt", "Zintra", "3.0")) {
        if (read.SaveError().empty() || !HoldsUnwritableText(read))
            Fail("preset save failed: \"" + read.SaveError() + "\"");
    } else {
        Parameters once = EverySet();
        if (!once.LoadFromFile(folder / "p1.txt"))
            Fail("a saved preset did not load");
        CheckValuesValid(once, "preset reload");
        CheckSameValues(read, once, false, true, "preset save and load");
        if (!once.SaveToFile(folder / "p2.txt", "Zintra", "3.0"))
            Fail("second preset save failed: " + once.SaveError());
        // The same file again, so loading it gives `once` again.
        if (ReadFile(folder / "p1.txt") != ReadFile(folder / "p2.txt"))
            Fail("a second preset save wrote another file");
    }

    // Settings: what the preset brought in is stored beside other keys,
    // which stay as they were.
    const auto settings = folder / "Zintra.conf";
    WriteFile(settings, OtherSettings);
    if (!read.SaveToRegistry(Prefix, settings)) {
        if (!HoldsNul(read))
            Fail("settings save failed: \"" + read.SaveError() + "\"");
        if (ReadFile(settings) != OtherSettings)
            Fail("a failed settings save changed the file");
        return 0;
    }
    const std::string first = ReadFile(settings);
    static const std::vector<std::string> otherKeys = OtherKeys(OtherSettings);
    CheckSameKeys(otherKeys, OtherKeys(first), "a settings save");
    Parameters stored = EverySet();
    if (!stored.LoadFromRegistry(Prefix, settings))
        Fail("saved settings did not load");
    CheckValuesValid(stored, "settings load");
    CheckSameValues(read, stored, false, false, "settings save and load");
    if (!stored.SaveToRegistry(Prefix, settings))
        Fail("second settings save failed: " + stored.SaveError());
    const std::string second = ReadFile(settings);
    Parameters again = EverySet();
    again.LoadFromRegistry(Prefix, settings);
    CheckSameValues(stored, again, true, false, "second settings save and load");
    if (!again.SaveToRegistry(Prefix, settings) || ReadFile(settings) != second)
        Fail("a third settings save wrote another file");
    return 0;
}
