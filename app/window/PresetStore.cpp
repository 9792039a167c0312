// The stored presets: listing, names, and the checked save, apply and delete.
#include "app/window/PresetStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/window/PresetThumbnail.h"
#include "host/param/NumberText.h"
#include "host/system/FileAccess.h"

namespace Zintra {

namespace fs = std::filesystem;
namespace Sys = QV::Host::System;
using QV::Host::Param::Parameters;

namespace {

// A preset file is a few kilobytes; a thumbnail kept for putting back on a
// failed save is a few tens.
constexpr std::uint64_t kMaxPresetBytes = 1u << 20;
constexpr std::uint64_t kMaxThumbnailBytes = 16u << 20;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The reason of the last failed system call, for a message: " (reason)".
std::string Reason(int error) { return error ? " (" + std::string(std::strerror(error)) + ")" : std::string(); }

// Writes through the shared safe writer, keeping the system's reason.
bool WriteChecked(const fs::path& path, std::string_view bytes, std::string& why)
{
    errno = 0;
    if (Sys::WriteFileReplacing(path, bytes))
        return true;
    why = "could not be written to " + Quoted(path) + Reason(errno) + ".";
    return false;
}

// What a file held before a save replaced it, to put it back on failure.
struct Previous {
    bool existed = false;
    bool kept = false;  // its bytes are held, so it can be put back
    std::string bytes;
};

Previous Remember(const fs::path& path, std::uint64_t maxBytes)
{
    Previous p;
    std::error_code ec;
    p.existed = fs::exists(fs::symlink_status(path, ec));
    if (p.existed)
        p.kept = Sys::ReadRegularFile(path, maxBytes, p.bytes) == Sys::ReadResult::Ok;
    return p;
}

void PutBack(const fs::path& path, const Previous& previous)
{
    std::error_code ec;
    if (!previous.existed)
        fs::remove(path, ec);
    else if (previous.kept)
        Sys::WriteFileReplacing(path, previous.bytes);
}

// Whether the first line of a preset file names this program:
// "Plugin Name: Zintra", blanks around either part allowed.
bool NamesThisProgram(std::string_view bytes)
{
    const std::string_view line = bytes.substr(0, bytes.find('\n'));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    using QV::Host::Param::TrimLeadingBlanks;
    using QV::Host::Param::TrimTrailingBlanks;
    const std::string_view key = TrimLeadingBlanks(TrimTrailingBlanks(line.substr(0, colon)));
    const std::string_view value = TrimLeadingBlanks(TrimTrailingBlanks(line.substr(colon + 1)));
    return key == "Plugin Name" && value == kPresetPluginName;
}

}  // namespace

fs::path PathFromWx(const wxString& path) { return fs::path(path.utf8_string()); }

wxString WxFromPath(const fs::path& path) { return wxString::FromUTF8(path.string()); }

// ---- The folder ----

void PresetFolder::Create() const
{
    std::error_code ec;
    fs::create_directories(folder_, ec);
}

std::optional<std::vector<std::string>> PresetFolder::List() const
{
    std::error_code ec;
    fs::directory_iterator it(folder_, ec);
    if (ec)
        return std::nullopt;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& file = it->path();
        const std::string leaf = file.filename().string();
        std::error_code kindError;
        if (leaf.empty() || leaf[0] == '.' || file.extension() != ".txt" || !it->is_regular_file(kindError))
            continue;
        names.push_back(file.stem().string());
    }
    if (ec)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

fs::path PresetFolder::TextFile(const std::string& name) const { return folder_ / fs::path(name + ".txt"); }

fs::path PresetFolder::ThumbnailFile(const std::string& name) const { return folder_ / fs::path(name + ".png"); }

bool PresetFolder::Holds(const fs::path& file) const
{
    std::error_code a, b;
    const fs::path parent = fs::weakly_canonical(fs::absolute(file).parent_path(), a);
    const fs::path folder = fs::weakly_canonical(fs::absolute(folder_), b);
    return !a && !b && parent == folder;
}

// ---- Names ----

std::optional<PresetTarget> ResolvePresetTarget(const fs::path& chosen, const PresetFolder& presets, std::string& why)
{
    const std::string leaf = chosen.filename().string();
    // The name as the user typed it, without ".txt". Anything else after a
    // dot belongs to the name ("St. Ives", "Portrait v1.5").
    const bool endsInTxt = leaf.size() > 4 && Lower(leaf.substr(leaf.size() - 4)) == ".txt";
    const std::string name = endsInTxt ? leaf.substr(0, leaf.size() - 4) : leaf;
    if (name.empty()) {
        why = "the preset has no name.";
        return std::nullopt;
    }
    if (name[0] == '.') {
        why = "the name " + Quoted(fs::path(name)) + " begins with \".\", which would hide the preset.";
        return std::nullopt;
    }
    PresetTarget target;
    target.name = name;
    target.text = chosen.parent_path() / fs::path(name + ".txt");
    target.thumbnail = chosen.parent_path() / fs::path(name + ".png");

    std::error_code ec;
    const bool textThere = fs::exists(fs::symlink_status(target.text, ec));
    // The dialog asked about the name typed, not about the file that gets
    // ".txt" added.
    target.replacesUnasked = textThere && target.text != chosen;
    if (!textThere && fs::exists(fs::symlink_status(target.thumbnail, ec)) &&
        !presets.Holds(target.text)) {
        why = Quoted(target.thumbnail) + " is already there and is not a preset's thumbnail.";
        return std::nullopt;
    }
    return target;
}

// ---- Save ----

SaveOutcome SavePreset(Parameters& set, const fs::path& chosen, const PresetFolder& presets,
                       const fs::path& sampleFile, const ThumbnailRenderer& render, const ReplaceQuestion& replace)
{
    SaveOutcome out;
    const std::string unable = std::string(kUnableToSave) + ": ";
    std::string why;
    const std::optional<PresetTarget> target = ResolvePresetTarget(chosen, presets, why);
    if (!target) {
        out.message = unable + why;
        return out;
    }
    if (target->replacesUnasked && !(replace && replace(target->text)))
        return out;

    // The thumbnail first, in memory: without a usable sample the settings
    // are saved all the same, and the user is told.
    std::string png;
    std::string noThumbnail;
    if (const std::optional<wxImage> sample = LoadImageFile(sampleFile); !sample) {
        noThumbnail = "the sample picture " + Quoted(sampleFile) + " is missing or cannot be read.";
    } else {
        try {
            png = EncodePng(render(*sample));
            if (png.empty())
                noThumbnail = "the thumbnail could not be encoded.";
        } catch (const std::bad_alloc&) {
            noThumbnail = "there was not enough memory to render the thumbnail.";
        } catch (const std::exception& e) {
            noThumbnail = std::string("the thumbnail could not be rendered: ") + e.what();
        } catch (...) {
            noThumbnail = "the thumbnail could not be rendered.";
        }
    }

    // The thumbnail is written before the settings and put back when they
    // fail, so either both files are new or both are as they were.
    const Previous oldThumbnail = Remember(target->thumbnail, kMaxThumbnailBytes);
    if (!png.empty() && !WriteChecked(target->thumbnail, png, why)) {
        out.message = unable + "the thumbnail " + why;
        return out;
    }
    errno = 0;
    if (!set.SaveToFile(target->text, kPresetPluginName, kPresetVersion)) {
        const int error = errno;
        if (!png.empty())
            PutBack(target->thumbnail, oldThumbnail);
        std::string reason = set.SaveError();
        if (error && !reason.empty() && reason.back() == '.')
            reason.pop_back();
        out.message = unable + reason + (error ? Reason(error) + "." : std::string());
        return out;
    }

    out.done = true;
    out.name = target->name;
    out.inPresetsFolder = presets.Holds(target->text);
    if (png.empty()) {
        // An old thumbnail of the name would show other settings.
        std::error_code ec;
        fs::remove(target->thumbnail, ec);
        out.message = "The preset " + Quoted(fs::path(target->name)) + " was saved without a thumbnail: " + noThumbnail;
    }
    return out;
}

// ---- Apply ----

PresetOutcome ApplyPreset(Parameters& set, const fs::path& textFile)
{
    PresetOutcome out;
    const std::string unable = std::string(kUnableToApply) + ": ";
    std::string bytes;
    switch (Sys::ReadRegularFile(textFile, kMaxPresetBytes, bytes)) {
    case Sys::ReadResult::Missing:
        out.message = unable + Quoted(textFile) + " is missing.";
        return out;
    case Sys::ReadResult::Unreadable:
        out.message = unable + Quoted(textFile) + " cannot be read.";
        return out;
    case Sys::ReadResult::Ok:
        break;
    }
    if (!NamesThisProgram(bytes)) {
        out.message = unable + Quoted(textFile) + " is not a " + kPresetPluginName + " preset.";
        return out;
    }
    // Loaded into a copy first: the live set changes, and an undo step is
    // recorded, only once the whole file has been read.
    Parameters loaded(set);
    if (!loaded.LoadFromFile(textFile)) {
        out.message = unable + Quoted(textFile) + " cannot be read.";
        return out;
    }
    set.RecordAll();
    for (std::uint64_t i = 0; i < set.Count(); ++i) {
        set.Entry(i).value = loaded.Entry(i).value;
        set.OnEntryChanged(i);
    }
    out.done = true;
    return out;
}

// ---- Delete ----

PresetOutcome DeletePreset(const PresetFolder& presets, const std::string& name)
{
    PresetOutcome out;
    std::error_code ec;
    const fs::path text = presets.TextFile(name);
    fs::remove(text, ec);
    if (ec) {
        out.message = std::string(kUnableToDelete) + ": " + Quoted(text) + " could not be removed (" + ec.message() + ").";
        return out;
    }
    out.done = true;
    const fs::path thumbnail = presets.ThumbnailFile(name);
    fs::remove(thumbnail, ec);
    if (ec)
        out.message = "The preset " + Quoted(fs::path(name)) + " was deleted, but its thumbnail " + Quoted(thumbnail) +
                      " could not be removed (" + ec.message() + ").";
    return out;
}

}  // namespace Zintra
