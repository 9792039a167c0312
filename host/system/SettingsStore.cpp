#include "host/system/SettingsStore.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "host/system/FileAccess.h"
#include "host/system/SettingsText.h"

namespace QV::Host::System {

namespace {

// The settings file holds a few kilobytes; anything far larger is not ours.
constexpr std::uint64_t MaxSettingsFileBytes = 16u << 20;

// The file's bytes pass through the toolkit's strings one character per
// byte (ISO 8859-1), so every stored text and name comes back byte for byte,
// whether or not it is valid UTF-8: the toolkit's UTF-8 conversion changes
// some invalid sequences (a 0xFE lead with six continuation bytes, say).
// The file format's own characters are ASCII, so valid UTF-8 is written as
// it always was.
const wxMBConv& FileBytes()
{
    static const wxCSConv conv(wxFONTENCODING_ISO8859_1);
    return conv;
}

wxString ToWx(std::string_view text)
{
    if (text.empty())
        return wxString();
    return wxString(text.data(), FileBytes(), text.size());
}

std::string FromWx(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.mb_str(FileBytes());
    return std::string(buffer.data(), buffer.length());
}

// Percent-escapes what the file format or the toolkit's path handling would
// read as structure: blanks at either end, which its reader trims, and a
// leading '!', which marks a key it may not change. An empty name becomes a
// lone "%", which no escaped non-empty name can produce.
std::string EscapeName(std::string_view name, bool escapeLeadingDot)
{
    if (name.empty())
        return "%";
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool atEnd = i == 0 || i + 1 == name.size();
        const bool special = c == '%' || c == '/' || c < 0x20 || c == 0x7F || (atEnd && c == ' ') ||
                             (i == 0 && c == '!') || (escapeLeadingDot && i == 0 && c == '.');
        if (special) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Location {
    wxString group;  // absolute, "/Software/Quorvel/Zintra"
    wxString entry;
};

// Registry key path prefix + name: the prefix's components up to its last
// backslash are groups, whatever follows it is part of the entry's name. A
// group component never starts with '.', so ".." cannot climb out of it.
Location Locate(std::string_view prefix, std::string_view name)
{
    const std::size_t last = prefix.rfind('\\');
    const std::string_view groups = last == std::string_view::npos ? std::string_view() : prefix.substr(0, last);
    const std::string_view tail = last == std::string_view::npos ? prefix : prefix.substr(last + 1);

    std::string group;
    std::size_t start = 0;
    while (start <= groups.size() && !groups.empty()) {
        const std::size_t end = std::min(groups.find('\\', start), groups.size());
        const std::string_view part = groups.substr(start, end - start);
        if (!part.empty())  // a registry path has no empty key names
            group += "/" + EscapeName(part, true);
        start = end + 1;
    }
    if (group.empty())
        group = "/";

    std::string entry(tail);
    entry += name;
    return Location{ToWx(group), ToWx(EscapeName(entry, false))};
}

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return ".";
}

}  // namespace

std::optional<std::uint32_t> StoredSetting::Dword() const
{
    if (type != SettingType::Dword || data.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const char* end = data.data() + data.size();
    const auto [ptr, ec] = std::from_chars(data.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::uint64_t StoredSetting::Size() const
{
    switch (type) {
    case SettingType::Dword:
        return Dword() ? 4 : 0;
    case SettingType::String:
        return data.size() + 1;
    default:
        return 0;
    }
}

struct SettingsStore::Config {
    std::unique_ptr<wxFileConfig> file;

    void Parse(const std::string& bytes)
    {
        // A damaged file is read as far as it goes; its complaints are not
        // the user's business.
        wxLogNull quiet;
        const std::string tidy = TidySettingsText(bytes);
        wxMemoryInputStream stream(tidy.data(), tidy.size());
        file = std::make_unique<wxFileConfig>(stream, FileBytes());
        // Stored text is data, never a template: "$HOME" stays "$HOME".
        file->SetExpandEnvVars(false);
    }
};

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)), config_(std::make_unique<Config>())
{
    config_->Parse(std::string());
}

SettingsStore::~SettingsStore() = default;

std::filesystem::path SettingsStore::DefaultFile()
{
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        base = xdg;
    else
        base = HomeFolder() / ".config";
    return base / "Quorvel" / "Zintra" / "Zintra.conf";
}

bool SettingsStore::Load()
{
    std::string bytes;
    const ReadResult result = ReadRegularFile(file_, MaxSettingsFileBytes, bytes);
    config_->Parse(result == ReadResult::Ok ? bytes : std::string());
    return result != ReadResult::Unreadable;
}

bool SettingsStore::Save() const
{
    wxMemoryOutputStream stream;
    {
        wxLogNull quiet;
        if (!config_->file->Save(stream, FileBytes()))
            return false;
    }
    std::string bytes(static_cast<std::size_t>(stream.GetLength()), '\0');
    if (!bytes.empty())
        stream.CopyTo(bytes.data(), bytes.size());

    const auto target = ResolveSymbolicLinks(file_);
    if (!target)
        return false;
    if (target->has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target->parent_path(), ec);
        if (ec)
            return false;
    }
    return WriteFileReplacing(*target, bytes);
}

bool SettingsStore::Update(const std::function<bool(SettingsStore&)>& change)
{
    const auto target = ResolveSymbolicLinks(file_);
    if (!target)
        return false;
    const std::filesystem::path folder = target->has_parent_path() ? target->parent_path() : ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // the lock needs the folder
    const FolderLock lock(folder);
    return Load() && change(*this) && Save();
}

std::optional<StoredSetting> SettingsStore::Get(std::string_view prefix, std::string_view name) const
{
    const Location where = Locate(prefix, name);
    wxFileConfig& config = *config_->file;
    config.SetPath(where.group);
    wxString raw;
    const bool found = config.Read(where.entry, &raw);
    config.SetPath("/");
    if (!found)
        return std::nullopt;

    const std::string text = FromWx(raw);
    const std::size_t colon = text.find(':');
    StoredSetting setting;
    setting.data = colon == std::string::npos ? text : text.substr(colon + 1);
    const std::string_view tag = colon == std::string::npos ? std::string_view() : std::string_view(text).substr(0, colon);
    if (tag == "dword")
        setting.type = SettingType::Dword;
    else if (tag == "sz")
        setting.type = SettingType::String;
    else if (tag == "none")
        setting.type = SettingType::None;
    else
        setting.type = SettingType::Unknown;
    return setting;
}

bool SettingsStore::Put(std::string_view prefix, std::string_view name, std::string_view taggedText)
{
    // The file is text: a NUL would end the line it is on when read back.
    if (taggedText.find('\0') != std::string_view::npos)
        return false;
    const Location where = Locate(prefix, name);
    wxFileConfig& config = *config_->file;
    wxLogNull quiet;  // a refused write is reported by the result
    config.SetPath(where.group);
    // A key the file marks as one the toolkit may not change ignores the
    // write, and Write still reports success: read the value back.
    const wxString value = ToWx(taggedText);
    wxString stored;
    const bool written = config.Write(where.entry, value) && config.Read(where.entry, &stored) && stored == value;
    config.SetPath("/");
    return written;
}

bool SettingsStore::SetDword(std::string_view prefix, std::string_view name, std::uint32_t value)
{
    return Put(prefix, name, "dword:" + std::to_string(value));
}

bool SettingsStore::SetString(std::string_view prefix, std::string_view name, std::string_view text)
{
    std::string tagged = "sz:";
    tagged += text;
    return Put(prefix, name, tagged);
}

bool SettingsStore::SetNone(std::string_view prefix, std::string_view name)
{
    return Put(prefix, name, "none:");
}

}  // namespace QV::Host::System
