#include <kodb/symbols/dim_styles/plot_config_rules.h>

#include "foundation/strings/ascii_case.h"

namespace {

// The rule set being asked; the rules have no argument of their own.
// Thread rule: each thread's own check.
thread_local const QvHcRules* gChecking = nullptr;

bool namedCaseless(const char16_t* expected)
{
    const std::u16string& name = gChecking ? gChecking->plotCfg() : std::u16string();
    return kodb::equalsAsciiNoCase(name, expected);
}

Tarn::ErrorStatus rulePlotCfgIsIn(bool& result)
{
    result = namedCaseless(u"in");
    return Tarn::eOk;
}

Tarn::ErrorStatus rulePlotCfgIsMm(bool& result)
{
    result = namedCaseless(u"mm");
    return Tarn::eOk;
}

Tarn::ErrorStatus rulePlotCfgIsNone(bool& result)
{
    result = namedCaseless(u"None");
    return Tarn::eOk;
}

Tarn::ErrorStatus rulePlotToFile(bool& result)
{
    result = gChecking && gChecking->getPlotToFile();
    return Tarn::eOk;
}

constexpr RuleMethodMappingStruct kPlotMethods[] = {
    {0, rulePlotCfgIsIn},   {1, rulePlotCfgIsMm}, {2, rulePlotCfgIsNone},
    {3, rulePlotCfgIsNone}, {4, rulePlotToFile},  {5, nullptr},
};

} // namespace

const RuleMethodMappingStruct* QvHcRules::methodTable()
{
    return kPlotMethods;
}

Tarn::ErrorStatus QvHcRules::LoadRules(std::int32_t kind, const RuleKeyMappingStruct* keys)
{
    return KoDmRules::LoadRules(kind, kPlotMethods, keys);
}

Tarn::ErrorStatus QvHcRules::OnState(std::int32_t key, bool& result)
{
    gChecking = this;
    if (mPlotCfg.empty())
        return Tarn::eNullObjectPointer;
    return check(2, key, result);
}

Tarn::ErrorStatus QvHcRules::PTFCheckBox(std::int32_t key, bool& result)
{
    gChecking = this;
    return check(2, key, result);
}
