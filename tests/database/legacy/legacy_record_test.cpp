/*
 * Tests the old fixed-layout entity record: its overlapping slots and owned strings, the field
 * descriptions and names for each kind, and the choice of a class from kind and flags. Further
 * tests carry an entity's common data into a record with fillLegacyRecord() and back with
 * setFromLegacyRecord(). A record names layers and linetypes by index and an object by handle, so
 * the later tests set a working database before reading one and check what an index or handle
 * without a usable target turns into.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/entities/layer_facts.h"
#include "database/objects/xdata.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Adds nothing to the base entity, so it shows the handling of the common data alone and has no
// old kind of its own.
class Shape : public KoDbEntity
{};

TEST(LegacyRecord, SharedSlotsAreOneDouble)
{
    erstruc record;
    // Point slots are numbered by double, not by point: er3dPoint(5) is the z of P1, because P1
    // starts at 3. Writing through one name of a pair changes the other, so a kind of record
    // cannot use both for different values.
    const std::vector<std::pair<double*, double*>> same = {
        {record.er3dPoint(5), record.erReal(19)},    // z of P1
        {record.er3dPoint(2), record.erReal(18)},    // z of P0
        {record.erPoint(20), record.er3dPoint(18)},  // x of P6
        {record.erPoint(23), record.er3dPoint(22)},  // y of P7
        {record.erPoint(8), record.er3dPoint(24)},   // Q4 is P8
        {record.erPoint(12) + 2, record.erReal(12)}, // third double of Q6
        {record.erFloat(1), record.erReal(14)},      {record.erFloat(3), record.erReal(15)},
        {record.erFloat(4), record.erReal(17)},
    };
    // Addresses are compared rather than contents, as two separate slots could hold equal values.
    for (const auto& [a, b] : same)
        EXPECT_EQ(a, b);
    // Distinct slots do not overlap.
    EXPECT_NE(record.erReal(13), record.erReal(14));
    EXPECT_NE(record.erFloat(0), record.erFloat(2));
    EXPECT_NE(record.erReal(27), record.erFloat(0));

    erstruc other;
    // Two separate records give the same address for float slot 5, so it is not storage that
    // belongs to either one.
    EXPECT_EQ(record.erFloat(5), other.erFloat(5));
    // The kind is visible as integer slot 25, so writing that slot changes the kind.
    record.setKind(7);
    EXPECT_EQ(*record.erInt(25), 7);
}

TEST(LegacyRecord, StringsAreOwnedCopies)
{
    erstruc record;
    std::u16string text = u"abc";
    record.setString(2, text.c_str());
    // Changing the source afterwards shows that setString() did not keep the pointer.
    text[0] = u'x';
    EXPECT_EQ(std::u16string(*record.erString(2)), u"abc");
    record.setString(2, nullptr);
    EXPECT_EQ(*record.erString(2), nullptr);

    // A field's text is handed out as the caller's own copy; an empty slot as an empty text.
    record.setString(0, u"plain");
    KoDbLine line;
    char16_t* copy = nullptr;
    // The copy differs in address from the record's own text. The caller releases it with
    // koutDelBuffer(), while the record keeps its string.
    ASSERT_TRUE(record.erFieldString(copy, 0, &line));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, *record.erString(0));
    EXPECT_EQ(std::u16string(copy), u"plain");
    void* buffer = copy;
    koutDelBuffer(buffer);
    ASSERT_TRUE(record.erFieldString(copy, 2, nullptr));
    EXPECT_EQ(std::u16string(copy), u"");
    buffer = copy;
    koutDelBuffer(buffer);
}

TEST(LegacyRecord, SlotNumbersOutOfRangeAreMisuse)
{
    // With a test host alive, misuse arrives as an exception the test can catch. The numbers 24
    // and 28 are the first ones past the last point and real slots.
    kodb::test::TestHost host;
    erstruc record;
    EXPECT_THROW((void)record.erPoint(24), kodb::test::FatalError);
    EXPECT_THROW((void)record.erReal(28), kodb::test::FatalError);
    EXPECT_THROW((void)record.erInt(-1), kodb::test::FatalError);
}

TEST(LegacyRecord, IntegerExtentsOfTheGrid)
{
    KoDbIntegerGrid grid;
    for (int axis = 0; axis < 3; ++axis) {
        grid.origin[axis] = 10.0;
        grid.size[axis] = 100.0;
        grid.scale[axis] = 2.0;
    }
    iestruc out{};
    // A coordinate becomes its distance from the origin times the scale: (12.5 - 10) * 2 is 5, and
    // 110, the far edge of the grid, gives 200.
    cvextoi(xtstruc{{11.0, 12.5, 10.0, 20.0, 30.0, 110.0}}, out, grid);
    EXPECT_EQ(out.values[0], 2);
    EXPECT_EQ(out.values[1], 5);
    EXPECT_EQ(out.values[5], 200);
    // One coordinate outside is enough: x is 9, below the origin at 10, and all three axes get 0
    // and -1, a range with its ends reversed.
    cvextoi(xtstruc{{9.0, 12.0, 10.0, 20.0, 30.0, 40.0}}, out, grid); // below the origin
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.values[i], 0);
        EXPECT_EQ(out.values[i + 3], -1);
    }
}

TEST(LegacyRecord, DescriptionsByKind)
{
    // Kinds run from 0 to 26, and a number on either side has no description. Kind 0 has one whose
    // first entry already ends the list.
    EXPECT_EQ(erdef(27), nullptr);
    EXPECT_EQ(erdef(-1), nullptr);
    EXPECT_EQ(erdef(0)->fields[0].type, 0);
    const KoDbLegacyField* line = erdef(1)->fields;
    EXPECT_EQ(line[0].type, 16);
    EXPECT_EQ(line[1].slot, 3);
    EXPECT_EQ(line[2].type, 15);
    EXPECT_EQ(line[3].type, 0);
    int dimensionFields = 0;
    // Type 0 ends a list of fields. With 21 fields counted, index 20 below is the last real one.
    for (const KoDbLegacyField* f = erdef(23)->fields; f->type != 0; ++f)
        ++dimensionFields;
    EXPECT_EQ(dimensionFields, 21);
    EXPECT_EQ(erdef(23)->fields[20].presence, 8);
}

// The names come from the language module, the kinds' in kind order and the fields' by their numbers.
TEST(LegacyRecord, NamesInTheCurrentLanguage)
{
    // Called before the names are looked up. A kind out of range and a field without a name both
    // give an empty text, not null, so the result can be used as a string directly.
    init_erstruc();
    EXPECT_EQ(std::u16string(erKindName(1)), u"LINE");
    EXPECT_EQ(std::u16string(erKindName(18)), u"JUMP");
    EXPECT_EQ(std::u16string(erKindName(26)), u"XLINE");
    EXPECT_EQ(std::u16string(erKindName(27)), u"");
    EXPECT_EQ(std::u16string(erFieldName(erdef(1)->fields[2])), u"Extrusion direction");
    EXPECT_EQ(std::u16string(erFieldName(erdef(3)->fields[1])), u"Radius");
    EXPECT_EQ(std::u16string(erFieldName(erdef(23)->fields[0])), u"");
}

TEST(LegacyRecord, ClassesByKindAndFlags)
{
    struct Case
    {
        std::int16_t kind;
        int slot;
        std::int16_t value;
        const char16_t* className;
    };
    // Some flags outrank others: 64 makes a kind 19 record a polyface mesh even with 16 set, and
    // 128 on a kind 20 record means a face unless 64 is set too. For dimensions 0x20 does not take
    // part in the choice, but bit 8 must: 9 cut down to its low three bits would be 1, the aligned
    // dimension.
    const std::vector<Case> cases = {
        {1, 0, 0, u"KoDbLine"},
        {14, 1, 1, u"KoDbMInsertBlock"}, // one row, no columns
        {14, 0, 0, u"KoDbBlockReference"},
        {19, 12, 64 | 16, u"KoDbPolyFaceMesh"},
        {19, 12, 8, u"KoDb3dPolyline"},
        {20, 13, 128 | 64, u"KoDbPolyFaceMeshVertex"},
        {20, 13, 128, u"KoDbFaceRecord"},
        {20, 13, 32, u"KoDb3dPolylineVertex"},
        {23, 14, 0x20 | 1, u"KoDbAlignedDimension"},
        {23, 14, 6, u"KoDbOrdinateDimension"},
        {23, 14, 7, nullptr}, // no kind of dimension: no class
        {23, 14, 0x20 | 8, u"KoDbArcDimension"},
        {23, 14, 9, u"KoDbRadialDimensionLarge"},
        {10, 0, 0, nullptr},
        {26, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that no flag from the case before can influence the
        // class.
        erstruc record;
        record.setKind(c.kind);
        *record.erInt(c.slot) = c.value;
        const char16_t* name = KoDbSystemInternals::classNameOfRecord(record);
        if (!c.className) {
            EXPECT_EQ(name, nullptr) << c.kind;
        } else {
            ASSERT_NE(name, nullptr) << c.kind;
            EXPECT_EQ(std::u16string(name), c.className);
        }
    }
}

TEST(LegacyRecord, RecordsWithoutAClassMakeNoEntity)
{
    erstruc record;
    record.setKind(23);
    *record.erInt(14) = 7;
    // Starts as a non-null pointer that is not meant to be followed. Finding null afterwards shows
    // that the failed call cleared it, so a caller is not left with a stale pointer.
    KoDbEntity* entity = reinterpret_cast<KoDbEntity*>(&record);
    EXPECT_EQ(KoDbSystemInternals::newKoDbEntityFromErstruc(entity, record), Tarn::eIllegalEntityType);
    EXPECT_EQ(entity, nullptr);
}

TEST(LegacyRecord, InternalLinetypeScaleSetterKeepsASlotOnlyAwayFromOne)
{
    // The last value decides. Going from 2 back to 1 removes the stored slot again, and the scale
    // then reads as 1 without one; 2 followed by 3 keeps it.
    const std::vector<std::pair<std::vector<double>, bool>> cases = {
        {{1.0, 1.0}, false}, {{2.0, 1.0}, false}, {{2.0, 3.0}, true}};
    for (const auto& [scales, stored] : cases) {
        Shape shape;
        for (double scale : scales)
            kodbiSLTSOD(&shape, scale);
        const auto& imp = *static_cast<KoDbImpEntity*>(shape.imp());
        EXPECT_EQ(imp.slots().has(KoDbImpEntity::kSlotLinetypeScale), stored);
        EXPECT_EQ(shape.linetypeScale(), scales.back());
    }
}

TEST(LegacyRecord, TheInternalColourSetterStoresWithoutTheChecks)
{
    Shape shape;
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    // The shape is in no database and was not opened for writing, yet the colour is stored. A null
    // entity is answered with an error code.
    ASSERT_EQ(kodbiSC(&shape, green), Tarn::eOk);
    EXPECT_EQ(shape.colorIndex(), 3);
    EXPECT_EQ(kodbiSC(nullptr, green), Tarn::eNullEntityPointer);
}

TEST(LegacyRecord, CommonDataTravelsBothWays)
{
    Shape source;
    ASSERT_EQ(source.setColorIndex(4), Tarn::eOk);
    ASSERT_EQ(source.setLinetypeScale(2.5), Tarn::eOk);
    ASSERT_EQ(source.setLineWeight(KoDb::kLnWt025), Tarn::eOk);
    ASSERT_EQ(source.setVisibility(KoDb::kInvisible), Tarn::eOk);
    ASSERT_EQ(source.setPlotStyleName(KoDb::kPlotStyleNameByBlock), Tarn::eOk);
    erstruc record;
    ASSERT_EQ(source.fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), 26);
    EXPECT_EQ(record.colorIndex, 4);

    // The target is new and has seen nothing but the record, so a value that matches the source
    // must have travelled through it. The scale of 2.5 could not come from the default of 1.
    Shape target;
    ASSERT_EQ(target.setFromLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(target.colorIndex(), 4);
    EXPECT_EQ(target.linetypeScale(), 2.5);
    EXPECT_EQ(target.lineWeight(), KoDb::kLnWt025);
    EXPECT_EQ(target.visibility(), KoDb::kInvisible);
    KoDbObjectId id;
    EXPECT_EQ(target.getPlotStyleNameId(id), KoDb::kPlotStyleNameByBlock);
}

} // namespace

TEST(LegacyRecord, ClassesWithAnOldKindGiveIt)
{
    kodb::test::TestHost host;
    const KoGePoint3d origin(0, 0, 0);
    const KoGeVector3d up(0, 0, 1);
    KoDbLine line(origin, KoGePoint3d(1, 0, 0));
    KoDbCircle circle(origin, up, 2.0);
    KoDbArc arc(origin, up, 2.0, 0.0, 1.0);
    Shape other;
    // Line, circle and arc give their own kinds, and a class without one falls back to 26.
    const std::vector<std::pair<const KoDbEntity*, int>> cases = {{&line, 1}, {&circle, 3}, {&arc, 8}, {&other, 26}};
    for (const auto& [entity, kind] : cases) {
        erstruc record;
        ASSERT_EQ(entity->fillLegacyRecord(record), Tarn::eOk) << kind;
        EXPECT_EQ(record.kind(), kind);
    }
}

TEST(LegacyRecord, OnlyDimensionsAreCopiedAsDimensions)
{
    kodb::test::TestHost host;
    erstruc record{};
    // A null entity and an entity of another class are told apart by their error codes.
    EXPECT_EQ(KoDbSystemInternals::copyKoDbDimEntityToE(nullptr, record), Tarn::eNullObjectPointer);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(KoDbSystemInternals::copyKoDbDimEntityToE(&line, record), Tarn::eNotThatKindOfClass);
}

TEST(LegacyRecord, LayerIndexWithoutAUsableRecordBecomesLayerZero)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbObjectId start, walls, erased, dependent;
    ASSERT_EQ(kodb::layerForName(&database, u"Start", true, start), Tarn::eOk);
    ASSERT_EQ(kodb::layerForName(&database, u"Walls", true, walls), Tarn::eOk);
    ASSERT_EQ(kodb::layerForName(&database, u"Gone", true, erased), Tarn::eOk);
    // The layer is made here like the others and marked as dependent by hand below, so no
    // referenced drawing has to be loaded.
    ASSERT_EQ(kodb::layerForName(&database, u"Site|Roads", true, dependent), Tarn::eOk);
    {
        KoDbLayerTableRecord* layer = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(layer, erased, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(layer->erase(), Tarn::eOk);
        ASSERT_EQ(layer->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(layer, dependent, KoDb::kForWrite), Tarn::eOk);
        layer->recordImp()->setXrefDependentFlag(true);
        ASSERT_EQ(layer->close(), Tarn::eOk);
    }
    const struct
    {
        std::int32_t index;
        // An erased or dependent layer still has an index, but the index no longer leads to a
        // usable record. 999 belongs to no layer at all. These three cases end on layer zero.
        KoDbObjectId expected;
    } cases[] = {{kodb::layerIndexOf(walls), walls},
                 {kodb::layerIndexOf(erased), database.layerZero()},
                 {kodb::layerIndexOf(dependent), database.layerZero()},
                 {999, database.layerZero()}};
    for (const auto& c : cases) {
        Shape shape;
        // The shape starts on another layer than zero. Ending on layer zero therefore shows that a
        // bad index was replaced, not merely ignored.
        kodbiSLOD(&shape, start);
        erstruc record;
        record.layerIndex = static_cast<std::int16_t>(c.index);
        ASSERT_EQ(shape.setFromLegacyRecord(record), Tarn::eOk);
        EXPECT_EQ(shape.layerId(), c.expected) << c.index;
    }
    // The database is destroyed before the host, so the host has to let go of it first.
    host.setWorkingDatabase(nullptr);
}

TEST(LegacyRecord, LinetypeIndexWithoutAUsableRecordBecomesIndexZero)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    // Uses EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that gives back an id.
    const auto addLinetype = [&database](const char16_t* name) {
        KoDbSymbolTable* table = nullptr;
        EXPECT_EQ(database.getLinetypeTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbLinetypeTableRecord;
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    };
    const KoDbObjectId dashed = addLinetype(u"Dashed");
    const KoDbObjectId erased = addLinetype(u"Gone");
    const KoDbObjectId dependent = addLinetype(u"Site|Hidden");
    {
        KoDbLinetypeTableRecord* linetype = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(linetype, erased, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(linetype->erase(), Tarn::eOk);
        ASSERT_EQ(linetype->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(linetype, dependent, KoDb::kForWrite), Tarn::eOk);
        linetype->recordImp()->setXrefDependentFlag(true);
        ASSERT_EQ(linetype->close(), Tarn::eOk);
    }
    // The record at index 0 is the fallback in the cases below. It must exist and differ from
    // "Dashed", or the good index could not be told from a replaced one.
    const KoDbObjectId first = kodb::linetypeAtIndex(&database, 0);
    ASSERT_FALSE(first.isNull());
    ASSERT_NE(first, dashed);
    const struct
    {
        std::int32_t index;
        KoDbObjectId expected;
    } cases[] = {{kodb::linetypeIndex(dashed), dashed},
                 {kodb::linetypeIndex(erased), first},
                 {kodb::linetypeIndex(dependent), first},
                 {999, first},
                 {32767, database.byLayerLinetype()}};
    for (const auto& c : cases) {
        // Made with new because it is appended to a block of the database below. The shapes of the
        // layer test never join one and can be locals.
        auto* shape = new Shape;
        erstruc record;
        record.linetypeIndex = static_cast<std::int16_t>(c.index);
        ASSERT_EQ(shape->setFromLegacyRecord(record), Tarn::eOk);
        // "ByLayer" and "Continuous" are kept as their modes, which name the records of the drawing it joins.
        const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), shape);
        KoDbObjectPointer<KoDbEntity> joined(id, KoDb::kForRead);
        ASSERT_EQ(joined.status(), Tarn::eOk);
        EXPECT_EQ(joined->linetypeId(), c.expected) << c.index;
    }
    host.setWorkingDatabase(nullptr);
}

TEST(LegacyRecord, ARecordWithoutExtendedDataTakesThatOfTheObjectWithItsHandle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    // Both names are registered first, since the 1001 groups below refer to them.
    ASSERT_TRUE(kodb::registerApplication(&database, u"KEPT"));
    ASSERT_TRUE(kodb::registerApplication(&database, u"OWN"));
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    // The list is released right after setXData(), while the line's data is still read in the
    // first case, so the line must hold a copy of its own.
    resbuf* kept = koutBuildList(1001, u"KEPT", 1070, 7, RTNONE);
    ASSERT_EQ(line->setXData(kept), Tarn::eOk);
    (void)koutRelRb(kept);
    const KoDbObjectId lineId = kodb::test::appendToBlock(database.currentSpaceId(), line);

    // The handle is spread over eight bytes with the most significant first: i = 0 shifts by 56
    // and i = 7 by 0, so 0x2A05 puts 0x2A in byte 6 and 0x05 in byte 7.
    const auto recordOf = [](std::uint64_t handle, resbuf* xdata) {
        auto record = std::make_unique<erstruc>();
        for (int i = 0; i < 8; ++i)
            record->handle[i] = static_cast<std::uint8_t>(handle >> (56 - 8 * i));
        record->xdata = xdata;
        return record;
    };
    const std::uint64_t lineHandle = lineId.handle().value();
    // The second case names the same line as the first but brings its own data, which wins. The
    // third handle lies 100 past the next one to be issued, so no object has it. Neither it nor a
    // zero handle is an error; the shape simply gets no data.
    const struct
    {
        const char* name;
        std::unique_ptr<erstruc> record;
        const char16_t* app;
        std::int16_t value;
    } cases[] = {
        {"the handle's object", recordOf(lineHandle, nullptr), u"KEPT", 7},
        {"the record's own", recordOf(lineHandle, koutBuildList(1001, u"OWN", 1070, 1, RTNONE)), u"OWN", 1},
        {"a handle never issued", recordOf(database.handseed().value() + 100, nullptr), nullptr, 0},
        {"no handle", recordOf(0, nullptr), nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape;
        ASSERT_EQ(shape.setFromLegacyRecord(*c.record), Tarn::eOk);
        // The caller gets a list to release, which happens at the end of the pass whether or not
        // it is null.
        resbuf* xdata = shape.xData();
        if (!c.app) {
            EXPECT_EQ(xdata, nullptr);
        } else {
            ASSERT_NE(xdata, nullptr);
            // The first group carries the application name and the one after it the number, 7 from
            // the line or 1 from the record.
            EXPECT_EQ(std::u16string(xdata->resval.rstring), c.app);
            ASSERT_NE(xdata->rbnext, nullptr);
            EXPECT_EQ(xdata->rbnext->resval.rint, c.value);
        }
        (void)koutRelRb(xdata);
    }
    host.setWorkingDatabase(nullptr);
}
