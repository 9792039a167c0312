#pragma once
// The window tests' pictures: the bundled sample reduced to a given size.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ZintraTest {

// The sample picture (found through $ZINTRA_SOURCE) reduced to `width` x
// `height` and saved as `folder`/`name`, as PNG or JPEG by its extension.
inline std::filesystem::path SamplePicture(const std::filesystem::path& folder, const std::string& name, int width,
                                           int height)
{
    namespace fs = std::filesystem;
    const char* source = std::getenv("ZINTRA_SOURCE");
    wxImage sample(wxString::FromUTF8((fs::path(source ? source : ".") / "data" / "sample.jpg").string()));
    const fs::path path = folder / name;
    if (!sample.IsOk()) {
        ADD_FAILURE() << "no sample image: ZINTRA_SOURCE names the source folder";
        return path;
    }
    const wxBitmapType type = path.extension() == ".png" ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG;
    EXPECT_TRUE(sample.Rescale(width, height, wxIMAGE_QUALITY_BILINEAR).SaveFile(path.string(), type));
    return path;
}

}  // namespace ZintraTest
