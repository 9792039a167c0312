// The definer role of ZintraPlugin: typed entries appended to the definition
// target, and the seven entries of a blur group.
#include <utility>

#include "host/param/ParamTypes.h"
#include "plugin/PluginErrors.h"
#include "plugin/ZintraPlugin.h"

namespace Plugin {

using QV::Host::Param::ParameterEntry;
using QV::Host::Param::ParamFlag;
using QV::Host::Param::ParamKind;
using QV::Host::Param::ValueRecord;

namespace {

// Appends typed parameter entries to the definition target. Each Add method checks for a target
// and builds a ParameterEntry of one kind. It then fills the entry's current, default, slider and
// hard records through SetRecords, which sets the current value equal to the default, and appends
// the entry. Choices carry parallel lists of codes and labels. BlurGroupKeys::Define lays out a
// blur group as seven entries in a row.
void SetRecords(ParameterEntry& e, const ValueRecord& value, const ValueRecord& sliderMin,
                const ValueRecord& sliderMax, const ValueRecord& hardMin, const ValueRecord& hardMax)
{
    e.value = value;
    e.defaultValue = value;
    e.sliderMin = sliderMin;
    e.sliderMax = sliderMax;
    e.hardMin = hardMin;
    e.hardMax = hardMax;
}

}  // namespace

ZintraPlugin::ZintraPlugin(const Parameters* parameters, Plugin::Host* host, Parameters* definitionTarget)
    : parameters_(parameters), definitionTarget_(definitionTarget), host_(host), styles_(&BuiltStyles())
{
}

ZintraPlugin::Parameters& ZintraPlugin::Target() const
{
    // Every Add method except AddChoiceV reaches the target through here. A missing target
    // therefore throws ParameterError before any entry is built.
    if (!definitionTarget_)
        throw ParameterError("A parameter was defined without a parameter set to define it in.");
    return *definitionTarget_;
}

void ZintraPlugin::AddInt(std::uint32_t key, const std::string& name, std::int32_t value, std::int32_t sliderMin,
                          std::int32_t sliderMax, std::int32_t hardMin, std::int32_t hardMax)
{
    Parameters& target = Target();
    ParameterEntry e(ParamKind::Int, name, key, 0, 0);
    SetRecords(e, ValueRecord::Int(value), ValueRecord::Int(sliderMin), ValueRecord::Int(sliderMax),
               ValueRecord::Int(hardMin), ValueRecord::Int(hardMax));
    target.Append(std::move(e));
}

void ZintraPlugin::AddDouble(std::uint32_t key, const std::string& name, double value, double sliderMin,
                             double sliderMax, double hardMin, double hardMax)
{
    Parameters& target = Target();
    ParameterEntry e(ParamKind::Double, name, key, 0, 0);
    SetRecords(e, ValueRecord::Double(value), ValueRecord::Double(sliderMin), ValueRecord::Double(sliderMax),
               ValueRecord::Double(hardMin), ValueRecord::Double(hardMax));
    target.Append(std::move(e));
}

void ZintraPlugin::AddPercent(std::uint32_t key, const std::string& name, double fraction)
{
    Parameters& target = Target();
    // The entry is flagged NotScaled and its value is stored in percent, so fraction 0.25 becomes
    // 25, inside 0..100.
    ParameterEntry e(ParamKind::Double, name, key, 0, ParamFlag::NotScaled);
    const ValueRecord lo = ValueRecord::Double(0.0), hi = ValueRecord::Double(100.0);
    SetRecords(e, ValueRecord::Double(fraction * 100.0), lo, hi, lo, hi);
    target.Append(std::move(e));
}

void ZintraPlugin::AddBool(std::uint32_t key, const std::string& name, bool value)
{
    Parameters& target = Target();
    ParameterEntry e(ParamKind::Bool, name, key, 0, 0);
    const ValueRecord lo = ValueRecord::Bool(false), hi = ValueRecord::Bool(true);
    SetRecords(e, ValueRecord::Bool(value), lo, hi, lo, hi);
    target.Append(std::move(e));
}

void ZintraPlugin::AddColor(std::uint32_t key, const std::string& name, double r, double g, double b)
{
    Parameters& target = Target();
    ParameterEntry e(ParamKind::Color, name, key, 0, 0);
    const ValueRecord c = ValueRecord::Color(r, g, b);
    // A colour has no range, so all five records carry the default colour.
    SetRecords(e, c, c, c, c, c);
    target.Append(std::move(e));
}

bool ZintraPlugin::AddChoiceV(std::uint32_t key, std::int32_t choiceType, const std::int32_t* codes,
                              const std::string& name, std::int32_t defaultIndex, const char* const* labels)
{
    // Unlike the other Add methods, this one reports a missing target by returning false;
    // AddChoice turns that into the throw.
    if (!definitionTarget_)
        return false;
    ParameterEntry e(ParamKind::Choice, name, key, choiceType, 0);
    // Labels end at the first null. A null label list gives a choice with no labels.
    for (const char* const* label = labels; label && *label; ++label) {
        std::int32_t code = 0;
        // Codes are taken in step with the labels while they are nonzero. Once a 0 code or a null
        // list is met, the pointer stops advancing and every remaining label gets code 0.
        if (codes && *codes != 0)
            code = *codes++;
        e.choiceCodes.push_back(code);
        e.choiceLabels.emplace_back(*label);
    }
    // The range runs to the label count, not the last index.
    const auto count = static_cast<std::int32_t>(e.choiceLabels.size());
    // Four labels give the range 0..4.
    const ValueRecord lo = ValueRecord::Int(0), hi = ValueRecord::Int(count);
    SetRecords(e, ValueRecord::Int(defaultIndex), lo, hi, lo, hi);
    definitionTarget_->Append(std::move(e));
    return true;
}

void ZintraPlugin::AddChoice(std::uint32_t key, std::int32_t choiceType, const std::int32_t* codes,
                             const std::string& name, std::int32_t defaultIndex,
                             std::initializer_list<const char*> labels)
{
    // The initializer list has no null terminator for AddChoiceV to stop at, so one is appended.
    std::vector<const char*> list(labels.begin(), labels.end());
    list.push_back(nullptr);
    if (!AddChoiceV(key, choiceType, codes, name, defaultIndex, list.data()))
        Target();  // throws: there is no definition target
}

void BlurGroupKeys::Define(const std::int32_t* blurTypeCodes, const std::int32_t* qualityCodes,
                           ZintraPlugin& definer, const std::string& groupName, std::int32_t defaultType,
                           std::int32_t defaultRadius, std::int32_t defaultThresh) const
{
    // The seven entries are appended in this fixed order, each named with the group name plus a
    // suffix. The label order must match the code order in blurTypeCodes.
    definer.AddChoice(typeKey, static_cast<std::int32_t>(typeChoiceType), blurTypeCodes, groupName + " Type",
                      defaultType, {"Gaussian", "Box", "Supersmart", "None"});
    definer.AddInt(radiusKey, groupName + " Radius", defaultRadius, 0, 30, 0, 30);
    definer.AddInt(threshKey, groupName + " Thresh", defaultThresh, 1, 35, 1, 35);
    // Quality defaults to index 1, which is High.
    definer.AddChoice(qualityKey, static_cast<std::int32_t>(qualityChoiceType), qualityCodes,
                      groupName + " Quality", 1, {"Fast", "High"});
    // Blurring defaults to 25 percent. The two radii slide over 0..30 within a hard range of
    // 0..100.
    definer.AddPercent(blurringKey, groupName + " Blurring", 0.25);
    definer.AddInt(testRadiusKey, groupName + " Test Radius", 5, 0, 30, 0, 100);
    definer.AddInt(blurRadiusKey, groupName + " Blur Radius", 10, 0, 30, 0, 100);
}

}  // namespace Plugin
