/*
 * Exercises the named cell styles of a table style: how they are created, renamed, copied,
 * deleted, undone, audited and set to metric defaults, and how their lines are addressed through
 * bit masks. Tests on a lone style call its methods directly; those that involve files, undo or
 * the extension dictionary work on the style of a whole database. There a cell style map carries
 * the cell styles through a save, and the read moves them back into the style. Two helpers,
 * addTotals and expectTotals, form a pair: one writes a distinctive cell style and the other
 * checks it after a trip. Each test declares its TestHost first, so the host is destroyed after
 * the styles and databases that follow it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/tables/styles/cell_style_map.h>
#include <kodb/tables/styles/table_style.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/composition/table_style_composition.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<KoString> cellStyles(const KoDbTableStyle& style)
{
    // The status is dropped because the callers judge the names themselves, which come back in the
    // style's own order: the three standard ones, then the user's in the order of creation.
    std::vector<KoString> names;
    (void)style.getCellStyles(names);
    return names;
}

TEST(CellStyles, NamesAreResolvedWithoutCaseAndStandardNamesAreReserved)
{
    kodb::test::TestHost host;
    KoDbTableStyle style;
    EXPECT_EQ(style.createCellStyle(nullptr), Tarn::eInvalidInput);
    // The standard names take part in the search without case, so "_title" collides with "_TITLE"
    // although nobody created it.
    EXPECT_EQ(style.createCellStyle(u"_title"), Tarn::eDuplicateKey);
    EXPECT_EQ(style.createCellStyle(u"Bad;Name"), Tarn::eInvalidInput);
    ASSERT_EQ(style.createCellStyle(u"Totals"), Tarn::eOk);
    EXPECT_EQ(style.createCellStyle(u"TOTALS"), Tarn::eDuplicateKey);
    // The hidden cell style of the whole table is reachable by no name.
    ASSERT_EQ(style.createCellStyle(u"Table"), Tarn::eOk);
    // Five names after six calls: the four refused ones left nothing behind, and "Totals" keeps
    // the spelling it was created with.
    EXPECT_EQ(cellStyles(style), (std::vector<KoString>{u"_TITLE", u"_HEADER", u"_DATA", u"Totals", u"Table"}));

    // The validity check tells faults apart more finely than createCellStyle does. A forbidden
    // character gives eInvalidSymbolTableName here, while "Bad;Name" gave plain eInvalidInput
    // above.
    const struct
    {
        const char16_t* name;
        Tarn::ErrorStatus status;
    } rows[] = {
        {nullptr, Tarn::eInvalidInput},  {u"", Tarn::eInvalidInput},       {u"a<b", Tarn::eInvalidSymbolTableName},
        {u"_Data", Tarn::eDuplicateKey}, {u"totals", Tarn::eDuplicateKey}, {u"Fresh", Tarn::eOk},
    };
    for (const auto& row : rows) {
        // The label is built only for a name that exists, since the first row passes null and a
        // std::string cannot be made from a null pointer.
        SCOPED_TRACE(row.name ? std::string(KoString(row.name).kszPtr()) : std::string("null"));
        EXPECT_EQ(kodbIsValidCellStyleName(&style, row.name), row.status);
    }
    // 256 characters is one length that is refused, with the same status as a forbidden character.
    // The longest name allowed is not pinned down here.
    const std::u16string tooLong(256, u'x');
    EXPECT_EQ(kodbIsValidCellStyleName(&style, tooLong.c_str()), Tarn::eInvalidSymbolTableName);
    EXPECT_EQ(kodbIsValidCellStyleName(nullptr, u"Fresh"), Tarn::eInvalidInput);
    // Taking a cell's formatting needs a table: without one nothing is created.
    EXPECT_EQ(kodbCreateCellStyle(&style, u"Fresh", nullptr, 0, 0), Tarn::eInvalidInput);
    EXPECT_EQ(kodbCreateCellStyle(&style, nullptr, nullptr, 0, 0), Tarn::eInvalidInput);
    // The name is still free, which shows that neither the earlier checks nor the failed creation
    // reserved it.
    EXPECT_EQ(kodbIsValidCellStyleName(&style, u"Fresh"), Tarn::eOk);

    std::vector<KoString> standard;
    // The return value is the count of names put in the vector. "Totals" and "Table" exist by now
    // and are left out.
    EXPECT_EQ(kodbGetStandardCellStyles(&style, standard), 3);
    EXPECT_EQ(standard, (std::vector<KoString>{u"_TITLE", u"_HEADER", u"_DATA"}));
}

TEST(CellStyles, RenameAndDeleteSpareTheStandardOnes)
{
    kodb::test::TestHost host;
    KoDbTableStyle style;
    ASSERT_EQ(style.createCellStyle(u"Notes"), Tarn::eOk);
    // Renaming a standard cell style is answered with eNotApplicable, whereas deleting one below
    // is answered with eInvalidInput; callers that test the status must keep the two apart.
    EXPECT_EQ(style.renameCellStyle(u"_DATA", u"Numbers"), Tarn::eNotApplicable);
    EXPECT_EQ(style.renameCellStyle(u"Notes", u"_header"), Tarn::eDuplicateKey);
    EXPECT_EQ(style.renameCellStyle(u"Gone", u"Other"), Tarn::eKeyNotFound);
    EXPECT_EQ(style.renameCellStyle(u"Notes", u"Bad?"), Tarn::eInvalidInput);
    // The old name is looked up without case, so "notes" finds "Notes", and the new name is stored
    // as it is spelled here.
    ASSERT_EQ(style.renameCellStyle(u"notes", u"Remarks"), Tarn::eOk);
    EXPECT_EQ(cellStyles(style).back(), KoString(u"Remarks"));

    EXPECT_EQ(style.deleteCellStyle(u"_DATA"), Tarn::eInvalidInput);
    // The rename left no alias behind: the old name is now unknown, just like one that never
    // existed.
    EXPECT_EQ(style.deleteCellStyle(u"Notes"), Tarn::eKeyNotFound);
    EXPECT_EQ(style.deleteCellStyle(nullptr), Tarn::eInvalidInput);
    EXPECT_FALSE(style.isCellStyleInUse(u"Remarks"));
    ASSERT_EQ(style.deleteCellStyle(u"REMARKS"), Tarn::eOk);
    EXPECT_EQ(style.numCellStyles(), 3);
    // Reading the text height under a name that is gone does not fail; it falls back to 0.18. A
    // reader therefore cannot tell a missing cell style from one with that height.
    EXPECT_EQ(style.textHeight(u"Remarks"), 0.18);
}

// The counting starts at 2: the first generated name has no suffix and stands for number one, the
// next gets " (2)" and the one after it " (3)".
TEST(CellStyles, GeneratedNamesCountUpFromTheBase)
{
    kodb::test::TestHost host;
    KoDbTableStyle style;
    const char16_t* first = style.createCellStyle();
    ASSERT_NE(first, nullptr);
    const KoString base = first;
    const char16_t* second = style.createCellStyle();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(KoString(second), base.concat(u" (2)"));
    const char16_t* third = style.createCellStyle();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(KoString(third), base.concat(u" (3)"));

    KoString name;
    ASSERT_EQ(style.getUniqueCellStyleName(u"Unused", name), Tarn::eOk);
    EXPECT_EQ(name, KoString(u"Unused"));
    // A name that already ends in a number is counted on from there. With "Week (7)" taken the
    // answer is "Week (8)", not "Week (7) (2)".
    ASSERT_EQ(style.createCellStyle(u"Week (7)"), Tarn::eOk);
    ASSERT_EQ(style.getUniqueCellStyleName(u"Week (7)", name), Tarn::eOk);
    EXPECT_EQ(name, KoString(u"Week (8)"));
    // The clash with "_DATA" is found without case, yet the suggestion is built on the spelling
    // passed in, giving "_data (2)".
    ASSERT_EQ(style.getUniqueCellStyleName(u"_data", name), Tarn::eOk);
    EXPECT_EQ(name, KoString(u"_data (2)"));
}

TEST(CellStyles, CopiesTakeTheFormattingAndKeepTheirOwnName)
{
    kodb::test::TestHost host;
    KoDbTableStyle style;
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(style.setColor(red, u"_DATA"), Tarn::eOk);
    // The first argument is a mask: 5 is 1 | 4, so both of those margins become 0.2 while margin 2
    // stays at 0.06. The copies are checked for margins 4 and 2 for this reason.
    ASSERT_EQ(style.setMargin(5, 0.2, u"_DATA"), Tarn::eOk);
    ASSERT_EQ(style.setRotation(0.5, u"_DATA"), Tarn::eOk);

    // Source and target are the same cell style once case is ignored, and a copy onto itself is
    // refused.
    EXPECT_EQ(style.copyCellStyle(u"_DATA", u"_data"), Tarn::eInvalidInput);
    EXPECT_EQ(style.copyCellStyle(u"Missing", u"New"), Tarn::eKeyNotFound);
    EXPECT_EQ(style.createCellStyle(u"Sums", u"Missing"), Tarn::eKeyNotFound);
    // Without a usable target name the copy goes to a new cell style with a generated name, and
    // doing it twice must give two different names.
    ASSERT_EQ(style.copyCellStyle(u"_DATA", u""), Tarn::eOk);
    ASSERT_EQ(style.copyCellStyle(u"_DATA", nullptr), Tarn::eOk);
    const std::vector<KoString> names = cellStyles(style);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_NE(names[3], names[4]);
    // A position above zero means that the source's name appears inside the generated one with
    // other text in front of it.
    EXPECT_GT(names[3].find(u"_DATA"), 0);
    EXPECT_GT(names[4].find(u"_DATA"), 0);
    for (const KoString& copy : {names[3], names[4]}) {
        EXPECT_EQ(style.color(copy.kwszPtr()).colorIndex(), 1);
        EXPECT_EQ(style.margin(4, copy.kwszPtr()), 0.2);
        EXPECT_EQ(style.margin(2, copy.kwszPtr()), 0.06);
        EXPECT_EQ(style.alignment(copy.kwszPtr()), 2);
        EXPECT_EQ(style.cellClass(copy.kwszPtr()), 2);
    }

    // From another style, onto a cell style that exists: it is overwritten and keeps its name.
    KoDbTableStyle other;
    // Starting from "_TITLE" gives "Sums" merged cells and a height of 0.25, so that the overwrite
    // from "_DATA" below has something visible to change.
    ASSERT_EQ(other.createCellStyle(u"Sums", u"_TITLE"), Tarn::eOk);
    EXPECT_TRUE(other.isMergeAllEnabled(u"Sums"));
    EXPECT_EQ(other.textHeight(u"Sums"), 0.25);
    // The target "sums" is matched to the existing "Sums", so the count stays at 4, three standard
    // and one user cell style, and the stored spelling does not change.
    ASSERT_EQ(other.copyCellStyle(&style, u"_DATA", u"sums"), Tarn::eOk);
    EXPECT_EQ(other.numCellStyles(), 4);
    EXPECT_EQ(cellStyles(other).back(), KoString(u"Sums"));
    EXPECT_FALSE(other.isMergeAllEnabled(u"Sums"));
    EXPECT_EQ(other.rotation(u"Sums"), 0.5);
    // 64 lies outside the six bits 1 to 32. The getter still answers, with the 0.2 that was set
    // for bits 1 and 4 and not the 0.06 of bit 2.
    EXPECT_EQ(other.margin(64, u"Sums"), 0.2);
    // For an unknown cell style the getter returns 0.0, and only the setter below reports the
    // missing name.
    EXPECT_EQ(other.margin(1, u"Missing"), 0.0);
    EXPECT_EQ(other.setMargin(1, 0.3, u"Missing"), Tarn::eKeyNotFound);
}

TEST(CellStyles, UserCellStylesSurviveACopyAndAnUndo)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbTableStyle> standard(database.tablestyle(), KoDb::kForWrite);
    ASSERT_EQ(standard.status(), Tarn::eOk);
    ASSERT_EQ(standard->createCellStyle(u"Totals", u"_HEADER"), Tarn::eOk);
    ASSERT_EQ(standard->setCellClass(2, u"Totals"), Tarn::eOk);
    // 48 is 16 | 32. The copy is checked through the first bit and the undone style through the
    // second, so both halves of the mask are covered.
    ASSERT_EQ(standard->setMargin(48, 0.4, u"Totals"), Tarn::eOk);
    // The clone belongs to the caller, and the unique_ptr deletes it; the cast below only borrows
    // the pointer.
    std::unique_ptr<KoRxObject> copied(standard->clone());
    const KoDbTableStyle* copy = KoDbTableStyle::cast(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->numCellStyles(), 4);
    EXPECT_EQ(copy->alignment(u"totals"), 5);
    EXPECT_EQ(copy->margin(16, u"Totals"), 0.4);
    // The style is closed here because it is opened for write again further down, and before undo
    // is forced on, so that the creation of "Totals" stays outside the command that is taken back.
    ASSERT_EQ(standard.close(), Tarn::eOk);

    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // This mark opens the command. The rename and the creation that follow belong to it, and
    // undoCommand(1) takes back both at once.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
        ASSERT_EQ(style->renameCellStyle(u"Totals", u"Sums"), Tarn::eOk);
        ASSERT_EQ(style->createCellStyle(u"Extra"), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbTableStyle> back(database.tablestyle(), KoDb::kForRead);
    // "Sums" is "Totals" again and "Extra" is gone, so the list as a whole went back and not just
    // its last change.
    EXPECT_EQ(cellStyles(*back.object()), (std::vector<KoString>{u"_TITLE", u"_HEADER", u"_DATA", u"Totals"}));
    EXPECT_EQ(back->margin(32, u"Totals"), 0.4);
}

} // namespace

namespace {

// A user cell style set away from every default on the drawing's standard style.
void addTotals(KoDbTableStyle& style, KoDbObjectId linetype)
{
    // The ASSERT macros return from the function they stand in, so a failure here ends this helper
    // but not the test that called it. They also require the void return type.
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    // The copy from "_TITLE" brings along the merged cells and alignment 5. No setter below
    // touches them, yet expectTotals checks both, so they prove that inherited values travel too.
    ASSERT_EQ(style.createCellStyle(u"Totals", u"_TITLE"), Tarn::eOk);
    ASSERT_EQ(style.setCellClass(2, u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setTextHeight(0.4, u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setBackgroundColor(green, u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setGridColor(green, 32, u"Totals"), Tarn::eOk);
    // The setters name different lines on purpose: 32 for the colour, 2 for visibility, 8 for
    // linetype, line style and spacing. A mix-up between lines then shows in expectTotals.
    ASSERT_EQ(style.setGridVisibility(false, 2, u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setGridLinetype(linetype, 8, u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setGridLineStyle(2, 8, u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setGridDoubleLineSpacing(0.1, 8, u"Totals"), Tarn::eOk);
    // 63 is 1 | 2 | 4 | 8 | 16 | 32, so all six margins are set in one call.
    ASSERT_EQ(style.setMargin(63, 0.3, u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setFormat(u"%lu2%pr3", u"Totals"), Tarn::eOk);
    ASSERT_EQ(style.setRotation(1.5, u"Totals"), Tarn::eOk);
}

// The linetype is a parameter because an object id belongs to one database: after a read, the
// caller must pass the linetype of the database that was read into.
void expectTotals(const KoDbTableStyle& style, KoDbObjectId linetype)
{
    EXPECT_EQ(style.cellClass(u"Totals"), 2);
    EXPECT_TRUE(style.isMergeAllEnabled(u"Totals"));
    EXPECT_EQ(style.alignment(u"Totals"), 5);
    EXPECT_EQ(style.textHeight(u"Totals"), 0.4);
    EXPECT_EQ(style.backgroundColor(u"Totals").colorIndex(), 3);
    EXPECT_EQ(style.gridColor(32, u"Totals").colorIndex(), 3);
    EXPECT_FALSE(style.gridVisibility(2, u"Totals"));
    EXPECT_TRUE(style.gridVisibility(8, u"Totals"));
    EXPECT_EQ(style.gridLinetype(8, u"Totals"), linetype);
    EXPECT_EQ(style.gridLineStyle(8, u"Totals"), 2);
    EXPECT_EQ(style.gridDoubleLineSpacing(8, u"Totals"), 0.1);
    EXPECT_EQ(style.gridDoubleLineSpacing(1, u"Totals"), 0.045);
    EXPECT_EQ(style.margin(32, u"Totals"), 0.3);
    EXPECT_EQ(style.format(u"Totals"), KoString(u"%lu2%pr3"));
    EXPECT_EQ(style.rotation(u"Totals"), 1.5);
}

TEST(CellStyles, UserCellStylesTravelThroughDrawingFilesInACellStyleMap)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId linetype = database.continuousLinetype();
    {
        KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        addTotals(*style, linetype);
        // Checking before the save separates a setter that failed from a value lost in the file.
        expectTotals(*style, linetype);
        std::unique_ptr<KoRxObject> copy(style->clone());
        expectTotals(*KoDbTableStyle::cast(copy.get()), linetype);
    }
    // A style that is in no database has nowhere to put the map, so keeping its cell styles is
    // refused with eNoDatabase.
    KoDbTableStyle outside;
    EXPECT_EQ(kodbKeepTableStyleCellStyles(&outside), Tarn::eNoDatabase);

    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // The handle survives the trip through the file while the object id does not, so the style
        // is found again by its handle.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, database.tablestyle().handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbTableStyle> read(backId, KoDb::kForWrite);
        ASSERT_EQ(read.status(), Tarn::eOk);
        // The save keeps the cell styles beside the record, and the read takes them back itself.
        ASSERT_EQ(read->numCellStyles(), 4);
        expectTotals(*read, back.continuousLinetype());
        // The map is gone from the extension dictionary: a second restore finds nothing.
        ASSERT_EQ(kodbRestoreTableStyleCellStyles(read.object()), Tarn::eOk);
        EXPECT_EQ(read->numCellStyles(), 4);
        // The next cell style made after the restore does not reuse the restored id.
        ASSERT_EQ(read->createCellStyle(u"After"), Tarn::eOk);
        EXPECT_EQ(read->numCellStyles(), 5);
    }
}

// Exchange files carry the map too. Those before 2000 give it a short key, as they give every long key of a
// dictionary; the read finds it there, takes the cell styles back and leaves no map behind, so that each round trip
// does not add one.
TEST(CellStyles, UserCellStylesTravelThroughOlderExchangeFiles)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    {
        KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        addTotals(*style, database.continuousLinetype());
    }
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        const std::u16string name = folder.file("styles" + std::to_string(version) + ".ztx");
        ASSERT_EQ(
            kodbZtxOutAsVersion(&database, name.c_str(), 16, version, static_cast<KoDb::MaintenanceReleaseVersion>(0)),
            Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, database.tablestyle().handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbTableStyle> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(read->numCellStyles(), 4);
        expectTotals(*read, back.continuousLinetype());
        // The read may leave the style with an empty dictionary, with other entries or with none
        // at all; the only thing that counts as a failure is a map among them.
        if (!read->extensionDictionary().isNull()) {
            KoDbObjectPointer<KoDbDictionary> dictionary(read->extensionDictionary(), KoDb::kForRead);
            ASSERT_EQ(dictionary.status(), Tarn::eOk);
            std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
            // The entries are checked by class and not by key, because in the older files the
            // map's key has been replaced by a short one.
            for (; entries && !entries->done(); entries->next())
                EXPECT_NE(entries->objectId().objectClass(), KoDbCellStyleMap::desc())
                    << "a map is left under " << kodb::test::narrow(entries->name());
        }
    }
}

// Round trips through such files made before the read took the map back left their maps behind, each under a
// short key of its own: the newest is taken back and the others go.
TEST(CellStyles, MapsLeftUnderShortKeysAreTakenBackNewestFirst)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    ASSERT_EQ(style->createExtensionDictionary(), Tarn::eOk);
    // Takes a snapshot: the map gets the cell styles that the style has at the moment of the call,
    // so what each map holds depends on where the call stands. The lambda uses EXPECT because it
    // returns a value, which ASSERT does not allow.
    const auto keep = [&](const char16_t* key) {
        KoDbObjectPointer<KoDbDictionary> dictionary(style->extensionDictionary(), KoDb::kForWrite);
        auto* map = new KoDbCellStyleMap;
        EXPECT_EQ(map->copyFrom(style.object()), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(dictionary->setAt(key, map, id), Tarn::eOk);
        // Once setAt has put the map in the dictionary it is an object of the database, so it is
        // closed here and not deleted.
        EXPECT_EQ(map->close(), Tarn::eOk);
        return id;
    };
    // This map is made before addTotals and holds just the three standard cell styles. Taking it
    // back instead of the newer one would leave the count at 3.
    const KoDbObjectId older = keep(u"TARN_ROUNDTRIP_2008_TABLES");
    addTotals(*style, database.continuousLinetype());
    const KoDbObjectId newer = keep(u"TARN_ROUNDTRIP_2008_TABLES0");
    // With "Totals" deleted from the style itself, the newer map is the only place it can come
    // back from.
    ASSERT_EQ(style->deleteCellStyle(u"Totals"), Tarn::eOk);
    ASSERT_EQ(style->numCellStyles(), 3);

    ASSERT_EQ(kodbRestoreTableStyleCellStyles(style.object()), Tarn::eOk);
    EXPECT_EQ(style->numCellStyles(), 4);
    expectTotals(*style, database.continuousLinetype());
    KoDbObjectPointer<KoDbDictionary> dictionary(style->extensionDictionary(), KoDb::kForRead);
    EXPECT_EQ(dictionary->numEntries(), 0);
    EXPECT_TRUE(older.isErased());
    EXPECT_TRUE(newer.isErased());
}

// A style is kept once a save: a second keep brings the one map up to date without a new object, and the
// reactor of the table styles leaves a style alone that another reactor has kept and put in the set.
TEST(CellStyles, AStyleIsKeptForASaveOnlyOnce)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    addTotals(*style, database.continuousLinetype());

    KoDbRecompositionSet set;
    // The style's id goes into the set before the reactor runs, which is how a style already kept
    // by another reactor looks to it.
    ASSERT_EQ(set.add(style->objectId()), Tarn::eOk);
    KoArray<KoDbObjectId> pending;
    ASSERT_EQ(kodb::tableStyleCompositionReactor()->decomposeObject(&database, style.object(), set, pending),
              Tarn::eOk);
    // The reactor reported success but did nothing: keeping the style would have needed an
    // extension dictionary for the map.
    EXPECT_TRUE(style->extensionDictionary().isNull());

    ASSERT_EQ(kodbKeepTableStyleCellStyles(style.object()), Tarn::eOk);
    const KoDbObjectId dictionaryId = style->extensionDictionary();
    ASSERT_FALSE(dictionaryId.isNull());
    // Checks that the dictionary has a single entry and returns the id under the map's full key,
    // so comparing two results shows whether the map was replaced.
    const auto keptMap = [&]() {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        EXPECT_EQ(dictionary->numEntries(), 1);
        KoDbObjectId id;
        (void)dictionary->getAt(u"TARN_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP", id);
        return id;
    };
    const KoDbObjectId first = keptMap();
    ASSERT_FALSE(first.isNull());
    // The seed moves on when the database hands out a handle for a new object. If it is the same
    // after the second keep, no object was added, not even one erased again.
    const auto seed = database.handseed();
    ASSERT_EQ(style->createCellStyle(u"Later"), Tarn::eOk);
    ASSERT_EQ(kodbKeepTableStyleCellStyles(style.object()), Tarn::eOk);
    EXPECT_EQ(keptMap(), first);
    EXPECT_EQ(database.handseed(), seed);
    KoDbObjectPointer<KoDbCellStyleMap> map(first, KoDb::kForRead);
    // Three standard cell styles, "Totals" and "Later" make 5: the existing map was brought up to
    // date rather than left as it was.
    EXPECT_EQ(map->numCellStyles(), 5);
}

TEST(CellStyles, TheCellStyleMapRecordReadsBackInTheExchangeFormat)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId linetype = database.continuousLinetype();
    KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    addTotals(*style, linetype);
    KoDbCellStyleMap map;
    ASSERT_EQ(map.copyFrom(style.object()), Tarn::eOk);
    // The map holds the standard cell styles as well as the user's: 3 + 1 = 4.
    EXPECT_EQ(map.numCellStyles(), 4);
    BagOutFiler out;
    ASSERT_EQ(map.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    resbuf* record = chain;
    // Reading starts at the first record of type 100, so whatever the filer put ahead of it is
    // passed over. The head of the chain is kept in its own variable for the release.
    while (record && record->restype != 100)
        record = record->rbnext;
    ASSERT_NE(record, nullptr);
    KoDbCellStyleMap read;
    // The reader gets the database that the linetype came from, so that the id read back can be
    // compared with the original one at the end.
    BagInFiler in(record, &database);
    in.haltAtClassBoundries(true);
    // EXPECT and not ASSERT, so that the chain is released even when the read fails. The release
    // comes after the read, since the reader walks these records, and starts at the head to cover
    // the skipped ones too.
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    koutRelRb(chain);
    EXPECT_EQ(read.numCellStyles(), 4);
    KoDbTableStyle target;
    // The cell styles are moved and not copied, which leaves the map empty. Whoever needs them
    // afterwards must take them from the style.
    ASSERT_EQ(read.moveInto(&target), Tarn::eOk);
    EXPECT_EQ(read.numCellStyles(), 0);
    expectTotals(target, linetype);
    EXPECT_EQ(target.textHeight(u"_TITLE"), 0.25);
}

} // namespace

namespace {

// Rows and lines are both masks here. The rows are 1 for data, 2 for title and 4 for header, and a
// single call sets each named line on each named row.
TEST(CellStyles, TheRowInterfaceSetsGridsOverMasksAndTracksTheSharedEdges)
{
    kodb::test::TestHost host;
    KoDbTableStyle style;
    // The flags are cleared first so that the two low bits, which record which row set a shared
    // edge last, start from a known value.
    ASSERT_EQ(style.setBitFlags(0), Tarn::eOk);
    // A bottom line on the title row claims the edge to the header; a top line on the header row gives it back.
    ASSERT_EQ(style.setGridVisibility(false, 4, 2), Tarn::eOk);
    EXPECT_EQ(style.bitFlags() & 3u, 1u);
    EXPECT_FALSE(style.gridVisibility(4, 2));
    EXPECT_TRUE(style.gridVisibility(4, 1));
    ASSERT_EQ(style.setGridVisibility(true, 1, 4), Tarn::eOk);
    EXPECT_EQ(style.bitFlags() & 3u, 0u);
    // The bottom line of the header row claims the next edge, the one to the data row, which has a
    // bit of its own: the flags go from 0 to 2.
    ASSERT_EQ(style.setGridLineWeight(50, 4, 4), Tarn::eOk);
    EXPECT_EQ(style.bitFlags() & 3u, 2u);
    EXPECT_EQ(style.setGridLineWeight(30, 64, 1), Tarn::eInvalidInput);
    EXPECT_EQ(style.setGridLineWeight(30, 1, 8), Tarn::eInvalidInput);

    KoCmColor blue;
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(style.setGridColor(blue, 1 | 8 | 32, 1 | 4), Tarn::eOk);
    for (const std::int32_t row : {1, 4})
        for (const std::int32_t grid : {1, 8, 32})
            EXPECT_EQ(style.gridColor(grid, row).colorIndex(), 5);
    EXPECT_NE(style.gridColor(2, 1).colorIndex(), 5);
    EXPECT_NE(style.gridColor(1, 2).colorIndex(), 5);

    EXPECT_TRUE(style.isBackgroundColorNone(1));
    ASSERT_EQ(style.setBackgroundColor(blue, 2), Tarn::eOk);
    // 7 is 1 | 2 | 4, all three rows. Switching the background on this way leaves the colour that
    // row 2 was given before.
    ASSERT_EQ(style.setBackgroundColorNone(false, 7), Tarn::eOk);
    EXPECT_EQ(style.backgroundColor(2).colorIndex(), 5);
    EXPECT_FALSE(style.isBackgroundColorNone(1));
    ASSERT_EQ(style.setBackgroundColorNone(true, 2), Tarn::eOk);
    EXPECT_TRUE(style.isBackgroundColorNone(2));

    ASSERT_EQ(style.setDataType(2, 1, 4), Tarn::eOk);
    std::int32_t dataType = 0;
    std::int32_t unitType = 0;
    ASSERT_EQ(style.getDataType(dataType, unitType, 4), Tarn::eOk);
    EXPECT_EQ(dataType, 2);
    EXPECT_EQ(unitType, 1);
    ASSERT_EQ(style.setFormat(u"%lu2", 1), Tarn::eOk);
    EXPECT_EQ(style.format(1), KoString(u"%lu2"));
    // Row 1 and the cell style "_DATA" are two ways to the same formatting, so a format set by row
    // is read back by name.
    EXPECT_EQ(style.format(u"_DATA"), KoString(u"%lu2"));
}

TEST(CellStyles, MetricDefaultsReachEveryCellStyle)
{
    kodb::test::TestHost host;
    KoDbTableStyle style;
    ASSERT_EQ(style.createCellStyle(u"Notes"), Tarn::eOk);
    EXPECT_EQ(kodbInitializeToMetric(nullptr), Tarn::eInvalidInput);
    ASSERT_EQ(kodbInitializeToMetric(&style), Tarn::eOk);
    for (const char16_t* name : {u"_TITLE", u"_DATA", u"Notes"}) {
        EXPECT_EQ(style.margin(8, name), 1.5);
        EXPECT_EQ(style.margin(16, name), 4.5);
        // The values are not one scale of the old ones: the spacing goes from 0.045 to 1.125, a
        // factor of 25, but the title's text height from 0.25 to 6.0, a factor of 24.
        EXPECT_EQ(style.gridDoubleLineSpacing(32, name), 1.125);
    }
    EXPECT_EQ(style.textHeight(u"_TITLE"), 6.0);
    EXPECT_EQ(style.textHeight(u"_HEADER"), 4.5);
    // User cell styles keep their own text height.
    EXPECT_EQ(style.textHeight(u"Notes"), 0.18);

    // Without a template there is nothing to unlink; a linked one needs the template class.
    EXPECT_TRUE(style.getTemplate().isNull());
    EXPECT_EQ(style.setTemplate(KoDbObjectId::kNull, 0), Tarn::eOk);
    EXPECT_TRUE(style.removeTemplate().isNull());
}

} // namespace

namespace {

TEST(CellStyles, TheAuditRepairsARowTextStyleWithItsOwnDrawingsStandardTextStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    // A first audit of the untouched style shows no errors, so the single error counted later must
    // come from the layer set below.
    KoDbAuditInfo clean;
    EXPECT_EQ(style->audit(&clean), Tarn::eOk);
    EXPECT_EQ(clean.numErrors(), 0);

    // A layer is no text style.
    ASSERT_EQ(style->setTextStyle(database.layerZero(), u"_HEADER"), Tarn::eOk);
    // Without setFixErrors the audit only reports: the error is counted and the wrong id stays in
    // place.
    KoDbAuditInfo report;
    EXPECT_EQ(style->audit(&report), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(report.numErrors(), 1);
    EXPECT_EQ(style->textStyle(u"_HEADER"), database.layerZero());

    // Another drawing is the host's working one: the repair still takes this drawing's record.
    KoDbDatabase other(true, true);
    KoDbDatabase* working = kodbHostApplicationServices()->workingDatabase();
    kodbHostApplicationServices()->setWorkingDatabase(&other);
    KoDbAuditInfo repair;
    repair.setFixErrors(true);
    EXPECT_EQ(style->audit(&repair), Tarn::eFixedAllErrors);
    EXPECT_EQ(repair.numFixes(), 1);
    EXPECT_EQ(style->textStyle(u"_HEADER"), database.textstyle());
    EXPECT_EQ(style->textStyle(u"_HEADER").database(), &database);
    // The former working database is put back before the local one is destroyed, or the host would
    // be left pointing at a dead object. The checks above use EXPECT so that this line is reached
    // even when one fails.
    kodbHostApplicationServices()->setWorkingDatabase(working);
}

} // namespace

namespace {

TEST(CellStyles, AGridPropertyRecordSetsAndReadsTheLinesOfItsMask)
{
    kodb::test::TestHost host;
    KoDbTableStyle style;
    KoGridProperty set;
    // A new record has an empty mask and so names nothing to set, which is refused.
    EXPECT_EQ(style.setGridProperty(set, 1, u"_DATA"), Tarn::eInvalidInput);
    // The mask decides which fields count: these three bits stand for the line weight, visibility
    // and double line spacing filled in below. The line style is filled in too but must be
    // ignored, and reads back as 1.
    set.propertyMask = 2 | 16 | 32;
    set.lineWeight = 35;
    set.visibility = 1;
    set.doubleLineSpacing = 0.2;
    set.lineStyle = 2; // not in the mask
    ASSERT_EQ(style.setGridProperty(set, 1 | 4, u"_DATA"), Tarn::eOk);
    EXPECT_EQ(style.setGridProperty(set, 1, u"Missing"), Tarn::eKeyNotFound);
    for (const std::int32_t type : {1, 4}) {
        KoGridProperty got;
        ASSERT_EQ(style.getGridProperty(got, type, u"_DATA"), Tarn::eOk);
        // A record passed in with its mask still empty asks for everything: all six properties are
        // filled in and the mask comes back as 63.
        EXPECT_EQ(got.propertyMask, 63);
        EXPECT_EQ(got.lineWeight, 35);
        EXPECT_EQ(got.visibility, 1);
        EXPECT_EQ(got.doubleLineSpacing, 0.2);
        EXPECT_EQ(got.lineStyle, 1);
    }
    EXPECT_TRUE(style.gridVisibility(2, u"_DATA"));
    KoGridProperty one;
    one.propertyMask = 2;
    // 5 is a marker. The mask asks for the line weight alone, so the getter must leave this field
    // as it finds it.
    one.visibility = 5;
    ASSERT_EQ(style.getGridProperty(one, 4, u"_DATA"), Tarn::eOk);
    EXPECT_EQ(one.lineWeight, 35);
    EXPECT_EQ(one.visibility, 5);
    // 3 is 1 | 2, two lines at once. The setter accepts several, but the getter fills one record
    // and takes exactly one line.
    EXPECT_EQ(style.getGridProperty(one, 3, u"_DATA"), Tarn::eInvalidInput);
    EXPECT_EQ(style.getGridProperty(one, 1, u"Missing"), Tarn::eInvalidInput);

    KoGridProperty common;
    ASSERT_EQ(kodbGetCommonGridProperty(&style, u"_data", 4, common), Tarn::eOk);
    EXPECT_EQ(common.propertyMask, 63);
    EXPECT_EQ(common.visibility, 1);
    EXPECT_EQ(kodbGetCommonGridProperty(nullptr, u"_DATA", 4, common), Tarn::eInvalidInput);
    EXPECT_EQ(kodbGetCommonGridProperty(&style, u"Missing", 4, common), Tarn::eInvalidInput);
    // Over several line types only what they all agree on is kept: a red top and a blue bottom leave the colour
    // out, while their common line weight stays.
    KoCmColor red;
    KoCmColor blue;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(style.setGridColor(red, 1, u"_DATA"), Tarn::eOk);
    ASSERT_EQ(style.setGridColor(blue, 4, u"_DATA"), Tarn::eOk);
    // 5 is 1 | 4, the same two lines that have just been given different colours, so their weight
    // is what they still share.
    ASSERT_EQ(style.setGridLineWeight(35, 5, u"_DATA"), Tarn::eOk);
    KoGridProperty sides;
    ASSERT_EQ(kodbGetCommonGridProperty(&style, u"_DATA", 1 | 4, sides), Tarn::eOk);
    EXPECT_EQ(sides.propertyMask & KoDb::kGridPropColor, 0u);
    EXPECT_NE(sides.propertyMask & KoDb::kGridPropLineWeight, 0u);
    EXPECT_EQ(sides.lineWeight, 35);
    // The colour of the first line is still in the field although its bit is off. A caller must
    // test the mask before it uses a field.
    EXPECT_EQ(sides.color, red);
}

} // namespace
