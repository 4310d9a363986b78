/*
 * Checks table styles through their life in a drawing: the cell styles they start with, posting to
 * the dictionary, saving to current and older files, cloning into another drawing, undo, and the
 * sizes derived from them. A style is reached by cell style name or by row type, and both ways
 * lead to the same values. Tests that save follow one path: change the drawing's style, close it,
 * write, read into an empty database, and find the style again by its handle. Older files lack
 * room for data types and formats, which travel in a separate section and are put back after
 * reading.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/tables/styles/table_style.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/cloning/id_mapping_imp.h"
#include "runtime/host/language_module.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "tables/styles/table_style_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(TableStyles, ANewStyleHoldsTheStandardCellStyles)
{
    // The host comes first in each test, so it is destroyed last, after the styles and databases
    // that run under it.
    kodb::test::TestHost host;
    KoDbTableStyle style;
    std::vector<KoString> names;
    EXPECT_EQ(style.getCellStyles(names), 3);
    EXPECT_EQ(names, (std::vector<KoString>{u"_TITLE", u"_HEADER", u"_DATA"}));
    // Cell style names are matched without regard to case: "_title" finds "_TITLE".
    EXPECT_EQ(style.textHeight(u"_title"), 0.25);
    EXPECT_EQ(style.textHeight(1), 0.18);
    // Row types are bits. 8 names no row and is refused, while 9 is 1 + 8 and is accepted for its
    // valid part, so the data row alone becomes 0.3 and the header keeps 0.18.
    EXPECT_EQ(style.setTextHeight(0.3, 8), Tarn::eInvalidInput);
    EXPECT_EQ(style.setTextHeight(0.3, 9), Tarn::eOk);
    EXPECT_EQ(style.textHeight(u"_DATA"), 0.3);
    EXPECT_EQ(style.textHeight(u"_HEADER"), 0.18);
    EXPECT_EQ(style.setTextHeight(0.0, 1), Tarn::eInvalidInput);
    EXPECT_EQ(style.setFlowDirection(2), Tarn::eInvalidInput);
    EXPECT_EQ(style.setBitFlags(32), Tarn::eInvalidInput);
    EXPECT_EQ(style.setVertCellMargin(-0.1), Tarn::eInvalidInput);
    ASSERT_EQ(style.setVertCellMargin(0.1), Tarn::eOk);
    EXPECT_EQ(style.vertCellMargin(), 0.1);
    // The unknown cell style name is what gets reported, although the text style id is null as
    // well.
    EXPECT_EQ(style.setTextStyle(KoDbObjectId::kNull, u"none"), Tarn::eKeyNotFound);
    // Metric initialization replaces the heights, including the 0.3 set above: the data row
    // becomes 4.5 and row type 2 becomes 6.0.
    ASSERT_EQ(kodbInitializeToMetric(&style), Tarn::eOk);
    EXPECT_EQ(style.textHeight(2), 6.0);
    EXPECT_EQ(style.textHeight(1), 4.5);
}

// The table of names is shared by the whole process, so this test empties it and unloads the
// module, and has to load the module again for the tests that run later.
TEST(TableStyles, TheStandardNamesWaitForTheLanguageModule)
{
    kodb::test::TestHost host;
    kodb::clearStandardCellStyleNames();
    kodb::unloadLanguageModule();
    // Without the module the fill is refused and the table stays empty, so that a later style fills it.
    kodb::initStandardCellStyleNamesOnce();
    // The direct call reports why nothing was filled. The earlier call that runs once must not
    // count as done, or the table would stay empty for good.
    EXPECT_EQ(kodb::initStandardCellStyleNames(), Tarn::eInvalidContext);
    EXPECT_TRUE(kodb::standardCellStyleNames().empty());
    ASSERT_TRUE(kodb::loadLanguageModule(kodb::kDefaultLanguageModule));
    // Constructing a style is what fills the table, now that the module is there.
    KoDbTableStyle style;
    const std::vector<kodb::StandardCellStyleName>& names = kodb::standardCellStyleNames();
    ASSERT_EQ(names.size(), 3u);
    // Cell style numbers start at 1 and vector positions at 0, hence number - 1.
    for (std::uint32_t number = 1; number <= 3; ++number) {
        EXPECT_EQ(names[number - 1].cellStyleNumber, number);
        EXPECT_FALSE(names[number - 1].otherCellStyleName.isEmpty());
    }
    EXPECT_EQ(names[1].cellStyleName, KoString(u"_HEADER"));
    EXPECT_EQ(style.textHeight(u"_title"), 0.25);
}

TEST(TableStyles, ANewDrawingHoldsStandardAsItsCurrentStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbTableStyle> standard(database.tablestyle(), KoDb::kForWrite);
    ASSERT_EQ(standard.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(standard->description()), u"Standard");
    EXPECT_EQ(standard->textStyle(4), database.textstyle());
    // This style lives on the stack, which is fine because both posts below fail; a successful
    // post would hand it to the database.
    KoDbTableStyle other;
    KoDbObjectId id;
    EXPECT_EQ(other.postTableStyleToDb(&database, u"Standard", id), Tarn::eDuplicateKey);
    EXPECT_EQ(other.postTableStyleToDb(nullptr, u"Other", id), Tarn::eInvalidInput);
    // Only a table style can be the current one.
    EXPECT_EQ(database.setTablestyle(database.textstyle()), Tarn::eNotThatKindOfClass);
    // A null id has an error of its own, apart from the one for an object of the wrong class.
    EXPECT_EQ(database.setTablestyle(KoDbObjectId::kNull), Tarn::eNullObjectId);

    // A changed style comes back from drawing files and the exchange record.
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(standard->setBackgroundColor(red, u"_TITLE"), Tarn::eOk);
    ASSERT_EQ(standard->setGridVisibility(false, 4, u"_DATA"), Tarn::eOk);
    ASSERT_EQ(standard->setAlignment(7, 2), Tarn::eOk);
    ASSERT_EQ(standard->setFormat(u"%lu2", u"_DATA"), Tarn::eOk);
    ASSERT_EQ(standard->suppressHeaderRow(true), Tarn::eOk);
    ASSERT_EQ(standard->setFlowDirection(1), Tarn::eOk);
    // The clone belongs to no database, so the unique_ptr owns it. It must carry the suppressed
    // header along with the cell styles.
    std::unique_ptr<KoRxObject> copy(standard->clone());
    ASSERT_NE(KoDbTableStyle::cast(copy.get()), nullptr);
    EXPECT_TRUE(KoDbTableStyle::cast(copy.get())->isHeaderSuppressed());
    // The style has to be closed before saving, since it is still open for writing.
    ASSERT_EQ(standard.close(), Tarn::eOk);

    kodb::test::TempFolder folder;
    // The current version stores the values directly; the 2007 version also has to bring back
    // those that its record cannot hold.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        // Object ids belong to one database, while a handle is saved in the file, so the handle is
        // what finds the same style in the database read back.
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, database.tablestyle().handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbTableStyle> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(read->backgroundColor(u"_TITLE").colorIndex(), 1);
        // The title's color must not spread to the data row, which never got one.
        EXPECT_TRUE(read->backgroundColor(u"_DATA").isNone());
        EXPECT_FALSE(read->gridVisibility(4, u"_DATA"));
        EXPECT_EQ(read->alignment(2), 7);
        EXPECT_TRUE(read->isHeaderSuppressed());
        EXPECT_EQ(read->flowDirection(), 1);
        // Formats that an older file has no room for come back from its round-trip section.
        EXPECT_EQ(read->format(u"_DATA"), KoString(u"%lu2"));
    }

    KoDbObjectPointer<KoDbTableStyle> written(database.tablestyle(), KoDb::kForRead);
    BagOutFiler out;
    ASSERT_EQ(written->ztxOutFields(&out), Tarn::eOk);
    // The chain belongs to the caller from here on, and the filer below just reads it; koutRelRb
    // frees it after that.
    resbuf* chain = out.getResBufChain();
    resbuf* record = chain;
    // Group 100 marks the start of a class's own data. What precedes it describes the object in
    // general and is not for ztxInFields, so reading begins at the first such marker.
    while (record && record->restype != 100)
        record = record->rbnext;
    ASSERT_NE(record, nullptr);
    KoDbTableStyle read;
    BagInFiler in(record, &database);
    // The filer stops at each class marker, so that a class reads its own groups and not those of
    // the next one.
    in.haltAtClassBoundries(true);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    // The chain can go before the checks, because they look at the style and not at the groups.
    koutRelRb(chain);
    EXPECT_EQ(read.alignment(2), 7);
    // The text style was written as a reference and is found again through the database given to
    // the filer.
    EXPECT_EQ(read.textStyle(1), database.textstyle());
    EXPECT_TRUE(read.isHeaderSuppressed());
    EXPECT_EQ(read.backgroundColor(u"_TITLE").colorIndex(), 1);
    EXPECT_FALSE(read.gridVisibility(4, u"_DATA"));
}

// A damaged drawing can name as its text style an object that is none: the standard table style that such a drawing
// lacks is then made without one, as while a drawing is read before its text styles.
TEST(TableStyles, TheStandardStyleOfADrawingWhoseTextStyleIsNoneHasNoTextStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Any object that is not a text style would do; a line is simply easy to make.
    const KoDbObjectId line = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0}));
    KoDbImpDatabase::of(&database)->header().storeValue(kodb::HeaderKey::kTextstyle, kodb::HeaderValue::ofId(line));
    {
        // The standard style is taken out of the dictionary and then erased, so that the drawing
        // really lacks it when it is created again.
        KoDbObjectPointer<KoDbDictionary> styles(database.tableStyleDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(styles.status(), Tarn::eOk);
        KoDbObjectId old;
        ASSERT_EQ(styles->remove(u"Standard", old), Tarn::eOk);
        KoDbObjectPointer<KoDbTableStyle> removed(old, KoDb::kForWrite);
        ASSERT_EQ(removed->erase(), Tarn::eOk);
    }

    KoDbObjectId id;
    ASSERT_EQ(kodb::createStandardTableStyle(database, id), Tarn::eOk);
    KoDbObjectPointer<KoDbTableStyle> made(id, KoDb::kForRead);
    ASSERT_EQ(made.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(made->description()), u"Standard");
    // The line must not be taken over as a text style: the id stays null and the creation still
    // succeeds.
    EXPECT_TRUE(made->textStyle(1).isNull());
}

// An exchange record of a release without data types leaves the rows as text, unless the section that its writer
// kept beside the style gives the data types back.
TEST(TableStyles, AnOlderExchangeRecordTakesItsDataTypesBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    ASSERT_EQ(style->setDataType(KoValue::kTypeDouble, KoValue::kUnitDistance, u"_DATA"), Tarn::eOk);
    // This step runs before the record is written: it keeps beside the style what the older record
    // cannot hold, and the later restoring step depends on it.
    KoDbObjectId replaced;
    bool exchangeXData = false;
    (void)style->decomposeForSave(KoDb::kZsf2007, replaced, exchangeXData);
    BagOutFiler out;
    ASSERT_EQ(style->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    resbuf* record = chain;
    while (record && record->restype != 100)
        record = record->rbnext;
    ASSERT_NE(record, nullptr);
    BagInFiler in(record, &database);
    // Naming the older version makes the reader take the record as one written by that release.
    in.setZsfVersion(KoDb::kZsf2007, KoDb::kMReleaseCurrent);
    in.haltAtClassBoundries(true);
    // The record is read into the same style it came from, because the section with the data types
    // is kept beside this one.
    EXPECT_EQ(style->ztxInFields(&in), Tarn::eOk);
    koutRelRb(chain);
    // What the reader does once the whole file is in.
    EXPECT_EQ(KoDbImpTableStyle::of(style.object())->ztxInFromVersion(KoDb::kZsf2007, KoDb::kMReleaseCurrent),
              Tarn::eOk);
    std::int32_t dataType = 0;
    std::int32_t unitType = 0;
    ASSERT_EQ(style->getDataType(dataType, unitType, u"_DATA"), Tarn::eOk);
    EXPECT_EQ(dataType, KoValue::kTypeDouble);
    EXPECT_EQ(unitType, KoValue::kUnitDistance);
    // The title was never given a type of its own, so it must come back general and not as a
    // distance or plain text.
    ASSERT_EQ(style->getDataType(dataType, unitType, u"_TITLE"), Tarn::eOk);
    EXPECT_EQ(dataType, KoValue::kTypeGeneral);
}

// In a whole exchange file the round-trip section comes after the style, and is taken back once the file is in.
TEST(TableStyles, AnOlderExchangeFileTakesItsDataTypesBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    {
        // The block closes the style before the drawing is written.
        KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        ASSERT_EQ(style->setDataType(KoValue::kTypeDouble, KoValue::kUnitDistance, u"_DATA"), Tarn::eOk);
    }
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("older.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent), Tarn::eOk);
    // The first argument is false, so that the database starts empty and takes its contents from
    // the file.
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, database.tablestyle().handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbTableStyle> read(backId, KoDb::kForRead);
    // Nothing more is called after ztxIn: the data types have to be back by the time it returns,
    // unlike in the test above, which takes that step itself.
    ASSERT_EQ(read.status(), Tarn::eOk);
    std::int32_t dataType = 0;
    std::int32_t unitType = 0;
    ASSERT_EQ(read->getDataType(dataType, unitType, u"_DATA"), Tarn::eOk);
    EXPECT_EQ(dataType, KoValue::kTypeDouble);
    EXPECT_EQ(unitType, KoValue::kUnitDistance);
    ASSERT_EQ(read->getDataType(dataType, unitType, u"_TITLE"), Tarn::eOk);
    EXPECT_EQ(dataType, KoValue::kTypeGeneral);
}

// The rows of a new style hold text of no settled type: an older file of either format gives them that type back,
// not the plain text type that a file without data types otherwise reads.
TEST(TableStyles, AnOlderFileKeepsTheUnsettledTypeOfTheStandardRows)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    kodb::test::TempFolder folder;
    const std::u16string exchange = folder.file("older.ztx");
    // The exchange file is written once, before the loop; the drawing file is written inside it by
    // the helper.
    ASSERT_EQ(kodbZtxOutAsVersion(&database, exchange.c_str(), 16, KoDb::kZsf2007, KoDb::kMReleaseCurrent), Tarn::eOk);
    for (const bool drawingFile : {true, false}) {
        SCOPED_TRACE(drawingFile ? "drawing file" : "exchange file");
        KoDbDatabase back(false, true);
        if (drawingFile)
            ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsf2007, folder, back));
        else
            ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk);
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, database.tablestyle().handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbTableStyle> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        for (const char16_t* row : {u"_DATA", u"_TITLE", u"_HEADER"}) {
            std::int32_t dataType = 0;
            // The unit starts at -1, so a getter that left it untouched could not pass for one
            // that answered kUnitNone.
            std::int32_t unitType = -1;
            ASSERT_EQ(read->getDataType(dataType, unitType, row), Tarn::eOk);
            EXPECT_EQ(dataType, KoValue::kTypeGeneral);
            EXPECT_EQ(unitType, KoValue::kUnitNone);
        }
    }
}

// A drawing or exchange file that marks a table style annotative is not followed: the style reads back as not
// annotative.
TEST(TableStyles, AStyleReadFromAFileIsNotAnnotative)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    {
        KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        ASSERT_EQ(kodbSetAnnotative(style.object(), true), Tarn::eOk);
        // Makes sure the mark was really set; without it the files would have nothing to ignore
        // and the test would pass for no reason.
        ASSERT_TRUE(kodbAnnotative(style.object()));
    }
    kodb::test::TempFolder folder;
    // The rule must hold for each form of file, so a failure names the form.
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(database, form, KoDb::kZsfCurrent, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, database.tablestyle().handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbTableStyle> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_FALSE(kodbAnnotative(read.object())) << kodb::test::formName(form);
    }
}

// A style wblocked into another drawing joins its table style dictionary by the duplicate rule: ignoring and
// replacing both keep the destination's style of the name, mangling gives the copy a numbered name.
TEST(TableStyles, AWblockedStyleJoinsTheDestinationsDictionaryByItsRule)
{
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    auto* style = new KoDbTableStyle;
    KoDbObjectId id;
    // Posting hands the style to the source database, which is why it is made with new. It stays
    // open afterwards and must be closed before it can be cloned.
    ASSERT_EQ(style->postTableStyleToDb(&source, u"Wide", id), Tarn::eOk);
    ASSERT_EQ(style->createCellStyle(u"Notes"), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    KoDbDatabase target(true, true);
    // Looks up what a source id became: compute fills in the pair when the map knows the key, and
    // a null id says that it does not.
    const auto cloneOf = [](const KoDbIdMapping& map, KoDbObjectId key) {
        KoDbIdPair pair(key, KoDbObjectId::kNull, false, false, false);
        return map.compute(pair) ? pair.value() : KoDbObjectId::kNull;
    };
    // Opens the dictionary anew for each question and closes it on return, so it is never still
    // open when the next clone has to add to it.
    const auto entryOf = [&target](const char16_t* name) {
        KoDbObjectPointer<KoDbDictionary> styles(target.tableStyleDictionaryId(), KoDb::kForRead);
        KoDbObjectId entry;
        return styles->getAt(name, entry) == Tarn::eOk ? entry : KoDbObjectId::kNull;
    };
    KoArray<KoDbObjectId> ids;
    ids.append(id);

    KoDbIdMapping first;
    // The target has no "Wide" yet, so there is nothing to ignore and the style is copied.
    ASSERT_EQ(source.wblockCloneObjects(ids, target.tableStyleDictionaryId(), first, KoDb::kDupIgnore), Tarn::eOk);
    const KoDbObjectId copy = cloneOf(first, id);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy, entryOf(u"Wide"));
    {
        KoDbObjectPointer<KoDbTableStyle> cloned(copy, KoDb::kForRead);
        ASSERT_EQ(cloned.status(), Tarn::eOk);
        // The three standard cell styles and "Notes" make four, so added cell styles travel with
        // the clone.
        EXPECT_EQ(cloned->numCellStyles(), 4);
    }
    {
        KoDbObjectPointer<KoDbTableStyle> kept(copy, KoDb::kForWrite);
        // The description marks the destination's own style. If a later clone overwrote it, "Kept"
        // would be gone.
        ASSERT_EQ(kept->setDescription(u"Kept"), Tarn::eOk);
    }
    for (const KoDb::DuplicateRecordCloning rule : {KoDb::kDupIgnore, KoDb::kDupReplace}) {
        KoDbIdMapping again;
        ASSERT_EQ(source.wblockCloneObjects(ids, target.tableStyleDictionaryId(), again, rule), Tarn::eOk);
        // Although nothing is copied, the map must pair the source id with the style already
        // there, or references to it could not be translated.
        EXPECT_EQ(cloneOf(again, id), copy) << rule;
        KoDbObjectPointer<KoDbTableStyle> kept(copy, KoDb::kForRead);
        ASSERT_EQ(kept.status(), Tarn::eOk) << rule;
        EXPECT_EQ(KoString(kept->description()), KoString(u"Kept")) << rule;
    }
    KoDbIdMapping mangled;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.tableStyleDictionaryId(), mangled, KoDb::kDupMangleName),
              Tarn::eOk);
    const KoDbObjectId renamed = cloneOf(mangled, id);
    ASSERT_FALSE(renamed.isNull());
    EXPECT_NE(renamed, copy);
    // Each clone needs a free name: "Wide" is taken, so the copy is entered as "$0$Wide", beside
    // the first one and with an id of its own.
    EXPECT_EQ(renamed, entryOf(u"$0$Wide"));
}

// A change of the style's own values made in a command is undone whole, the suppressed rows included.
// A style that follows an object it is referenced by is handed the destination drawing as its owner: it joins
// that drawing's table style dictionary, and the source's dictionary is paired with it.
TEST(TableStyles, AStyleHandedADrawingAsOwnerJoinsItsTableStyleDictionary)
{
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    auto* style = new KoDbTableStyle;
    KoDbObjectId id;
    ASSERT_EQ(style->postTableStyleToDb(&source, u"Wide", id), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    KoDbDatabase target(true, true);
    KoDbIdMapping map;
    // The mapping is set up by hand here, with context, rule and destination, because wblockClone
    // is called directly and not through wblockCloneObjects.
    map.imp()->context = KoDb::kCloneWblockObjects;
    map.imp()->rule = KoDb::kDupIgnore;
    ASSERT_EQ(map.setDestDb(&target), Tarn::eOk);
    KoDbObject* clone = nullptr;
    {
        KoDbObjectPointer<KoDbTableStyle> opened(id, KoDb::kForRead);
        // The owner passed is the database itself and not a dictionary; the style has to find its
        // proper owner there.
        ASSERT_EQ(opened->wblockClone(&target, clone, map, false), Tarn::eOk);
    }
    ASSERT_NE(clone, nullptr);
    // The clone is handed back open, so its id is taken first and the object is then closed.
    const KoDbObjectId cloneId = clone->objectId();
    (void)clone->close();
    // The source's dictionary is looked up like any cloned object, and its counterpart must be the
    // target's existing dictionary.
    KoDbIdPair holder(source.tableStyleDictionaryId(), KoDbObjectId::kNull, false, false, false);
    ASSERT_TRUE(map.compute(holder));
    EXPECT_EQ(holder.value(), target.tableStyleDictionaryId());
    KoDbObjectPointer<KoDbDictionary> styles(target.tableStyleDictionaryId(), KoDb::kForRead);
    KoDbObjectId entry;
    ASSERT_EQ(styles->getAt(u"Wide", entry), Tarn::eOk);
    EXPECT_EQ(entry, cloneId);
}

TEST(TableStyles, AChangedStyleIsUndoneWhole)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Undo recording has to be on before the change, or there would be nothing to go back to.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Marks the beginning of a command. undoCommand(1) goes back to this mark, so it has to come
    // before the style is opened.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        // Five changes of different kinds, from the description to a cell's alignment, fall within
        // one command and must go back together.
        ASSERT_EQ(style->setDescription(u"Changed"), Tarn::eOk);
        ASSERT_EQ(style->suppressTitleRow(true), Tarn::eOk);
        ASSERT_EQ(style->suppressHeaderRow(true), Tarn::eOk);
        ASSERT_EQ(style->setFlowDirection(1), Tarn::eOk);
        ASSERT_EQ(style->setAlignment(7, 2), Tarn::eOk);
    }
    // Called after the block has closed the style, since undo has to write to it.
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbTableStyle> undone(database.tablestyle(), KoDb::kForRead);
    EXPECT_EQ(std::u16string(undone->description()), u"Standard");
    EXPECT_FALSE(undone->isTitleSuppressed());
    EXPECT_FALSE(undone->isHeaderSuppressed());
    EXPECT_EQ(undone->flowDirection(), 0);
    EXPECT_NE(undone->alignment(2), 7);
}

} // namespace

TEST(TableStyles, TheCurrentStyleIsTakenBackFromItsDictionaryVariable)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The first style's id is kept for the end, where the current style has to return to it.
    const KoDbObjectId standard = database.tablestyle();
    auto* style = new KoDbTableStyle;
    KoDbObjectId id;
    ASSERT_EQ(style->postTableStyleToDb(&database, u"Wide", id), Tarn::eOk);
    KoDbObjectId again;
    // The name "Wider" is free, but the object already belongs to the database, and one object
    // cannot be posted twice.
    EXPECT_EQ(style->postTableStyleToDb(&database, u"Wider", again), Tarn::eAlreadyInDb);
    ASSERT_EQ(style->close(), Tarn::eOk);
    // The variable holds the style's name, not its id, so it has to be looked up in the dictionary
    // when it is restored.
    ASSERT_EQ(setDictionaryVariable(&database, u"CTABLESTYLE", u"Wide"), 1);
    database.imp()->header().restoreCtablestyle();
    EXPECT_EQ(database.tablestyle(), id);
    // A name the dictionary lacks falls back to "Standard".
    ASSERT_EQ(setDictionaryVariable(&database, u"CTABLESTYLE", u"Gone"), 1);
    database.imp()->header().restoreCtablestyle();
    EXPECT_EQ(database.tablestyle(), standard);
}

// The default sizes of rows and columns follow the style's text heights and margins; a style that cannot be had
// or a row type the style does not serve answers 1.
TEST(TableStyles, DefaultRowHeightsAndColumnWidthsFollowTheStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* style = new KoDbTableStyle;
    KoDbObjectId id;
    ASSERT_EQ(style->postTableStyleToDb(&database, u"Sizes", id), Tarn::eOk);
    // The margins count on both sides: 2 * 0.5 = 1.0 is added to each row height, 2 * 0.25 = 0.5
    // to each column width.
    ASSERT_EQ(style->setVertCellMargin(0.5), Tarn::eOk);
    ASSERT_EQ(style->setHorzCellMargin(0.25), Tarn::eOk);
    ASSERT_EQ(style->setTextHeight(3.0, KoDb::kDataRow), Tarn::eOk);
    ASSERT_EQ(style->setTextHeight(6.0, KoDb::kHeaderRow), Tarn::eOk);
    ASSERT_EQ(style->setTextHeight(27.0, KoDb::kTitleRow), Tarn::eOk);
    // A text line takes 4/3 of the text height: 3.0 gives 4.0, so two data lines and the margins
    // make 9.0. A header line of 6.0 takes 8.0, which also makes 9.0.
    EXPECT_DOUBLE_EQ(ShareDB::getRowHeight(2, KoDb::kDataRow, style), 1.0 + 2 * 4.0);
    EXPECT_DOUBLE_EQ(ShareDB::getRowHeight(1, KoDb::kHeaderRow, style), 1.0 + 8.0);
    // 3 joins two row types and is not a row that has a height.
    EXPECT_DOUBLE_EQ(ShareDB::getRowHeight(1, 3, style), 1.0);
    EXPECT_DOUBLE_EQ(ShareDB::getRowHeight(1, KoDb::kDataRow, static_cast<const KoDbTableStyle*>(nullptr)), 1.0);
    // The calls below get an id and open the style themselves, so it must not stay open for
    // writing here.
    ASSERT_EQ(style->close(), Tarn::eOk);

    // A title line of 27.0 takes 36.0, so three of them and the margins make 109.0.
    EXPECT_DOUBLE_EQ(ShareDB::getRowHeight(3, KoDb::kTitleRow, id), 1.0 + 3 * 36.0);
    EXPECT_DOUBLE_EQ(ShareDB::getRowHeight(3, KoDb::kTitleRow, KoDbObjectId::kNull), 1.0);
    // With false just the data row counts: its text height 3.0 and the margins make 3.5.
    EXPECT_DOUBLE_EQ(ShareDB::getMinColumnWidth(id, false), 0.5 + 3.0);
    // With every row the title's third (9) is widest.
    EXPECT_DOUBLE_EQ(ShareDB::getMinColumnWidth(id, true), 0.5 + 9.0);
    {
        KoDbObjectPointer<KoDbTableStyle> open(id, KoDb::kForWrite);
        ASSERT_EQ(open.status(), Tarn::eOk);
        ASSERT_EQ(open->suppressTitleRow(true), Tarn::eOk);
    }
    // With the title suppressed, its 9.0 drops out and the header's 6.0 is widest, making 6.5.
    EXPECT_DOUBLE_EQ(ShareDB::getMinColumnWidth(id, true), 0.5 + 6.0);
    {
        KoDbObjectPointer<KoDbTableStyle> open(id, KoDb::kForWrite);
        ASSERT_EQ(open.status(), Tarn::eOk);
        ASSERT_EQ(open->suppressHeaderRow(true), Tarn::eOk);
    }
    // With both rows suppressed the data row is left, so the answer equals the one given for
    // false, 3.5.
    EXPECT_DOUBLE_EQ(ShareDB::getMinColumnWidth(id, true), 0.5 + 3.0);
    EXPECT_DOUBLE_EQ(ShareDB::getMinColumnWidth(KoDbObjectId::kNull, true), 1.0);
}
