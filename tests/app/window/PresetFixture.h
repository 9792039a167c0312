#pragma once
// A presets folder of its own for each test, the product host with its
// parameter set, and small file helpers shared by the preset tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/window/PresetStore.h"
#include "app/window/PresetThumbnail.h"
#include "tests/app/AppTestSupport.h"

namespace ZintraPresetTest {

namespace fs = std::filesystem;
namespace P = Plugin::ParamIndex;

// The folder of the sample picture the program ships (set by the build).
inline fs::path SampleFolder() { return ZINTRA_SAMPLE_FOLDER; }

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The values a preset carries that the tests change, read back together.
struct Look {
    double sensitivity;
    std::int32_t roto;
    bool comic;
    friend bool operator==(const Look&, const Look&) = default;
};

inline Look LookOf(QV::Host::Param::Parameters& set)
{
    return {set.GetFloatRaw(P::ComicSensitivity), set.GetIntRaw(P::Roto), set.GetBoolRaw(P::Comic)};
}

inline void SetLook(QV::Host::Param::Parameters& set, const Look& look)
{
    set.SetFloatRaw(look.sensitivity, P::ComicSensitivity);
    set.SetIntRaw(look.roto, P::Roto);
    set.SetBoolRaw(look.comic, P::Comic);
}

class PresetFixture : public ::testing::Test {
protected:
    ZintraAppTest::TempFolder temp_;
    ZintraAppTest::TestHost host_;
    fs::path presetsPath_ = temp_ / "Presets";
    Zintra::PresetFolder presets_{presetsPath_};

    PresetFixture() { presets_.Create(); }
    QV::Host::Param::Parameters& Set() { return host_.Set(); }
};

}  // namespace ZintraPresetTest
