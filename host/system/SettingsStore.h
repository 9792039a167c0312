#pragma once
// The last-used settings of the current user: one text file in the user's
// configuration folder, laid out like the registry tree it stands in for.
//
// A registry key path "Software\Quorvel\Zintra\" + name becomes the entry
// `name` of the group "Software/Quorvel/Zintra". Every value keeps its
// registry type as a tag in front of the stored text ("dword:12",
// "sz:0.350000", "none:"), so a reader can check type and size exactly as it
// would against the registry. Characters that the file format would take as
// structure ('/', '%', control characters, a leading '!') are percent-escaped
// in names. Names compare without regard to case, as registry keys do.
//
// Nothing is written until Save; Save replaces the file in one rename (the
// file a symbolic link leads to, when the settings file is one). Update runs
// a whole read, change and save under a lock, so that programs saving at
// the same time keep each other's keys.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace QV::Host::System {

// Registry value types the store keeps; Unknown is a tag it does not know.
enum class SettingType { None, Dword, String, Unknown };

struct StoredSetting {
    SettingType type = SettingType::Unknown;
    std::string data;  // the text after the tag

    // The size the registry would report: 4 for a well-formed DWORD (0 for
    // one whose text is not a 32-bit unsigned number), the text length plus
    // the terminating zero for a string, 0 otherwise.
    std::uint64_t Size() const;
    // The DWORD's number, when the text is one.
    std::optional<std::uint32_t> Dword() const;
};

class SettingsStore {
public:
    // The store kept in `file`; nothing is read until Load.
    explicit SettingsStore(std::filesystem::path file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // $XDG_CONFIG_HOME (when set to an absolute path, else ~/.config) +
    // "Quorvel/Zintra/Zintra.conf".
    static std::filesystem::path DefaultFile();

    const std::filesystem::path& File() const { return file_; }

    // Replaces the store's contents by the file's. A missing file is an empty
    // store. False, with the store left empty, when the file exists but is
    // not a readable regular file.
    bool Load();

    // Writes the store to its file (creating its folder when needed) through
    // a temporary file renamed over the old one. False on any failure, in
    // which case the old file is as it was.
    bool Save() const;

    // Load, change, Save, with the file's folder locked against other
    // Updates (of this process or another) for the whole time. False, with
    // the file as it was, when the load fails, `change` returns false or the
    // save fails.
    bool Update(const std::function<bool(SettingsStore&)>& change);

    // The value stored under prefix + name, if there is one.
    std::optional<StoredSetting> Get(std::string_view prefix, std::string_view name) const;

    // Each is false, changing nothing, when the value cannot be stored: a
    // text holding a NUL, or a key that the file marks as unchangeable.
    [[nodiscard]] bool SetDword(std::string_view prefix, std::string_view name, std::uint32_t value);
    [[nodiscard]] bool SetString(std::string_view prefix, std::string_view name, std::string_view text);
    // The key exists but holds no value.
    [[nodiscard]] bool SetNone(std::string_view prefix, std::string_view name);

private:
    bool Put(std::string_view prefix, std::string_view name, std::string_view taggedText);

    struct Config;
    std::filesystem::path file_;
    std::unique_ptr<Config> config_;
};

}  // namespace QV::Host::System
