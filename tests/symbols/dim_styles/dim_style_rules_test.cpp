// The rules that tell a dimension style dialog which settings may be edited.

#include <kodb/symbols/dim_styles/dim_style_rules.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// The fixture ties one rules object to one record. A test changes the record through its setters,
// and the next call of editable answers from the new values without loading the rules again. Each
// answer depends on three things: the method id that the key maps to, the family set just before,
// and the values in the record.
class DimStyleRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keys 1000 to 1093 stand for method ids 0 to 93. The offset keeps keys and ids apart, so
        // code that mixed them up would fail here.
        std::vector<RuleKeyMappingStruct> keys;
        for (std::int32_t id = 0; id < 94; ++id)
            keys.push_back({1000 + id, id});
        // LoadRules gets a bare pointer and no count, so this pair has to end the list. The first
        // pair is {1000, 0}, so a method id of 0 alone cannot mean the end.
        keys.push_back({0, 0});
        ASSERT_EQ(rules.LoadRules(1, keys.data()), Tarn::eOk);
        rules.setDimstyleData(&record);
    }

    // The caller chooses what the result holds beforehand. Passing true and expecting false proves
    // that the rule wrote its answer, where a rule that left the value alone would return true.
    bool editable(std::int32_t methodId, std::int32_t family, bool before = false)
    {
        rules.setDimstyleFamily(family);
        bool result = before;
        EXPECT_EQ(rules.Editable(1000 + methodId, result), Tarn::eOk);
        return result;
    }

    // Members are destroyed in reverse order, so the rules go before the record they point to, and
    // the host goes last.
    kodb::test::TestHost host;
    KoDbDimStyleTableRecord record;
    KoDmDimstyleRules rules;
};

TEST_F(DimStyleRulesTest, EveryMethodIdHasAMethod)
{
    const RuleMethodMappingStruct* table = KoDmDimstyleRules::methodTable();
    for (std::int32_t id = 0; id < 94; ++id) {
        EXPECT_EQ(table[id].methodId, id);
        EXPECT_NE(table[id].method, nullptr) << id;
    }
    // Ids run from 0 to 93 and match their index. Entry 94 closes the table and has no method.
    EXPECT_EQ(table[94].methodId, 94);
    EXPECT_EQ(table[94].method, nullptr);
}

TEST_F(DimStyleRulesTest, FamiliesOnly)
{
    // Families 0, negative and 7 or more allow every family-only setting.
    for (const std::int32_t family : {0, -3, 7, 12})
        for (const std::int32_t id : {1, 3, 4, 7, 8, 10, 12, 27, 47, 51})
            EXPECT_TRUE(editable(id, family)) << id << " in " << family;
    // Family 6: of the family-only methods only these allow.
    for (const std::int32_t id : {1, 3, 4, 8, 12, 27, 47, 51})
        EXPECT_FALSE(editable(id, 6)) << id;
    EXPECT_TRUE(editable(7, 6));
    EXPECT_TRUE(editable(10, 6));
    // Family 2.
    for (const std::int32_t id : {10, 12, 51})
        EXPECT_FALSE(editable(id, 2)) << id;
    EXPECT_TRUE(editable(1, 2));
}

TEST_F(DimStyleRulesTest, ExtensionLinesOfRadialFamiliesFollowTheFirst)
{
    ASSERT_EQ(record.setDimse1(true), Tarn::eOk);
    ASSERT_EQ(record.setDimse2(true), Tarn::eOk);
    for (const std::int32_t family : {0, 3, 5})
        for (const std::int32_t id : {6, 15, 16, 18})
            EXPECT_FALSE(editable(id, family, true)) << id;
    // The second flag is still set here, so the true answers for family 3 can only come from the
    // first.
    ASSERT_EQ(record.setDimse1(false), Tarn::eOk);
    // The answer is written whatever the caller held.
    EXPECT_TRUE(editable(6, 3, false));
    EXPECT_TRUE(editable(6, 3, true));
    ASSERT_EQ(record.setDimse1(true), Tarn::eOk);
    ASSERT_EQ(record.setDimse2(false), Tarn::eOk);
    EXPECT_FALSE(editable(6, 3, true));
    EXPECT_FALSE(editable(6, 6, true));
    // Family 5 refused method 6 while both flags were set. With only the first set it allows it,
    // unlike families 3 and 6.
    EXPECT_TRUE(editable(6, 5, false));
}

TEST_F(DimStyleRulesTest, TolerancesAlternateUnitsAndValues)
{
    ASSERT_EQ(record.setDimtol(true), Tarn::eOk);
    // Switching tolerances on is not enough for method 84; it stays refused until the two values
    // below are set.
    EXPECT_FALSE(editable(84, 0));
    ASSERT_EQ(record.setDimtp(0.1), Tarn::eOk);
    ASSERT_EQ(record.setDimtm(0.2), Tarn::eOk);
    EXPECT_TRUE(editable(84, 0));
    EXPECT_FALSE(editable(84, 6));
    ASSERT_EQ(record.setDimlunit(4), Tarn::eOk);
    EXPECT_FALSE(editable(90, 0));
    EXPECT_FALSE(editable(88, 2));
    EXPECT_TRUE(editable(88, 0));
    ASSERT_EQ(record.setDimtol(false), Tarn::eOk);
    EXPECT_FALSE(editable(88, 0));

    ASSERT_EQ(record.setDimalt(true), Tarn::eOk);
    ASSERT_EQ(record.setDimgap(-0.09), Tarn::eOk);
    EXPECT_TRUE(editable(77, 1));
    EXPECT_FALSE(editable(77, 2));
    // Ordered comparisons with NaN are false, so a gap that is not a number must not pass for a
    // negative one such as -0.09.
    ASSERT_EQ(record.setDimgap(std::numeric_limits<double>::quiet_NaN()), Tarn::eOk);
    EXPECT_FALSE(editable(77, 1));
    EXPECT_TRUE(editable(28, 0));

    EXPECT_TRUE(editable(40, 0));
    ASSERT_EQ(record.setDimscale(0.0), Tarn::eOk);
    EXPECT_FALSE(editable(40, 0));
    ASSERT_EQ(record.setDimcen(0.0), Tarn::eOk);
    EXPECT_FALSE(editable(11, 0));
    // A negative value counts as well as a positive one; only the zero above turned method 11 off.
    ASSERT_EQ(record.setDimcen(-0.1), Tarn::eOk);
    EXPECT_TRUE(editable(11, 3));
}

TEST_F(DimStyleRulesTest, KeysKindsAndMissingStyles)
{
    bool result = false;
    EXPECT_EQ(rules.Editable(7, result), Tarn::eNotImplementedYet);
    // A key loaded first with another kind keeps that rule.
    KoDmDimstyleRules other;
    const RuleKeyMappingStruct keys[] = {{7, 28}, {0, 0}};
    ASSERT_EQ(other.LoadRules(2, keys), Tarn::eOk);
    ASSERT_EQ(other.LoadRules(1, keys), Tarn::eOk);
    // No record was given to this object, and that is reported before the kind of the rule
    // matters. With a record passed in the next call, the kind 2 rule is reached and has no
    // answer.
    EXPECT_EQ(other.Editable(7, result), Tarn::eNullObjectPointer);
    EXPECT_EQ(other.Editable(7, result, &record), Tarn::eNotImplementedYet);
    // Id 94 is the closing entry of the method table, one past the last usable id.
    const RuleKeyMappingStruct bad[] = {{9, 94}, {0, 0}};
    EXPECT_EQ(other.LoadRules(1, bad), Tarn::eNotImplementedYet);
    EXPECT_EQ(other.LoadRules(1, nullptr), Tarn::eNotImplementedYet);
}

} // namespace
