/*
 * Shared pieces for the settings fuzz checks: a parameter set with an entry of every kind and
 * extreme ranges, checks that values stay valid and unchanged, and a listing of a settings file's
 * entries other than this set's. OtherKeys parses the text, Collect walks its groups, and the
 * sorted results go to CheckSameKeys, which reports what was lost or added. Every failure,
 * including a toolkit assertion once AbortOnToolkitAssertions has run, prints a message and aborts
 * so that it ends the run. ScratchFolder picks a per-process folder under a lock, and WriteFile
 * and ReadFile move bytes through plain system calls.
 */
#include "tests/fuzz/FuzzSet.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/debug.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "host/system/SettingsText.h"

namespace ZintraFuzz {

using QV::Host::Param::ParamFlag;
using QV::Host::Param::ParamKind;
using QV::Host::Param::ParameterEntry;
using QV::Host::Param::Parameters;
using QV::Host::Param::ValueRecord;

const std::string Prefix = "Software\\Quorvel\\Zintra\\";

namespace {

// Each entry starts with its value as its default and with equal slider and hard limits, so a
// range check against either pair gives the same answer.
ParameterEntry Make(ParamKind kind, const std::string& name, const ValueRecord& value, const ValueRecord& low,
                    const ValueRecord& high, std::uint32_t flags = 0)
{
    ParameterEntry e(kind, name, 0, 0, flags);
    e.value = e.defaultValue = value;
    e.sliderMin = e.hardMin = low;
    e.sliderMax = e.hardMax = high;
    return e;
}

// IsOurs matches these names without regard to case; "Level" is here once though the set holds it
// twice.
const char* const Names[] = {"Radius", "Offset", "Style", "Comic", "Strength", "Scaled", "Wide", "Outline Color",
                             "Centre", "Title", "Notes", "Separator", "Group", "Hidden", "Level"};

// As the store reads the file: one character per byte.
const wxMBConv& FileBytes()
{
    // ISO-8859-1 maps each byte to one character and back, so Bytes returns the file's own bytes
    // for any text read this way; the static makes one converter for every call.
    static const wxCSConv conv(wxFONTENCODING_ISO8859_1);
    return conv;
}

std::string Bytes(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.mb_str(FileBytes());
    return std::string(buffer.data(), buffer.length());
}

// An entry counts as this set's only when it sits in the program's group and its name is one of
// Names; an entry in any other group, even one with a matching name, is listed.
bool IsOurs(const wxString& group, const wxString& key)
{
    if (group.CmpNoCase("/Software/Quorvel/Zintra") != 0)
        return false;
    for (const char* name : Names)
        if (key.CmpNoCase(name) == 0)
            return true;
    return false;
}

// Records each entry as "path|name=value" and each group as "[path/group]", then recurses into the
// groups, so the listing covers the whole tree.
void Collect(wxFileConfig& config, const wxString& path, std::vector<std::string>& out)
{
    config.SetPath(path);
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie)) {
        if (IsOurs(path, name))
            continue;
        // The toolkit takes a name with a '/' as a path (and makes its
        // groups when asked for it): such an entry is listed by name alone.
        wxString value = "<path>";
        if (!name.Contains("/"))
            config.Read(name, &value);
        out.push_back(Bytes(path + "|" + name + "=" + value));
    }
    // The group names are gathered before recursing, because the recursive call moves the config's
    // current path, which the enumeration depends on.
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
        groups.push_back(name);
    for (const wxString& group : groups) {
        out.push_back(Bytes("[" + path + "/" + group + "]"));
        // At the root, path + "/" + group would start with "//": the group's path is built without
        // it, though the listed header keeps it, which is why "[//Software]" is filtered later.
        Collect(config, path == "/" ? "/" + group : path + "/" + group, out);
    }
}

void OnAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
    // Aborting turns a toolkit assertion into a crash the fuzzer records, rather than a message it
    // would run past.
    std::abort();
}

}  // namespace

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

Parameters EverySet()
{
    Parameters set;
    // Offset spans the whole int range and Wide spans the whole double range, so the reading
    // code's range checks reach their limits.
    set.Append(Make(ParamKind::Int, "Radius", ValueRecord::Int(5), ValueRecord::Int(0), ValueRecord::Int(100)));
    set.Append(Make(ParamKind::IntB, "Offset", ValueRecord::Int(-3), ValueRecord::Int(INT_MIN), ValueRecord::Int(INT_MAX)));
    auto style = Make(ParamKind::Choice, "Style", ValueRecord::Int(1), ValueRecord::Int(0), ValueRecord::Int(3));
    style.choiceLabels = {"Rough", "Smooth", "Soft"};
    style.choiceCodes = {1, 2, 3};
    // Style has three labels but a hard maximum of 3, so a value of 3 passes the range and is
    // caught only by the label check.
    set.Append(style);
    set.Append(Make(ParamKind::Bool, "Comic", ValueRecord::Bool(true), ValueRecord::Bool(false), ValueRecord::Bool(true)));
    set.Append(Make(ParamKind::Double, "Strength", ValueRecord::Double(0.35), ValueRecord::Double(0), ValueRecord::Double(1)));
    set.Append(Make(ParamKind::Double, "Scaled", ValueRecord::Double(42.5), ValueRecord::Double(0), ValueRecord::Double(100),
                    ParamFlag::RegistryScaled | ParamFlag::DisplayHundredth));
    // The entry just appended is the last one, at Count() - 1.
    set.Entry(set.Count() - 1).displayScale = 0.01;
    const double big = std::numeric_limits<double>::max();
    set.Append(Make(ParamKind::Double, "Wide", ValueRecord::Double(-12.5), ValueRecord::Double(-big), ValueRecord::Double(big)));
    const ValueRecord colour = ValueRecord::Color(1, 0.5, 0);
    set.Append(Make(ParamKind::Color, "Outline Color", colour, ValueRecord::Color(0, 0, 0), ValueRecord::Color(1, 1, 1)));
    set.Append(Make(ParamKind::Point, "Centre", ValueRecord::Point(10, 20), ValueRecord(), ValueRecord()));
    // The quote and the backslash test the escaping of stored text.
    set.Append(Make(ParamKind::String, "Title", ValueRecord::Text("a\"b\\c"), ValueRecord(), ValueRecord()));
    set.Append(Make(ParamKind::StringB, "Notes", ValueRecord::Text(""), ValueRecord(), ValueRecord()));
    set.Append(ParameterEntry(ParamKind::NoValueA, "Separator", 0, 0, 0));
    set.Append(ParameterEntry(ParamKind::NoValueB, "Group", 0, 0, 0));
    auto hidden = Make(ParamKind::Int, "Hidden", ValueRecord::Int(7), ValueRecord::Int(0), ValueRecord::Int(10));
    // Hidden is disabled, which CheckSameValues can skip through its skipDisabled argument.
    hidden.SetEnabled(false);
    set.Append(hidden);
    set.Append(Make(ParamKind::Int, "Level", ValueRecord::Int(50), ValueRecord::Int(0), ValueRecord::Int(100)));
    // The second "Level" makes two entries with one name.
    set.Append(Make(ParamKind::Int, "Level", ValueRecord::Int(50), ValueRecord::Int(0), ValueRecord::Int(100)));
    return set;
}

void CheckValuesValid(const Parameters& set, const char* where)
{
    for (std::uint64_t i = 0; i < set.Count(); ++i) {
        const ParameterEntry& e = set.Entry(i);
        const ValueRecord& v = e.value;
        const auto fail = [&](const char* what) { Fail(std::string(where) + ": " + e.name + " " + what); };
        switch (e.kind) {
        case ParamKind::Int:
        case ParamKind::IntB:
        case ParamKind::Choice:
            if (v.x.AsInt() < e.hardMin.x.AsInt() || v.x.AsInt() > e.hardMax.x.AsInt())
                fail("outside its hard range");
            // For Style, 3 is within 0..3 but not below its three labels.
            if (e.kind == ParamKind::Choice && v.x.AsInt() >= static_cast<int>(e.choiceLabels.size()))
                fail("past its last label");
            break;
        case ParamKind::Double:
            if (!std::isfinite(v.x.AsDouble()) || v.x.AsDouble() < e.hardMin.x.AsDouble() ||
                v.x.AsDouble() > e.hardMax.x.AsDouble())
                fail("not finite or outside its hard range");
            break;
        case ParamKind::Color:
            // The test is written as !(c >= 0 && c <= 1), so a NaN component fails as well.
            for (const double c : {v.x.AsDouble(), v.y, v.z})
                if (!(c >= 0.0 && c <= 1.0))
                    fail("component outside 0..1");
            break;
        case ParamKind::Point:
            for (const double c : {v.x.AsDouble(), v.y})
                if (!(std::fabs(c) <= FLT_MAX))
                    fail("coordinate not a finite single-precision number");
            break;
        default:
            break;
        }
    }
}

// Entries are paired by index, so b must hold at least as many as a; whole-valued kinds are always
// compared, while Double, Color and Point are compared only when exact is set.
void CheckSameValues(const Parameters& a, const Parameters& b, bool exact, bool skipDisabled, const char* where)
{
    for (std::uint64_t i = 0; i < a.Count(); ++i) {
        const ParameterEntry& e = a.Entry(i);
        // Whether an entry is skipped follows a's flags alone.
        if (skipDisabled && e.HasFlag(ParamFlag::Disabled))
            continue;
        const bool whole = e.kind == ParamKind::Int || e.kind == ParamKind::IntB || e.kind == ParamKind::Choice ||
                           e.kind == ParamKind::Bool || e.kind == ParamKind::String || e.kind == ParamKind::StringB;
        if ((exact || whole) && !(e.value == b.Entry(i).value))
            Fail(std::string(where) + ": " + e.name + " changed");
    }
}

std::vector<std::string> OtherKeys(const std::string& fileBytes)
{
    const std::string tidy = QV::Host::System::TidySettingsText(fileBytes);
    // wxLogNull silences the toolkit's messages while the text is parsed.
    wxLogNull quiet;
    wxMemoryInputStream stream(tidy.data(), tidy.size());
    wxFileConfig config(stream, FileBytes());
    // Values are kept as written; with expansion on, text such as "$NAME" would be replaced.
    config.SetExpandEnvVars(false);
    std::vector<std::string> keys;
    Collect(config, "/", keys);
    // Our own saves add the prefix's groups when they were not there.
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [](const std::string& k) {
                                  const wxString key(k.data(), FileBytes(), k.size());
                                  // Root-level group headers carry a doubled slash, as Collect
                                  // builds them, hence "[//Software]".
                                  return key.CmpNoCase("[//Software]") == 0 || key.CmpNoCase("[/Software/Quorvel]") == 0 ||
                                         key.CmpNoCase("[/Software/Quorvel/Zintra]") == 0;
                              }),
               keys.end());
    // Sorting makes the comparison ignore order and gives CheckSameKeys the sorted ranges
    // set_difference needs.
    std::sort(keys.begin(), keys.end());
    return keys;
}

void CheckSameKeys(const std::vector<std::string>& before, const std::vector<std::string>& after, const char* where)
{
    if (before == after)
        return;
    std::vector<std::string> lost, added;
    // Both inputs must be sorted, as OtherKeys returns them.
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::string text = std::string(where) + " changed other keys";
    for (const auto& k : lost)
        text += "\n  lost:  " + k;
    for (const auto& k : added)
        text += "\n  added: " + k;
    Fail(text);
}

const std::filesystem::path& ScratchFolder()
{
    // Never destroyed: the removal at exit runs after the destructors of
    // statics made before it was registered.
    static const std::filesystem::path& folder = *[] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        // The first of zintra-fuzz-0, -1, ... that no other process holds
        // (a lock that ends with the process, however it ends): a run alone
        // works under the same names every time, and the texts that hold
        // them (messages, paths the code compares) take the same branches.
        // The lock is a file's: the settings store locks the folder itself.
        for (int n = 0; n < 1000; ++n) {
            const std::filesystem::path candidate = base / ("zintra-fuzz-" + std::to_string(n));
            const std::filesystem::path lock = candidate / ".lock";
            ::mkdir(candidate.c_str(), 0700);
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            struct stat held {}, named {};
            // Still the lock of that folder once taken: its last holder
            // removes the folder on the way out.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(lock.c_str(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                // Registered only when a folder is taken, so the folder is removed at a normal
                // exit.
                std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
                return new std::filesystem::path(candidate);  // the lock is held until the process ends
            }
            ::close(fd);
        }
        // Fail aborts, so after 1000 held names the lambda never returns without a path.
        Fail("cannot create a scratch folder");
    }();
    return folder;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Plain system calls: a stream's buffering took branches of its own
    // that differed from run to run, which counted as coverage.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset; a zero or negative
    // return stops it as a failure.
    for (std::size_t at = 0; written && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        written = n > 0;
        at += written ? std::size_t(n) : 0;
    }
    // A failed close is a failure too, since an error in writing may show only there.
    if (fd < 0 || ::close(fd) != 0 || !written)
        Fail("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing or unreadable file gives empty bytes, the same result as an empty file.
    if (fd < 0)
        return bytes;
    char block[65536];
    // The loop stops at end of file or on a read error, keeping what was read before it.
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        bytes.append(block, std::size_t(n));
    ::close(fd);
    return bytes;
}

void AbortOnToolkitAssertions() { wxSetAssertHandler(&OnAssertion); }

}  // namespace ZintraFuzz
