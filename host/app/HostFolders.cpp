/*
 * Serves the host's windows and file handling. It parses command-line arguments into resolved
 * paths and adds files while skipping any whose resolved path is already listed. It inserts
 * previous and next buttons, builds an open-dialog filter that matches either letter case, and
 * offers once to copy a Lightroom external-editor preset. Canonical is the shared step behind both
 * the command-line list and the duplicate check. The preset offer keeps the user's "Never" as a
 * one-entry parameter set, loaded and saved under the host's registry prefix and settings file.
 */
#include "host/app/HostFolders.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/cmdline.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <filesystem>

#include "host/app/Host.h"
#include "host/param/Parameters.h"
#include "host/system/Folders.h"

namespace QV::Host::App {

namespace {

constexpr int kPreviousImageId = 6006;
constexpr int kNextImageId = 6007;

// An absolute path naming the file the kernel opens for `path`: ".." after a
// symbolic link leads out of the link's target, not back out of the link, so
// the folder is resolved through the file system, never as text. The name
// itself stays, so a link to a picture is still written through.
wxString Canonical(const wxString& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path given(path.utf8_string());
    const fs::path whole = fs::absolute(given, ec);
    // If the path cannot be made absolute, it is returned exactly as given.
    if (ec)
        return path;
    const fs::path name = whole.filename();
    fs::path resolved;
    // An empty name (a trailing separator), "." or ".." is not a file name worth keeping, so the
    // whole path is resolved; otherwise only the folder is resolved and the name is appended.
    // "/a/link/../b.jpg" resolves "/a/link/.." through the file system and keeps "b.jpg".
    if (name.empty() || name == "." || name == "..")
        resolved = fs::weakly_canonical(whole, ec);
    else
        resolved = fs::weakly_canonical(whole.parent_path(), ec) / name;
    if (ec)
        return path;
    return wxString::FromUTF8(resolved.string());
}

Param::ParameterEntry InstallLightroomEntry()
{
    // The entry's id packs four characters into one 32-bit value, the first in the top byte.
    Param::ParameterEntry entry(Param::ParamKind::Bool, "Install Lightroom",
                                ('i' << 24) | ('n' << 16) | ('L' << 8) | 'R', 0, 0);
    // It defaults to true, so the offer is made until "Never" stores false.
    entry.value = entry.defaultValue = entry.sliderMax = entry.hardMax = Param::ValueRecord::Bool(true);
    entry.sliderMin = entry.hardMin = Param::ValueRecord::Bool(false);
    return entry;
}

int AskToInstall(wxWindow* parent)
{
    wxMessageDialog dialog(parent, _("Do you want to install an editor preset for Lightroom?"), _("Lightroom"),
                           wxYES_NO | wxCANCEL);
    // The Cancel button is relabelled "Never", so a dialog that returns wxID_CANCEL means never
    // ask again.
    dialog.SetYesNoCancelLabels(wxID_YES, wxID_NO, _("Never"));
    return dialog.ShowModal();
}

void ReportCopyFailure(wxWindow* parent)
{
    wxMessageBox(_("Unable to copy preset"), _("Error"), wxOK | wxCENTRE, parent);
}

}  // namespace

bool CommandLineFiles(const std::vector<wxString>& arguments, wxArrayString& files)
{
    std::vector<wxString> copies(arguments);
    std::vector<wchar_t*> argv;
    std::vector<std::wstring> wide;
    wide.reserve(copies.size());
    for (const wxString& a : copies)
        wide.push_back(a.ToStdWstring());
    // argv points into the strings held by `wide`, which outlive the parser. It is null-terminated
    // in the C argv manner, and its first entry is the program name that the parser skips.
    for (std::wstring& w : wide)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    static const wxCmdLineEntryDesc description[] = {
        {wxCMD_LINE_PARAM, nullptr, nullptr, "image files", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_MULTIPLE | wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    wxCmdLineParser parser(description, static_cast<int>(wide.size()), argv.data());
    // A non-zero result is a parse error or a help request; Parse(false) prints no usage text.
    if (parser.Parse(false) != 0)
        return false;
    for (size_t i = 0; i < parser.GetParamCount(); ++i)
        files.Add(Canonical(parser.GetParam(i)));
    return true;
}

bool AddFilesOnce(Host& host, const wxArrayString& files)
{
    for (const wxString& file : files) {
        const wxString path = Canonical(file);
        bool listed = false;
        for (const wxString& known : host.GetFiles())
            listed = listed || Canonical(known) == path;
        if (!listed)
            host.AddFile(path);
    }
    return true;
}

bool AddCommandLineFiles(wxApp& app, Host& host)
{
    std::vector<wxString> arguments;
    const wxArrayString given = app.argv.GetArguments();
    arguments.assign(given.begin(), given.end());
    wxArrayString files;
    if (!CommandLineFiles(arguments, files))
        return false;
    return AddFilesOnce(host, files);
}

void Host::AddImageNavigationButtons(wxWindow* parent, wxSizer* sizer)
{
    // No buttons are added with fewer than two files or with no parent.
    if (FileCount() < 2 || !parent)
        return;
    if (!sizer) {
        wxWindow* reset = parent->FindWindow(wxID_RESET);
        // Without a given sizer, the buttons go into the sizer of the Reset button; with no such
        // button, nothing is added.
        sizer = reset ? reset->GetContainingSizer() : nullptr;
        if (!sizer)
            return;
    }
    auto* previous = new wxButton(parent, kPreviousImageId, "<", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    auto* next = new wxButton(parent, kNextImageId, ">", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "button");
    // Positions 0 and 1 put the two buttons before the sizer's existing items.
    sizer->Insert(0, previous, 0, wxALL | wxALIGN_CENTER, 5);
    sizer->Insert(1, next, 0, wxALL | wxALIGN_CENTER, 5);
    // The enable rules are the ones GoToFile applies on each change.
    previous->Enable(GetCurrentIndex() > 0);
    next->Enable(GetCurrentIndex() + 1 < FileCount());
}

namespace {

// GTK's file chooser matches patterns letter case by letter case, and cameras
// name their files "IMG_0001.JPG": every letter of a pattern becomes a class
// of both its cases ("*.jpg" matches as "*.[jJ][pP][gG]"). The descriptions
// keep the plain patterns.
wxString EitherCase(const wxString& patterns)
{
    wxString out;
    for (const wxUniChar c : patterns) {
        const wxUniChar lower = wxTolower(c), upper = wxToupper(c);
        // Characters without case, such as "*", "." and ";", are copied as they are, so the
        // pattern list still splits at ";".
        if (lower != upper)
            out << '[' << lower << upper << ']';
        else
            out << c;
    }
    return out;
}

}  // namespace

wxString ImageFileFilter()
{
    static const char* const kFormats[][2] = {
        {"BMP files", "*.bmp"},          {"GIF files", "*.gif"},
        {"IFF files", "*.iff"},          {"JPEG files", "*.jpg;*.jpeg"},
        {"PCX files", "*.pcx"},          {"PNM files", "*.pgm;*.pnm;*.ppm"},
        {"PNG files", "*.png"},          {"PSD files", "*.psb;*.psd"},
        {"Targa files", "*.tga"},        {"TIFF files", "*.tif;*.tiff"},
        {"WebP files", "*.webp"},
    };
    wxString all;
    for (const auto& format : kFormats)
        all << (all.empty() ? "" : ";") << format[1];
    // A wx filter alternates descriptions and patterns separated by "|". The first pair matches
    // every format, and one pair per format follows.
    wxString filter = "Image files (" + all + ")|" + EitherCase(all);
    for (const auto& format : kFormats)
        filter << "|" << format[0] << " (" << format[1] << ")|" << EitherCase(format[1]);
    return filter;
}

wxArrayString ChooseImageFiles(wxWindow* parent, const wxString& message, const wxString& defaultFolder,
                               const wxString& defaultFile)
{
    wxFileDialog dialog(parent, message, defaultFolder, defaultFile, ImageFileFilter(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_PREVIEW, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    wxArrayString paths;
    // A cancelled dialog gives an empty array.
    if (dialog.ShowModal() == wxID_OK)
        dialog.GetPaths(paths);
    return paths;
}

wxString LightroomPresetFolder()
{
    return System::GetUserConfigFolder() + "Adobe/Lightroom/External Editor Presets/";
}

void Host::OfferLightroomPreset(wxWindow* parent, const wxString& presetName)
{
    OfferLightroomPreset(parent, presetName, PresetOfferDialogs{AskToInstall, ReportCopyFailure});
}

void Host::OfferLightroomPreset(wxWindow* parent, const wxString& presetName, const PresetOfferDialogs& dialogs)
{
    const wxString folder = LightroomPresetFolder();
    // No presets folder: Lightroom is not installed for this user.
    if (!wxFileName::DirExists(folder))
        return;
    std::unique_ptr<Param::Parameters> set = NewParameters();
    // A throwaway set holding only this entry means the registry load and save touch only its
    // value.
    const std::uint64_t index = set->Append(InstallLightroomEntry());
    const char* prefix = GetRegistryPrefix();
    const std::filesystem::path& file = GetSettingsFile();
    if (prefix) {
        if (file.empty())
            set->LoadFromRegistry(prefix);
        else
            set->LoadFromRegistry(prefix, file);
    }
    // Shipped beside the program, or in the installed data folder.
    const wxString source = System::FindDataFile(presetName);
    const wxString target = folder + presetName;
    // Nothing is asked once "Never" is stored or when the preset is already in the folder.
    if (!set->GetBoolRaw(index) || wxFileName::FileExists(target))
        return;
    // With no ask callback, the answer counts as No: nothing is copied and nothing is stored.
    const int answer = dialogs.ask ? dialogs.ask(parent) : wxID_NO;
    if (answer == wxID_YES) {
        wxLogNull quiet;  // the failure is reported by the box below
        // The copy overwrites. A failed copy does not store "Never", so the question comes back
        // next time.
        if (!wxCopyFile(source, target, true) && dialogs.copyFailed)
            dialogs.copyFailed(parent);
    } else if (answer != wxID_NO) {
        set->SetBoolRaw(false, index);
    }
    // Only false is ever saved, so Yes and No leave the stored value as it was; without a prefix,
    // "Never" is not kept past this run.
    if (!set->GetBoolRaw(index) && prefix) {
        if (file.empty())
            set->SaveToRegistry(prefix);
        else
            set->SaveToRegistry(prefix, file);
    }
}

}  // namespace QV::Host::App
