// The effect's 152 parameters as one table of data, defined in index order by
// ZintraPlugin::DefineParameters. Names are the labels, preset line names and
// settings keys; do not change them. Two names occur twice ("Level" at 15 and
// 132, "Background Color" at 117 and 151): stored files match entries by
// name, so each pair shares one stored value, and that is kept as it is.
#include <span>
#include <string>
#include <vector>

#include "plugin/FourCharCode.h"
#include "plugin/ZintraPlugin.h"

namespace Plugin {

namespace {

// Lists every parameter as a constexpr-built Row and defines them by walking the table in order.
// DefineParameters switches on each row's kind and calls the matching ZintraPlugin Add method.
// Choice and blur-group rows go through helpers that turn four-character strings into codes. A Row
// carries every field that any kind needs, so some fields change meaning by kind. Each BlurGroup
// row becomes seven entries, which is why the index comments jump ahead after every group.
enum class RowKind { Int, Double, Percent, Bool, Color, Choice, BlurGroup };

// Holds a choice label's display text and the four-character string that CodesOf turns into its
// code.
struct Label {
    const char* text;
    const char* code;
};

// These are the seven key strings of one blur group, in the order BlurGroupKeys::Define appends
// its entries. DefineGroup adds the two shared choice types.
struct GroupKeys {
    const char* type;
    const char* radius;
    const char* thresh;
    const char* quality;
    const char* blurring;
    const char* testRadius;
    const char* blurRadius;
};

// Unset fields keep their zero defaults. A Percent row's zero ranges are never read, because
// AddPercent fixes 0..100.
struct Row {
    RowKind kind;
    // This is null only for blur groups, whose keys come from group.
    const char* key = nullptr;
    const char* name;
    double value = 0.0;  // default; red for a colour; label index for a choice; type for a blur group
    double sliderMin = 0.0, sliderMax = 0.0, hardMin = 0.0, hardMax = 0.0;
    double green = 0.0, blue = 0.0;  // a colour's; a blur group's radius and thresh
    const char* choiceType = nullptr;
    // Views one of the namespace-scope label arrays.
    std::span<const Label> labels{};
    const GroupKeys* group = nullptr;
};

// The five-argument form uses the slider range as the hard range too.
constexpr Row Int(const char* key, const char* name, int value, int lo, int hi)
{
    return Row{RowKind::Int, key, name, double(value), double(lo), double(hi), double(lo), double(hi)};
}
// The seven-argument form takes a separate hard range. For example, Flatness slides over 0..50 but
// accepts 0..100.
constexpr Row Int(const char* key, const char* name, int value, int lo, int hi, int hardLo, int hardHi)
{
    return Row{RowKind::Int, key, name, double(value), double(lo), double(hi), double(hardLo), double(hardHi)};
}
constexpr Row Double(const char* key, const char* name, double value, double lo, double hi)
{
    return Row{RowKind::Double, key, name, value, lo, hi, lo, hi};
}
constexpr Row Percent(const char* key, const char* name, double fraction)
{
    // Only the fraction is kept, because AddPercent supplies the range.
    return Row{RowKind::Percent, key, name, fraction};
}
constexpr Row Bool(const char* key, const char* name, bool value)
{
    // The value is stored as 1.0 or 0.0, and DefineParameters reads any nonzero value as true.
    return Row{RowKind::Bool, key, name, value ? 1.0 : 0.0};
}
constexpr Row Color(const char* key, const char* name, double r, double g, double b)
{
    // value holds the red component.
    Row row{RowKind::Color, key, name, r};
    row.green = g;
    row.blue = b;
    return row;
}
constexpr Row Choice(const char* key, const char* name, const char* type, int value, std::span<const Label> labels)
{
    Row row{RowKind::Choice, key, name, double(value)};
    row.choiceType = type;
    row.labels = labels;
    return row;
}
constexpr Label QualityLabels[] = {{"Fast", "ZIfa"}, {"High", "ZIhi"}};
// Every quality choice uses type "ZITq" and defaults to index 1, which is High.
constexpr Row Quality(const char* key, const char* name) { return Choice(key, name, "ZITq", 1, QualityLabels); }
constexpr Row Group(const char* name, const GroupKeys& keys, int type, int radius, int thresh)
{
    // A group row has no key of its own. Its default type index sits in value, its radius in green
    // and its thresh in blue.
    Row row{RowKind::BlurGroup, nullptr, name, double(type)};
    row.green = radius;
    row.blue = thresh;
    row.group = &keys;
    return row;
}

// Defaults given in single precision and stored widened to double.
constexpr double F(float v) { return static_cast<double>(v); }

// Every blur group's Type entry uses this array through DefineGroup.
constexpr Label BlurTypeLabels[] = {{"Gaussian", "ZIga"}, {"Box", "ZIbx"}, {"Supersmart", "ZIss"}, {"None", "ZIno"}};
constexpr Label LighterTypeLabels[] = {{"Lighter1", "Zil1"}, {"Lighter2", "Zil2"}};
// Label order is the choice index order, so a row's default index picks from its array. Roto's
// default 0 is Flat Shaded.
constexpr Label RotoLabels[] = {
    {"Flat Shaded", "ZIfs"}, {"Flat Detailed", "ZIfd"}, {"Airbrush", "ZIAb"}, {"Blacklight Edges", "ZIbe"},
    {"Bristle", "ZIBb"},     {"Crackle", "ZIKb"},       {"Droplet", "ZIRb"},  {"Goth", "ZIgo"},
    {"Gouache", "ZIGb"},     {"Heat Vision", "ZIHV"},   {"Poster Paint", "ZIPb"}, {"No Roto", "ZInr"}};
constexpr Label ScratchboardStyleLabels[] = {{"Rough", "ZiSR"}, {"Smooth", "ZiSS"}};
constexpr Label GothTypeLabels[] = {{"Goth1", "ZIg1"}, {"Goth2", "ZIg2"}};

// These are each group's seven keys in GroupKeys order. Blur's radius and thresh keys are "Rds "
// and "Thsh", unlike the ZI pattern of the others.
constexpr GroupKeys BlurKeys{"ZIUt", "Rds ", "Thsh", "ZIUq", "ZIU1", "ZIU2", "ZIU3"};
constexpr GroupKeys OutlineBlurKeys{"ZINt", "ZINr", "ZINh", "ZINq", "ZIN1", "ZIN2", "ZIN3"};
constexpr GroupKeys EdgesBlurKeys{"ZILt", "ZILr", "ZILh", "ZILq", "ZIL1", "ZIL2", "ZIL3"};
constexpr GroupKeys GothBlurKeys{"ZIOt", "ZIOr", "ZIOh", "ZIOq", "ZIO1", "ZIO2", "ZIO3"};
constexpr GroupKeys HeatVisionBlurKeys{"ZIHt", "ZIHr", "ZIHh", "ZIHq", "ZIH1", "ZIH2", "ZIH3"};

// Row order sets entry indices. Inserting or moving a row shifts every later index, and each Group
// row takes seven indices.
const Row Table[] = {
    Group("Blur", BlurKeys, 1, 3, 15),                                             // 0-6
    Percent("Zili", "Lighter", 0.0),                                               // 7
    Choice("Zilt", "Lighter Type", "ZITL", 1, LighterTypeLabels),                  // 8
    Choice("ZIro", "Roto", "ZITr", 0, RotoLabels),                                 // 9
    Int("ZIfl", "Flatness", 10, 0, 50, 0, 100),                                    // 10
    Int("ZIsm", "Simplicity", 20, 0, 25),
    Double("ZIrs", "Roto1 Strength", 1.0, 0.0, 5.0),
    Quality("ZIrq", "Roto Quality"),
    Percent("ZIrS", "Roto2 Strength", 1.0),
    Percent("ZIle", "Level", 0.5),                                                 // 15
    Bool("ZItf", "Temporal Fix", true),
    Bool("ZIHb", "Halftone", false),
    Int("ZIDs", "Dot Size", 3, 1, 30),
    Double("Ang1", "Red Angle", 15.0, 0.0, 90.0),
    Double("Ang2", "Green Angle", 75.0, 0.0, 90.0),                                // 20
    Double("Ang3", "Blue Angle", 0.0, 0.0, 90.0),
    Percent("ZIHy", "Halftone Transparency", 0.0),
    Quality("ZIDq", "Dot Quality"),
    Bool("ZIob", "Use Outline Blur", false),
    Color("ZIco", "Outline Color", 0.0, 0.0, 0.0),                                 // 25
    Group("Outline Blur", OutlineBlurKeys, 1, 3, 15),                              // 26-32
    Bool("ZIFb", "Soft", false),                                                   // 33
    Percent("ZIFt", "Soft Strength", 0.0),
    Int("ZIFk", "Soft Thickness", 2, 1, 30),                                       // 35
    Percent("ZIFy", "Soft Transparency", 0.0),
    Quality("ZIFq", "Soft Outline Quality"),
    Bool("ZICb", "Comic", true),
    Percent("ZICs", "Comic Sensitivity", F(0.6f)),
    Percent("ZICt", "Comic Strength", F(0.6f)),                                    // 40
    Int("ZICk", "Comic Thickness", 2, 1, 30),
    Percent("ZICa", "Comic Antialias", 1.0),
    Percent("ZICy", "Comic Transparency", 0.0),
    Quality("ZICq", "Comic Outline Quality"),
    Bool("ZIMb", "Marker", false),                                                 // 45
    Bool("ZIMc", "Reuse Crackle", true),
    Int("ZIMf", "Marker Flatness", 5, 0, 30),
    Int("ZIMi", "Marker Simplicity", 5, 0, 25),
    Int("ZIMs", "Marker Crack Size", 8, 1, 30),
    Int("ZIMk", "Marker Thickness", 3, 1, 20),                                     // 50
    Int("ZIMd", "Marker Minimum Difference", 10, 1, 20),
    Percent("ZIMa", "Marker Antialias", 1.0),
    Percent("ZIMy", "Marker Transparency", 0.0),
    Bool("ZIWb", "Shadow", false),
    Percent("ZIWt", "Shadow Threshold", 0.5),                                      // 55
    Percent("ZIWa", "Shadow Antialias", 1.0),
    Bool("ZItt", "Shadow Tint Foreground", false),
    Percent("ZIWy", "Shadow Transparency", 0.0),
    Bool("ZiWb", "Woodcut", false),
    Percent("ZiWt", "Woodcut Threshold", 0.5),                                     // 60
    Percent("ZiWs", "Woodcut Sensitivity", 0.5),
    Percent("ZiWS", "Woodcut Strength", 0.5),
    Int("ZiWT", "Woodcut Thickness", 3, 1, 30),
    Percent("ZiWa", "Woodcut Antialias", 1.0),
    Bool("ZiWf", "Woodcut Tint Foreground", false),                                // 65
    Percent("ZiWy", "Woodcut Transparency", 0.0),
    Quality("ZiWq", "Woodcut Outline Quality"),
    Bool("ZiSb", "Scratchboard", false),
    Percent("ZiSt", "Scratchboard Threshold", 0.5),
    Choice("ZiSs", "Scratchboard Style", "ZITs", 0, ScratchboardStyleLabels),      // 70
    Double("ZiSd", "Scratchboard Detail", 4.75, 0.0, 5.0),
    Int("ZiSo", "Scratchboard Focus", 3, 1, 30),
    Percent("ZiSa", "Scratchboard Antialias", 0.5),
    Bool("ZiSf", "Scratchboard Tint Foreground", false),
    Percent("ZiSy", "Scratchboard Transparency", 0.0),                             // 75
    Bool("ZiCb", "Conte", false),
    Color("ZiCc", "Conte Light Color", 1.0, 1.0, 1.0),
    Percent("ZiCs", "Conte Light Strength", 0.5),
    Int("ZiCt", "Conte Light Thickness", 2, 1, 30),
    Percent("ZiCS", "Conte Dark Strength", 0.5),                                   // 80
    Int("ZiCT", "Conte Dark Thickness", 3, 1, 30),
    Percent("ZiCp", "Conte Transparency", 0.0),
    Quality("ZiCy", "Conte Outline Quality"),
    Bool("ZIEb", "Stipple", false),
    Percent("ZIEd", "Stipple Density", 0.5),                                       // 85
    Percent("ZIEt", "Stipple Thresh", 0.5),
    Int("ZIEs", "Stipple Dot Size", 1, 1, 30),
    Percent("ZIEy", "Stipple Transparency", 0.0),
    Bool("ZIOb", "Duotone", false),
    Color("ZIOl", "Duotone Lightest Color", 1.0, 1.0, 1.0),                        // 90
    Color("ZIOd", "Duotone Darkest Color", 0.0, 0.0, 0.0),
    Int("ZIAs", "Airbrush Brush Size", 8, 1, 50, 1, 100),
    Percent("ZIAl", "Airbrush Light Mix", F(0.4f)),
    Double("ZIAt", "Airbrush Strength", 1.5, 0.0, 5.0),
    Double("ZIB0", "Bristle Presharpen", 5.0, 0.0, 10.0),                          // 95
    Int("ZIBs", "Bristle Brush Size", 3, 1, 25),
    Double("ZIB1", "Bristle Postsharpen", 0.5, 0.0, 4.0),
    Quality("ZIBq", "Bristle Quality"),
    Int("ZIKf", "Crackle Flatness", 10, 0, 30),
    Int("ZIKi", "Crackle Simplicity", 10, 0, 25),                                  // 100
    Int("ZIKs", "Crackle Crack Size", 5, 1, 30),
    Double("ZIKt", "Crackle Strength", 1.0, 0.0, 5.0),
    Int("ZIRr", "Droplet Brush Size", 3, 1, 50, 1, 100),
    Double("ZIRt", "Droplet Strength", F(0.85f), 0.0, 5.0),
    Int("ZIG0", "Gouache Preblur", 8, 1, 50),                                      // 105
    Double("ZIG2", "Gouache Presharpen", 0.75, 0.0, 10.0),
    Int("ZIGs", "Gouache Brush Size", 3, 1, 25),
    Double("ZIG1", "Gouache Postsharpen", 0.25, 0.0, 4.0),
    Quality("ZIGq", "Gouache Quality"),
    Int("ZIp1", "Poster Paint1", 6, 2, 25),                                        // 110
    Int("ZIp2", "Poster Paint2", 6, 2, 25),
    Percent("ZIPl", "Poster Paint Blend", 0.5),
    Percent("ZIPf", "Poster Paint Foreground", F(0.85f)),
    Int("ZIPr", "Poster Paint Radius", 10, 1, 50, 1, 100),
    Percent("ZIPc", "Poster Paint Contrast", 0.5),                                 // 115
    Color("ZIec", "Edge Color", 1.0, 0.0, F(0.35f)),
    Color("ZIbc", "Background Color", 0.0, 0.0, 0.0),
    Int("ZIew", "Edge Width", 3, 1, 5),
    Bool("ZIin", "Invert", false),
    Group("Edges Blur", EdgesBlurKeys, 1, 4, 20),                                  // 120-126
    Bool("ZIcf", "Color Flow", false),                                              // 127
    Choice("ZIgt", "Type", "ZITg", 0, GothTypeLabels),
    Color("ZIcl", "Light Color", 1.0, 1.0, 1.0),
    Color("ZIcm", "Mid Color", 1.0, F(0.1f), F(0.15f)),                            // 130
    Color("ZIcd", "Dark Color", 0.0, 0.0, 0.0),
    Percent("ZIgl", "Level", 0.5),
    Percent("ZIcw", "Color Width", 0.5),
    Percent("AntA", "Antialias", 1.0),
    Group("Goth Blur", GothBlurKeys, 0, 2, 18),                                    // 135-141
    Double("Ofst", "Offset", 0.0, -180.0, 180.0),                                  // 142
    Group("Heat Vision Blur", HeatVisionBlurKeys, 1, 3, 15),                       // 143-149
    Bool("ZIoo", "Outlines Only", false),                                          // 150
    Color("BckC", "Background Color", 1.0, 1.0, 1.0),                              // 151
};

// Makes one code per label, in label order, so codes and labels stay parallel.
std::vector<std::int32_t> CodesOf(std::span<const Label> labels)
{
    std::vector<std::int32_t> codes;
    for (const Label& l : labels)
        codes.push_back(static_cast<std::int32_t>(FourCharCode(l.code)));
    return codes;
}

void DefineChoice(ZintraPlugin& definer, const Row& row)
{
    // Codes and labels are built as parallel arrays. The labels are null-terminated for
    // AddChoiceV.
    const std::vector<std::int32_t> codes = CodesOf(row.labels);
    std::vector<const char*> labels;
    for (const Label& l : row.labels)
        labels.push_back(l.text);
    labels.push_back(nullptr);
    // DefineParameters has checked the definition target, so this appends.
    definer.AddChoiceV(FourCharCode(row.key), static_cast<std::int32_t>(FourCharCode(row.choiceType)), codes.data(),
                       row.name, static_cast<std::int32_t>(row.value), labels.data());
}

void DefineGroup(ZintraPlugin& definer, const Row& row)
{
    const GroupKeys& k = *row.group;
    // Nine values: the group's own keys plus the shared choice types, "ZITb" for the type and
    // "ZITq" for the quality, which is the same type as the Quality rows.
    const BlurGroupKeys keys{FourCharCode(k.type),     FourCharCode("ZITb"),    FourCharCode(k.radius),
                             FourCharCode(k.thresh),   FourCharCode(k.quality), FourCharCode("ZITq"),
                             FourCharCode(k.blurring), FourCharCode(k.testRadius), FourCharCode(k.blurRadius)};
    // Built fresh for each group from the shared label arrays.
    const std::vector<std::int32_t> typeCodes = CodesOf(BlurTypeLabels);
    const std::vector<std::int32_t> qualityCodes = CodesOf(QualityLabels);
    // Radius and thresh come from green and blue. Goth Blur, for example, gets type 0 (Gaussian),
    // radius 2 and thresh 18.
    keys.Define(typeCodes.data(), qualityCodes.data(), definer, row.name, static_cast<std::int32_t>(row.value),
                static_cast<std::int32_t>(row.green), static_cast<std::int32_t>(row.blue));
}

}  // namespace

void ZintraPlugin::DefineParameters()
{
    // Throws ParameterError when there is no target, before any row is appended, so a missing
    // target never leaves a partial list.
    Target();  // nothing is appended to a missing target
    for (const Row& row : Table) {
        // Group rows have no key and get 0; DefineGroup takes its keys from the row's GroupKeys
        // instead.
        const std::uint32_t key = row.key ? FourCharCode(row.key) : 0;
        switch (row.kind) {
        case RowKind::Int:
            AddInt(key, row.name, static_cast<std::int32_t>(row.value), static_cast<std::int32_t>(row.sliderMin),
                   static_cast<std::int32_t>(row.sliderMax), static_cast<std::int32_t>(row.hardMin),
                   static_cast<std::int32_t>(row.hardMax));
            break;
        case RowKind::Double:
            AddDouble(key, row.name, row.value, row.sliderMin, row.sliderMax, row.hardMin, row.hardMax);
            break;
        case RowKind::Percent:
            AddPercent(key, row.name, row.value);
            break;
        case RowKind::Bool:
            // Bool rows hold only 1.0 or 0.0.
            AddBool(key, row.name, row.value != 0.0);
            break;
        case RowKind::Color:
            AddColor(key, row.name, row.value, row.green, row.blue);
            break;
        case RowKind::Choice:
            DefineChoice(*this, row);
            break;
        case RowKind::BlurGroup:
            DefineGroup(*this, row);
            break;
        }
    }
}

}  // namespace Plugin
