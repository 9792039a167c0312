// The about box: its title, its buttons and icon, and the texts it must hold.
#include <gtest/gtest.h>

#include <string>

#include "app/ZintHost.h"

namespace {

struct AboutHost : Zintra::ZintraPluginApp {
    int DisplayMessageBox(wxWindow*, const std::string& t, const std::string& c, unsigned f) override
    {
        text = t, title = c, flags = f;
        return 1;
    }
    std::string text, title;
    unsigned flags = 0;
};

}  // namespace

TEST(AboutBox, ProductLineMakersAndTheImageLibrarysNotice)
{
    AboutHost host;
    host.ShowAbout();
    EXPECT_EQ(host.title, "Zintra!");
    EXPECT_EQ(host.flags, 0x8001u);  // OK button, information icon
    const std::string& text = host.text;
    EXPECT_EQ(text.rfind("Zintra! 3.0\n", 0), 0u) << text;
    const std::string notice =
        "\n\nThis software uses the FreeImage open source image library. See https://freeimage.sourceforge.io for "
        "details.\nFreeImage is used under the FIPL, version 1.0.";
    ASSERT_GE(text.size(), notice.size());
    EXPECT_EQ(text.substr(text.size() - notice.size()), notice);
    // At least one line about the makers between the two.
    EXPECT_GT(text.size(), std::string("Zintra! 3.0\n").size() + notice.size());
}

TEST(AboutBox, TheProductHostAloneAddsNoNotice)
{
    Zintra::ZintHost host;
    const std::string text = host.AboutText();
    EXPECT_EQ(text.find("FreeImage"), std::string::npos);
    EXPECT_EQ(text.rfind("Zintra! 3.0\n", 0), 0u);
}
