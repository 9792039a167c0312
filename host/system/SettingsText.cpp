#include "host/system/SettingsText.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace QV::Host::System {

namespace {

// The blanks the toolkit skips at the start of a line.
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view SkipLeadingBlanks(std::string_view line)
{
    while (!line.empty() && IsLeadingBlank(line.front()))
        line.remove_prefix(1);
    return line;
}

// As the store reads the file: one character per byte.
const wxMBConv& FileBytes()
{
    static const wxCSConv conv(wxFONTENCODING_ISO8859_1);
    return conv;
}

// The group holding the entry "k" in a parsed text, as an absolute path.
std::optional<wxString> GroupOfProbe(wxFileConfig& config, const wxString& path)
{
    config.SetPath(path);
    if (config.HasEntry("k"))
        return path;
    std::vector<wxString> children;
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
        children.push_back(name);
    for (const wxString& child : children) {
        const auto found = GroupOfProbe(config, path == "/" ? "/" + child : path + "/" + child);
        if (found)
            return found;
    }
    return std::nullopt;
}

// Where the toolkit puts the entries after `header` (preceded by `before`),
// asking the toolkit itself: its rules for group paths (slashes, "..",
// escapes, case) are its own.
wxString ProbeGroup(const std::string& before, std::string_view header)
{
    std::string text = before;
    text += header;
    text += "\nk=1\n";
    wxLogNull quiet;
    wxMemoryInputStream stream(text.data(), text.size());
    wxFileConfig config(stream, FileBytes());
    config.SetExpandEnvVars(false);
    return GroupOfProbe(config, "/").value_or("/");
}

// The group a header line opens, lower-cased as the toolkit compares; none
// when the line is no header to the toolkit (it then keeps the group before
// it). A header that a parse on its own puts anywhere but the root is that
// group; one it puts at the root is either the root's own header or broken,
// and a parse after another group's header tells which.
std::optional<wxString> HeaderGroup(std::string_view header)
{
    const wxString alone = ProbeGroup(std::string(), header);
    if (alone != "/")
        return alone.Lower();
    if (ProbeGroup("[s]\n", header) == "/")
        return wxString("/");
    return std::nullopt;
}

struct Group {
    std::string header;  // the first header line of the group; empty for the root
    std::vector<std::string> lines;
};

}  // namespace

std::string TidySettingsText(std::string_view bytes)
{
    std::string text(bytes);
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2))
        text.replace(at, 1, "\xC0\x80");

    std::vector<Group> groups(1);  // the root first
    std::map<wxString, std::size_t> byPath{{wxString("/"), 0}};
    std::unordered_map<std::string, std::optional<wxString>> headers;
    std::size_t current = 0;

    std::size_t start = 0;
    while (start < text.size()) {
        // "\n", "\r\n" and a lone "\r" all end a line.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2
                                                                                                       : end + 1;

        const std::string_view body = SkipLeadingBlanks(line);
        if (!body.empty() && body.front() == '[') {
            auto known = headers.find(std::string(line));
            if (known == headers.end())
                known = headers.emplace(std::string(line), HeaderGroup(line)).first;
            if (known->second) {
                const auto [where, added] = byPath.emplace(*known->second, groups.size());
                if (added)
                    groups.push_back(Group{std::string(line), {}});
                current = where->second;
                continue;
            }
        }
        std::string kept(line);
        if (!body.empty() && body.front() == '!') {
            // A key marked unchangeable: this program never writes one, and
            // the toolkit would ignore the program's writes to it (and loses
            // track of repeated ones). The mark goes; a key that would then
            // read as a header or comment is escaped.
            std::string_view rest = body;
            while (!rest.empty() && (rest.front() == '!' || IsLeadingBlank(rest.front())))
                rest.remove_prefix(1);
            kept = rest.empty() || std::string_view("[#;").find(rest.front()) == std::string_view::npos
                       ? std::string(rest)
                       : "\\" + std::string(rest);
        }
        if (!SkipLeadingBlanks(kept).empty() && SkipLeadingBlanks(kept).front() == '=')
            continue;  // an empty key
        groups[current].lines.push_back(std::move(kept));
    }

    std::string out;
    out.reserve(text.size() + 16);
    for (const Group& group : groups) {
        if (!group.header.empty()) {
            out += group.header;
            out += '\n';
        }
        for (const std::string& line : group.lines) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

}  // namespace QV::Host::System
