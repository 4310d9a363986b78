/*
 * Checks table formats and cell styles as objects in memory: the defaults they answer, what they
 * inherit, how they copy and how they come back from filers. A format keeps its values in a
 * record, seen through data(), which is null on a new format; a getter then falls back to the
 * parents and to built-in defaults. Two masks go with the values: the change mask notes what was
 * set, the override mask what departs from the parents. Data type with format, margins and grid
 * lines have rules of their own. The last two tests also create a database, for a text style and
 * for the filers.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/styles/table_format.h>

#include "database/filers/binary/memory_filer.h"
#include "fields/values/memory_ztx_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

// The status of setColorIndex is dropped, so a caller has to pass a valid index; the tests pass 1,
// 3, 4 and 5.
KoCmColor indexColor(std::uint16_t index)
{
    KoCmColor color;
    (void)color.setColorIndex(index);
    return color;
}

TEST(TableFormats, ANewFormatAnswersTheDefaultsWithoutARecord)
{
    KoTableFormat format;
    EXPECT_EQ(format.textHeight(), 0.18);
    EXPECT_EQ(format.scale(), 1.0);
    EXPECT_EQ(format.alignment(), KoDb::kTopLeft);
    KoValue::DataType type{};
    KoValue::UnitType unit{};
    ASSERT_EQ(format.getDataType(type, unit), Tarn::eOk);
    EXPECT_EQ(type, KoValue::kTypeGeneral);
    EXPECT_TRUE(format.color().isByBlock());
    EXPECT_TRUE(format.backgroundColor().isNone());
    EXPECT_EQ(format.contentLayout(), KoDb::kCellContentLayoutFlow);
    EXPECT_EQ(format.gridLineStyle(KoDb::kHorzInside), KoDb::kGridLineStyleSingle);
    EXPECT_EQ(format.gridLineWeight(KoDb::kVertRight), -2);
    EXPECT_TRUE(format.gridColor(KoDb::kHorzTop).isByBlock());
    EXPECT_EQ(format.gridDoubleLineSpacing(KoDb::kVertLeft), 0.045);
    // Margin defaults differ by kind: 0.06 for the left margin, 0.18 for the vertical spacing.
    EXPECT_EQ(format.margin(KoDb::kCellMarginLeft), 0.06);
    EXPECT_EQ(format.margin(KoDb::kCellMarginVertSpacing), 0.18);
    // None of the getters above may create the record just to answer a default.
    EXPECT_EQ(format.data(), nullptr);

    // Five refused values in a row must leave no record behind, which the null data() after them
    // shows. Negative zero is refused like zero, because it compares equal to it.
    EXPECT_EQ(format.setAlignment(10), Tarn::eInvalidInput);
    EXPECT_EQ(format.setScale(-0.0), Tarn::eInvalidInput);
    EXPECT_EQ(format.setTextHeight(0.0), Tarn::eInvalidInput);
    EXPECT_EQ(format.setTextStyle(KoDbObjectId::kNull), Tarn::eInvalidInput);
    EXPECT_EQ(format.setFormat(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(format.data(), nullptr);

    // Without parents a value is simply its own: changed, never an override.
    ASSERT_EQ(format.setRotation(0.5), Tarn::eOk);
    EXPECT_EQ(format.rotation(), 0.5);
    EXPECT_EQ(format.changeMask(), KoDb::kCellPropRotation);
    EXPECT_EQ(format.overrideMask(), 0u);
}

// Inheritance runs along the parents list, which holds addresses: the parents are declared before
// the cell and so outlive it. The cell lists both the row and the style, and the row reaches the
// style as well.
TEST(TableFormats, ACellInheritsFromItsParentsAndOverridesOnlyWhatDiffers)
{
    KoTableFormat style;
    ASSERT_EQ(style.setTextHeight(0.25), Tarn::eOk);
    ASSERT_EQ(style.setFormat(u"%lu2"), Tarn::eOk);
    KoTableFormat row;
    KoTableFormat cell;
    row.parents().push_back(&style);
    cell.parents().push_back(&row);
    cell.parents().push_back(&style);
    EXPECT_EQ(cell.textHeight(), 0.25);

    // Setting the value that is already inherited counts as a change but not as an override: 0.25
    // against the style's 0.25 sets the change bit alone.
    ASSERT_EQ(cell.setTextHeight(0.25), Tarn::eOk);
    EXPECT_EQ(cell.overrideMask() & KoDb::kCellPropTextHeight, 0u);
    EXPECT_EQ(cell.changeMask() & KoDb::kCellPropTextHeight, std::uint32_t(KoDb::kCellPropTextHeight));
    ASSERT_EQ(cell.setTextHeight(0.3), Tarn::eOk);
    EXPECT_NE(cell.overrideMask() & KoDb::kCellPropTextHeight, 0u);
    // Once overridden, the cell no longer follows its parent: the style moves to 0.4 and the cell
    // keeps 0.3.
    ASSERT_EQ(style.setTextHeight(0.4), Tarn::eOk);
    EXPECT_EQ(cell.textHeight(), 0.3);

    // Data type and format are one property; a format that differs only in case is the inherited one.
    ASSERT_EQ(cell.setFormat(u"%LU2"), Tarn::eOk);
    // The two low bits, 1 + 2 = 3, stand for data type and format together, so they are set or
    // clear as a pair even when just the format is given.
    EXPECT_EQ(cell.overrideMask() & 3u, 0u);
    ASSERT_EQ(cell.setFormat(u"%lu3"), Tarn::eOk);
    EXPECT_EQ(cell.overrideMask() & 3u, 3u);

    // Margins inherit per kind; an override makes the cell answer its own.
    ASSERT_EQ(style.setMargin(KoDb::kCellMarginTop | KoDb::kCellMarginBottom, 0.2), Tarn::eOk);
    EXPECT_EQ(cell.margin(KoDb::kCellMarginBottom), 0.2);
    EXPECT_EQ(cell.margin(KoDb::kCellMarginLeft), 0.06);
    EXPECT_EQ(cell.margin(64), 0.2);
    ASSERT_EQ(cell.setMargin(KoDb::kCellMarginTop, 0.3), Tarn::eOk);
    EXPECT_EQ(cell.margin(KoDb::kCellMarginTop), 0.3);

    // Grid settings on a format with parents always count as overrides.
    ASSERT_EQ(cell.setGridLineWeight(KoDb::kHorzTop, -2), Tarn::eOk);
    EXPECT_TRUE(cell.isGridOverridden(KoDb::kGridPropLineWeight, KoDb::kHorzTop));
    // The style has no parents, so its color is a change without an override. Setting all grid
    // lines makes six separate entries, each with just the color bit in its change mask.
    ASSERT_EQ(style.setGridColor(KoDb::kAllGridLines, indexColor(1)), Tarn::eOk);
    EXPECT_FALSE(style.isGridOverridden(KoDb::kGridPropColor, KoDb::kHorzTop));
    EXPECT_EQ(style.data()->gridFormats.size(), 6u);
    EXPECT_EQ(style.data()->gridFormats.at(KoDb::kVertInside)->changeMask, std::uint32_t(KoDb::kGridPropColor));
    EXPECT_EQ(row.gridColor(KoDb::kVertInside).colorIndex(), 1);
}

TEST(TableFormats, GridPropertiesMarkOverridesAgainstTheParents)
{
    KoTableFormat rowFormat;
    // Without parents a set color is not an override by itself, so the row's override is marked by
    // hand in the next step.
    ASSERT_EQ(rowFormat.setGridColor(KoDb::kHorzTop, indexColor(3)), Tarn::eOk);
    ASSERT_EQ(rowFormat.setGridOverride(KoDb::kGridPropColor, KoDb::kHorzTop, true), Tarn::eOk);
    KoTableFormat cell;
    cell.parents().push_back(&rowFormat);
    KoTableCellEdge edge;
    edge.color = indexColor(3);
    ASSERT_EQ(cell.setGridFormatFromEdge(KoDb::kHorzTop, 0, &edge), Tarn::eOk);
    // markGridOverrides compares what the edge brought with what the parents answer: color 3
    // against the row's 3 clears the override, color 5 against 3 sets it.
    ASSERT_EQ(cell.markGridOverrides(), Tarn::eOk);
    EXPECT_FALSE(cell.isGridOverridden(KoDb::kGridPropColor, KoDb::kHorzTop));
    edge.color = indexColor(5);
    ASSERT_EQ(cell.setGridFormatFromEdge(KoDb::kHorzTop, 0, &edge), Tarn::eOk);
    ASSERT_EQ(cell.markGridOverrides(), Tarn::eOk);
    EXPECT_TRUE(cell.isGridOverridden(KoDb::kGridPropColor, KoDb::kHorzTop));
    // Marking looks at the lines that have an entry and does not make entries for the others.
    EXPECT_EQ(cell.data()->gridFormats.count(KoDb::kHorzBottom), 0u);
    EXPECT_EQ(cell.setGridFormatFromEdge(KoDb::kHorzTop, 0, nullptr), Tarn::eInvalidInput);

    EXPECT_EQ(KoTableFormat::gridOverridesFromEdgeFlags(KoDb::kHorzTop, 64 | 1024), 10u);
    EXPECT_EQ(KoTableFormat::gridOverridesFromEdgeFlags(KoDb::kVertLeft, 64 | 1024), 0u);
    EXPECT_EQ(KoTableFormat::gridOverridesFromEdgeFlags(KoDb::kVertRight, 128 | 32768), 24u);

    KoGridProperty all;
    ASSERT_EQ(cell.getGridProperty(KoDb::kHorzTop, all), Tarn::eOk);
    // 63 is 1 + 2 + 4 + 8 + 16 + 32: the getter fills in all six grid properties, so the caller
    // need not ask for them one by one.
    EXPECT_EQ(all.propertyMask, 63u);
    EXPECT_EQ(all.color.colorIndex(), 5);
    KoGridProperty none;
    // A property object with nothing filled in is refused instead of being taken as a change of
    // nothing.
    EXPECT_EQ(cell.setGridProperty(KoDb::kHorzTop, none), Tarn::eInvalidInput);
    // Removing the entry of a line that has none is no error.
    EXPECT_EQ(cell.removeGridFormat(KoDb::kVertInside), Tarn::eOk);
}

TEST(TableFormats, OldFlagsAndPropertyComparisons)
{
    // The old flags are translated bit by bit into the current mask: here the result is 128 + 16 +
    // 2 + 1 = 147, in the next call 512 + 64 + 32 = 608.
    EXPECT_EQ(KoTableFormat::overridesFromOldFlags(1 | 32 | 0x40000), 147u);
    EXPECT_EQ(KoTableFormat::overridesFromOldFlags(4 | 8 | 16), 512u | 32u | 64u);
    KoTableFormat format;
    ASSERT_EQ(format.setOverridesFromOldFlags(1 | 32 | 0x40000), Tarn::eOk);
    // The override mask is stored in two places. Of 147, the 16 stays with the record and 128 + 2
    // + 1 = 131 goes to the content format; overrideMask() answers the two joined.
    EXPECT_EQ(format.data()->overrideMask, 16u);
    EXPECT_EQ(format.data()->content.overrideMask, 131u);
    // The new mask replaces the earlier 147, and bit 1 alone is widened to 3 because data type and
    // format go together.
    ASSERT_EQ(format.setOverrideMask(1), Tarn::eOk);
    EXPECT_EQ(format.overrideMask(), 3u);

    KoTableFormat a;
    KoTableFormat b;
    // Neither format has a record yet, so the defaults are compared and found equal.
    EXPECT_TRUE(a.isSamePropertyAs(KoDb::kCellPropMarginLeft, &b));
    ASSERT_EQ(b.setMargin(KoDb::kCellMarginLeft, 0.1), Tarn::eOk);
    EXPECT_FALSE(a.isSamePropertyAs(KoDb::kCellPropMarginLeft, &b));
    ASSERT_EQ(a.setMargin(KoDb::kCellMarginLeft, 0.1), Tarn::eOk);
    EXPECT_TRUE(a.isSamePropertyAs(KoDb::kCellPropMarginLeft, &b));
    EXPECT_TRUE(a.isSamePropertyAs(KoDb::kCellPropDataType, &b));
    // The comparison takes one property at a time: 3 joins two of them and answers false, although
    // the data type alone was just found the same.
    EXPECT_FALSE(a.isSamePropertyAs(3, &b));
    ASSERT_EQ(a.enableMergeAll(true), Tarn::eOk);
    EXPECT_FALSE(a.isSamePropertyAs(KoDb::kCellPropMergeAll, &b));

    KoContentFormat content;
    KoContentFormat other;
    other.rotation = 1.0;
    other.format = u"X";
    // 0x1ef holds the bits from 1 to 256 except 16, the one kept by the record and not by the
    // content format. Here the format is marked without the data type, so the pairing seen in
    // setOverrideMask does not apply at this level.
    ASSERT_EQ(content.markDifferences(0x1ef, &other), Tarn::eOk);
    EXPECT_EQ(content.overrideMask, std::uint32_t(KoDb::kCellPropRotation | KoDb::kCellPropDataFormat));
    EXPECT_EQ(content.markDifferences(1, nullptr), Tarn::eInvalidInput);
}

TEST(TableFormats, CopiesArePlainOrThroughTheSetters)
{
    KoTableFormat source;
    ASSERT_EQ(source.enableMergeAll(true), Tarn::eOk);
    ASSERT_EQ(source.setFlowDirection(KoDb::kBtoT), Tarn::eOk);
    ASSERT_EQ(source.setRotation(0.7), Tarn::eOk);
    // A null linetype is accepted and still makes a grid entry, which the copies below have to
    // carry.
    ASSERT_EQ(source.setGridLinetype(KoDb::kHorzTop, KoDbObjectId::kNull), Tarn::eOk);
    ASSERT_EQ(source.setMargin(KoDb::kCellMarginRight, 0.5), Tarn::eOk);

    KoTableFormat plain;
    // With kCopySkip the call succeeds and does nothing, so the target does not even get a record.
    EXPECT_EQ(plain.copyFrom(&source, KoTableFormat::kCopySkip), Tarn::eOk);
    EXPECT_EQ(plain.data(), nullptr);
    ASSERT_EQ(plain.copyFrom(&source, 0), Tarn::eOk);
    EXPECT_TRUE(plain.isMergeAllEnabled());
    EXPECT_EQ(plain.margin(KoDb::kCellMarginRight), 0.5);
    EXPECT_EQ(plain.data()->gridFormats.size(), 1u);
    KoTableFormat empty;
    // A plain copy takes over the absence of a record too: the values copied before are dropped.
    ASSERT_EQ(plain.copyFrom(&empty, 0), Tarn::eOk);
    EXPECT_EQ(plain.data(), nullptr);

    // Merge-all and flow direction come from the record's switches, not from the content format's word.
    KoTableFormat parent;
    KoTableFormat child;
    child.parents().push_back(&parent);
    // Copying through the setters weighs each value against the child's parent. Rotation 0.7
    // departs from the parent and becomes an override, the scale does not, and the linetype counts
    // because it is a grid setting.
    ASSERT_EQ(child.copyFrom(&source, KoTableFormat::kCopyThroughSetters), Tarn::eOk);
    EXPECT_TRUE(child.isMergeAllEnabled());
    EXPECT_EQ(child.flowDirection(), KoDb::kBtoT);
    EXPECT_EQ(child.rotation(), 0.7);
    EXPECT_NE(child.overrideMask() & KoDb::kCellPropRotation, 0u);
    EXPECT_EQ(child.overrideMask() & KoDb::kCellPropScale, 0u);
    EXPECT_EQ(child.margin(KoDb::kCellMarginRight), 0.5);
    EXPECT_TRUE(child.isGridOverridden(KoDb::kGridPropLinetype, KoDb::kHorzTop));

    // The cast gives the null pointer the type that copyFrom expects from a format.
    EXPECT_EQ(child.copyFrom(static_cast<const KoTableFormat*>(nullptr), 0), Tarn::eInvalidInput);
    EXPECT_EQ(child.copyGridFormats(nullptr, 0), Tarn::eInvalidInput);
}

TEST(TableFormats, ACellStyleTakesTheFixedHeightOfItsTextStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    {
        // The block closes the text style again before the cell style has to read its size.
        KoDbObjectPointer<KoDbTextStyleTableRecord> standard(database.textstyle(), KoDb::kForWrite);
        ASSERT_EQ(standard.status(), Tarn::eOk);
        ASSERT_EQ(standard->setTextSize(2.5), Tarn::eOk);
    }
    // The cell style numbered 1 starts with title values, 0.25, centered and merged; number 3
    // further down starts aligned to the top center.
    KoCellStyle title(1, u"_TITLE");
    EXPECT_EQ(title.textHeight(), 0.25);
    EXPECT_EQ(title.alignment(), KoDb::kMiddleCenter);
    EXPECT_TRUE(title.isMergeAllEnabled());
    EXPECT_EQ(title.cellClass(), 1);
    ASSERT_EQ(title.setTextStyle(database.textstyle()), Tarn::eOk);
    // The setter accepts 0.4, but the getter answers the 2.5 of the text style, since a text style
    // with a size of its own wins over the cell style.
    ASSERT_EQ(title.setTextHeight(0.4), Tarn::eOk);
    EXPECT_EQ(title.textHeight(), 2.5);
    KoCellStyle data(3);
    EXPECT_EQ(data.alignment(), KoDb::kTopCenter);
    // A copy brings the cell class along but not the identity: the class becomes 1, the id stays
    // 3.
    ASSERT_EQ(data.copyFrom(&title, 0), Tarn::eOk);
    EXPECT_EQ(data.cellClass(), 1);
    EXPECT_EQ(data.id(), 3);
}

TEST(TableFormats, RecordsReadBackInBothFormats)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoCellStyle style(101, u"Totals");
    ASSERT_EQ(style.setFormat(u"%lu2%pr3"), Tarn::eOk);
    ASSERT_EQ(style.setBackgroundColor(indexColor(4)), Tarn::eOk);
    ASSERT_EQ(style.setMargin(KoDb::kCellMarginHorzSpacing, 0.3), Tarn::eOk);
    ASSERT_EQ(style.setGridLineStyle(KoDb::kVertRight, KoDb::kGridLineStyleDouble), Tarn::eOk);
    ASSERT_EQ(style.setGridVisibility(KoDb::kHorzInside, 1), Tarn::eOk);
    // The style has no parents, so this explicit call is the one source of the override bit that
    // must come back.
    ASSERT_EQ(style.setOverride(KoDb::kCellPropScale, true), Tarn::eOk);
    // Shared by the drawing and exchange round trips below, so both are held to the same values.
    auto expectSame = [&](const KoCellStyle& back) {
        EXPECT_EQ(back.id(), 101);
        EXPECT_EQ(back.name(), KoString(u"Totals"));
        EXPECT_EQ(KoString(back.format()), KoString(u"%lu2%pr3"));
        EXPECT_EQ(back.backgroundColor().colorIndex(), 4);
        EXPECT_EQ(back.margin(KoDb::kCellMarginHorzSpacing), 0.3);
        EXPECT_EQ(back.gridLineStyle(KoDb::kVertRight), KoDb::kGridLineStyleDouble);
        EXPECT_EQ(back.gridVisibility(KoDb::kHorzInside), 1);
        EXPECT_EQ(back.overrideMask(), std::uint32_t(KoDb::kCellPropScale));
        // The change mask is the owner's business and is not filed.
        EXPECT_EQ(back.changeMask(), 0u);
    };
    {
        KoDbMemoryZsfFiler filer(&database);
        ASSERT_EQ(style.zsfOutFields(&filer), Tarn::eOk);
        // The filer has one position for writing and reading, so it must be rewound before the
        // fields are read.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoCellStyle back;
        ASSERT_EQ(back.zsfInFields(&filer), Tarn::eOk);
        expectSame(back);
    }
    {
        // A format without a record is its kind and a zero, and comes back without one.
        KoDbMemoryZsfFiler filer(&database);
        KoTableFormat plain;
        plain.setFormatKind(2);
        ASSERT_EQ(plain.zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoTableFormat back;
        // The target is given a record first; otherwise the null data() after reading would prove
        // nothing.
        ASSERT_EQ(back.copyFrom(&style, 0), Tarn::eOk);
        ASSERT_EQ(back.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(back.formatKind(), 2);
        EXPECT_EQ(back.data(), nullptr);
    }
    for (const std::int32_t version : {KoDb::kZsf2004, KoDb::kZsfCurrent}) {
        SCOPED_TRACE(version);
        kodb::test::MemoryZtxFiler filer(version);
        ASSERT_EQ(style.ztxOutFields(&filer), Tarn::eOk);
        filer.cursor = 0;
        KoCellStyle back;
        ASSERT_EQ(back.ztxInFields(&filer), Tarn::eOk);
        expectSame(back);
        // The reader must use up each group written. One left over would be taken for the start of
        // whatever follows.
        EXPECT_EQ(filer.cursor, filer.groups.size());
    }
    {
        kodb::test::MemoryZtxFiler filer(KoDb::kZsfCurrent);
        // The first group is not one the reader can start with, and this is reported as an error,
        // not skipped.
        filer.groups.push_back({90, 1});
        KoTableFormat back;
        EXPECT_EQ(back.ztxInFields(&filer), Tarn::eInvalidZtxCode);
    }
    {
        // Seven margins: the seventh is not one.
        kodb::test::MemoryZtxFiler filer(KoDb::kZsfCurrent);
        filer.groups.push_back({1, 0, 0.0, {}, u"CELLMARGIN_BEGIN"});
        // The values run from 0.5 to 6.5. The sixth, 5.5, lands in values[5]; the seventh, 6.5,
        // must not be stored past it, and reading still succeeds.
        for (int i = 0; i < 7; ++i)
            filer.groups.push_back({40, 0, 0.5 + i});
        filer.groups.push_back({309, 0, 0.0, {}, u"CELLMARGIN_END"});
        KoCellMargin margins;
        ASSERT_EQ(margins.ztxInFields(&filer), Tarn::eOk);
        EXPECT_EQ(margins.values[5], 5.5);
    }
}

} // namespace
