#include <kodb/symbols/dim_styles/dim_style_rules.h>

#include <kodb/symbols/dim_styles/dim_style_table.h>

#include <array>

// The rule table

KoDmRules::KoDmRules(const KoDmRules& other) = default;
KoDmRules& KoDmRules::operator=(const KoDmRules& other) = default;
KoDmRules::~KoDmRules() = default;

Tarn::ErrorStatus KoDmRules::LoadRules(std::int32_t kind, const RuleMethodMappingStruct* methods,
                                       const RuleKeyMappingStruct* keys)
{
    if (!methods || !keys)
        return Tarn::eNotImplementedYet;
    std::int32_t count = 0;
    while (methods[count].method)
        ++count;
    for (const RuleKeyMappingStruct* entry = keys; entry->key != 0; ++entry) {
        if (entry->methodId < 0 || entry->methodId >= count || methods[entry->methodId].methodId != entry->methodId)
            return Tarn::eNotImplementedYet;
        // A key loaded before keeps its rule.
        mRules.emplace(entry->key, std::make_shared<KoDmRule>(kind, methods[entry->methodId].method));
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDmRules::check(std::int32_t kind, std::int32_t key, bool& result)
{
    const auto found = mRules.find(key);
    if (found == mRules.end())
        return Tarn::eNotImplementedYet;
    mPosition = key;
    const KoDmRule& rule = *found->second;
    if (rule.type() != kind || !rule.isImplemented())
        return Tarn::eNotImplementedYet;
    return rule.method()(result);
}

// The dimension style rules

namespace {

// The rule set being checked: the methods read its record and family. Thread rule: each thread's own check.
thread_local KoDmDimstyleRules* gChecking = nullptr;

const KoDbDimStyleTableRecord& style()
{
    return *gChecking->dimstyleData();
}

std::int32_t family()
{
    return gChecking->dimstyleFamily();
}

bool familyIn(std::initializer_list<std::int32_t> families)
{
    const std::int32_t f = family();
    for (const std::int32_t one : families)
        if (f == one)
            return true;
    return false;
}

bool oneOf(std::int32_t value, std::initializer_list<std::int32_t> values)
{
    for (const std::int32_t one : values)
        if (value == one)
            return true;
    return false;
}

bool bothExtensionLinesSuppressed()
{
    return style().dimse1() && style().dimse2();
}

bool bothDimensionLinesSuppressed()
{
    return style().dimsd1() && style().dimsd2();
}

// Tolerances show when they or limits are on, or the gap is negative (a gap that is no number does not count).
bool toleranceShownWithGap()
{
    return style().dimtol() || style().dimlim() || style().dimgap() < 0.0;
}

bool toleranceShown()
{
    return style().dimtol() || style().dimlim();
}

Tarn::ErrorStatus answer(bool& result, bool value)
{
    result = value;
    return Tarn::eOk;
}

Tarn::ErrorStatus ruleAlways(bool& r)
{
    return answer(r, true);
}
Tarn::ErrorStatus ruleFamilyNot5Or6(bool& r)
{
    return answer(r, !familyIn({5, 6}));
}
Tarn::ErrorStatus ruleFamilyNot6(bool& r)
{
    return answer(r, !familyIn({6}));
}
Tarn::ErrorStatus ruleFamilyNot3Or4Or6(bool& r)
{
    return answer(r, !familyIn({3, 4, 6}));
}
Tarn::ErrorStatus ruleFamilyNot5(bool& r)
{
    return answer(r, !familyIn({5}));
}
Tarn::ErrorStatus ruleFamilyNot4To6(bool& r)
{
    return answer(r, !familyIn({4, 5, 6}));
}
Tarn::ErrorStatus ruleFamilyNot1To5(bool& r)
{
    return answer(r, !familyIn({1, 2, 3, 4, 5}));
}
Tarn::ErrorStatus ruleFamilyNot1Or2Or5Or6(bool& r)
{
    return answer(r, !familyIn({1, 2, 5, 6}));
}
Tarn::ErrorStatus ruleFamilyNot3To6(bool& r)
{
    return answer(r, !familyIn({3, 4, 5, 6}));
}
Tarn::ErrorStatus ruleFamilyNot1Or3To6(bool& r)
{
    return answer(r, !familyIn({1, 3, 4, 5, 6}));
}
Tarn::ErrorStatus ruleFamilyNot2Or6(bool& r)
{
    return answer(r, !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleCenterMarkSet(bool& r)
{
    return answer(r, style().dimcen() != 0.0 && !familyIn({1, 2, 5, 6}));
}
Tarn::ErrorStatus ruleDimensionLinesShown(bool& r)
{
    return answer(r, !bothDimensionLinesSuppressed() && !familyIn({3, 4, 5, 6}));
}
Tarn::ErrorStatus ruleDimensionLinesNotBothSuppressed(bool& r)
{
    return answer(r, !bothDimensionLinesSuppressed() && !familyIn({5}));
}
// Radial families (3 and 4) have one extension line: its setting follows the first. The answer is always written.
Tarn::ErrorStatus ruleExtensionLinesByFamily(bool& r)
{
    if (bothExtensionLinesSuppressed())
        return answer(r, false);
    if (familyIn({3, 4}))
        return answer(r, !style().dimse1());
    return answer(r, !familyIn({6}));
}
Tarn::ErrorStatus ruleExtensionLinesShownOutsideRadial(bool& r)
{
    return answer(r, !bothExtensionLinesSuppressed() && !familyIn({3, 4, 5, 6}));
}
Tarn::ErrorStatus ruleExtensionLinesShown(bool& r)
{
    return answer(r, !bothExtensionLinesSuppressed() && !familyIn({3, 4, 6}));
}
Tarn::ErrorStatus ruleGapSet(bool& r)
{
    return answer(r, style().dimgap() != 0.0);
}
Tarn::ErrorStatus ruleScaleSet(bool& r)
{
    return answer(r, style().dimscale() != 0.0);
}
Tarn::ErrorStatus ruleUnitsWithoutFractions(bool& r)
{
    return answer(r, !oneOf(style().dimlunit(), {1, 3, 4, 5, 6}) && !familyIn({6}));
}
Tarn::ErrorStatus ruleUnitsFractional(bool& r)
{
    return answer(r, oneOf(style().dimlunit(), {4, 5}) && !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleUnits3Or4(bool& r)
{
    return answer(r, oneOf(style().dimlunit(), {3, 4}) && !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleUnitsNot4(bool& r)
{
    return answer(r, style().dimlunit() != 4 && !familyIn({6}));
}
Tarn::ErrorStatus ruleAlternateShown(bool& r)
{
    return answer(r, style().dimalt() && !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleAlternateUnits346(bool& r)
{
    return answer(r, style().dimalt() && oneOf(style().dimaltu(), {3, 4, 6}) && !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleAlternateUnitsNot46(bool& r)
{
    return answer(r, style().dimalt() && !oneOf(style().dimaltu(), {4, 6}) && !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleAlternateTolerance(bool& r)
{
    return answer(r, style().dimalt() && toleranceShownWithGap() && !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleAlternateToleranceUnits346(bool& r)
{
    return answer(r, style().dimalt() && oneOf(style().dimaltu(), {3, 4, 6}) && toleranceShownWithGap() &&
                         !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleAlternateToleranceUnitsNot46(bool& r)
{
    return answer(r, style().dimalt() && !oneOf(style().dimaltu(), {4, 6}) && toleranceShownWithGap() &&
                         !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleToleranceShown(bool& r)
{
    return answer(r, toleranceShown() && !familyIn({6}));
}
Tarn::ErrorStatus ruleToleranceOrFraction(bool& r)
{
    return answer(r, (oneOf(style().dimlunit(), {4, 5}) || toleranceShown()) && !familyIn({6}));
}
// Values that are no numbers count as different.
Tarn::ErrorStatus ruleToleranceDeviation(bool& r)
{
    const bool deviation = style().dimtol() && !(style().dimtp() == style().dimtm());
    return answer(r, (deviation || style().dimlim()) && !familyIn({6}));
}
Tarn::ErrorStatus ruleToleranceUnits3Or4(bool& r)
{
    return answer(r, oneOf(style().dimlunit(), {3, 4}) && toleranceShown() && !familyIn({2, 6}));
}
Tarn::ErrorStatus ruleToleranceUnitsNot4(bool& r)
{
    return answer(r, style().dimlunit() != 4 && toleranceShown() && !familyIn({6}));
}
Tarn::ErrorStatus ruleFixedExtensionLength(bool& r)
{
    return answer(r, !bothExtensionLinesSuppressed() && style().dimfxlenOn() && !familyIn({3, 4, 6}));
}

struct MethodTable
{
    std::array<RuleMethodMappingStruct, 95> entries{};

    MethodTable()
    {
        for (std::int32_t i = 0; i < 95; ++i)
            entries[static_cast<std::size_t>(i)] = {i, nullptr};
        auto put = [this](KoDmRuleMethod method, std::initializer_list<std::int32_t> ids) {
            for (const std::int32_t id : ids)
                entries[static_cast<std::size_t>(id)].method = method;
        };
        put(ruleAlways, {0, 19, 20, 24, 25, 26, 31, 39});
        put(ruleFamilyNot5Or6, {1, 2, 9, 21, 22, 23, 29, 30, 33, 34, 35, 36, 37, 42, 43, 44, 45, 46});
        put(ruleFamilyNot6, {3, 85, 86});
        put(ruleFamilyNot3Or4Or6, {4, 14});
        put(ruleDimensionLinesNotBothSuppressed, {5, 17});
        put(ruleExtensionLinesByFamily, {6, 18});
        put(ruleFamilyNot5, {7});
        put(ruleFamilyNot4To6, {8});
        put(ruleFamilyNot1To5, {10});
        put(ruleCenterMarkSet, {11});
        put(ruleFamilyNot1Or2Or5Or6, {12});
        put(ruleDimensionLinesShown, {13});
        put(ruleExtensionLinesShownOutsideRadial, {15});
        put(ruleExtensionLinesShown, {16, 93});
        put(ruleFamilyNot3To6, {27, 32, 38, 41});
        put(ruleGapSet, {28});
        put(ruleScaleSet, {40});
        put(ruleFamilyNot1Or3To6, {47, 48, 49, 50});
        put(ruleFamilyNot2Or6, {51, 54, 55, 56, 57, 58, 59, 64});
        put(ruleUnitsWithoutFractions, {52});
        put(ruleUnitsFractional, {53});
        put(ruleUnits3Or4, {60, 61});
        put(ruleUnitsNot4, {62, 63});
        put(ruleAlternateShown, {65, 66, 67, 72, 73, 74, 75, 76});
        put(ruleAlternateUnits346, {68, 69});
        put(ruleAlternateUnitsNot46, {70, 71});
        put(ruleAlternateTolerance, {77});
        put(ruleAlternateToleranceUnits346, {78, 79});
        put(ruleAlternateToleranceUnitsNot46, {80, 81});
        put(ruleToleranceShown, {82, 87});
        put(ruleToleranceOrFraction, {83});
        put(ruleToleranceDeviation, {84});
        put(ruleToleranceUnits3Or4, {88, 89});
        put(ruleToleranceUnitsNot4, {90, 91});
        put(ruleFixedExtensionLength, {92});
    }
};

} // namespace

const RuleMethodMappingStruct* KoDmDimstyleRules::methodTable()
{
    static const MethodTable table;
    return table.entries.data();
}

Tarn::ErrorStatus KoDmDimstyleRules::LoadRules(std::int32_t kind, const RuleKeyMappingStruct* keys)
{
    return KoDmRules::LoadRules(kind, methodTable(), keys);
}

Tarn::ErrorStatus KoDmDimstyleRules::Editable(std::int32_t key, bool& result, KoDbDimStyleTableRecord* record)
{
    gChecking = this;
    if (record)
        mRecord = record;
    if (!mRecord)
        return Tarn::eNullObjectPointer;
    return check(1, key, result);
}
