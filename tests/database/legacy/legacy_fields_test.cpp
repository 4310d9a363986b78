/*
 * Checks how group codes with values are sorted into a record's slots by a table of fields.
 * kodbFillLegacyField() takes one group at a time and counts it in the state;
 * kodbCompleteLegacyFields() then supplies defaults and reports what is missing or doubled. The
 * order matters, as completion relies on those counts. A table row holds the group code, 0 for
 * required or 1 for optional, the kind of value and the slot, and a row of zeros ends the table.
 */
#include <kodb/database/legacy/legacy_fields.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

resbuf realGroup(std::int16_t code, double value)
{
    resbuf group{};
    group.restype = code;
    group.resval.rreal = value;
    return group;
}

resbuf intGroup(std::int16_t code, std::int16_t value)
{
    resbuf group{};
    group.restype = code;
    group.resval.rint = value;
    return group;
}

TEST(LegacyFields, AVertexTakesItsPolylinesWidthsAsDefaults)
{
    // The polyline's widths go to real slots 14 and 15, which are the same doubles as float slots
    // 1 and 3. The vertex has no widths of its own, so its float slots 0 and 2 take 0.5 and 0.25
    // from there.
    const std::vector<KoDbLegacyGroupField> polyline = {{40, 1, 2, 14}, {41, 1, 2, 15}, {0, 0, 0, 0}};
    const std::vector<KoDbLegacyGroupField> vertex = {{40, 1, 12, 0}, {41, 1, 12, 2}, {42, 1, 13, 4}, {0, 0, 0, 0}};
    erstruc record;
    KoDbLegacyFieldState state;
    EXPECT_TRUE(kodbFillLegacyField(record, polyline, realGroup(40, 0.5), state));
    EXPECT_TRUE(kodbFillLegacyField(record, polyline, realGroup(41, 0.25), state));
    ASSERT_EQ(kodbCompleteLegacyFields(record, polyline, state), Tarn::eOk);
    // A fresh state, since the polyline's counts would say nothing about the vertex's fields.
    KoDbLegacyFieldState vertexState;
    *record.erFloat(4) = 7.0; // a bulge left from before
    // Group 42 never came, so its slot is reset to 0 and the old 7.0 does not pass on to this
    // vertex.
    ASSERT_EQ(kodbCompleteLegacyFields(record, vertex, vertexState), Tarn::eOk);
    EXPECT_EQ(*record.erFloat(0), 0.5);
    EXPECT_EQ(*record.erFloat(2), 0.25);
    EXPECT_EQ(*record.erFloat(4), 0.0);
}

TEST(LegacyFields, ScalesIndexesAndAnglesGetTheirKindsRules)
{
    const std::vector<KoDbLegacyGroupField> insert = {
        {41, 1, 6, 9}, {42, 1, 6, 10}, {50, 1, 3, 7}, {63, 1, 18, 3}, {0, 0, 0, 0}};
    erstruc record;
    KoDbLegacyFieldState state;
    // A scale of 0 is replaced by 1 and counted as a warning, whereas the missing 42 becomes 1
    // without one.
    EXPECT_TRUE(kodbFillLegacyField(record, insert, realGroup(41, 0.0), state));
    // The angle is in radians and is brought into one turn: 400 degrees become 40.
    EXPECT_TRUE(kodbFillLegacyField(record, insert, realGroup(50, 400.0 * std::numbers::pi / 180.0), state));
    // Code 70 is not in the table, so the group is not taken.
    EXPECT_FALSE(kodbFillLegacyField(record, insert, intGroup(70, 1), state));
    ASSERT_EQ(kodbCompleteLegacyFields(record, insert, state), Tarn::eOk);
    EXPECT_EQ(*record.erReal(9), 1.0);
    EXPECT_EQ(state.zeroScaleWarnings, 1);
    EXPECT_EQ(*record.erReal(10), 1.0);
    EXPECT_NEAR(*record.erReal(7), 40.0 * std::numbers::pi / 180.0, 1e-12);
    EXPECT_EQ(*record.erInt(3), -1);
}

TEST(LegacyFields, PointsCountTheirCoordinates)
{
    const std::vector<KoDbLegacyGroupField> circle = {{10, 0, 1, 16}, {40, 0, 2, 0}, {0, 0, 0, 0}};
    {
        erstruc record;
        KoDbLegacyFieldState state;
        // Code 10 brings x, 20 y and 30 z. This kind of point keeps two coordinates in slots 16
        // and 17, and the z is set aside in the state.
        for (const resbuf& g : {realGroup(10, 1), realGroup(20, 2), realGroup(30, 3), realGroup(40, 5)})
            (void)kodbFillLegacyField(record, circle, g, state);
        EXPECT_EQ(kodbCompleteLegacyFields(record, circle, state), Tarn::eOk);
        EXPECT_EQ(*record.erPoint(17), 2.0);
        EXPECT_TRUE(state.hasZ30);
        EXPECT_EQ(state.z30, 3.0);
    }
    {
        erstruc record;
        KoDbLegacyFieldState state;
        for (const resbuf& g :
             {realGroup(10, 1), realGroup(20, 2), realGroup(10, 1), realGroup(20, 2), realGroup(40, 5)})
            (void)kodbFillLegacyField(record, circle, g, state);
        // The second pair repeats the point, which is reported under the code of its first
        // coordinate.
        EXPECT_EQ(kodbCompleteLegacyFields(record, circle, state), Tarn::eDuplicateZtxField);
        EXPECT_EQ(state.badCode, 10);
    }
    {
        erstruc record;
        KoDbLegacyFieldState state;
        (void)kodbFillLegacyField(record, circle, realGroup(10, 1), state);
        // An x without its y leaves the point incomplete.
        EXPECT_EQ(kodbCompleteLegacyFields(record, circle, state), Tarn::eMissingZtxField);
        EXPECT_EQ(state.badCode, 10);
    }
    {
        // A required 65 that is missing is told as the block name.
        const std::vector<KoDbLegacyGroupField> insert = {{65, 0, 4, 2}, {0, 0, 0, 0}};
        erstruc record;
        KoDbLegacyFieldState state;
        EXPECT_EQ(kodbCompleteLegacyFields(record, insert, state), Tarn::eMissingZtxField);
        EXPECT_EQ(state.badCode, 2);
    }
    // A 3D point that comes without its z is incomplete unless its reader counted it whole.
    const std::vector<KoDbLegacyGroupField> line = {{10, 0, 16, 0}, {0, 0, 0, 0}};
    erstruc record;
    KoDbLegacyFieldState state;
    (void)kodbFillLegacyField(record, line, realGroup(10, 1), state);
    (void)kodbFillLegacyField(record, line, realGroup(20, 2), state);
    EXPECT_EQ(kodbCompleteLegacyFields(record, line, state), Tarn::eMissingZtxField);
    EXPECT_EQ(state.badCode, 10);
    // The counts are kept by the field's position in the table, and three coordinates make this
    // kind of point whole.
    state.seen[0] = 3;
    EXPECT_EQ(kodbCompleteLegacyFields(record, line, state), Tarn::eOk);
}

} // namespace
