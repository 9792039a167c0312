// Every window that the control table looks up by id exists below the main
// window, is of the class its row needs and shows the label it should.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "LayoutFixture.h"
#include "host/param/ParamControls.h"

namespace {

// S: label, text field, slider; C: label, choice; B: label, colour button;
// K: check box (its own text); R: the style book itself.
struct Row {
    // Used only as the scoped trace, so a failure names the parameter whose windows are wrong.
    const char* parameter;
    // One of the letters in the key above; the test's switch handles R and K by themselves and
    // sends every other letter to the label checks, where anything that is neither S nor C is
    // taken as a colour button.
    char kind;
    // For S, C and B rows this is the static text's id, and the value window ids are counted from
    // it.
    int labelId;  // the check box's id for K, the book's for R
    const char* label;
    // For example "Blur Radius" leaves this at 0, so its text field is 10163 and its slider 10164,
    // while "Blur Type" gives 10159 because its choice does not follow its label 10044.
    int valueId = 0;  // 0: the id after the label's
};

// Parameter order; the rows that re-use the blur windows and the rows whose
// windows are added later are left out.
const Row kRows[] = {
    {"Blur Type", 'C', 10044, "MAIN BLUR", 10159},
    {"Blur Radius", 'S', 10162, "Radius"},
    {"Blur Thresh", 'S', 10168, "Threshold"},
    {"Blur Quality", 'C', 10174, "Quality"},
    {"Lighter", 'S', 10047, "Lightness"},
    {"Lighter Type", 'C', 10053, "Lightness Type"},
    {"Roto", 'R', 10011, nullptr},
    {"Flatness", 'S', 10070, "Flatness"},
    {"Simplicity", 'S', 10073, "Simplicity"},
    {"Roto1 Strength", 'S', 10076, "Strength"},
    {"Roto Quality", 'C', 10079, "Quality"},
    {"Roto2 Strength", 'S', 10081, "Strength"},
    {"Level", 'S', 10084, "Level"},
    {"Temporal Fix", 'K', 10087, "Temporal Fix"},
    {"Halftone", 'K', 10013, "Use Halftone"},
    {"Dot Size", 'S', 10015, "Dot Size"},
    {"Red Angle", 'S', 10021, "Red Angle"},
    {"Green Angle", 'S', 10027, "Green Angle"},
    {"Blue Angle", 'S', 10033, "Blue Angle"},
    {"Halftone Transparency", 'S', 10039, "Transparency"},
    {"Dot Quality", 'C', 10042, "Dot Quality"},
    {"Use Outline Blur", 'K', 10158, "Use Outline Blur"},
    {"Outline Color", 'B', 10179, "Outline Color"},
    {"Outline Blur Type", 'C', 10160, "OUTLINE BLUR"},
    {"Outline Blur Radius", 'S', 10165, "Radius"},
    {"Outline Blur Thresh", 'S', 10171, "Threshold"},
    {"Outline Blur Quality", 'C', 10176, "Quality"},
    {"Soft", 'K', 10184, "Use Soft"},
    {"Soft Strength", 'S', 10188, "Strength"},
    {"Soft Thickness", 'S', 10194, "Thickness"},
    {"Soft Transparency", 'S', 10200, "Transparency "},
    {"Soft Outline Quality", 'C', 10206, "Quality"},
    {"Comic", 'K', 10183, "Use Comic"},
    {"Comic Sensitivity", 'S', 10185, "Sensitivity"},
    {"Comic Strength", 'S', 10191, "Strength"},
    {"Comic Thickness", 'S', 10197, "Thickness"},
    {"Comic Antialias", 'S', 10203, "Antialias"},
    {"Comic Transparency", 'S', 10208, "Transparency"},
    {"Comic Outline Quality", 'C', 10211, "Quality"},
    {"Marker", 'K', 10242, "Marker Outlines"},
    {"Reuse Crackle", 'K', 10244, "Reuse Crackle"},
    {"Marker Flatness", 'S', 10248, "Flatness"},
    {"Marker Simplicity", 'S', 10254, "Simplicity"},
    {"Marker Crack Size", 'S', 10260, "Crack Size"},
    {"Marker Thickness", 'S', 10266, "Thickness"},
    {"Marker Minimum Difference", 'S', 10272, "Minimum Difference"},
    {"Marker Antialias", 'S', 10276, "Antialias"},
    {"Marker Transparency", 'S', 10282, "Transparency"},
    {"Shadow", 'K', 10046, "Use Shadow"},
    {"Shadow Threshold", 'S', 10050, "Threshold"},
    {"Shadow Antialias", 'S', 10055, "Antialias"},
    {"Shadow Tint Foreground", 'K', 10061, "Tint"},
    {"Shadow Transparency", 'S', 10062, "Transparency"},
    {"Woodcut", 'K', 10243, "Woodcut"},
    {"Woodcut Threshold", 'S', 10245, "Threshold"},
    {"Woodcut Sensitivity", 'S', 10251, "Sensitivity"},
    {"Woodcut Strength", 'S', 10257, "Strength"},
    {"Woodcut Thickness", 'S', 10263, "Thickness"},
    {"Woodcut Antialias", 'S', 10269, "Antialias"},
    {"Woodcut Tint Foreground", 'K', 10275, "Tint"},
    {"Woodcut Transparency", 'S', 10279, "Transparency"},
    {"Woodcut Outline Quality", 'C', 10285, "Quality"},
    {"Scratchboard", 'K', 10287, "Scratchboard"},
    {"Scratchboard Threshold", 'S', 10289, "Threshold"},
    {"Scratchboard Style", 'C', 10294, "Style"},
    {"Scratchboard Detail", 'S', 10299, "Detail"},
    {"Scratchboard Focus", 'S', 10305, "Focus"},
    {"Scratchboard Antialias", 'S', 10311, "Antialias"},
    {"Scratchboard Tint Foreground", 'K', 10317, "Tint"},
    {"Scratchboard Transparency", 'S', 10321, "Transparency"},
    {"Conte", 'K', 10288, "Conte"},
    {"Conte Light Color", 'B', 10292, "Light Color"},
    {"Conte Light Strength", 'S', 10296, "Light Strength"},
    {"Conte Light Thickness", 'S', 10302, "Light Thickness"},
    {"Conte Dark Strength", 'S', 10308, "Dark Strength"},
    {"Conte Dark Thickness", 'S', 10314, "Dark Thickness"},
    {"Conte Transparency", 'S', 10318, "Transparency"},
    {"Conte Outline Quality", 'C', 10324, "Quality"},
    {"Stipple", 'K', 10014, "Use Stipple"},
    {"Stipple Density", 'S', 10018, "Density"},
    {"Stipple Thresh", 'S', 10024, "Threshold"},
    {"Stipple Dot Size", 'S', 10030, "Dot Size"},
    {"Stipple Transparency", 'S', 10036, "Transparency"},
    {"Duotone", 'K', 10065, "Use Duotone"},
    {"Duotone Lightest Color", 'B', 10066, "Light Color"},
    {"Duotone Darkest Color", 'B', 10068, "Dark Color"},
    {"Airbrush Brush Size", 'S', 10088, "Brush Size"},
    {"Airbrush Light Mix", 'S', 10091, "Light Mix"},
    {"Airbrush Strength", 'S', 10094, "Strength"},
    {"Bristle Presharpen", 'S', 10147, "Pre-Sharpen"},
    {"Bristle Brush Size", 'S', 10150, "Brush Size"},
    {"Bristle Postsharpen", 'S', 10153, "Post-Sharpen"},
    {"Bristle Quality", 'C', 10156, "Quality"},
    {"Crackle Flatness", 'S', 10097, "Flatness"},
    {"Crackle Simplicity", 'S', 10100, "Simplicity"},
    {"Crackle Crack Size", 'S', 10103, "Crack Size"},
    {"Crackle Strength", 'S', 10106, "Strength"},
    {"Droplet Brush Size", 'S', 10141, "Brush Size"},
    {"Droplet Strength", 'S', 10144, "Strength"},
    {"Gouache Preblur", 'S', 10109, "Pre-Blur"},
    {"Gouache Presharpen", 'S', 10112, "Pre-Sharpen"},
    {"Gouache Brush Size", 'S', 10115, "Brush Size"},
    {"Gouache Postsharpen", 'S', 10118, "Post-Sharpen"},
    {"Gouache Quality", 'C', 10121, "Quality"},
    {"Poster Paint1", 'S', 10123, "Poster Paint 1"},
    {"Poster Paint2", 'S', 10126, "Poster Paint 2"},
    {"Poster Paint Blend", 'S', 10129, "Poster Paint Blend"},
    {"Poster Paint Foreground", 'S', 10132, "Foreground"},
    {"Poster Paint Radius", 'S', 10135, "Radius"},
    {"Poster Paint Contrast", 'S', 10138, "Contrast"},
    {"Edge Color", 'B', 10233, "Edge Color"},
    {"Background Color", 'B', 10235, "Background Color"},
    {"Edge Width", 'S', 10237, "Edge Width"},
    {"Invert", 'K', 10240, "Invert"},
    {"Color Flow", 'K', 10241, "Colorflow"},
    {"Type", 'C', 10216, "Type"},
    {"Light Color", 'B', 10218, "Light Color"},
    {"Mid Color", 'B', 10220, "Mid Color"},
    {"Dark Color", 'B', 10222, "Dark Color"},
    {"Level", 'S', 10224, "Level"},
    {"Color Width", 'S', 10227, "Color Width"},
    {"Antialias", 'S', 10230, "Antialias"},
    {"Offset", 'S', 10213, "Offset"},
    {"Outlines Only", 'K', 10178, "Outline Only"},
    {"Background Color", 'B', 10181, "Background Color"},
    {"Blend With Original", 'S', 10058, "Blend With Original"},
};

// Checks in order that the window exists, has dynamic type T and carries the given window name,
// and returns an AssertionResult whose message says which check failed, so EXPECT_TRUE and
// ASSERT_TRUE report the reason.
template <class T>
::testing::AssertionResult Is(wxWindow* window, const char* name)
{
    // Tested first because the name checks below dereference the window.
    if (!window)
        return ::testing::AssertionFailure() << "no window";
    // A window of another class is reported with its name, which helps tell which window sits at
    // the id.
    if (!dynamic_cast<T*>(window))
        return ::testing::AssertionFailure() << "window of the wrong class, named " << window->GetName();
    // This is the wx window name, not the visible label; labels are compared separately in the
    // test.
    if (window->GetName() != name)
        return ::testing::AssertionFailure() << "named " << window->GetName() << ", not " << name;
    return ::testing::AssertionSuccess();
}

}  // namespace

// Walks kRows and, for each kind, looks up the label id and the value ids derived from it under
// the main window, then checks each window's class, name and label.
TEST_F(XvfbLayout, EveryControlIdResolvesToItsClassAndLabel)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.parameter);
        const int n = row.labelId;
        // A zero valueId means the value window follows the label: "Flatness" with label 10070
        // gives field 10071 and slider 10072.
        const int value = row.valueId ? row.valueId : n + 1;
        switch (row.kind) {
        case 'R':
            // The book row has no label text in kRows, so only its class and name are checked.
            EXPECT_TRUE(Is<wxChoicebook>(Find(n), ""));
            break;
        case 'K':
            // ASSERT rather than EXPECT, since the next line calls GetLabel on the found window
            // and must not run on a null or wrong window.
            ASSERT_TRUE(Is<wxCheckBox>(Find(n), "check"));
            EXPECT_EQ(Find(n)->GetLabel(), row.label);
            break;
        default:
            // S, C and B rows all start with a static text whose label is the row's label text.
            ASSERT_TRUE(Is<wxStaticText>(Find(n), "staticText"));
            EXPECT_EQ(Find(n)->GetLabel(), row.label);
            if (row.kind == 'S') {
                EXPECT_TRUE(Is<wxTextCtrl>(Find(value), "text"));
                // The slider sits one id after the text field, so two after the label when valueId
                // is left at 0.
                EXPECT_TRUE(Is<wxSlider>(Find(value + 1), "slider"));
            } else if (row.kind == 'C') {
                EXPECT_TRUE(Is<wxChoice>(Find(value), "choice"));
            } else {
                // Asserted so that the cast on the next line yields a button before its channels
                // are read.
                ASSERT_TRUE(Is<QV::Host::Param::ColorButton>(Find(value), "colorButton"));
                const auto* button = dynamic_cast<QV::Host::Param::ColorButton*>(Find(value));
                // Exact floating comparison of the channel sum with 3.0, which the message takes
                // as the starting white.
                EXPECT_EQ(button->red + button->green + button->blue, 3.0) << "starts white";
            }
        }
    }
}

// Checks the item strings and their order for each choice, and that no item is selected, so
// GetSelection gives wxNOT_FOUND on the freshly built layout.
TEST_F(XvfbLayout, ChoicesListTheirItemsInOrderWithNoneSelected)
{
    const struct {
        int id;
        // Expected strings in the order GetString must return them.
        std::vector<const char*> items;
    } cases[] = {
        {10159, {"Gaussian", "Box", "Supersmart", "None"}},
        {10161, {"Gaussian", "Box", "Supersmart", "None"}},
        {10054, {"Lighter 1", "Lighter 2"}},
        {10217, {"Goth 1", "Goth 2"}},
        {10295, {"Rough", "Smooth"}},
        {10043, {"Fast", "High"}},
        {10325, {"Fast", "High"}},
    };
    // The ids follow from kRows: 10159 is "Blur Type"'s explicit value id, 10161 is "Outline Blur
    // Type"'s label 10160 plus one, and 10054, 10217, 10295, 10043 and 10325 are one past the
    // labels of "Lighter Type", "Type", "Scratchboard Style", "Dot Quality" and "Conte Outline
    // Quality".
    for (const auto& c : cases) {
        auto* choice = dynamic_cast<wxChoice*>(Find(c.id));
        ASSERT_NE(choice, nullptr) << c.id;
        // The count is asserted before the loop so GetString is never called past the last item.
        ASSERT_EQ(choice->GetCount(), c.items.size()) << c.id;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(choice->GetString(i), c.items[i]) << c.id;
        EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND) << c.id;
    }
}
