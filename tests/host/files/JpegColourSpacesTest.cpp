// JPEGs whose components are of no colour space the program reads (two,
// which libjpeg hands over as bytes of no known meaning; libjpeg itself
// refuses more than four) are refused by the viewer and OK's check alike,
// naming how many components they have, and are never written over; one
// component written the same way is grey and loads.
#include <gtest/gtest.h>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

TEST(JpegColourSpaces, ComponentsOfNoColourSpaceAreRefusedByTheirCountAndNeverWritten)
{
    struct Case {
        int components;
        const char* says;  // "" when it loads
    };
    const Case cases[] = {
        {1, ""},
        {2, "its JPEG picture has 2 components of no colour space this program reads"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        const auto path = folder.Path() / ("components" + std::to_string(c.components) + ".jpg");
        JpegFixture fixture;
        fixture.unknownComponents = c.components;
        WriteJpeg(path, fixture);
        const std::string shown = LoadFailure(path, true), header = LoadFailure(path, false);
        const std::string checked = CheckSays(path);
        if (*c.says == '\0') {
            EXPECT_EQ(shown, "");
            EXPECT_EQ(checked, "");
            const Loaded loaded = Load(path);
            EXPECT_EQ(loaded.width, kFixtureWidth);
            EXPECT_EQ(loaded.height, kFixtureHeight);
            continue;
        }
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
        EXPECT_EQ(header, shown);
        EXPECT_EQ(checked, shown);
        const std::string before = ReadAll(path);
        EXPECT_ANY_THROW(RenderInverted(path));
        EXPECT_EQ(ReadAll(path), before);
    }
}

}  // namespace
