/*
 * Checks number conversions for table edges, column labels and the fill menu, then the geometry of
 * lines built as solids. Tests that create a table construct a TestHost first, so it outlives the
 * table. The fill mode is set through a table but read by a free function that takes none.
 */
#include <kodb/entities/planar/solid.h>
#include <kodb/tables/entity/table.h>

#include "support/test_host.h"
#include "tables/entity/table_edge_flags.h"
#include "tables/entity/table_imp.h"

#include <gtest/gtest.h>

namespace kodb::tables {
namespace {

TEST(TableEdgeFlags, TheTwoLayoutsConvertEdgeByEdge)
{
    // The edge value picks the mask bits: flags 0x0A sit on bits 6 and 10 for edge 1, but on bits
    // 8 and 12 for edge 4.
    EXPECT_EQ(edgeFlagsToMask(0x0A, 1), 0x440u);
    EXPECT_EQ(edgeFlagsToMask(0x12, 32), 0x8800u);
    EXPECT_EQ(maskToEdgeFlags(0x1100, 4), 0x0Au);
    EXPECT_EQ(maskToEdgeFlags(0x1100, 1), 0u);
    EXPECT_EQ(edgeFlagsToMask(0x1A, 2), 0u);
    EXPECT_EQ(maskToEdgeFlags(0xFFFFF, 2), 0u);
    for (const std::uint32_t edge : {1u, 4u, 8u, 32u})
        EXPECT_EQ(maskToEdgeFlags(edgeFlagsToMask(0x1A, edge), edge), 0x1Au);
    EXPECT_EQ(convertFlagWord(0x210), 7u);
    EXPECT_EQ(convertFlagWord(0x200), 6u);
    EXPECT_EQ(convertFlagWord(0x10 | 0x20 | 0x80 | 0x01), 1u + 8 + 32 + 0x40000);
}

TEST(TableEdgeFlags, ColumnLettersAndTextWeights)
{
    EXPECT_EQ(columnLabel(0), u"A");
    EXPECT_EQ(columnLabel(25), u"Z");
    EXPECT_EQ(columnLabel(26), u"AA");
    EXPECT_EQ(columnLabel(27), u"AB");
    // After 26 single letters come 26 * 26 pairs, so 701 is the last index with a label.
    EXPECT_EQ(columnLabel(701), u"ZZ");
    EXPECT_EQ(columnLabel(702), u"");
    // Each character code is multiplied by its one-based position, so the order of the letters
    // matters.
    EXPECT_EQ(textWeight(u"AB"), 65.0 + 2 * 66.0);
    EXPECT_EQ(textWeight(nullptr), 0.0);
    EXPECT_EQ(textWeight(u""), 0.0);
}

} // namespace
} // namespace kodb::tables

namespace {

TEST(TableFillMenu, CommandsChooseTheModeAndCloseTheMenu)
{
    EXPECT_EQ(fillModeToMenuCommand(kodbTableFillMode()), 38914u);
    const struct
    {
        std::uint32_t command;
        // Mode 0 means the command chooses no fill mode, so the reverse mapping is checked only
        // for the others.
        std::uint32_t mode;
    } rows[] = {{38914, 20}, {38915, 4}, {38916, 24}, {38917, 8}, {38918, 16}, {1, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(menuCommandToFillMode(row.command), row.mode);
        if (row.mode) {
            EXPECT_EQ(fillModeToMenuCommand(row.mode), row.command);
        }
    }
    kodb::test::TestHost host;
    KoDbTable table;
    KoDbImpTable::of(&table)->setFillModeFromMenu(38917);
    EXPECT_EQ(kodbTableFillMode(), 8u);
    KoDbImpTable::of(&table)->setFillModeFromMenu(12345);
    EXPECT_EQ(kodbTableFillMode(), 8u);
    // Restores mode 20, which the first expectation needs if the test repeats in one process.
    KoDbImpTable::of(&table)->setFillModeFromMenu(38914);
    EXPECT_EQ(kodbTableFillMode(), 20u);
    // With no menu open an item does nothing.
    tableFillMenuItemSelected(38918);
    EXPECT_EQ(kodbTableFillMode(), 20u);
}

TEST(TableFillMenu, AWideLineIsABandWhoseEndsMoveByHalfItsWidth)
{
    kodb::test::TestHost host;
    KoDbTable table;
    const struct
    {
        // At width 2 an end moves by 1: flags 3 lengthen both ends, 10 + 1 + 1 = 12, and flags 12
        // shorten both, 10 - 1 - 1 = 8.
        std::uint32_t flags;
        double length;
    } rows[] = {{0, 10.0}, {3, 12.0}, {12, 8.0}};
    for (const auto& row : rows) {
        KoArray<KoDbEntity*> pieces;
        ASSERT_TRUE(KoDbImpTable::of(&table)->addWideLineSolid(pieces, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), 2.0,
                                                               row.flags));
        ASSERT_EQ(pieces.length(), 1);
        auto* solid = KoDbSolid::cast(pieces.at(0));
        KoGePoint3d a;
        KoGePoint3d b;
        KoGePoint3d c;
        ASSERT_EQ(solid->getPointAt(0, a), Tarn::eOk);
        ASSERT_EQ(solid->getPointAt(1, b), Tarn::eOk);
        ASSERT_EQ(solid->getPointAt(2, c), Tarn::eOk);
        EXPECT_NEAR(a.distanceTo(b), row.length, 1e-12);
        EXPECT_NEAR(a.distanceTo(c), 2.0, 1e-12);
        // The caller owns the returned pieces and must delete them.
        delete solid;
    }

    // A table seen from below keeps its band where the corners were given, in its own plane.
    ASSERT_EQ(table.setNormal(KoGeVector3d(0, 0, -1)), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_TRUE(
        KoDbImpTable::of(&table)->addWideLineSolid(pieces, KoGePoint3d(0, 0, 5), KoGePoint3d(10, 0, 5), 2.0, 3));
    auto* solid = KoDbSolid::cast(pieces.at(0));
    EXPECT_EQ(solid->normal(), KoGeVector3d(0, 0, -1));
    // Flags 3 stretch x to -1 and 11; z stays 5 instead of flipping sign with the normal.
    const KoGePoint3d corners[] = {{-1, 1, 5}, {11, 1, 5}, {-1, -1, 5}, {11, -1, 5}};
    for (std::int32_t i = 0; i < 4; ++i) {
        KoGePoint3d corner;
        ASSERT_EQ(solid->getPointAt(i, corner), Tarn::eOk);
        EXPECT_NEAR(corner.distanceTo(corners[i]), 0.0, 1e-12) << i;
    }
    delete solid;
}

} // namespace
