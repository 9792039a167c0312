#pragma once
// The stored presets without any window: the presets folder and its list, the
// names a preset may take, and saving, applying and deleting one. Each
// operation says what happened in a text for the user; the window shows it.
//
// A preset named N is the settings file N.txt and, beside it, its thumbnail
// N.png. Every write goes to a temporary file renamed over the target, and a
// save that fails half-way puts back what it replaced, so a failure never
// leaves a preset half-written or loses the one that was there.
#include <wx/image.h>
#include <wx/string.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/param/Parameters.h"

namespace Zintra {

// What preset files carry in their header, and what applying one checks.
inline constexpr char kPresetPluginName[] = "Zintra";
inline constexpr char kPresetVersion[] = "3.0";

// The caption of every message of the preset manager.
inline constexpr char kPresetCaption[] = "Message";
inline constexpr char kPresetsFolderMissing[] = "Presets folder is missing";
inline constexpr char kDeletePresetQuestion[] = "Delete Preset ?";
inline constexpr char kPresetSavingError[] = "Preset saving error";
inline constexpr char kUnableToSave[] = "Unable to save preset";
inline constexpr char kUnableToApply[] = "Unable to apply preset";
inline constexpr char kUnableToDelete[] = "Unable to delete preset";

// Paths between the toolkit's strings and the file system's UTF-8 bytes,
// whatever the locale.
std::filesystem::path PathFromWx(const wxString& path);
wxString WxFromPath(const std::filesystem::path& path);

class PresetFolder {
public:
    explicit PresetFolder(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}
    const std::filesystem::path& Path() const { return folder_; }

    // Creates the folder and its missing parents; what fails shows later,
    // when the folder is listed or written.
    void Create() const;
    // The names (UTF-8, without ".txt") of the regular files "*.txt" directly
    // in the folder, hidden ones left out, in byte order. None when the
    // folder cannot be listed.
    std::optional<std::vector<std::string>> List() const;
    std::filesystem::path TextFile(const std::string& name) const;
    std::filesystem::path ThumbnailFile(const std::string& name) const;
    // Whether `file` lies directly in this folder (links and ".." resolved).
    bool Holds(const std::filesystem::path& file) const;

private:
    std::filesystem::path folder_;
};

// Where a preset chosen in the save dialog goes: its settings file, the
// thumbnail beside it, and its name.
struct PresetTarget {
    std::filesystem::path text;
    std::filesystem::path thumbnail;
    std::string name;
    // The settings file is there and the save dialog did not ask about it
    // (it asked about the name typed, before ".txt" was added).
    bool replacesUnasked = false;
};

// The target for the path the save dialog gave, or why it is refused:
// an empty name; a name beginning with "." (a hidden file); a thumbnail name
// taken by a file that is not this preset's thumbnail (outside the presets
// folder, where a picture of the same name may be the user's own). The name
// is what was typed, less a final ".txt" in any letter case; whatever else
// follows a dot is part of it ("St. Ives", "Portrait v1.5"). The settings
// file is the name plus ".txt", the thumbnail the name plus ".png", so the
// list, which shows ".txt" files, shows every saved preset.
std::optional<PresetTarget> ResolvePresetTarget(const std::filesystem::path& chosen, const PresetFolder& presets,
                                                std::string& why);

// What an operation did and what to tell the user (nothing when empty).
struct PresetOutcome {
    bool done = false;
    std::string message;
};

struct SaveOutcome : PresetOutcome {
    std::string name;              // the preset's name when saved
    bool inPresetsFolder = false;  // whether the list shows it
};

// Renders the thumbnail of the current settings from the sample picture;
// throws on failure.
using ThumbnailRenderer = std::function<wxImage(const wxImage& sample)>;

// Asked before a preset file the save dialog did not ask about is
// replaced (its name without ".txt" was typed): true to replace it.
using ReplaceQuestion = std::function<bool(const std::filesystem::path& textFile)>;

// Saves the set under the chosen path with its thumbnail rendered from the
// sample file; a file that is there and was not asked about is replaced only
// when `replace` says so (nothing is saved otherwise, and nothing said). Refused targets and failed writes save nothing and leave the
// files that were there untouched ("Unable to save preset: " and the
// reason). A sample that is missing or cannot be read or rendered saves the
// settings without a thumbnail (an old thumbnail of the name is removed, as
// it shows other settings) and says so.
SaveOutcome SavePreset(QV::Host::Param::Parameters& set, const std::filesystem::path& chosen,
                       const PresetFolder& presets, const std::filesystem::path& sampleFile,
                       const ThumbnailRenderer& render, const ReplaceQuestion& replace = {});

// Loads the preset file into the set as one undo step. A file that is
// missing, cannot be read or does not name this program in its header
// changes nothing, records nothing and is reported.
PresetOutcome ApplyPreset(QV::Host::Param::Parameters& set, const std::filesystem::path& textFile);

// Removes both files of the preset. When the settings file cannot be
// removed nothing is done (done false); a thumbnail that stays is reported
// with the preset deleted all the same.
PresetOutcome DeletePreset(const PresetFolder& presets, const std::string& name);

}  // namespace Zintra
