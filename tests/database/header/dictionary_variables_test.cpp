/*
 * Checks both directions in which a drawing's header variables travel as named texts. For saving,
 * dictionaryVariableWrites turns the header into a list of writes, whose length and create flags
 * depend on two version numbers and on the current values. For loading, setupNewerVariables resets
 * values according to the same pair of numbers, and takeDictionaryVariables reads texts from a
 * source into the header. Within a test the calls share one header, so each later expectation
 * builds on what the earlier calls left there.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/dictionary_variables.h>
#include <kodb/database/header/header.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// The result points into the given vector, so it is valid only while that vector lives. Null means
// no write carries the name.
const kodb::DictionaryVariableWrite* find(const std::vector<kodb::DictionaryVariableWrite>& writes,
                                          std::u16string_view name)
{
    for (const auto& write : writes)
        if (name == write.name)
            return &write;
    return nullptr;
}

std::size_t created(const std::vector<kodb::DictionaryVariableWrite>& writes)
{
    std::size_t count = 0;
    for (const auto& write : writes)
        count += write.createWhenMissing ? 1 : 0;
    return count;
}

} // namespace

TEST(DictionaryVariables, TextsGrowToTheirValue)
{
    EXPECT_EQ(kodb::dictionaryPointText(KoGePoint2d(2.5, -1)), u"2.500000;-1.000000");
    EXPECT_EQ(kodb::dictionaryIntText(-8000), u"-8000");
    const std::u16string huge = kodb::dictionaryRealText(1e300);
    // 1e300 written out has 301 digits before the point, and the point with its six decimals adds
    // 7, so the text must grow to 308 characters.
    EXPECT_EQ(huge.size(), 301u + 7u);
    EXPECT_EQ(huge.substr(0, 2), u"10");
    EXPECT_EQ(huge.substr(huge.size() - 7), u".000000");
}

TEST(DictionaryVariables, WhatASaveCopiesDependsOnTheTargetAndTheValues)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    const KoDbHeader& header = kodb::headerOf(&database);

    const auto current = kodb::dictionaryVariableWrites(header, 27, 53);
    EXPECT_EQ(current.size(), 21u);
    EXPECT_EQ(find(current, u"SORTENTS"), nullptr);
    // Defaults create nothing; LIGHTINGUNITS' default for this target is 2, as is the header's.
    EXPECT_EQ(created(current), 0u);

    const auto older = kodb::dictionaryVariableWrites(header, 25, 0);
    // The older target gets 24 writes more than the 21 counted above, because the list depends on
    // the target and not only on the values.
    EXPECT_EQ(older.size(), 21u + 24u);
    EXPECT_TRUE(find(older, u"MSLTSCALE")->createWhenMissing) << "1 is not the default before version 27";
    EXPECT_EQ(find(older, u"TIMEZONE")->text, u"-8000");
    EXPECT_FALSE(find(older, u"TIMEZONE")->createWhenMissing);
    EXPECT_TRUE(find(older, u"TIMEZONE")->makesDictionary);

    const auto oldest = kodb::dictionaryVariableWrites(header, 23, 0);
    EXPECT_TRUE(find(oldest, u"INDEXCTL")->createWhenMissing);
    EXPECT_TRUE(find(oldest, u"DIMASSOC")->createWhenMissing);
    // SORTENTS is missing from the list for 27 but is present here, and is even created.
    EXPECT_TRUE(find(oldest, u"SORTENTS")->createWhenMissing);
    EXPECT_FALSE(find(oldest, u"PROJECTNAME")->createWhenMissing);

    ASSERT_EQ(database.setLayerEval(1), Tarn::eOk);
    ASSERT_EQ(database.setLayerNotify(15), Tarn::eOk);
    ASSERT_EQ(database.setHpOrigin(KoGePoint2d(2.5, -1)), Tarn::eOk);
    const auto evaluated = kodb::dictionaryVariableWrites(header, 27, 47);
    EXPECT_TRUE(find(evaluated, u"LAYEREVAL")->createWhenMissing);
    EXPECT_TRUE(find(evaluated, u"LAYERNOTIFY")->createWhenMissing);
    EXPECT_EQ(find(evaluated, u"HPORIGIN")->text, u"2.500000;-1.000000");
    // The values are the same and only the second number drops, from 47 to 46. That alone turns
    // the create flag off for LAYEREVAL and LAYERNOTIFY.
    const auto before = kodb::dictionaryVariableWrites(header, 27, 46);
    EXPECT_FALSE(find(before, u"LAYEREVAL")->createWhenMissing);
    EXPECT_FALSE(find(before, u"LAYERNOTIFY")->createWhenMissing);

    // A real is judged by the text it would carry: a last digit away from the default (as a text file gives it
    // back) makes nothing, a value the text tells apart does.
    const double quarter = 1.5707963267948966;
    // With six decimals the neighbouring double still reads 1.570796, like the default, while
    // 1.5708 reads 1.570800 and so has to be created.
    for (const auto& [angle, made] : {std::pair{std::nextafter(quarter, 2.0), false}, std::pair{1.5708, true}}) {
        ASSERT_EQ(database.setLoftAng1(angle), Tarn::eOk);
        EXPECT_EQ(find(kodb::dictionaryVariableWrites(header, 25, 0), u"LOFTANG1")->createWhenMissing, made);
    }
}

namespace {

class MapSource : public kodb::DictionaryVariableSource
{
public:
    std::vector<std::pair<std::u16string, std::u16string>> entries;

    bool find(const char16_t* name, std::u16string& text) override
    {
        // The key is compared by its characters, not by address. When no entry matches, the
        // caller's text stays as it was.
        for (const auto& [key, value] : entries)
            if (key == name) {
                text = value;
                return true;
            }
        return false;
    }
    void remove(const char16_t* name) override
    {
        std::erase_if(entries, [name](const auto& entry) { return entry.first == name; });
    }
};

} // namespace

TEST(DictionaryVariables, OlderDrawingsGetTheirNewerVariables)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoDbHeader& header = kodb::headerOf(&database);
    // Latitude and LAYEREVAL are moved off the expected results first, so the checks below prove
    // that the call overwrites them.
    ASSERT_EQ(database.setLatitude(1.0), Tarn::eOk);
    ASSERT_EQ(database.setLayerEval(0), Tarn::eOk);
    header.setupNewerVariables(25, 0);
    EXPECT_EQ(database.latitude(), 37.795);
    EXPECT_EQ(database.stepsPerSec(), 2.0);
    EXPECT_EQ(database.layerEval(), 1);
    EXPECT_EQ(database.layerNotify(), 15);
    EXPECT_EQ(database.lightingUnits(), 0);

    header.setupNewerVariables(27, 16);
    EXPECT_EQ(database.lightingUnits(), 0);
    EXPECT_TRUE(database.msltscale());
    // MSLTSCALE was true just before, so this call must have cleared it: 16 leaves it on, 14 turns
    // it off.
    header.setupNewerVariables(27, 14);
    EXPECT_FALSE(database.msltscale());

    // DIMASSOC starts at 2 so that the expected 1 can only come from the setup for version 23.
    ASSERT_EQ(database.setDimaso(true), Tarn::eOk);
    ASSERT_EQ(database.setDimAssoc(2), Tarn::eOk);
    header.setupNewerVariables(23, 0);
    EXPECT_EQ(database.dimAssoc(), 1);
    EXPECT_EQ(database.hideText(), 0);
}

TEST(DictionaryVariables, TheVariablesKeptInTheDictionaryAreTakenOver)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoDbHeader& header = kodb::headerOf(&database);
    MapSource source;
    source.entries = {{u"PSOLWIDTH", u"0.5"},   {u"STEPSIZE", u"3.0"}, {u"FIELDEVAL", u"x7"},
                      {u"HPORIGIN", u"2.5;-1"}, {u"INDEXCTL", u"6"},   {u"CSHADOW", u"2"}};
    kodb::takeDictionaryVariables(header, source, 25);
    EXPECT_EQ(database.psolWidth(), 0.5);
    EXPECT_EQ(database.stepSize(), 3.0);
    EXPECT_EQ(database.fieldEval(), 31) << "a text that does not scan";
    EXPECT_EQ(database.hpOrigin().y, -1.0);
    EXPECT_EQ(database.indexctl(), 0) << "only drawings up to version 23 keep it here";
    EXPECT_EQ(database.cshadow(), 2);
    std::u16string text;
    // PSOLWIDTH and CSHADOW are removed from the source once taken, whereas STEPSIZE is read and
    // stays.
    EXPECT_FALSE(source.find(u"PSOLWIDTH", text));
    EXPECT_FALSE(source.find(u"CSHADOW", text));
    EXPECT_TRUE(source.find(u"STEPSIZE", text));

    // INDEXCTL was passed over for 25 and is still in the source, so the same entry can be taken
    // now. Its text 6 arrives in the header as 2.
    kodb::takeDictionaryVariables(header, source, 23);
    EXPECT_EQ(database.indexctl(), 2);
}
