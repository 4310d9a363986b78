/*
 * Checks what a new drawing contains and how the database finds, repairs or refuses its standard
 * tables, dictionaries and styles. `KoDbDatabase(true, true)` builds the default content in its
 * constructor, while `KoDbDatabase(false, true)` starts bare and serves the tests of missing
 * tables and of separate build steps. Many tests break one link on purpose, in the header or in
 * the named-objects dictionary, then call an accessor or a repair and check that both agree again.
 * Objects are opened and closed explicitly throughout, because one left open for write makes a
 * later open fail. Host settings must be in place before a drawing is constructed, as the build
 * reads them.
 */
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include "database/core/database_imp.h"
#include "database/core/default_drawing.h"
#include "database/objects/object_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/vx_table.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Filed = KoDbHeader::FiledObject;
using kodb::test::TestHost;

// Lets a `unique_ptr` close a database object at the end of its scope instead of deleting it,
// since the database goes on holding the object. `unique_ptr` does not call its deleter on null,
// so a failed open is not closed.
struct Closer
{
    void operator()(KoDbObject* object) const { EXPECT_EQ(object->close(), Tarn::eOk); }
};
template <class T>
using Open = std::unique_ptr<T, Closer>;

// The result closes the dictionary when it goes out of scope. Callers that need it closed sooner
// use an inner block or `reset()`. It returns a value, so a failed open is only recorded here and
// the caller has to test the pointer.
Open<KoDbDictionary> namedObjects(const KoDbDatabase& database, KoDb::OpenMode mode = KoDb::kForRead)
{
    KoDbDictionary* named = nullptr;
    EXPECT_EQ(database.getNamedObjectsDictionary(named, mode), Tarn::eOk);
    return Open<KoDbDictionary>(named);
}

using kodb::test::recordNames;

// The dictionaries of a new drawing, with where the header keeps each.
struct NamedDictionary
{
    const char16_t* key;
    Filed headerId;
};
// The test compares the length of this table with the entry count of the named-objects dictionary,
// so a dictionary added to the default build needs a row here as well.
constexpr NamedDictionary kNewDrawingDictionaries[] = {
    {u"TARN_GROUP", Filed::kGroupDictionary},
    {u"TARN_PLOTSTYLENAME", Filed::kPlotStyleNameDictionary},
    {u"TARN_MATERIAL", Filed::kMaterialDictionary},
    {u"TARN_VISUALSTYLE", Filed::kVisualStyleDictionary},
    {u"TARN_SCALELIST", Filed::kScaleListDictionary},
    {u"TARN_MLINESTYLE", Filed::kMlineStyleDictionary},
    {u"TARN_PLOTSETTINGS", Filed::kPlotSettingsDictionary},
    {u"TARN_LAYOUT", Filed::kLayoutDictionary},
    {u"TARN_COLOR", Filed::kColorDictionary},
    {u"TARN_TABLESTYLE", Filed::kTableStyleDictionary},
    {u"TARN_MLEADERSTYLE", Filed::kMLeaderStyleDictionary},
};

// The order of the members matters: the host is constructed before the database that is built
// under it and destroyed after it, and `header` refers into the database.
class DefaultDrawing : public ::testing::Test
{
protected:
    TestHost host;
    KoDbDatabase database{true, true};
    KoDbHeader& header = kodb::headerOf(&database);
};

TEST_F(DefaultDrawing, HoldsTheStandardRecordsWithTheirCurrentValues)
{
    KoDbLayerTable* layerTable = nullptr;
    ASSERT_EQ(database.getSymbolTable(layerTable, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(recordNames(layerTable), std::vector<std::u16string>{u"0"});
    EXPECT_EQ(layerTable->close(), Tarn::eOk);
    KoDbTextStyleTable* textStyles = nullptr;
    ASSERT_EQ(database.getSymbolTable(textStyles, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(recordNames(textStyles), (std::vector<std::u16string>{u"Standard", u"Annotative"}));
    EXPECT_EQ(textStyles->close(), Tarn::eOk);
    KoDbLinetypeTable* linetypes = nullptr;
    ASSERT_EQ(database.getSymbolTable(linetypes, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(recordNames(linetypes), (std::vector<std::u16string>{u"ByBlock", u"ByLayer", u"Continuous"}));
    // Kept past the close of the table, because layer zero is checked further down to use this
    // same linetype.
    KoDbObjectId continuous;
    EXPECT_EQ(linetypes->getAt(u"Continuous", continuous), Tarn::eOk);
    EXPECT_EQ(database.continuousLinetype(), continuous);
    EXPECT_EQ(linetypes->close(), Tarn::eOk);
    EXPECT_EQ(database.celtype(), database.byLayerLinetype());
    EXPECT_FALSE(database.byBlockLinetype().isNull());
    KoDbRegAppTable* applications = nullptr;
    ASSERT_EQ(database.getSymbolTable(applications, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(recordNames(applications), (std::vector<std::u16string>{u"TARN", u"TarnAnnotative", u"TARN_MLEADERVER"}));
    EXPECT_EQ(applications->close(), Tarn::eOk);
    KoDbSymbolTable* fonts = nullptr;
    ASSERT_EQ(database.imp()->getFontTable(fonts, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(recordNames(fonts).empty());
    EXPECT_EQ(fonts->close(), Tarn::eOk);
    // The view and UCS tables start empty, the viewport table with "*Active".
    using Opener = Tarn::ErrorStatus (KoDbDatabase::*)(KoDbSymbolTable*&, KoDb::OpenMode) const;
    // The three openers share one signature, so pointers to members let a single loop check them,
    // each with the names its table should hold.
    const std::pair<Opener, std::vector<std::u16string>> kViewTables[] = {
        {&KoDbDatabase::getViewTable, {}},
        {&KoDbDatabase::getUCSTable, {}},
        {&KoDbDatabase::getViewportTable, {u"*Active"}},
    };
    for (const auto& [opener, names] : kViewTables) {
        KoDbSymbolTable* table = nullptr;
        ASSERT_EQ((database.*opener)(table, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(recordNames(table), names);
        EXPECT_EQ(table->close(), Tarn::eOk);
    }
    KoDbSymbolTable* viewportEntities = nullptr;
    ASSERT_EQ(database.imp()->getVXTable(viewportEntities, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(viewportEntities->close(), Tarn::eOk);

    const KoDbObjectId layerZero = database.layerZero();
    ASSERT_FALSE(layerZero.isNull());
    EXPECT_EQ(database.clayer(), layerZero);
    EXPECT_EQ(header.filedObject(Filed::kLayerZero), layerZero);
    // Opened through the general opener, which yields the base class; the casts below rely on the
    // id being that of a layer record.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, layerZero, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(static_cast<KoDbLayerTableRecord*>(object)->color().colorIndex(), 7);
    EXPECT_EQ(static_cast<KoDbLayerTableRecord*>(object)->linetypeObjectId(), continuous);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // Both text styles take the drawing's text size as their last height and the font "txt".
    ASSERT_EQ(database.getSymbolTable(textStyles, KoDb::kForRead), Tarn::eOk);
    for (const char16_t* name : {u"Standard", u"Annotative"}) {
        KoDbTextStyleTableRecord* style = nullptr;
        ASSERT_EQ(textStyles->getAt(name, style, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(style->priorSize(), database.textsize());
        EXPECT_EQ(style->xScale(), 1.0);
        const char16_t* file = nullptr;
        ASSERT_EQ(style->fileName(file), Tarn::eOk);
        EXPECT_EQ(std::u16string(file), u"txt");
        const bool isStandard = std::u16string(name) == u"Standard";
        // Only "Standard" is compared with the drawing's current text style; "Annotative" goes
        // through the other checks alone.
        if (isStandard) {
            EXPECT_EQ(database.textstyle(), style->objectId());
        }
        EXPECT_NE(KoDbAnnotativeObjectPE::of(style), nullptr); // a text style can be made annotative
        EXPECT_EQ(style->close(), Tarn::eOk);
    }
    EXPECT_EQ(textStyles->close(), Tarn::eOk);
}

TEST_F(DefaultDrawing, ListsEveryStandardDictionaryWhereTheHeaderKeepsIt)
{
    Open<KoDbDictionary> named = namedObjects(database);
    ASSERT_TRUE(named);
    // An equal count, together with every expected key being found below, leaves no room for an
    // unexpected entry.
    EXPECT_EQ(named->numEntries(), std::size(kNewDrawingDictionaries));
    for (const NamedDictionary& expected : kNewDrawingDictionaries) {
        KoDbObjectId listed;
        EXPECT_EQ(named->getAt(expected.key, listed), Tarn::eOk) << kodb::test::narrow(expected.key);
        EXPECT_FALSE(listed.isNull());
        // The same dictionary is reached in two ways, by key and through the header, and the two
        // ids must be equal. The key is streamed so that a failure tells which row of the table it
        // concerns.
        EXPECT_EQ(header.filedObject(expected.headerId), listed) << kodb::test::narrow(expected.key);
    }
    EXPECT_EQ(database.tableStyleDictionaryId(), header.filedObject(Filed::kTableStyleDictionary));

    // The scale list holds the default scales, the first of which is the current annotation scale.
    KoDbDictionary* scales = nullptr;
    ASSERT_EQ(database.getScaleListDictionary(scales, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId first;
    EXPECT_EQ(scales->getAt(u"A0", first), Tarn::eOk);
    EXPECT_GT(scales->numEntries(), 1u);
    EXPECT_EQ(database.cannoscaleId(), first);
    EXPECT_EQ(scales->close(), Tarn::eOk);

    // The plot-style names hold "Normal", which is their default.
    KoDbDictionaryWithDefault* plotStyles = nullptr;
    ASSERT_EQ(database.getPlotStyleNameDictionary(plotStyles, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId normal;
    EXPECT_EQ(plotStyles->getAt(u"Normal", normal), Tarn::eOk);
    EXPECT_EQ(plotStyles->defaultId(), normal);
    EXPECT_EQ(plotStyles->numEntries(), 1u);
    EXPECT_EQ(plotStyles->close(), Tarn::eOk);
}

// What a drawing holds must not depend on the run: its objects take the same handles every time.
TEST_F(DefaultDrawing, TakesTheSameHandlesEveryTime)
{
    // Gathers the handles in a fixed order, so that two drawings can be compared element by
    // element: first each filed object from 0 to `kCount` - 1, then layer zero, the text style and
    // the handle seed. With the seed included, two drawings differ even if only their next handles
    // do.
    auto handlesOf = [](KoDbDatabase& drawing) {
        std::vector<std::uint64_t> handles;
        for (int which = 0; which < static_cast<int>(Filed::kCount); ++which)
            handles.push_back(kodb::headerOf(&drawing).filedObject(static_cast<Filed>(which)).handle().value());
        handles.push_back(drawing.layerZero().handle().value());
        handles.push_back(drawing.textstyle().handle().value());
        handles.push_back(drawing.handseed().value());
        return handles;
    };
    // Built while the first drawing still exists, so the handles must not depend on other
    // databases in the process either.
    KoDbDatabase second(true, true);
    EXPECT_EQ(handlesOf(database), handlesOf(second));
    EXPECT_EQ(database.imp()->emptyDrawingHandseed(), database.handseed());
}

TEST_F(DefaultDrawing, TheActiveViewportIsMadeOnlyWhenTheBuildAsksForIt)
{
    KoDbDatabase bare(false, true);
    // With `false` the build still makes the viewport table and layer zero, but leaves out the
    // "*Active" record that the fixture's own drawing has.
    EXPECT_EQ(bare.imp()->buildDefaultZsf(false), Tarn::eOk);
    KoDbSymbolTable* viewports = nullptr;
    ASSERT_EQ(bare.getViewportTable(viewports, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(recordNames(viewports).empty());
    EXPECT_EQ(viewports->close(), Tarn::eOk);
    EXPECT_FALSE(bare.layerZero().isNull());
}

TEST_F(DefaultDrawing, OpenersAnswerTheOpenProtocolAndMissingTables)
{
    KoDbSymbolTable* table = nullptr;
    ASSERT_EQ(database.getLayerTable(table, KoDb::kForWrite), Tarn::eOk);
    KoDbSymbolTable* again = nullptr;
    // The first opening is still in force here, so the second must fail. It also has to leave its
    // own pointer null, so that nobody closes an object they did not open.
    EXPECT_EQ(database.getLayerTable(again, KoDb::kForWrite), Tarn::eWasOpenForWrite);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(table->close(), Tarn::eOk);

    // An id of another class is refused.
    header.setFiledObject(Filed::kLayerTable, database.textStyleTableId());
    // `table` still holds the pointer from the opening closed above, so the null check that
    // follows proves that a refused open clears its output.
    EXPECT_EQ(database.getLayerTable(table, KoDb::kForRead), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(table, nullptr);

    KoDbDatabase bare(false, true);
    using Opener = Tarn::ErrorStatus (KoDbDatabase::*)(KoDbSymbolTable*&, KoDb::OpenMode) const;
    // Every opener is tried on a database whose tables were never built; each must report the null
    // id and not fail in some other way. `table` is shared by the rounds and must be null after
    // each.
    for (Opener opener :
         {&KoDbDatabase::getBlockTable, &KoDbDatabase::getLayerTable, &KoDbDatabase::getTextStyleTable,
          &KoDbDatabase::getLinetypeTable, &KoDbDatabase::getViewTable, &KoDbDatabase::getUCSTable,
          &KoDbDatabase::getViewportTable, &KoDbDatabase::getRegAppTable, &KoDbDatabase::getDimStyleTable}) {
        EXPECT_EQ((bare.*opener)(table, KoDb::kForRead), Tarn::eNullObjectId);
        EXPECT_EQ(table, nullptr);
    }
    KoDbDictionary* dictionary = nullptr;
    EXPECT_EQ(bare.getNamedObjectsDictionary(dictionary, KoDb::kForRead), Tarn::eNullObjectId);
    EXPECT_TRUE(bare.tableStyleDictionaryId().isNull());
    EXPECT_TRUE(bare.layerZero().isNull());
    EXPECT_EQ(bare.approxNumObjects(), 0);

    // Before an exchange read only the font and viewport-entity tables are made.
    EXPECT_EQ(bare.imp()->buildMinimialZsf(), Tarn::eOk);
    // These two openers succeed after the small build, while the layer table id checked at the end
    // is still null.
    EXPECT_EQ(bare.imp()->getFontTable(table, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(bare.imp()->getVXTable(table, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_TRUE(bare.layerTableId().isNull());
}

TEST_F(DefaultDrawing, MakesTheDataLinkDictionaryOnlyForWrite)
{
    KoDbDictionary* links = nullptr;
    // Opening for read must not change the drawing, so the missing dictionary is reported and the
    // id stays null. Opening for write makes it, and a second opening for write has to find that
    // one instead of making another.
    EXPECT_EQ(database.getDataLinkDictionary(links, KoDb::kForRead), Tarn::eKeyNotFound);
    EXPECT_EQ(links, nullptr);
    EXPECT_TRUE(database.dataLinkDictionaryId().isNull());

    ASSERT_EQ(database.getDataLinkDictionary(links, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId made = links->objectId();
    EXPECT_TRUE(links->isTreatElementsAsHard());
    EXPECT_EQ(links->close(), Tarn::eOk);
    ASSERT_EQ(database.getDataLinkDictionary(links, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(links->objectId(), made);
    EXPECT_EQ(links->close(), Tarn::eOk);
    EXPECT_EQ(database.dataLinkDictionaryId(), made);

    // While the named-objects dictionary's ids are being exchanged its entries are not looked at.
    KoDbObject* named = nullptr;
    // The dictionary is opened only to reach its implementation object, where the flag is kept.
    // The flag is cleared again before the close, so the dictionary is left as it was found.
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
    named->imp()->setFlag(KoDbImpObject::kIdsInFlux, true);
    EXPECT_EQ(database.getDataLinkDictionary(links, KoDb::kForWrite), Tarn::eInvalidContext);
    // The dictionary made above still exists; the null id only says that it cannot be looked up
    // for the moment.
    EXPECT_TRUE(database.dataLinkDictionaryId().isNull());
    named->imp()->setFlag(KoDbImpObject::kIdsInFlux, false);
    EXPECT_EQ(named->close(), Tarn::eOk);
}

TEST_F(DefaultDrawing, TheTableStyleDictionaryIsFoundByItsKeyWhenTheHeaderLostIt)
{
    // Saved before the header entry is cleared, since the test needs the original id to tell a
    // dictionary found again from a newly made one.
    const KoDbObjectId styles = header.filedObject(Filed::kTableStyleDictionary);
    header.setFiledObject(Filed::kTableStyleDictionary, KoDbObjectId::kNull);
    header.setFiledObject(Filed::kMLeaderStyleDictionary, KoDbObjectId::kNull);
    KoDbDictionary* dictionary = nullptr;
    ASSERT_EQ(database.getTableStyleDictionary(dictionary, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(dictionary->objectId(), styles);
    EXPECT_EQ(dictionary->close(), Tarn::eOk);
    // The lookup by key also writes the id back, so the header is whole again after the first
    // call.
    EXPECT_EQ(header.filedObject(Filed::kTableStyleDictionary), styles);
    EXPECT_FALSE(database.mleaderStyleDictionaryId().isNull());
}

TEST_F(DefaultDrawing, TheRepairAfterAReadMakesHeaderAndNamedObjectsAgree)
{
    KoDbImpDatabase* imp = database.imp();
    const KoDbObjectId colors = database.colorDictionaryId();
    const KoDbObjectId lines = database.mLStyleDictionaryId();
    const KoDbObjectId scales = database.scaleListDictionaryId();
    {
        // The inner block closes the dictionary before the repair runs, so the repair does not
        // meet it open for write.
        Open<KoDbDictionary> named = namedObjects(database, KoDb::kForWrite);
        ASSERT_EQ(named->remove(u"TARN_COLOR"), Tarn::eOk);     // listed no more, the header still knows it
        ASSERT_EQ(named->remove(u"TARN_SCALELIST"), Tarn::eOk); // lost by both
    }
    header.setFiledObject(Filed::kMlineStyleDictionary, KoDbObjectId::kNull); // listed, the header lost it
    header.setFiledObject(Filed::kScaleListDictionary, KoDbObjectId::kNull);

    // Three kinds of damage are repaired in one call. The colors are known to the header only and
    // are listed again under the same id; the multiline styles are listed only and return to the
    // header; the scale list is known to neither, so a new one is made and entered in both.
    EXPECT_EQ(imp->ensureDefaultDictionaries(), Tarn::eOk);
    Open<KoDbDictionary> named = namedObjects(database);
    KoDbObjectId listed;
    EXPECT_EQ(named->getAt(u"TARN_COLOR", listed), Tarn::eOk);
    EXPECT_EQ(listed, colors);
    EXPECT_EQ(database.mLStyleDictionaryId(), lines);
    EXPECT_EQ(named->getAt(u"TARN_SCALELIST", listed), Tarn::eOk);
    // With neither reference left, the old id cannot come back; a different id shows that a new
    // list was made.
    EXPECT_NE(listed, scales);
    EXPECT_EQ(database.scaleListDictionaryId(), listed);
    // Damage that could be repaired does not count as an error, unlike the missing named-objects
    // dictionary of a bare database, which counts one.
    EXPECT_EQ(imp->errorCount(), 0);
    // The new scale list has its default scales.
    KoDbDictionary* list = nullptr;
    ASSERT_EQ(database.getScaleListDictionary(list, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(list->has(u"A0"));
    EXPECT_EQ(list->close(), Tarn::eOk);
}

TEST_F(DefaultDrawing, TheRepairForgetsAPlotStyleThatIsNoLongerNamed)
{
    // An ordinary dictionary that is in the database but is not an entry of the plot-style names.
    auto* strangerObject = new KoDbDictionary;
    KoDbObjectId stranger;
    ASSERT_EQ(database.addKoDbObject(stranger, strangerObject), Tarn::eOk);
    EXPECT_EQ(strangerObject->close(), Tarn::eOk);
    // As a damaged file leaves it: the setter takes no object but a plot style name.
    EXPECT_EQ(database.setCePlotStyleNameId(stranger), Tarn::eInvalidInput);
    // Written straight into the header, past the check that has just refused the same id in the
    // setter.
    kodb::headerOf(&database).storeValue(kodb::HeaderKey::kCepsnid, kodb::HeaderValue::ofId(stranger));
    // The repair has to see both the type and the id: type 3 with an id that is not a named plot
    // style falls back to type 0.
    ASSERT_EQ(database.setCePlotStyleNameType(3), Tarn::eOk);
    EXPECT_EQ(database.imp()->ensureDefaultDictionaries(), Tarn::eOk);
    EXPECT_EQ(database.getCePlotStyleNameType(), 0);

    KoDbDatabase bare(false, true);
    // Without a named-objects dictionary there is nothing to list the defaults in, so the repair
    // gives up with an error and counts it.
    EXPECT_EQ(bare.imp()->ensureDefaultDictionaries(), Tarn::eNullObjectId);
    EXPECT_EQ(bare.imp()->errorCount(), 1);
    EXPECT_EQ(bare.imp()->createDefaultTableStyleTable(), Tarn::eNullObjectId);
}

TEST_F(DefaultDrawing, HeaderFixupGivesDimensionsATextStyleAndDropsTheTransparentStyle)
{
    // Prepares the first of two separate defects; both are put right by the single fixup call
    // below.
    ASSERT_EQ(database.setDimtxsty(KoDbObjectId::kNull), Tarn::eOk);
    KoDbDictionary* visualStyles = nullptr;
    ASSERT_EQ(database.getVisualStyleDictionary(visualStyles, KoDb::kForWrite), Tarn::eOk);
    // The entry is recognised by its key, so any object can stand in for the style.
    auto* transparent = new KoDbDictionary;
    KoDbObjectId id;
    ASSERT_EQ(visualStyles->setAt(u"Transparent", transparent, id), Tarn::eOk);
    EXPECT_EQ(transparent->close(), Tarn::eOk);
    EXPECT_EQ(visualStyles->close(), Tarn::eOk);

    // The dimensions get the first text style.
    database.imp()->fixupHeaderData();
    // In this drawing the current text style is "Standard", which is also the first in its table,
    // so the two ids agree.
    EXPECT_EQ(database.dimtxsty(), database.textstyle());
    ASSERT_EQ(database.getVisualStyleDictionary(visualStyles, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(visualStyles->has(u"Transparent"));
    EXPECT_EQ(visualStyles->close(), Tarn::eOk);
}

TEST_F(DefaultDrawing, HeaderFixupReplacesAnErasedDimensionStyle)
{
    KoDbSymbolTable* table = nullptr;
    ASSERT_EQ(database.getDimStyleTable(table, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(recordNames(table), (std::vector<std::u16string>{u"Standard", u"Annotative"}));
    // Both ids are fetched while the styles still exist: one to erase, the other to know the
    // expected replacement.
    KoDbObjectId standard;
    KoDbObjectId annotative;
    ASSERT_EQ(table->getAt(u"Standard", standard), Tarn::eOk);
    ASSERT_EQ(table->getAt(u"Annotative", annotative), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(database.dimstyle(), standard);

    // A drawing read with an erased current style: the first style of the drawing's own takes its place.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, annotative, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // The erased style is stored directly in the header to imitate a drawing read in that state.
    // Of "Standard" and "Annotative" only the first is left, so the fixup must choose it.
    header.storeValue(kodb::HeaderKey::kDimstyle, kodb::HeaderValue::ofId(annotative));
    database.imp()->fixupHeaderData();
    EXPECT_EQ(database.dimstyle(), standard);
}

TEST_F(DefaultDrawing, GroupsAreCountedInTheWorkingDatabase)
{
    // Starts at -1 so that the 0 expected after the failed call proves that the function sets the
    // count even when there is no database.
    std::int32_t count = -1;
    EXPECT_EQ(groupTableNbrOfElements(&count), Tarn::eNoDatabase);
    EXPECT_EQ(count, 0);
    host.setWorkingDatabase(&database);
    {
        KoDbDictionary* groups = nullptr;
        ASSERT_EQ(database.getGroupDictionary(groups, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId id;
        // Any object will do as an entry, since the count concerns the entries of the dictionary
        // and not their class.
        auto* entry = new KoDbDictionary;
        ASSERT_EQ(groups->setAt(u"ONE", entry, id), Tarn::eOk);
        EXPECT_EQ(entry->close(), Tarn::eOk);
        EXPECT_EQ(groups->close(), Tarn::eOk);
    }
    EXPECT_EQ(groupTableNbrOfElements(&count), Tarn::eOk);
    EXPECT_EQ(count, 1);
    // The host is destroyed after the database, so it must not keep pointing to it.
    host.setWorkingDatabase(nullptr);
}

// A viewport-entity record for a viewport owned by the block; its previous record as given.
KoDbObjectId addViewportRecord(KoDbDatabase& database, KoDbObjectId owner, KoDbObjectId previous)
{
    auto* viewport = new KoDbDictionary; // any object stands in for the viewport entity here
    KoDbObjectId viewportId;
    EXPECT_EQ(database.addKoDbObject(viewportId, viewport), Tarn::eOk);
    // The viewport is tied to its space by its owner: the record itself gets only the viewport's
    // id and the previous record.
    EXPECT_EQ(viewport->setOwnerId(owner), Tarn::eOk);
    EXPECT_EQ(viewport->close(), Tarn::eOk);
    KoDbSymbolTable* table = nullptr;
    EXPECT_EQ(database.imp()->getVXTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* record = new KoDbVXTableRecord;
    record->setViewportId(viewportId);
    record->setPrevVXId(previous);
    KoDbObjectId id;
    EXPECT_EQ(static_cast<KoDbVXTable*>(table)->add(id, record), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    // The id is returned so that a later record can name this one as its previous record.
    return id;
}

TEST_F(DefaultDrawing, TheCurrentSpaceFollowsTilemodeAndTheActiveViewport)
{
    const KoDbObjectId modelSpace = database.imp()->modelSpaceId();
    const KoDbObjectId paperSpace = database.imp()->paperSpaceId();
    ASSERT_FALSE(modelSpace.isNull());
    // The drawing starts in model space; only after `setTilemode(false)` do the viewport records
    // decide. At that point there are none, so there is no paper-space viewport id.
    EXPECT_EQ(database.currentSpaceId(), modelSpace);
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_TRUE(database.paperSpaceVportId().isNull());

    (void)addViewportRecord(database, paperSpace, KoDbObjectId::kNull);
    // The second record also has a null previous record, and the current space is then paper
    // space. The third names this one as its previous record, which stands for a viewport
    // activated later, and the answer changes to model space although all three viewports belong
    // to paper space.
    const KoDbObjectId paperRecord = addViewportRecord(database, paperSpace, KoDbObjectId::kNull);
    EXPECT_EQ(database.currentSpaceId(), paperSpace); // the paper space's own viewport
    EXPECT_FALSE(database.paperSpaceVportId().isNull());
    (void)addViewportRecord(database, paperSpace, paperRecord);
    EXPECT_EQ(database.currentSpaceId(), modelSpace); // a viewport made active after it
}

TEST_F(DefaultDrawing, StandardMaterialsAreLookedUpUntilFoundAndThenKept)
{
    // The default build made the three; a cache that lost its id looks the entry up again.
    const KoDbObjectId made = database.globalMaterial();
    ASSERT_FALSE(made.isNull());
    KoDbDictionary* materials = nullptr;
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    // Replacing the entry separates the dictionary from the cached id: "Global" now names `id`,
    // while the database still answers `made`.
    ASSERT_EQ(materials->remove(u"Global"), Tarn::eOk);
    auto* global = new KoDbDictionary; // any object stands in for the material here
    KoDbObjectId id;
    ASSERT_EQ(materials->setAt(u"Global", global, id), Tarn::eOk);
    EXPECT_EQ(global->close(), Tarn::eOk);
    EXPECT_EQ(materials->close(), Tarn::eOk);
    EXPECT_EQ(database.globalMaterial(), made);
    // Clears the cached id that `globalMaterial` reads, which forces a new lookup by name and so
    // finds the replacement.
    database.imp()->standardMaterial(2) = KoDbObjectId::kNull;
    EXPECT_EQ(database.globalMaterial(), id);

    // Once found, the id is kept even when the entry goes.
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(materials->remove(u"Global"), Tarn::eOk);
    EXPECT_EQ(materials->close(), Tarn::eOk);
    // The entry is gone, so this answer can only come from the id kept by the previous lookup.
    EXPECT_EQ(database.globalMaterial(), id);
}

TEST_F(DefaultDrawing, TheSectionManagerIsFoundButNeverMade)
{
    // A null id for a missing manager, and no entry is made by asking.
    EXPECT_TRUE(database.getSectionManager().isNull());
    Open<KoDbDictionary> named = namedObjects(database, KoDb::kForWrite);
    auto* manager = new KoDbDictionary; // any object stands in for the manager here
    KoDbObjectId id;
    ASSERT_EQ(named->setAt(u"TARN_SECTION_MANAGER", manager, id), Tarn::eOk);
    EXPECT_EQ(manager->close(), Tarn::eOk);
    // Closes the dictionary through `Closer`, so that the lookup does not meet it open for write.
    named.reset();
    EXPECT_EQ(database.getSectionManager(), id);
}

TEST(DefaultDrawings, AreMadeForTheHostsDocumentsByTheProceduralEntry)
{
    TestHost host;
    KoDbDatabase* database = newKoDbDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_FALSE(database->layerZero().isNull());
    // A drawing made through this entry counts as having a document, as the host's documents do.
    EXPECT_FALSE(database->imp()->hasNoDocument());
    delKoDbDatabase(database);
    // A null pointer must be accepted and do nothing.
    delKoDbDatabase(nullptr);
}

TEST_F(DefaultDrawing, AnExtensionXrecordIsFoundOrMadeWithItsDictionary)
{
    KoDbObjectId xrecord;
    // The object is checked before the key is used, and each refusal has its own status. The check
    // for a null extension dictionary comes after both calls, so it also shows that the refused
    // key left nothing behind on the layer.
    EXPECT_EQ(getOrCreateExtDictXrecord(nullptr, u"KEY", xrecord), Tarn::eNullObjectPointer);
    KoDbObject* layer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(layer, database.layerZero(), KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(getOrCreateExtDictXrecord(layer, nullptr, xrecord), Tarn::eInvalidInput);
    ASSERT_TRUE(layer->extensionDictionary().isNull());
    ASSERT_EQ(getOrCreateExtDictXrecord(layer, u"KEY", xrecord), Tarn::eOk);
    EXPECT_FALSE(layer->extensionDictionary().isNull());
    EXPECT_FALSE(xrecord.isNull());
    KoDbObjectId again;
    // The second call finds the record under the same key, so the caller cannot tell from the
    // status whether it was made or found.
    ASSERT_EQ(getOrCreateExtDictXrecord(layer, u"KEY", again), Tarn::eOk);
    EXPECT_EQ(again, xrecord);
    EXPECT_EQ(layer->close(), Tarn::eOk);
}

TEST_F(DefaultDrawing, TheVisualStyleListNamesReservedStylesInTheirReservedForm)
{
    KoDbDictionary* styles = nullptr;
    ASSERT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForWrite), Tarn::eOk);
    // One name for each case: "realistic" is listed with its reserved capital, "*Hidden" becomes
    // "3D Hidden", and "Mine" is not reserved and stays as it is.
    for (const char16_t* name : {u"realistic", u"*Hidden", u"Mine"}) {
        auto* style = new KoDbDictionary; // any object stands in for a visual style here
        KoDbObjectId id;
        ASSERT_EQ(styles->setAt(name, style, id), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
    }
    EXPECT_EQ(styles->close(), Tarn::eOk);
    KoArray<const char16_t*> names;
    ASSERT_EQ(database.getVisualStyleList(names), Tarn::eOk);
    std::vector<std::u16string> listed;
    for (int i = 0; i < names.length(); ++i)
        listed.emplace_back(names[i]);
    // Sorted because the test is about the names and not the order in which the list gives them.
    std::sort(listed.begin(), listed.end());
    // The predefined styles that are for internal use are not listed.
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"2dWireframe", u"3D Hidden", u"3dWireframe", u"Conceptual", u"Mine",
                                                   u"Realistic"}));
}

TEST_F(DefaultDrawing, TheStandardLinetypesAreFoundByNameWhenTheHeaderLostThem)
{
    const KoDbObjectId byLayer = database.byLayerLinetype();
    const KoDbObjectId byBlock = database.byBlockLinetype();
    header.setFiledObject(Filed::kByLayerLinetype, KoDbObjectId::kNull);
    header.setFiledObject(Filed::kByBlockLinetype, KoDbObjectId::kNull);
    // With the header entry null the table has to be searched by name; the id found is stored
    // again, so the next call needs no search.
    EXPECT_EQ(database.imp()->byLayerLinetype(), byLayer);
    EXPECT_EQ(database.imp()->byBlockLinetype(), byBlock);
    EXPECT_EQ(header.filedObject(Filed::kByLayerLinetype), byLayer); // kept again

    KoDbDatabase bare(false, true);
    KoDbObjectId id;
    // A bare database has no linetype table to search, so the lookup fails and leaves the id null.
    EXPECT_EQ(kodb::headerOf(&bare).byLayerLinetypeId(id), Tarn::eNullObjectId);
    EXPECT_TRUE(id.isNull());
}

TEST(DefaultDrawings, AThousandAreMadeAndDeletedWithoutLeftovers)
{
    TestHost host;
    for (int round = 0; round < 1000; ++round) {
        // Each drawing is destroyed at the end of its round, before the next is built, so a single
        // host serves a thousand drawings one after another.
        auto database = std::make_unique<KoDbDatabase>(true, true);
        ASSERT_FALSE(database->layerZero().isNull());
    }
}

} // namespace

namespace {

// A document manager with one document, which it reports for every database. The address of `only`
// serves as the document's identity; its value is not used. Locking and switching succeed without
// doing anything.
struct OneDocument : TarnDocumentManager
{
    int only = 0;
    void* curDocument() override { return &only; }
    void* document(const KoDbDatabase*) override { return &only; }
    Tarn::ErrorStatus lockDocument(void*, std::int32_t, const char16_t*, const char16_t*, bool) override
    {
        return Tarn::eOk;
    }
    Tarn::ErrorStatus unlockDocument(void*) override { return Tarn::eOk; }
    Tarn::ErrorStatus setCurDocument(void*, std::int32_t, bool) override { return Tarn::eOk; }
};

// Owns the document manager and hands out its address, so it has to stay alive for as long as the
// host may ask for it.
struct DocumentServices : TarnInternalServices
{
    OneDocument documents;
    TarnDocumentManager* documentManager() override { return &documents; }
};

// Counts the entries of the scale list, which shows the measurement used by the build: 33 for
// imperial and 17 for the current document's.
std::uint32_t defaultScaleCount(const KoDbDatabase& database)
{
    KoDbDictionary* scales = nullptr;
    EXPECT_EQ(database.getScaleListDictionary(scales, KoDb::kForRead), Tarn::eOk);
    const std::uint32_t count = scales->numEntries();
    EXPECT_EQ(scales->close(), Tarn::eOk);
    return count;
}

// A new drawing of a host with documents takes its default scales for the measurement of the current document.
TEST(DefaultDrawings, FollowTheMeasurementOfTheCurrentDocument)
{
    TestHost host;
    // A bare database is enough to stand for the current document, since only its measurement is
    // wanted.
    KoDbDatabase current(false, true);
    ASSERT_EQ(current.setMeasurement(1), Tarn::eOk);
    host.setWorkingDatabase(&current);
    // Built before the services are registered. The working database already has measurement 1,
    // but without a document manager it has no influence.
    KoDbDatabase alone(true, true);
    EXPECT_EQ(defaultScaleCount(alone), 33u); // no documents: its own, imperial measurement

    DocumentServices services;
    host.setInternalServices(&services);
    // The scales are chosen in the constructor, so the services must be registered before this
    // line. The only difference from `alone` is the document manager, and the count falls from 33
    // to 17.
    KoDbDatabase drawing(true, true);
    EXPECT_EQ(defaultScaleCount(drawing), 17u);
    EXPECT_EQ(drawing.measurement(), 0); // the drawing's own value stays
    // The services are destroyed before the host, so the host has to let go of them first; the
    // same holds for the working database.
    host.setInternalServices(nullptr);
    host.setWorkingDatabase(nullptr);
}

// A host's list of 262 scales, 1:1 first.
bool longScaleList(KoDbDefaultScale*& list, std::int32_t& count, std::int32_t& defaultIndex, std::int32_t,
                   KoDbDatabase*)
{
    count = 262;
    defaultIndex = 0;
    // The list and every name are allocated here and not freed here: they pass to the caller along
    // with the count.
    list = new KoDbDefaultScale[262];
    for (std::int32_t i = 0; i < count; ++i) {
        // The digits are plain characters, so they can be widened one by one. For `i` = 0 the name
        // is "1:1" and for `i` = 261 it is "1:262".
        const std::string number = std::to_string(i + 1);
        const std::u16string name = u"1:" + std::u16string(number.begin(), number.end());
        // One more than the length, for the terminating zero, which the copy below takes along
        // from `c_str()`.
        list[i].name = new char16_t[name.size() + 1];
        std::copy(name.c_str(), name.c_str() + name.size() + 1, list[i].name);
        list[i].paperUnits = 1.0;
        list[i].drawingUnits = i + 1.0;
    }
    return true;
}

// The default scales are listed under a letter and a digit, A0 to Z9, and the scales past those 260 under keys
// the dictionary makes.
TEST(DefaultDrawings, ListThe261stScaleOnUnderKeysOfTheirOwn)
{
    TestHost host;
    // The handler is replaced only while the drawing is built and the previous one is restored at
    // once, so other tests get their usual scales even if a check below fails.
    const KoDbDefaultScaleListHandler previous = kodbRegisterDefaultScaleListHandler(&longScaleList);
    KoDbDatabase drawing(true, true);
    (void)kodbRegisterDefaultScaleListHandler(previous);
    KoDbDictionary* scales = nullptr;
    ASSERT_EQ(drawing.getScaleListDictionary(scales, KoDb::kForRead), Tarn::eOk);
    // 26 letters times 10 digits give 260 keys, so of the 262 scales exactly two must be listed
    // under other keys.
    EXPECT_EQ(scales->numEntries(), 262u);
    EXPECT_TRUE(scales->has(u"A0"));
    EXPECT_TRUE(scales->has(u"Z9"));
    std::vector<std::u16string> others;
    std::unique_ptr<KoDbDictionaryIterator> entries(scales->newIterator());
    for (; !entries->done(); entries->next()) {
        const std::u16string key = entries->name();
        // Accepts exactly one capital letter followed by one digit: "A0" and "Z9" pass, while a
        // longer key or one that starts with "*" goes to `others`.
        const bool lettered = key.size() == 2 && key[0] >= u'A' && key[0] <= u'Z' && key[1] >= u'0' && key[1] <= u'9';
        if (!lettered)
            others.push_back(key);
    }
    EXPECT_EQ(others.size(), 2u);
    for (const std::u16string& key : others)
        EXPECT_EQ(key.front(), u'*') << std::string(key.begin(), key.end());
    EXPECT_EQ(scales->close(), Tarn::eOk);
}

} // namespace

// The interference styles stand for "Realistic" and "3dWireframe" until they are set, and keep the style found.
TEST_F(DefaultDrawing, TheInterferenceStylesFallBackOnTheirNamedStyles)
{
    KoDbDictionary* styles = nullptr;
    ASSERT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId realistic;
    KoDbObjectId wireframe;
    // The expected ids are taken from the dictionary first, so the fallbacks are compared with the
    // drawing's own styles.
    ASSERT_EQ(styles->getAt(u"Realistic", realistic), Tarn::eOk);
    ASSERT_EQ(styles->getAt(u"3dWireframe", wireframe), Tarn::eOk);
    ASSERT_EQ(styles->close(), Tarn::eOk);

    // The stored value is read separately from the effective one: null here shows that the
    // wireframe answered next is the fallback, and the check after it that asking has stored it.
    ASSERT_TRUE(database.storedInterfereVpVisStyle().isNull());
    EXPECT_EQ(database.interfereVpVisStyle(), wireframe);
    EXPECT_EQ(database.storedInterfereVpVisStyle(), wireframe); // recorded
    EXPECT_EQ(database.interfereObjVisStyle(), realistic);
    // A style set is answered as it stands.
    ASSERT_EQ(database.setInterfereObjVisStyle(wireframe), Tarn::eOk);
    // The style set differs from the "Realistic" fallback recorded before, so this answer must
    // come from the setter.
    EXPECT_EQ(database.interfereObjVisStyle(), wireframe);
}
