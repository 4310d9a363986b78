// Dimension breaks: the gaps that crossing objects and fixed stretches leave in a dimension's lines and arcs.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "annotation/dimensions/layout_fixture.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <vector>

namespace {

using kodb::test::Lines;

class BreakTest : public kodb::test::DimensionLayoutTest
{
protected:
    void breakWith(KoDbObjectId dimension, KoDbBreakPointRef* ref)
    {
        auto* data = new KoDbBreakData();
        ASSERT_EQ(data->setDimObjId(dimension), Tarn::eOk);
        ASSERT_EQ(data->addBreakPointRef(ref), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(data->postToDb(id), Tarn::eOk);
        ASSERT_EQ(data->close(), Tarn::eOk);
    }
    Lines rebuilt(KoDbObjectId id)
    {
        KoDbDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (!dimension)
            return {};
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const KoDbObjectId block = dimension->dimBlockId();
        EXPECT_EQ(dimension->close(), Tarn::eOk);
        return kodb::test::blockContentsOf(block);
    }
};

KoDbBreakPointRef* objectBreak(KoDbObjectId crossing, std::int32_t line)
{
    auto* ref = new KoDbBreakPointRef();
    EXPECT_EQ(ref->setPointType(KoDbBreakPointRef::kObjectBreak), Tarn::eOk);
    EXPECT_EQ(ref->setLineIndex(line), Tarn::eOk);
    EXPECT_EQ(ref->setBreakPointId(KoDbFullSubentPath(crossing, KoDb::kSubentNone, 0)), Tarn::eOk);
    return ref;
}

// A rotated dimension of the X axis from 0 to 10 with its line at y = 2; without text its line runs whole from
// arrowhead to arrowhead. The default break size is 0.125, so a gap reaches 0.0625 to each side of a crossing.
const Lines kExtensionLines = {"line 0,0.0625,0 0,2.18,0", "line 10,0.0625,0 10,2.18,0"};
const Lines kArrowheads = {"solid 0.18,2.03,0 0.18,1.97,0 0,2,0", "solid 9.82,2.03,0 9.82,1.97,0 10,2,0"};

TEST_F(BreakTest, GapsWhereObjectsCrossTheLines)
{
    struct Case
    {
        const char* name;
        std::function<KoDbEntity*()> crossing;
        std::int32_t line;
        Lines expected;
    };
    const auto vertical = [] { return new KoDbLine(KoGePoint3d(4, -5, 0), KoGePoint3d(4, 5, 0)); };
    const std::vector<Case> cases = {
        {"a line across every line",
         vertical,
         -1,
         {kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 3.9375,2,0", "line 4.0625,2,0 9.82,2,0",
          kArrowheads[0], kArrowheads[1]}},
        // Index 0 is the first extension line: the dimension line is left whole.
        {"a break of the first extension line only",
         vertical,
         0,
         {kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 9.82,2,0", kArrowheads[0], kArrowheads[1]}},
        {"a horizontal line through the first extension line",
         [] { return new KoDbLine(KoGePoint3d(-1, 1, 0), KoGePoint3d(5, 1, 0)); },
         0,
         {"line 0,0.0625,0 0,0.9375,0", "line 0,1.0625,0 0,2.18,0", kExtensionLines[1], "line 0.18,2,0 9.82,2,0",
          kArrowheads[0], kArrowheads[1]}},
        // A dimension breaks the line where its own dimension line crosses it, at x = 4; its arrowheads at
        // y = -5 and 5 and its text at (4,0) lie off every line.
        {"a dimension across the line",
         [] {
             auto* crossing = new KoDbRotatedDimension(std::numbers::pi / 2.0, KoGePoint3d(3, -5, 0),
                                                       KoGePoint3d(3, 5, 0), KoGePoint3d(4, 0, 0));
             (void)crossing->setDimensionText(u" ");
             return crossing;
         },
         3,
         {kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 3.9375,2,0", "line 4.0625,2,0 9.82,2,0",
          kArrowheads[0], kArrowheads[1]}},
        // A text box from x = 2 to 5 (four characters of height 1, attached at its middle left) is cut out whole,
        // half a gap added on each side.
        {"the box of a text",
         [] {
             auto* text = new KoDbMText();
             (void)text->setContents(u"ABCD");
             (void)text->setTextHeight(1.0);
             (void)text->setAttachment(KoDbMText::kMiddleLeft);
             (void)text->setLocation(KoGePoint3d(2, 2, 0));
             return text;
         },
         3,
         {kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 1.9375,2,0", "line 5.0625,2,0 9.82,2,0",
          kArrowheads[0], kArrowheads[1]}},
        // A box that the line enters and does not leave (x = 7 to 10, past the arrowhead's back at 9.82) gives
        // one crossing, an odd count: no gap.
        {"the box of a text over the line's end",
         [] {
             auto* text = new KoDbMText();
             (void)text->setContents(u"ABCD");
             (void)text->setTextHeight(1.0);
             (void)text->setAttachment(KoDbMText::kMiddleLeft);
             (void)text->setLocation(KoGePoint3d(7, 2, 0));
             return text;
         },
         3,
         {kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 9.82,2,0", kArrowheads[0], kArrowheads[1]}},
        // A single-line text facing down and turned a quarter runs up along +Y from (4,0.5) with its height
        // toward +X: its box (x = 4 to 5, y = 0.5 to 3.5) is cut out of the line.
        {"the box of a text facing down",
         [] {
             auto* text = new KoDbText(KoGePoint3d(4, 0.5, 0), u"ABCD", KoDbObjectId(), 1.0, std::numbers::pi / 2.0);
             (void)text->setNormal(KoGeVector3d(0, 0, -1));
             (void)text->setPosition(KoGePoint3d(4, 0.5, 0));
             return text;
         },
         3,
         {kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 3.9375,2,0", "line 5.0625,2,0 9.82,2,0",
          kArrowheads[0], kArrowheads[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoDbRotatedDimension* made =
            new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
        ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
        const KoDbObjectId dimension = add(made);
        KoDbEntity* crossing = c.crossing();
        if (auto* text = KoDbMText::cast(crossing))
            (void)text->setTextStyle(mStyle);
        else if (auto* single = KoDbText::cast(crossing))
            (void)single->setTextStyle(mStyle);
        breakWith(dimension, objectBreak(add(crossing), c.line));
        EXPECT_EQ(rebuilt(dimension), c.expected);
    }
}

// Two points of a line index open the stretch between them on that line only; a dimension named in its own breaks
// is drawn without any.
TEST_F(BreakTest, FixedStretchesAndBreaksOfItself)
{
    KoDbRotatedDimension* made =
        new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    const KoDbObjectId dimension = add(made);
    auto* stretch = new KoDbBreakPointRef();
    ASSERT_EQ(stretch->setPointType(KoDbBreakPointRef::kTwoPointBreak), Tarn::eOk);
    ASSERT_EQ(stretch->setLineIndex(1), Tarn::eOk);
    ASSERT_EQ(stretch->setBreakPoint(KoGePoint3d(10, 0.5, 0)), Tarn::eOk);
    ASSERT_EQ(stretch->setBreakPoint2(KoGePoint3d(10, 1.5, 0)), Tarn::eOk);
    auto* data = new KoDbBreakData();
    ASSERT_EQ(data->setDimObjId(dimension), Tarn::eOk);
    ASSERT_EQ(data->addBreakPointRef(stretch), Tarn::eOk);
    ASSERT_EQ(data->addBreakPointRef(objectBreak(add(new KoDbLine(KoGePoint3d(4, -5, 0), KoGePoint3d(4, 5, 0))), 0)),
              Tarn::eOk);
    KoDbObjectId dataId;
    ASSERT_EQ(data->postToDb(dataId), Tarn::eOk);
    ASSERT_EQ(data->close(), Tarn::eOk);
    EXPECT_EQ(rebuilt(dimension), (Lines{kExtensionLines[0], "line 10,0.0625,0 10,0.5,0", "line 10,1.5,0 10,2.18,0",
                                         "line 0.18,2,0 9.82,2,0", kArrowheads[0], kArrowheads[1]}));

    ASSERT_EQ(kodbOpenKoDbObject(data, dataId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(data->addBreakPointRef(objectBreak(dimension, 3)), Tarn::eOk);
    ASSERT_EQ(data->close(), Tarn::eOk);
    EXPECT_EQ(rebuilt(dimension), (Lines{kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 9.82,2,0",
                                         kArrowheads[0], kArrowheads[1]}));
}

// A stretch between two points moves with its dimension.
TEST_F(BreakTest, AFixedStretchMovesWithItsDimension)
{
    KoDbRotatedDimension* made =
        new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    const KoDbObjectId dimension = add(made);
    auto* stretch = new KoDbBreakPointRef();
    ASSERT_EQ(stretch->setPointType(KoDbBreakPointRef::kTwoPointBreak), Tarn::eOk);
    ASSERT_EQ(stretch->setLineIndex(1), Tarn::eOk);
    ASSERT_EQ(stretch->setBreakPoint(KoGePoint3d(10, 0.5, 0)), Tarn::eOk);
    ASSERT_EQ(stretch->setBreakPoint2(KoGePoint3d(10, 1.5, 0)), Tarn::eOk);
    breakWith(dimension, stretch);
    KoDbDimension* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, dimension, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(opened->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0))), Tarn::eOk);
    ASSERT_EQ(opened->close(), Tarn::eOk);
    const Lines moved = {
        "line 0,5.0625,0 0,7.18,0", "line 10,5.0625,0 10,5.5,0",           "line 10,6.5,0 10,7.18,0",
        "line 0.18,7,0 9.82,7,0",   "solid 0.18,7.03,0 0.18,6.97,0 0,7,0", "solid 9.82,7.03,0 9.82,6.97,0 10,7,0"};
    EXPECT_EQ(rebuilt(dimension), moved);

    // A move taken back takes the stretch back with the dimension.
    KoDbTransactionManager* transactions = mDrawing.transactionManager();
    ASSERT_NE(transactions->startTransaction(), nullptr);
    KoDbObject* object = nullptr;
    ASSERT_EQ(transactions->getObject(object, dimension, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbDimension::cast(object)->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0))), Tarn::eOk);
    ASSERT_EQ(transactions->abortTransaction(), Tarn::eOk);
    EXPECT_EQ(rebuilt(dimension), moved);
}

// On an arc a crossing opens half a gap as an angle to each side: 0.0625 / 5 about 45 degrees.
TEST_F(BreakTest, GapsInADimensionArc)
{
    auto* made = new KoDb3PointAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(0, 10, 0),
                                                KoGePoint3d(5 * 0.7071067811865476, 5 * 0.7071067811865476, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    const KoDbObjectId dimension = add(made);
    breakWith(dimension, objectBreak(add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(8, 8, 0))), -1));
    const Lines lines = rebuilt(dimension);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "arc 0,0,0 5 0.0360019443 0.772898163");
    EXPECT_EQ(lines[3], "arc 0,0,0 5 0.797898163 1.53479438");
}

// The extension arc of a radial dimension breaks as its dimension arc would: a line across it at 135 degrees
// opens 0.0625 / 5 to each side of that angle in the arc from 90 degrees + 0.0625 / 5 to 180 degrees + 0.18 / 5.
TEST_F(BreakTest, GapsInTheExtensionArcOfARadialDimension)
{
    auto* made = new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(-5, 0, 0), 0.0);
    ASSERT_EQ(made->setExtArcStartAngle(0.0), Tarn::eOk);
    ASSERT_EQ(made->setExtArcEndAngle(std::numbers::pi / 2.0), Tarn::eOk);
    const KoDbObjectId dimension = add(made);
    breakWith(dimension, objectBreak(add(new KoDbLine(KoGePoint3d(-3, 3, 0), KoGePoint3d(-4.5, 4.5, 0))), -1));
    const Lines lines = rebuilt(dimension);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"arc 0,0,0 5 1.58329633 2.34369449", "arc 0,0,0 5 2.36869449 3.17759265"}));
}

// The objects of a block reference cross where the reference puts them: a block line from (-1,0) to (1,0) turned a
// quarter and scaled by 2 at (4,2) crosses the dimension line at x = 4, where in the block's space nothing does.
TEST_F(BreakTest, CrossingsInsideABlockReference)
{
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* record = new KoDbBlockTableRecord();
    ASSERT_EQ(record->setName(u"Cross"), Tarn::eOk);
    KoDbObjectId blockId;
    ASSERT_EQ(table->add(blockId, record), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    auto* inBlock = new KoDbLine(KoGePoint3d(-1, 0, 0), KoGePoint3d(1, 0, 0));
    ASSERT_EQ(record->appendKoDbEntity(inBlock), Tarn::eOk);
    ASSERT_EQ(inBlock->close(), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);
    auto* reference = new KoDbBlockReference(KoGePoint3d(4, 2, 0), blockId);
    ASSERT_EQ(reference->setRotation(std::numbers::pi / 2.0), Tarn::eOk);
    ASSERT_EQ(reference->setScaleFactors(KoGeScale3d(2, 2, 2)), Tarn::eOk);
    const KoDbObjectId crossing = add(reference);

    KoDbRotatedDimension* made =
        new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    const KoDbObjectId dimension = add(made);
    breakWith(dimension, objectBreak(crossing, -1));
    EXPECT_EQ(rebuilt(dimension), (Lines{kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 3.9375,2,0",
                                         "line 4.0625,2,0 9.82,2,0", kArrowheads[0], kArrowheads[1]}));
}

// A break of an object inside an external reference keeps the handles of the objects below the reference; as the
// break data close, the path is found again by them, and where one is missing it ends at the reference.
TEST_F(BreakTest, ABreakInsideAnExternalReferenceFindsItsObjectsByHandle)
{
    const auto block = [&](const char16_t* name, bool external, KoDbObjectId& inside) {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord();
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        (void)table->close();
        if (external)
            static_cast<KoDbImpBlockTableRecord*>(record->imp())->setXrefFlags(true, false);
        auto* line = new KoDbLine(KoGePoint3d(4, -1, 0), KoGePoint3d(4, 1, 0));
        EXPECT_EQ(record->appendKoDbEntity(inside, line), Tarn::eOk);
        (void)line->close();
        (void)record->close();
        return add(new KoDbBlockReference(KoGePoint3d(0, 0, 0), id));
    };
    KoDbObjectId inXref;
    KoDbObjectId inBlock;
    const KoDbObjectId xref = block(u"Ext", true, inXref);
    const KoDbObjectId plain = block(u"Own", false, inBlock);
    const KoDbObjectId stale = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(1, 5, 0)));

    // A reference read with its path and the handles below the reference.
    const auto pathAfterClose = [&](KoDbObjectId reference, const std::vector<KoDbHandle>& handles) {
        KoDbBreakPointRef* made = objectBreak(reference, 3);
        KoArray<KoDbObjectId> ids;
        ids.append(reference);
        ids.append(stale);
        (void)made->setBreakPointId(KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, 2)));
        BagOutFiler out;
        EXPECT_EQ(made->ztxOutFields(&out), Tarn::eOk);
        delete made;
        resbuf* chain = out.getResBufChain();
        resbuf* last = chain;
        while (last->rbnext)
            last = last->rbnext;
        for (const KoDbHandle& handle : handles) {
            char16_t text[32] = {};
            handle.getIntoAsciiBuffer(text);
            last = last->rbnext = koutNewRb(301);
            (void)koutNewString(text, last->resval.rstring);
        }
        auto* ref = new KoDbBreakPointRef();
        BagInFiler in(chain, &mDrawing);
        in.haltAtClassBoundries(true);
        EXPECT_EQ(ref->ztxInFields(&in), Tarn::eOk);
        (void)koutRelRb(chain);

        const KoDbObjectId dimension =
            add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
        breakWith(dimension, ref);
        KoDbDimension* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, dimension, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId dataId;
        KoDbDictionary* dictionary = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dictionary, opened->extensionDictionary(), KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(dictionary->getAt(u"TARN_BREAKDATA", dataId), Tarn::eOk);
        (void)dictionary->close();
        (void)opened->close();
        KoDbBreakData* data = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(data, dataId, KoDb::kForRead), Tarn::eOk);
        KoArray<KoDbBreakPointRef*> refs;
        EXPECT_EQ(data->getBreakPointRef(refs), Tarn::eOk);
        KoDbFullSubentPath path;
        if (refs.length() == 1) {
            EXPECT_EQ(refs[0]->getBreakPointId(path), Tarn::eOk);
        }
        (void)data->close();
        EXPECT_EQ(path.subentId(), KoDbSubentId(KoDb::kSubentEdge, 2));
        return std::vector<KoDbObjectId>(path.objectIds().begin(), path.objectIds().end());
    };
    EXPECT_EQ(pathAfterClose(xref, {inXref.handle()}), (std::vector<KoDbObjectId>{xref, inXref}));
    EXPECT_EQ(pathAfterClose(xref, {stale.handle()}), (std::vector<KoDbObjectId>{xref}));
    EXPECT_EQ(pathAfterClose(xref, {}), (std::vector<KoDbObjectId>{xref, stale}));
    EXPECT_EQ(pathAfterClose(plain, {inBlock.handle()}), (std::vector<KoDbObjectId>{plain, stale}));
}

// The break size is the dimension's own setting when it has one, else its style's: 0.5 on the style opens 3.75 to
// 4.25 about the crossing at x = 4, 0.25 on the dimension 3.875 to 4.125.
TEST_F(BreakTest, TheBreakSizeOfTheDimensionOrItsStyle)
{
    KoDbRotatedDimension* made =
        new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    const KoDbObjectId dimension = add(made);
    breakWith(dimension, objectBreak(add(new KoDbLine(KoGePoint3d(4, -5, 0), KoGePoint3d(4, 5, 0))), 3));

    KoDbDimension* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, dimension, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId styleId = opened->dimensionStyle();
    ASSERT_EQ(opened->close(), Tarn::eOk);
    KoDbDimStyleTableRecord* style = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(style, styleId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_TRUE(kodbSetDimBreakSize(style, 0.5, false));
    ASSERT_EQ(style->close(), Tarn::eOk);
    EXPECT_EQ(rebuilt(dimension), (Lines{kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 3.75,2,0",
                                         "line 4.25,2,0 9.82,2,0", kArrowheads[0], kArrowheads[1]}));

    ASSERT_EQ(kodbOpenKoDbObject(opened, dimension, KoDb::kForWrite), Tarn::eOk);
    ASSERT_TRUE(kodbSetDimBreakSize(opened, 0.25, false));
    ASSERT_EQ(opened->close(), Tarn::eOk);
    EXPECT_EQ(rebuilt(dimension), (Lines{kExtensionLines[0], kExtensionLines[1], "line 0.18,2,0 3.875,2,0",
                                         "line 4.125,2,0 9.82,2,0", kArrowheads[0], kArrowheads[1]}));
}

} // namespace

// A pick for a new break finds the nearest piece that breaks may cut: the extension lines are 0 and 1, the
// dimension line 3; the arrowheads and text are no pieces.
TEST_F(BreakTest, TheNearestBreakablePieceOfAPick)
{
    KoDbRotatedDimension* made =
        new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    const KoDbObjectId id = add(made);
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    struct Case
    {
        KoGePoint3d pick;
        std::int32_t index;
        KoGePoint3d closest;
    };
    const std::vector<Case> cases = {
        {KoGePoint3d(4, 2.3, 5), 3, KoGePoint3d(4, 2, 0)},
        {KoGePoint3d(0.1, 1, 0), 0, KoGePoint3d(0, 1, 0)},
        {KoGePoint3d(9.7, 1, -2), 1, KoGePoint3d(10, 1, 0)},
    };
    for (const Case& c : cases) {
        std::int32_t index = 7;
        KoGePoint3d closest;
        ASSERT_EQ(kodbGetBreakSubentIndex(dimension, c.pick, KoGeVector3d(0, 0, 1), index, closest), Tarn::eOk);
        EXPECT_EQ(index, c.index);
        EXPECT_TRUE(closest.isEqualTo(c.closest)) << closest.x << "," << closest.y << "," << closest.z;
    }
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    std::int32_t index = 0;
    KoGePoint3d closest;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(kodbGetBreakSubentIndex(&line, KoGePoint3d(), KoGeVector3d(0, 0, 1), index, closest),
              Tarn::eNotImplementedYet);
    EXPECT_EQ(kodbGetBreakSubentIndex(nullptr, KoGePoint3d(), KoGeVector3d(0, 0, 1), index, closest),
              Tarn::eInvalidInput);
}
