// Single dimension variables with a value, their sets, and the wrappers that carry them between records.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/dim_styles/dim_component.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table_pointer.h>

#include "database/filers/binary/memory_filer.h"
#include "database/header/dimension_filing.h"
#include "support/test_host.h"
#include "symbols/dim_styles/dim_style_imp.h"

#include <gtest/gtest.h>

#include <memory>

using kodb::HeaderValue;

namespace {

// Provides a new drawing for each test and opens nothing in it, so a test opens and closes what it
// needs. The host comes first and is therefore destroyed after the database.
class DimPropertyTest : public ::testing::Test
{
protected:
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);
};

// A property is a variable code with a value. Equality needs both to match, and a property made
// from a code alone starts with that variable's default, 0.18 for 41.
TEST_F(DimPropertyTest, PropertiesCompareCheckAndRepair)
{
    KoDmProperty scale(40, HeaderValue::ofReal(1.0));
    const KoDmProperty doubled(40, HeaderValue::ofReal(2.0));
    EXPECT_FALSE(scale.isEqual(doubled));
    EXPECT_TRUE(scale != doubled);
    KoDmProperty size(41);
    EXPECT_EQ(size.value().real[0], 0.18);
    EXPECT_FALSE(KoDmProperty(140).isEqual(size)); // the same value under another code
    // assign copies between properties of the same code and answers eInvalidKey for 40 into 41.
    EXPECT_EQ(size.assign(scale), Tarn::eInvalidKey);

    // setValue checks the value and keeps the old one on refusal. assign, two lines on, takes the
    // same -1.0 without a check, which leaves a bad value for validate to report and repair to set
    // back to the default.
    EXPECT_EQ(size.setValue(HeaderValue::ofReal(-1.0)), Tarn::eMustBeNonNegative);
    EXPECT_EQ(size.value().real[0], 0.18);
    EXPECT_EQ(size.assign(KoDmProperty(41, HeaderValue::ofReal(-1.0))), Tarn::eOk);
    EXPECT_EQ(size.validate(), Tarn::eMustBeNonNegative);
    EXPECT_EQ(size.repair(database.get()), Tarn::eOk);
    EXPECT_EQ(size.value().real[0], 0.18);
    EXPECT_TRUE(size.isDefault());

    // The value is a character code and is listed as the character itself: 44 is the comma.
    EXPECT_EQ(std::u16string(KoDmProperty(278, HeaderValue::ofInt(44)).valueString(nullptr)).substr(0, 1), u",");
    // Listed values are padded with spaces to 20 columns, so that a text printed after them lines
    // up.
    EXPECT_EQ(std::u16string(KoDmProperty(278).valueString(nullptr)).size(), 20u);
    // The default arrowhead is no block: it lists by the name of the closed filled arrowhead.
    EXPECT_EQ(KoDmProperty(342).valueString(nullptr), u"Closed filled       ");

    // Colours print by index, with the name of the first seven; a true colour prints as its display name.
    KoCmColor trueColor;
    ASSERT_EQ(trueColor.setRGB(10, 20, 30), Tarn::eOk);
    const struct
    {
        // The loop starts each value as the true colour and overwrites it when this index is not
        // 0.
        std::uint16_t index; // 0: the true colour
        const char16_t* printed;
    } colours[] = {{1, u"1 ("}, {8, u"8 "}, {0, u"10,20,30"}};
    for (const auto& each : colours) {
        HeaderValue value = HeaderValue::ofColor(trueColor);
        if (each.index) {
            ASSERT_EQ(value.color.setColorIndex(each.index), Tarn::eOk);
        }
        const std::u16string printed = KoDmProperty(176, value).valueString(nullptr);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix. The names are not filled in yet at this point, which is why the row for index 1
        // stops at the opening parenthesis.
        EXPECT_EQ(printed.rfind(each.printed, 0), 0u) << each.index;
        EXPECT_GE(printed.size(), 20u);
    }
    // The names are those of the standard colour table that the library's start-up fills.
    kodb::setStandardColorNames(0, u"ByBlock Red Yellow Green Cyan Blue Magenta White ByLayer");
    HeaderValue red = HeaderValue::ofColor(trueColor);
    ASSERT_EQ(red.color.setColorIndex(1), Tarn::eOk);
    EXPECT_EQ(KoDmProperty(176, red).valueString(nullptr).rfind(u"1 (Red)", 0), 0u);
    EXPECT_EQ(KoDmProperty(176).valueString(nullptr).rfind(u"ByBlock", 0), 0u);
}

// The factory answers an unknown code with a property whose codeIsKnown is false, so callers have
// to ask before using it. The legacy code 270 is still a known variable, with the default 2.
TEST_F(DimPropertyTest, FactoryKnowsEveryVariableButTheArrowheadNames)
{
    EXPECT_FALSE(KoDmPropertyBaseSet::propFactory(5).codeIsKnown());
    EXPECT_FALSE(KoDmPropertyBaseSet::propFactory(7).codeIsKnown());
    EXPECT_FALSE(KoDmPropertyBaseSet::propFactory(0).codeIsKnown());
    const KoDmProperty unit = KoDmPropertyBaseSet::propFactory(270);
    EXPECT_TRUE(unit.codeIsKnown());
    EXPECT_EQ(unit.value().integer, 2);
    EXPECT_EQ(std::u16string(unit.name()), u"DIMUNIT");
    // The constructor takes a value outside the range 0 to 5, and validate is what reports it.
    EXPECT_EQ(KoDmProperty(287, HeaderValue::ofInt(9)).validate(), Tarn::eMustBe0to5);
}

// Covers both directions: a property written as two items, its code under 1070 and then its value,
// and a property taking its value from a single item, whose group must suit its type.
TEST_F(DimPropertyTest, OverrideItemsOfAProperty)
{
    resbuf* chain = KoDmProperty(340).xdataResbuf();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->restype, 1070);
    EXPECT_EQ(chain->resval.rint, 340);
    ASSERT_NE(chain->rbnext, nullptr);
    EXPECT_EQ(chain->rbnext->restype, 1005);
    EXPECT_EQ(std::u16string(chain->rbnext->resval.rstring), u"");
    (void)koutRelRb(chain);

    KoDmProperty text(140);
    resbuf item{};
    item.restype = 1040;
    item.resval.rreal = 0.3;
    // A real is taken from a 1040 item. The same item turned into an integer is refused with false
    // below.
    EXPECT_TRUE(text.getFromRb(item, nullptr));
    EXPECT_EQ(text.value().real[0], 0.3);
    item.restype = 1070;
    item.resval.rint = 3;
    EXPECT_FALSE(text.getFromRb(item, nullptr));

    // Any number but 0 is a switch turned on, and compares as on.
    KoDmProperty tolerances(71);
    // The item still holds the integer 3 that the text height refused. For the switch 71 it is
    // valid and is stored as 1.
    EXPECT_TRUE(tolerances.getFromRb(item, nullptr));
    EXPECT_EQ(tolerances.value().integer, 1);
    EXPECT_EQ(tolerances, KoDmProperty(71, HeaderValue::ofInt(1)));

    // An id property takes the entity name of a 340 item; any other item gives the null id.
    const KoDbObjectId standard = kodb::firstTextStyleOf(database.get());
    ASSERT_TRUE(standard.isValid());
    KoDmProperty style(340);
    resbuf name{};
    name.restype = 340;
    ASSERT_EQ(kodbGetKdsName(name.resval.rlname, standard), Tarn::eOk);
    EXPECT_TRUE(style.getFromRb(name, database.get()));
    EXPECT_EQ(style.value().id, standard);
    char16_t handle[32] = {};
    standard.handle().getIntoAsciiBuffer(handle);
    resbuf text1005{};
    text1005.restype = 1005;
    // The item only points to the local buffer, which therefore has to live as long as the item is
    // used.
    text1005.resval.rstring = handle;
    // The property still holds the standard style from the call before. The handle names that very
    // object, yet the call succeeds and replaces the id with the null one.
    EXPECT_TRUE(style.getFromRb(text1005, database.get()));
    EXPECT_TRUE(style.value().id.isNull());
}

// add replaces the value of a code already in the set, so 2.0 and then 3.0 under 40 leave one
// entry. set also replaces but never adds, hence eKeyNotFound for the missing 41, and put refuses
// a code that is no variable the set can hold.
TEST_F(DimPropertyTest, SetsKeepOneValuePerCodeAndFileThemselves)
{
    KoDmPropertyBaseSet set;
    ASSERT_EQ(set.add(KoDmProperty(40, HeaderValue::ofReal(2.0))), Tarn::eOk);
    ASSERT_EQ(set.add(KoDmProperty(40, HeaderValue::ofReal(3.0))), Tarn::eOk);
    ASSERT_EQ(set.add(KoDmProperty(3, HeaderValue::ofText(u"mm"))), Tarn::eOk);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.del(41), Tarn::eKeyNotFound);
    EXPECT_EQ(set.set(KoDmProperty(41)), Tarn::eKeyNotFound);
    EXPECT_EQ(set.put(5, HeaderValue::ofText(u"x")), Tarn::eKeyNotFound);

    KoDbMemoryZsfFiler filer(database.get());
    ASSERT_EQ(set.zsfOut(&filer), Tarn::eOk);
    // Writing leaves the position at the end of the data, so the filer goes back to the start
    // before it is read.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDmPropertyBaseSet back;
    ASSERT_EQ(back.zsfIn(&filer), Tarn::eOk);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.find(40)->real[0], 3.0);
    EXPECT_EQ(back.find(3)->text, u"mm");

    // The legacy DIMUNIT and DIMFIT come in as the variables that took their place; a code of no variable stops
    // the reading.
    KoDbMemoryZsfFiler legacy(database.get());
    // A filed set is a count followed by codes with their values. Here the count is 3, then come
    // 270 with 6, 287 with 4, and the code 5, at which reading stops.
    for (const std::int16_t number : {3, 270, 6, 287, 4, 5})
        ASSERT_EQ(legacy.writeInt16(number), Tarn::eOk);
    ASSERT_EQ(legacy.seek(0, 0), Tarn::eOk);
    KoDmPropertyBaseSet converted;
    // The error does not undo what was read before it. The two legacy pairs became two variables
    // each, which makes the four entries.
    EXPECT_EQ(converted.zsfIn(&legacy), Tarn::eNullObjectPointer);
    ASSERT_EQ(converted.size(), 4u);
    EXPECT_EQ(converted.find(277)->integer, 4);
    EXPECT_EQ(converted.find(276)->integer, 2);
    EXPECT_EQ(converted.find(289)->integer, 3);
    EXPECT_EQ(converted.find(279)->integer, 1);
}

// Each variable's texts are found by its place in the alphabetical order of the names; the places after 69 keep
// their three texts side by side.
TEST_F(DimPropertyTest, TextsOfEachVariableAndTheListings)
{
    const struct
    {
        std::int16_t code;
        std::int16_t index;
        const char16_t* localName;
        const char16_t* label;
    } rows[] = {{170, 1, u"DIMALT", u"Alternate units"},
                {40, 31, u"DIMSCALE", u"Overall scale"},
                {270, 53, u"DIMUNIT", u"Unit format"},
                {5, 11, u"DIMBLK", u"Arrowhead"},
                {279, 69, u"DIMTMOVE", u"Text movement"},
                {49, 70, u"DIMFXL", u"Fixed extension line length"},
                {345, 78, u"DIMLTYPE", u"Dimension line linetype"},
                {0, 0, u"", u""}};
    for (const auto& row : rows) {
        const KoDmProperty property(row.code);
        EXPECT_EQ(property.index(), row.index) << row.code;
        EXPECT_EQ(std::u16string(property.localName()), row.localName) << row.code;
        EXPECT_EQ(std::u16string(property.label()), row.label) << row.code;
    }
    EXPECT_EQ(std::u16string(KoDmProperty(345).describe()), u"Sets the linetype of dimension lines");

    KoDmPropertyBaseSet set;
    ASSERT_EQ(set.put(140, HeaderValue::ofReal(0.25)), Tarn::eOk);
    ASSERT_EQ(set.put(170, HeaderValue::ofInt(1)), Tarn::eOk);
    // The listings go to the host's output, which collects what is printed. It is cleared before
    // each one so that positions count from the start of that listing.
    host.clearOutput();
    set.describe(database.get());
    const std::u16string described = host.output();
    // A described line is the name, the value and the description, each in its own column. 170 was
    // put in after 140, but DIMALT is listed before DIMTXT, in the order of the names.
    const auto alt = described.find(u"DIMALT      On                   Turns the alternate units");
    const auto txt = described.find(u"DIMTXT      ");
    EXPECT_NE(alt, std::u16string::npos);
    ASSERT_NE(txt, std::u16string::npos);
    EXPECT_LT(alt, txt);
    // The search starts at the DIMTXT line, so the description has to follow that name.
    EXPECT_NE(described.find(u"Sets the height of dimension texts\n", txt), std::u16string::npos);
    host.clearOutput();
    set.list(database.get());
    EXPECT_EQ(host.output().rfind(u"\tDIMALT      On", 0), 0u);
}

// A wrapper holds a set of properties and, depending on how it was made, a source record. Made
// from two records it has their differences and no source, and made from one record it has the
// full set with that record as the source.
TEST_F(DimPropertyTest, WrappersCopyFromTheirSourceOnly)
{
    KoDbDimStyleTableRecord first;
    KoDbDimStyleTableRecord second;
    ASSERT_EQ(second.setDimasz(0.5), Tarn::eOk);
    KoDmPropSetWrapper differences(&first, &second);
    ASSERT_NE(differences.set(), nullptr);
    // The two records differ in the arrow size alone, so the set has one entry.
    EXPECT_EQ(differences.set()->size(), 1u);
    // A wrapper without a source leaves the record untouched.
    EXPECT_EQ(differences.copyTo(&first), Tarn::eNullObjectPointer);
    EXPECT_EQ(first.dimasz(), 0.18);

    // With no second record there is nothing to compare and no set, and each operation on it
    // answers eNullObjectPointer.
    KoDmPropSetWrapper none(&first, nullptr);
    EXPECT_EQ(none.set(), nullptr);
    EXPECT_EQ(none.add(KoDmProperty(40)), Tarn::eNullObjectPointer);
    EXPECT_EQ(none.del(40), Tarn::eNullObjectPointer);
    EXPECT_EQ(none.setInSource(KoDmProperty(40)), Tarn::eNullObjectPointer);

    KoDmPropSetWrapper fromSecond(&second);
    EXPECT_EQ(fromSecond.set()->size(), 73u);
    // Writing into the source is checked like a setter, so 0.0 is refused. The 0.3 accepted on the
    // next line is passed on by copyTo, together with the arrow size set at the start.
    EXPECT_EQ(fromSecond.setInSource(KoDmProperty(140, HeaderValue::ofReal(0.0))), Tarn::eMustBePositive);
    EXPECT_EQ(fromSecond.setInSource(KoDmProperty(140, HeaderValue::ofReal(0.3))), Tarn::eOk);
    EXPECT_EQ(fromSecond.copyTo(&first), Tarn::eOk);
    EXPECT_EQ(first.dimasz(), 0.5);
    EXPECT_EQ(first.dimtxt(), 0.3);
    // Copying marks the receiving record for recomputing.
    EXPECT_TRUE(first.isModifiedForRecompute());
    EXPECT_EQ(fromSecond.copyTo(nullptr), Tarn::eNullObjectPointer);

    // Overrides go to dimensions, leaders and tolerances only.
    EXPECT_EQ(fromSecond.applyTo(&first), Tarn::eNotThatKindOfClass);
    // Made from a database, the wrapper has a source record that carries the drawing's current
    // variables.
    KoDmPropSetWrapper current(database.get());
    ASSERT_NE(current.source(), nullptr);
    EXPECT_EQ(current.source()->dimtxt(), database->dimtxt());
}

} // namespace

namespace {

// Old colour numbers map 0 to ByBlock and 256 to ByLayer. Numbers outside the range, such as 300
// and -256, also become ByLayer.
TEST_F(DimPropertyTest, ColoursFromOldIndexes)
{
    // The braced type makes the argument a 16-bit integer, so the constructor for old indexes is
    // the one chosen.
    EXPECT_EQ(KoDmColor(std::int16_t{7}).colorIndex(), 7);
    EXPECT_TRUE(KoDmColor(std::int16_t{0}).isByBlock());
    EXPECT_EQ(KoDmColor(std::int16_t{256}).colorMethod(), KoCmEntityColor::kByLayer);
    EXPECT_EQ(KoDmColor(std::int16_t{300}).colorMethod(), KoCmEntityColor::kByLayer);
    EXPECT_EQ(KoDmColor(std::int16_t{-256}).colorMethod(), KoCmEntityColor::kByLayer);
    EXPECT_FALSE(KoDmColor(std::int16_t{1}).isByBlock());
}

// A component stands for an object by its id and may hold it open. Copying and assigning hand on
// the id but not the open object, so closing remains the task of the component that opened it.
TEST_F(DimPropertyTest, ComponentCopiesShareNoOpenObject)
{
    // A component made from an id needs the working database. Once it is set to null further down,
    // opening gives null and the component no longer has its id.
    host.setWorkingDatabase(database.get());
    const KoDbObjectId style = database->dimstyle();
    ASSERT_FALSE(style.isNull());
    {
        KoDmComponent owner(style);
        ASSERT_NE(owner.open(KoDb::kForRead), nullptr);
        KoDmComponent copy(owner);
        KoDbObjectId id;
        copy.get(id);
        EXPECT_EQ(id, style);
        KoDmComponent assigned;
        assigned = owner;
        assigned.get(id);
        EXPECT_EQ(id, style);
        // Each ends on its own: the object is closed once, by its owner.
    }
    KoDbObject* object = nullptr;
    // Opening for writing is the real check of the block above: it would fail if one of the three
    // components had left the style open for reading.
    ASSERT_EQ(kodbOpenKoDbObject(object, style, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // A loose object is the component's to delete.
    KoDmComponent loose(new KoDbDimStyleTableRecord);
    EXPECT_NE(loose.open(KoDb::kForRead), nullptr);
    host.setWorkingDatabase(nullptr);
    KoDmComponent elsewhere(style);
    EXPECT_EQ(elsewhere.open(KoDb::kForRead), nullptr);
    KoDbObjectId forgotten;
    elsewhere.get(forgotten);
    EXPECT_TRUE(forgotten.isNull());
}

// These settings belong to particular kinds of dimension. A style record is refused with false, by
// the setters and by the getter, although styles do keep other settings of this sort.
TEST_F(DimPropertyTest, SettingsOfDimensionKindsRefuseOtherObjects)
{
    KoDbDimStyleTableRecord record;
    std::int32_t flag = 1;
    EXPECT_FALSE(kodbSetDimAngExtOn(&record, 1));
    EXPECT_FALSE(kodbSetRadialExtensionAngles(&record, 1, 0.1, 0.2));
    EXPECT_FALSE(kodbSetDimJogSymbolPosition(&record, flag, KoGePoint3d(1.0, 2.0, 0.0)));
    double start = 0.0;
    double end = 0.0;
    EXPECT_FALSE(kodbGetRadialExtensionAngles(&record, flag, start, end));
}

} // namespace

namespace {

// getArrowId makes the block of a predefined arrowhead when it is missing, while findArrowId only
// looks for it. The test follows one block through being made, found under several spellings,
// erased and brought back.
TEST_F(DimPropertyTest, PredefinedArrowheadBlocksAreMadeOnceAndUnerased)
{
    if (database->blockTableId().isNull())
        GTEST_SKIP() << "the drawing has no block table";
    KoDbObjectId first;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Oblique", first, database.get()), Tarn::eOk);
    ASSERT_FALSE(first.isNull());
    KoDbObjectId again;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Oblique", again, database.get()), Tarn::eOk);
    EXPECT_EQ(again, first);
    KoDbObjectId found;
    // The block is found with or without the leading underscore, and its global name is given
    // without it.
    ASSERT_EQ(KoDmUtil::findArrowId(u"Oblique", found, database.get()), Tarn::eOk);
    EXPECT_EQ(found, first);
    EXPECT_EQ(std::u16string(KoDmUtil::globalArrowName(first)), u"Oblique");
    // A name is compared with its escapes decoded.
    ASSERT_EQ(KoDmUtil::findArrowId(u"\\U+005FOblique", found, database.get()), Tarn::eOk);
    EXPECT_EQ(found, first);
    // The blocks of the spaces are never arrowheads, even when asked for by name.
    for (const char16_t* space : {u"*Model_Space", u"*Paper_Space"}) {
        EXPECT_EQ(KoDmUtil::findArrowId(space, found, database.get()), Tarn::eKeyNotFound);
        EXPECT_TRUE(found.isNull());
        EXPECT_EQ(KoDmUtil::getArrowId(space, found, database.get()), Tarn::eKeyNotFound);
    }

    KoDbObject* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, first, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(block->erase(), Tarn::eOk);
    EXPECT_EQ(block->close(), Tarn::eOk);
    // An erased block counts as missing for findArrowId. getArrowId brings the same block back, so
    // the id is unchanged and references to it stay valid.
    EXPECT_EQ(KoDmUtil::findArrowId(u"_Oblique", found, database.get()), Tarn::eKeyNotFound);
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Oblique", again, database.get()), Tarn::eOk);
    EXPECT_EQ(again, first);
    EXPECT_FALSE(first.isErased());

    // A name that is neither a block nor a predefined arrowhead makes nothing and gives the null
    // id.
    EXPECT_EQ(KoDmUtil::getArrowId(u"NoSuchBlock", found, database.get()), Tarn::eKeyNotFound);
    EXPECT_TRUE(found.isNull());
    ASSERT_EQ(database->setDimblk(u"_Dot"), Tarn::eOk);
    EXPECT_FALSE(database->dimblk().isNull());
    // The name arrives in a buffer that the caller has to free. It is given to koutDelBuffer
    // through a void pointer after the comparison, which still needs the text.
    char16_t* name = nullptr;
    ASSERT_EQ(database->getDimblk(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), std::u16string(KoDmUtil::arrowName(u"_Dot")));
    void* buffer = name;
    koutDelBuffer(buffer);
}

} // namespace

namespace {

// The entities of an arrowhead block stand on layer "0" and draw in the reference's colour and linetype, whatever
// layer is current; its curves take the reference's lineweight, its filled shapes keep their own.
TEST_F(DimPropertyTest, ArrowheadEntitiesFollowTheReferenceThatDrawsThem)
{
    if (database->blockTableId().isNull())
        GTEST_SKIP() << "the drawing has no block table";
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Current"), Tarn::eOk);
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(database->getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId current;
    ASSERT_EQ(layers->add(current, layer), Tarn::eOk);
    (void)layer->close();
    (void)layers->close();
    // The layer has to be current before the arrowheads are made below. Only then would an entity
    // that took the current layer show up as not standing on layer "0".
    ASSERT_EQ(database->setClayer(current), Tarn::eOk);

    int curves = 0;
    int filled = 0;
    for (const char16_t* name : {u"_Dot", u"_Origin", u"_BoxFilled"}) {
        KoDbObjectId id;
        ASSERT_EQ(KoDmUtil::getArrowId(name, id, database.get()), Tarn::eOk);
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, id, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
        // The iterator belongs to the caller, and the smart pointer deletes it even when an
        // assertion leaves the loop early.
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
            EXPECT_EQ(entity->layerId(), database->layerZero());
            EXPECT_EQ(entity->linetypeId(), database->byBlockLinetype());
            EXPECT_EQ(entity->colorIndex(), 0);
            // Lines and circles count as curves, and whatever else the block holds counts as a
            // filled shape. The two groups have opposite rules for the lineweight.
            if (KoDbLine::cast(entity) || KoDbCircle::cast(entity)) {
                ++curves;
                EXPECT_EQ(entity->lineWeight(), KoDb::kLnWtByBlock);
            } else {
                ++filled;
                EXPECT_NE(entity->lineWeight(), KoDb::kLnWtByBlock);
            }
            (void)entity->close();
        }
        (void)block->close();
    }
    // The totals over the three blocks make sure that both branches ran: with empty blocks the
    // checks in the loop would pass without testing anything.
    EXPECT_EQ(curves, 4);
    EXPECT_EQ(filled, 2);
}

TEST_F(DimPropertyTest, AnnotativeBlocksAreNoArrowheads)
{
    KoDbObjectId annotative;
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(table->getAt(u"Annotative", annotative), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    // The style is made annotative through the protocol extension and closed, so the setters below
    // have to ask the stored object.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, annotative, KoDb::kForWrite), Tarn::eOk);
    ASSERT_NE(KoDbAnnotativeObjectPE::of(object), nullptr);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(object)->setAnnotative(object, true), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // Any object that reports itself annotative is refused as an arrowhead, by a data set and by the header.
    KoDmDimstyleData data(database.get());
    EXPECT_EQ(data.setDimblk(annotative), Tarn::eNotApplicable);
    // The refusal comes before the data set is touched, so it does not count as changed.
    EXPECT_FALSE(data.changed());
    EXPECT_EQ(database->setDimldrblk(annotative), Tarn::eNotApplicable);
    // A style that is not annotative is accepted, though it is no block either: the setter does
    // not ask for a block.
    EXPECT_EQ(data.setDimblk(database->dimstyle()), Tarn::eOk);
}

} // namespace

namespace {

// The first colour is the part's own and the second the one it falls back on. A part that is
// ByBlock takes the second, and if that is ByBlock too the result is index 7. ByLayer and true
// colours stand as they are, with ByLayer giving the index 256.
TEST_F(DimPropertyTest, ColoursOfDimensionParts)
{
    KoCmColor byBlock;
    ASSERT_EQ(byBlock.setColorMethod(KoCmEntityColor::kByBlock), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    KoCmColor byLayer;
    ASSERT_EQ(byLayer.setColorMethod(KoCmEntityColor::kByLayer), Tarn::eOk);
    KoCmColor blue;
    ASSERT_EQ(blue.setRGB(10, 20, 200), Tarn::eOk);

    EXPECT_EQ(kodb::dimColor(byBlock, red).colorIndex(), 1);
    EXPECT_EQ(kodb::dimColor(byBlock, byBlock).colorIndex(), 7);
    EXPECT_EQ(kodb::dimColor(blue, red), blue.entityColor());
    EXPECT_EQ(kodb::dimColorIndex(byLayer, red), 256);
    EXPECT_EQ(kodb::dimColorIndex(byBlock, byLayer), 256);
    EXPECT_EQ(kodb::dimColorIndex(byBlock, byBlock), 7);
}

TEST_F(DimPropertyTest, OneVariableOfADatabaseAndTheTypedOpeners)
{
    // A variable set from a property goes through the header's own check. The legacy 270 is
    // refused with eInvalidInput, although the database has a setter of its own for it.
    EXPECT_EQ(kodb::setHeaderDimvar(database.get(), KoDmProperty(140, HeaderValue::ofReal(0.0))),
              Tarn::eMustBePositive);
    EXPECT_EQ(kodb::setHeaderDimvar(database.get(), KoDmProperty(140, HeaderValue::ofReal(0.4))), Tarn::eOk);
    EXPECT_EQ(database->dimtxt(), 0.4);
    EXPECT_EQ(kodb::setHeaderDimvar(database.get(), KoDmProperty(270)), Tarn::eInvalidInput);
    EXPECT_EQ(kodb::setHeaderDimvar(nullptr, KoDmProperty(140, HeaderValue::ofReal(0.4))), Tarn::eNoDatabase);

    KoDbSymbolTablePointer<KoDbDimStyleTable> table(database.get(), KoDb::kForRead);
    ASSERT_EQ(table.status(), Tarn::eOk);
    EXPECT_TRUE(table->has(u"Standard"));
    KoDbDimStyleTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenDimStyleTableRecord(record, database->dimstyle(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    // The id is that of the table, not of a record. The opener checks the kind of object and gives
    // back null, so there is nothing to close.
    EXPECT_EQ(kodbOpenDimStyleTableRecord(record, table->objectId(), KoDb::kForRead), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(record, nullptr);

    KoDmString text(u"abc");
    // The capacity counts the terminator: 3 characters and 1. A shorter text keeps the buffer of
    // 4, and 6 characters make it grow to 7.
    EXPECT_EQ(text.capacity(), 4u);
    text.replaceWith(u"a");
    EXPECT_EQ(text.capacity(), 4u);
    text = u"abcdef";
    EXPECT_EQ(text.capacity(), 7u);
    EXPECT_EQ(std::u16string(text.text()), u"abcdef");
}

} // namespace

namespace {

// A scale factor is no length and prints as a plain decimal even when the drawing shows feet and
// inches. With a precision of 2, the scale 2.5 prints as 2.50, while the text height 24.0 has a
// foot mark. The last two checks make sure that printing did not leave other units set in the
// drawing.
TEST_F(DimPropertyTest, ScaleFactorsPrintAsDecimalsAndLeaveTheUnitsAlone)
{
    ASSERT_EQ(database->setLunits(4), Tarn::eOk);
    ASSERT_EQ(database->setLuprec(2), Tarn::eOk);
    const std::u16string scale = KoDmProperty(40, HeaderValue::ofReal(2.5)).valueString(database.get());
    EXPECT_EQ(scale.substr(0, 4), u"2.50");
    EXPECT_EQ(scale.size(), 20u);
    const std::u16string text = KoDmProperty(140, HeaderValue::ofReal(24.0)).valueString(database.get());
    EXPECT_NE(text.find(u'\''), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(database->lunits(), 4);
    EXPECT_EQ(database->luprec(), 2);
}

} // namespace

namespace {

// The older format files an arrowhead by its block's name. The reading drawing may not have that
// block yet, so the name is kept as pending, the id stays null, and a later step turns the one
// into the other.
TEST_F(DimPropertyTest, ArrowheadNamesOfOlderFilesWaitForTheirBlocks)
{
    if (database->blockTableId().isNull())
        GTEST_SKIP() << "the drawing has no block table";
    KoDbObjectId dot;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Dot", dot, database.get()), Tarn::eOk);
    KoDmDimstyleData source(database.get());
    ASSERT_EQ(source.setDimblk(dot), Tarn::eOk);
    KoDbMemoryZsfFiler filer(database.get());
    filer.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(source.zsfOut(&filer), Tarn::eOk);

    auto other = std::make_unique<KoDbDatabase>(true, true);
    KoDbMemoryZsfFiler reader(other.get());
    // The reader needs the same version as the writer, since the version decides whether an
    // arrowhead is filed as a name or as an id.
    reader.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(filer.copyTo(&reader), Tarn::eOk);
    ASSERT_EQ(reader.seek(0, 0), Tarn::eOk);
    KoDmDimstyleData copy(other.get());
    ASSERT_EQ(copy.zsfIn(&reader), Tarn::eOk);
    ASSERT_NE(copy.pendingArrowName(0), nullptr);
    // Place 0 belongs to DIMBLK, and the name is filed without its underscore.
    EXPECT_EQ(std::u16string(copy.pendingArrowName(0)), u"Dot");
    EXPECT_TRUE(copy.dimblk().isNull());

    KoDbObjectId otherDot;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Dot", otherDot, other.get()), Tarn::eOk);
    // This has to come after the block has been made in the second drawing, because the pending
    // name is looked up there. The id found is that drawing's own block, not the one in the
    // drawing that wrote the data.
    ASSERT_EQ(copy.cleanupR14Dimblks(), Tarn::eOk);
    EXPECT_EQ(copy.dimblk(), otherDot);
    // The leader arrowhead was never set by itself, and it receives the same block as DIMBLK.
    EXPECT_EQ(copy.dimldrblk(), otherDot);
    EXPECT_EQ(copy.pendingArrowName(0), nullptr);

    // The header's variables wait the same way, until the drawing's blocks are there.
    ASSERT_EQ(database->setDimblk(dot), Tarn::eOk);
    KoDbMemoryZsfFiler headerOut(database.get());
    headerOut.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    // The last argument gives the direction: false writes the header's variables to the filer, and
    // true, further down, reads them from it.
    ASSERT_EQ(kodb::fileHeaderDimensionVariables(kodb::headerOf(database.get()), &headerOut, false), Tarn::eOk);
    auto third = std::make_unique<KoDbDatabase>(true, true);
    KoDbMemoryZsfFiler headerIn(third.get());
    headerIn.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(headerOut.copyTo(&headerIn), Tarn::eOk);
    ASSERT_EQ(headerIn.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(kodb::fileHeaderDimensionVariables(kodb::headerOf(third.get()), &headerIn, true), Tarn::eOk);
    EXPECT_TRUE(third->dimblk().isNull());
    KoDbObjectId thirdDot;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Dot", thirdDot, third.get()), Tarn::eOk);
    ASSERT_EQ(kodb::resolvePendingDimensionArrows(third.get()), Tarn::eOk);
    EXPECT_EQ(third->dimblk(), thirdDot);
    EXPECT_EQ(third->dimldrblk(), thirdDot);
}

} // namespace

namespace {

// The setters accept ids from another drawing, and closing the record sorts them out: the foreign
// arrowhead becomes null, and the foreign text style is replaced by the drawing's own current one.
TEST_F(DimPropertyTest, ClosingDropsArrowheadsOfAnotherDatabase)
{
    // The second drawing stays alive to the end of the test, so its ids still refer to existing
    // objects when the record is closed.
    auto other = std::make_unique<KoDbDatabase>(true, true);
    const KoDbObjectId foreign = other->dimstyle();
    KoDbDimStyleTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenDimStyleTableRecord(record, database->dimstyle(), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(record->setDimblk(foreign), Tarn::eOk);
    ASSERT_EQ(record->setDimtxsty(other->textstyle()), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);
    // The record is opened again because the ids are corrected during closing, and the result can
    // be seen only afterwards.
    ASSERT_EQ(kodbOpenDimStyleTableRecord(record, database->dimstyle(), KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(record->dimblk().isNull());
    EXPECT_EQ(record->dimtxsty(), database->textstyle());
    EXPECT_EQ(record->close(), Tarn::eOk);
}

} // namespace
