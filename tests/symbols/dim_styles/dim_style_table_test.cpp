// Dimension style records and their table: the styles of a new drawing, the setters, the recent styles, erasing,
// and filing of records and table.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/tables/symbol_table_pointer.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/filers/in_process/owner_filer.h"
#include "support/drawing_helpers.h"
#include "support/report_host.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each test gets its own new database that is sure to hold a dimension style table and a style
// named Standard, whose id is kept in standard. The helpers open the table, do one thing and close
// it again, so a test can open the table or a record afterwards without meeting an object that is
// still open.
class DimStyleTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = std::make_unique<KoDbDatabase>(true, true);
        // The constructor may or may not have made the table and the style already, so each is
        // created only when it is lacking.
        if (kodb::dimStyleTableIdOf(database.get()).isNull()) {
            ASSERT_EQ(kodb::createDefaultDimStyleTable(*database), Tarn::eOk);
        }
        KoDbDimStyleTable* table = nullptr;
        ASSERT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId found;
        if (table->getAt(u"Standard", found) != Tarn::eOk) {
            // The table is closed before the default style is created, because that call has to
            // add a record to this same table.
            ASSERT_EQ(table->close(), Tarn::eOk);
            ASSERT_EQ(kodb::createDefaultDimStyle(*database, standard), Tarn::eOk);
        } else {
            standard = found;
            ASSERT_EQ(table->close(), Tarn::eOk);
        }
    }

    // The table is closed before the id is returned, so the caller can open the new record or the
    // table at once.
    KoDbObjectId addStyle(const char16_t* name)
    {
        KoDbDimStyleTable* table = nullptr;
        EXPECT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectId id = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, name);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }

    std::vector<KoDbObjectId> recent()
    {
        KoDbDimStyleTable* table = nullptr;
        EXPECT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForRead), Tarn::eOk);
        // The list is copied while the table is open; the table pointer must not be used after
        // close.
        std::vector<KoDbObjectId> list = table->recentStyles();
        EXPECT_EQ(table->close(), Tarn::eOk);
        return list;
    }

    // The host is declared first so that it is destroyed last, after the database.
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database;
    KoDbObjectId standard;
};

// The name is copied into a string, so the result stays usable after the record is closed.
std::u16string nameOf(const KoDbSymbolTableRecord& record)
{
    const char16_t* name = nullptr;
    EXPECT_EQ(record.getName(name), Tarn::eOk);
    return name;
}

TEST_F(DimStyleTableTest, NewDrawingHasStandardFirstAndAnAnnotativeTwin)
{
    KoDbObjectId annotative;
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForRead), Tarn::eOk);
    // Standard has to be the first record in the table, not merely present in it.
    EXPECT_EQ(table->tableImp()->idAt(0), standard);
    // The lookup ignores case: the twin is stored as Annotative, as the refused copy below
    // confirms.
    EXPECT_TRUE(table->has(u"ANNOTATIVE"));
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(kodb::addDimStyleCopy(*database, standard, u"Annotative", annotative), Tarn::eDuplicateRecordName);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, standard, KoDb::kForRead), Tarn::eOk);
    auto* record = KoDbDimStyleTableRecord::cast(object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(nameOf(*record), u"Standard");
    EXPECT_EQ(record->dimtxt(), 0.18);
    // The style points to the text style that is current in its own database, so a new drawing
    // must have that text style before the dimension style is made.
    EXPECT_EQ(record->dimtxsty(), database->textstyle());
    EXPECT_FALSE(record->dimtxsty().isNull());
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(database->dimstyle(), standard);
}

TEST_F(DimStyleTableTest, ScopedPointersOpenRecordsByNameAndMakeNewOnes)
{
    {
        // The inner scope closes the record again before standard is opened further down. The
        // capital letters show that the scoped pointer ignores case too.
        KoDbSymbolTableRecordPointer<KoDbDimStyleTableRecord> byName(u"STANDARD", database.get(), KoDb::kForRead);
        ASSERT_EQ(byName.status(), Tarn::eOk);
        EXPECT_EQ(byName->objectId(), standard);
    }
    // Each row breaks one argument: no name, a name that is not in the table, and no database. The
    // last row uses a name that does exist, so only the missing database can cause its error.
    const struct
    {
        const char16_t* name;
        KoDbDatabase* database;
        Tarn::ErrorStatus status;
    } refused[] = {{nullptr, database.get(), Tarn::eInvalidInput},
                   {u"No such style", database.get(), Tarn::eKeyNotFound},
                   {u"Standard", nullptr, Tarn::eNullObjectPointer}};
    for (const auto& each : refused) {
        KoDbSymbolTableRecordPointer<KoDbDimStyleTableRecord> pointer(each.name, each.database, KoDb::kForRead);
        EXPECT_EQ(pointer.status(), each.status);
        EXPECT_EQ(pointer.object(), nullptr);
    }

    // A record made by the smart pointer is open for write outside any database; what the pointer held before is
    // put back first, and the pointer deletes the new record unless a table took it.
    KoDbSmartObjectPointer<KoDbDimStyleTableRecord> smart(standard, KoDb::kForRead);
    ASSERT_EQ(smart.status(), Tarn::eOk);
    // The pointer still has Standard open for read here, so create must close that record before
    // it holds the new one.
    ASSERT_EQ(smart.create(), Tarn::eOk);
    ASSERT_NE(smart.object(), nullptr);
    EXPECT_TRUE(smart->objectId().isNull());
    EXPECT_TRUE(smart->isWriteEnabled());
    EXPECT_EQ(smart->setName(u"Made"), Tarn::eOk);
    // The record named Made was never added to a table, so this second create deletes it.
    ASSERT_EQ(smart.create(), Tarn::eOk);
    ASSERT_EQ(smart->setName(u"Kept"), Tarn::eOk);
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId kept;
    // From here the database owns the record, and the pointer only has it open. Destroying the
    // pointer now closes the record and no longer deletes it.
    ASSERT_EQ(table->add(kept, smart.object()), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    // The record is still open for write through this same pointer. It has to be closed first, or
    // the request for read would meet its own open writer.
    ASSERT_EQ(smart.open(kept, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(nameOf(*smart.object()), u"Kept");
}

// Version 21 files lack the newer variables: they travel in the style's round-trip data and come back.
TEST_F(DimStyleTableTest, NewerVariablesSurviveAVersion21File)
{
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodb::openDimStyleTable(&drawing, table, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId id = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, u"Newer");
    EXPECT_EQ(table->close(), Tarn::eOk);
    {
        // The scope ends before the drawing is saved, so the style is closed and its changes are
        // in place by then.
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(id, KoDb::kForWrite);
        ASSERT_EQ(style->setDimlwd(KoDb::kLnWt050), Tarn::eOk);
        ASSERT_EQ(style->setDimadec(3), Tarn::eOk);
        ASSERT_EQ(style->setDimatfit(1), Tarn::eOk);
        // The arrowhead is set with a leading underscore and is compared without it below, because
        // globalArrowName drops the underscore of a built-in arrowhead. The drawing's own block
        // Pin comes back under its plain name.
        ASSERT_EQ(style->setDimldrblk(u"_Dot"), Tarn::eOk);
        ASSERT_EQ(style->setDimblk2(kodb::test::addBlock(drawing, u"Pin")), Tarn::eOk);
        ASSERT_EQ(style->setDimsah(true), Tarn::eOk);
    }
    // Reading fills this second database. Its ids are its own, so results are compared by value or
    // by name and not with ids of the first drawing.
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfR14, folder, back));
    KoDbSymbolTableRecordPointer<KoDbDimStyleTableRecord> style(u"Newer", &back, KoDb::kForRead);
    ASSERT_EQ(style.status(), Tarn::eOk);
    EXPECT_EQ(style->dimlwd(), KoDb::kLnWt050);
    EXPECT_EQ(style->dimadec(), 3);
    EXPECT_EQ(style->dimatfit(), 1);
    EXPECT_EQ(std::u16string(KoDmUtil::globalArrowName(style->dimldrblk())), u"Dot");
    EXPECT_EQ(std::u16string(KoDmUtil::globalArrowName(style->dimblk2())), u"Pin");
}

// The older layout names the header's arrowheads by block before any block is read: they are found once the
// blocks are, and the leader arrowhead follows them as a file of that version means.
// Version 25 files lack the variables that version 26 brought: the style keeps them in extended data of their
// own applications, and takes them back, with the header, when the file is read.
TEST_F(DimStyleTableTest, NewerVariablesSurviveAVersion25File)
{
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodb::openDimStyleTable(&drawing, table, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId id = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, u"Filled");
    EXPECT_EQ(table->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(id, KoDb::kForWrite);
        ASSERT_EQ(style->setDimtfill(2), Tarn::eOk);
        ASSERT_EQ(style->setDimjogang(0.5), Tarn::eOk);
        // This value is an object id, so it has to be translated on reading. The check below
        // therefore compares it with the linetype of the database that was read and not with this
        // one.
        ASSERT_EQ(style->setDimltype(drawing.byBlockLinetype()), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsf2007, folder, back));
    KoDbSymbolTableRecordPointer<KoDbDimStyleTableRecord> style(u"Filled", &back, KoDb::kForRead);
    ASSERT_EQ(style.status(), Tarn::eOk);
    EXPECT_EQ(style->dimtfill(), 2);
    EXPECT_EQ(style->dimjogang(), 0.5);
    EXPECT_EQ(style->dimltype(), back.byBlockLinetype());
    // Nothing set this variable on the header of the first drawing, so the 2 can only have come
    // from the style.
    EXPECT_EQ(back.dimtfill(), 2);
    for (const char16_t* app : {u"TARN_DSTYLE_DIMTEXT_FILL", u"TARN_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL"}) {
        // The caller owns the returned chain and must release it. No chain at all, or a single
        // item with nothing after it, both mean that no values are left behind: once read back
        // into the variables, they must not stay as extended data too.
        resbuf* kept = style->xData(app);
        EXPECT_TRUE(kept == nullptr || kept->rbnext == nullptr);
        if (kept)
            (void)koutRelRb(kept);
    }
}

TEST_F(DimStyleTableTest, HeaderArrowheadsOfAVersion21FileAreFoundByName)
{
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    const KoDbObjectId arrow = kodb::test::addBlock(drawing, u"MyArrow");
    ASSERT_EQ(drawing.setDimblk(u"MyArrow"), Tarn::eOk);
    // The leader arrowhead is empty before saving. This makes the later equality with the main
    // arrowhead a result of reading the file and not of something set here.
    ASSERT_TRUE(drawing.dimldrblk().isNull());
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfR14, folder, back));
    ASSERT_FALSE(back.dimblk().isNull());
    KoDbObjectPointer<KoDbBlockTableRecord> block(back.dimblk(), KoDb::kForRead);
    ASSERT_EQ(block.status(), Tarn::eOk);
    const char16_t* name = nullptr;
    ASSERT_EQ(block->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"MyArrow");
    EXPECT_EQ(back.dimldrblk(), back.dimblk());
    // Ids differ between the two databases, but a handle is stored in the file. Equal handles show
    // that this is the same block and not another one with the same name.
    EXPECT_EQ(back.dimblk().handle(), arrow.handle());
}

TEST_F(DimStyleTableTest, SettersMarkTheRecordForRecompute)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, standard, KoDb::kForWrite), Tarn::eOk);
    auto* record = KoDbDimStyleTableRecord::cast(object);
    EXPECT_FALSE(record->isModifiedForRecompute());
    // A refused value must leave the record as it was, so the mark for recompute stays off too.
    EXPECT_EQ(record->setDimtxt(0.0), Tarn::eMustBePositive);
    EXPECT_FALSE(record->isModifiedForRecompute());
    EXPECT_EQ(record->setDimlwd(30), Tarn::eOk);
    EXPECT_TRUE(record->isModifiedForRecompute());
    EXPECT_TRUE(record->isModified());

    // The older unit variable covers two newer ones. The value 6 is split into a unit format of 4
    // and a fraction format of 2.
    EXPECT_EQ(record->setDimunit(6), Tarn::eOk);
    EXPECT_EQ(record->dimlunit(), 4);
    EXPECT_EQ(record->dimfrac(), 2);
    // The value 2 sets only the unit format. The fraction format keeps the 2 left by the call
    // before, so the order of these two calls matters to the checks.
    EXPECT_EQ(record->setDimunit(2), Tarn::eOk);
    EXPECT_EQ(record->dimlunit(), 2);
    EXPECT_EQ(record->dimfrac(), 2);
    // The older fit variable is split in the same way: 4 becomes 3 for dimatfit and 1 for
    // dimtmove. Reading dimfit puts the two together again and gives 4.
    EXPECT_EQ(record->setDimfit(4), Tarn::eOk);
    EXPECT_EQ(record->dimatfit(), 3);
    EXPECT_EQ(record->dimtmove(), 1);
    EXPECT_EQ(record->dimfit(), 4);

    char16_t* text = nullptr;
    ASSERT_EQ(record->setDimpost(u"<> mm"), Tarn::eOk);
    // The getter hands out a buffer that the caller must free, so the text is compared before the
    // buffer is released.
    ASSERT_EQ(record->getDimpost(text), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"<> mm");
    void* buffer = text;
    koutDelBuffer(buffer);
    EXPECT_EQ(record->close(), Tarn::eOk);

    // Opening for write again clears the mark.
    ASSERT_EQ(kodbOpenKoDbObject(object, standard, KoDb::kForWrite), Tarn::eOk);
    EXPECT_FALSE(KoDbDimStyleTableRecord::cast(object)->isModifiedForRecompute());
    EXPECT_EQ(object->close(), Tarn::eOk);
}

TEST_F(DimStyleTableTest, ArrowheadOfEachSide)
{
    KoDbDimStyleTableRecord record;
    const KoDbObjectId first = standard;
    // The record stands outside a database and the arrowheads are compared only as ids. The id of
    // the table serves as a second, different value, though it names no block.
    const KoDbObjectId second = kodb::dimStyleTableIdOf(database.get());
    EXPECT_EQ(record.setDimblk(first), Tarn::eOk);
    EXPECT_EQ(record.arrowId(0), first);
    EXPECT_EQ(record.arrowId(1), first);
    // Separate arrowheads are now on, but the second side has none of its own yet, so it falls
    // back to the common one.
    EXPECT_EQ(record.setDimsah(true), Tarn::eOk);
    EXPECT_EQ(record.arrowId(1), first);
    // Only the second side gets its own arrowhead. Side 0 still has none and keeps the common one.
    EXPECT_EQ(record.setDimblk2(second), Tarn::eOk);
    EXPECT_EQ(record.arrowId(1), second);
    EXPECT_EQ(record.arrowId(0), first);
}

TEST_F(DimStyleTableTest, RecentStylesKeepTheLastSixWithTheParentForAChild)
{
    std::vector<KoDbObjectId> ids;
    // Seven styles are marked for a list that holds six, so A, the oldest, drops out. G is then at
    // the front and B at the back.
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F", u"G"})
        ids.push_back(addStyle(name));
    for (const KoDbObjectId id : ids)
        ASSERT_EQ(kodb::markDimStyleUsed(database.get(), id), Tarn::eOk);
    std::vector<KoDbObjectId> list = recent();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list.front(), ids[6]);
    EXPECT_EQ(list.back(), ids[1]);

    // D is already in the list. Marking it moves it to the front, and the size stays at six
    // because no second entry is made.
    ASSERT_EQ(kodb::markDimStyleUsed(database.get(), ids[3]), Tarn::eOk);
    list = recent();
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(list.front(), ids[3]);

    // The name ends in a dollar sign and a digit, and a style A exists, so A is its parent.
    const KoDbObjectId child = addStyle(u"A$0");
    EXPECT_EQ(kodb::dimStyleParentOf(database.get(), child), ids[0]);
    // The part after the dollar sign is not a digit, so this is an ordinary style and counts as
    // its own parent.
    const KoDbObjectId notChild = addStyle(u"A$B");
    EXPECT_EQ(kodb::dimStyleParentOf(database.get(), notChild), notChild);
    // A had dropped out of the list above, so finding it at the front proves that marking the
    // child entered the parent anew.
    ASSERT_EQ(kodb::markDimStyleUsed(database.get(), child), Tarn::eOk);
    EXPECT_EQ(recent().front(), ids[0]);
    EXPECT_EQ(kodb::markDimStyleUsed(database.get(), KoDbObjectId()), Tarn::eInvalidInput);
}

TEST_F(DimStyleTableTest, CurrentStyleCannotBeErasedAndOthersLeaveTheRecentList)
{
    const KoDbObjectId other = addStyle(u"Other");
    // Both styles are marked, so the list holds two entries. A refused erase must keep both, and a
    // successful one must take out just its own.
    ASSERT_EQ(kodb::markDimStyleUsed(database.get(), other), Tarn::eOk);
    ASSERT_EQ(kodb::markDimStyleUsed(database.get(), standard), Tarn::eOk);
    ASSERT_EQ(database->setDimstyle(standard), Tarn::eOk);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, standard, KoDb::kForWrite), Tarn::eOk);
    // The refusal comes because this is the current style. The record stays open and still has to
    // be closed.
    EXPECT_EQ(object->erase(), Tarn::eCannotBeErasedByCaller);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(recent().size(), 2u);

    ASSERT_EQ(kodbOpenKoDbObject(object, other, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->erase(), Tarn::eOk);
    // The record is closed before the recent list is read.
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(recent(), std::vector<KoDbObjectId>{standard});
}

TEST_F(DimStyleTableTest, DynamicDimensionStyleIsMadeOnceAndUnerased)
{
    const KoDbObjectId first = kodbGetDynDimStyleId(database.get());
    ASSERT_FALSE(first.isNull());
    // A second request finds the style made by the first and does not add another.
    EXPECT_EQ(kodbGetDynDimStyleId(database.get()), first);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, first, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // The erased style keeps its id and is brought back. References that were held before the
    // erase therefore stay good.
    EXPECT_EQ(kodbGetDynDimStyleId(database.get()), first);
    EXPECT_FALSE(first.isErased());
}

TEST_F(DimStyleTableTest, RecordFilesItsVariablesInBothFormats)
{
    KoDbDimStyleTableRecord source;
    ASSERT_EQ(source.setName(u"Metric"), Tarn::eOk);
    ASSERT_EQ(source.setDimscale(10.0), Tarn::eOk);
    ASSERT_EQ(source.setDimtfill(1), Tarn::eOk);
    ASSERT_EQ(source.setDimdsep(u','), Tarn::eOk);

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
    // One filer serves for both writing and reading, so it must go back to the start before the
    // copy reads from it.
    filer.rewind();
    KoDbDimStyleTableRecord copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(nameOf(copy), u"Metric");
    EXPECT_EQ(copy.dimscale(), 10.0);
    EXPECT_EQ(copy.dimtfill(), 1);
    // A comma is checked because it differs from the usual decimal point, so a default could not
    // pass for a value that was filed.
    EXPECT_EQ(copy.dimdsep(), u',');

    BagOutFiler out;
    ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    const resbuf* first = chain;
    // Items before the first class marker, group 100, do not belong to the fields that ztxInFields
    // reads, so reading starts at the marker.
    while (first && first->restype != 100)
        first = first->rbnext;
    BagInFiler in(first, nullptr);
    // The filer stops at each class marker. Each class in the hierarchy thus reads its own part
    // and leaves the next one to the class below it.
    in.haltAtClassBoundries(true);
    KoDbDimStyleTableRecord exchanged;
    ASSERT_EQ(exchanged.ztxInFields(&in), Tarn::eOk);
    (void)koutRelRb(chain);
    EXPECT_EQ(nameOf(exchanged), u"Metric");
    EXPECT_EQ(exchanged.dimscale(), 10.0);
    EXPECT_EQ(exchanged.dimtfill(), 1);
    EXPECT_FALSE(exchanged.isDependent());
}

TEST_F(DimStyleTableTest, ExchangeRecordWithoutNameOrFlagsIsRefused)
{
    // The first pass has neither name nor flags; the second has the name and still lacks the
    // flags. Both must fail, so the name alone is not enough.
    for (const bool withName : {false, true}) {
        BagOutFiler out;
        ASSERT_EQ(out.writeString(100, u"KoDbSymbolTableRecord"), Tarn::eOk);
        ASSERT_EQ(out.writeString(100, u"KoDbDimStyleTableRecord"), Tarn::eOk);
        if (withName) {
            ASSERT_EQ(out.writeString(2, u"NoFlags"), Tarn::eOk);
        }
        // A good value follows in both passes, so the error can come only from what is missing and
        // not from an empty record.
        ASSERT_EQ(out.writeDouble(40, 2.0), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        BagInFiler in(chain, nullptr);
        in.haltAtClassBoundries(true);
        // The record is made anew in each pass, so nothing read in the first can help the second.
        KoDbDimStyleTableRecord record;
        EXPECT_EQ(record.ztxInFields(&in), Tarn::eMissingZtxField) << withName;
        (void)koutRelRb(chain);
    }
}

TEST_F(DimStyleTableTest, RecentListIsFiledFromVersion22)
{
    // This style is in the table but is never marked as used. A count of 1 below therefore shows
    // that the recent list is filed and not the list of all styles.
    addStyle(u"A");
    ASSERT_EQ(kodb::markDimStyleUsed(database.get(), standard), Tarn::eOk);
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForRead), Tarn::eOk);
    for (const auto version : {KoDb::kZsf2000, KoDb::kZsfR14}) {
        KoDbMemoryZsfFiler filer(database.get());
        // The same version governs writing and reading. In the older layout the list is left out,
        // and the reader must not look for it, or it would take other data for ids.
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(table->zsfOutFields(&filer), Tarn::eOk);
        // The position goes back to the start, so that the copy reads what was just written.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbDimStyleTable copy;
        ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
        // Standard is the one entry expected for the newer version; the older one gives an empty
        // list and no error.
        EXPECT_EQ(copy.recentStyles().size(), version >= KoDb::kZsf2000 ? 1u : 0u) << version;
    }
    BagOutFiler out;
    ASSERT_EQ(table->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    int ids = 0;
    // Each recent style is written as one item of group 340, so counting them gives the length of
    // the filed list.
    for (const resbuf* item = chain; item; item = item->rbnext)
        ids += item->restype == 340 ? 1 : 0;
    EXPECT_EQ(ids, 1);
    (void)koutRelRb(chain);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(DimStyleTableTest, ChildStylesKeepTheirParentFromPurge)
{
    const KoDbObjectId parent = addStyle(u"S");
    struct Case
    {
        const char16_t* name;
        std::uint32_t expected;
    };
    // Not each digit makes a reference: 0 and 7 do, while 1 and 5 do not. Two letters after the
    // dollar sign make an ordinary name.
    const Case cases[] = {{u"S$0", 1}, {u"S$7", 1}, {u"S$1", 0}, {u"S$5", 0}, {u"S$AB", 0}};
    for (const Case& c : cases) {
        const KoDbObjectId child = addStyle(c.name);
        std::uint32_t count = 0;
        // The filer keeps no data. It compares the ids that an object files with the one id given
        // and counts the matches, which is how a purge learns that the parent is still in use.
        KoDbRefCountFiler filer(&parent, &count, 1);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, child, KoDb::kForRead), Tarn::eOk);
        (void)object->zsfOutFields(&filer);
        EXPECT_EQ(object->close(), Tarn::eOk);
        // The message shows the first three characters of the name, and the shortest names here
        // have exactly three, so the range stays inside each string.
        EXPECT_EQ(count, c.expected) << std::string(c.name, c.name + 3);
    }
}

} // namespace

// The scratch pool hands out the records last given back, reset to the defaults; a record given back twice is
// handed out once, so that two users never fill the same record.
TEST(ScratchDimStylePool, ARecordGivenBackTwiceIsHandedOutOnce)
{
    // Records left in the pool by earlier tests would change which ones are handed out, so the
    // pool starts empty.
    kodb::emptyScratchDimStylePool();
    KoDbDimStyleTableRecord* first = kodb::takeScratchDimStyle();
    KoDbDimStyleTableRecord* second = kodb::takeScratchDimStyle();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const double gap = first->dimgap();
    // The gap is changed so that the test can tell a record that was reset from one that was
    // merely kept.
    ASSERT_EQ(first->setDimgap(gap + 1.0), Tarn::eOk);
    kodb::giveBackScratchDimStyle(first);
    kodb::giveBackScratchDimStyle(second);
    // Both records are in the pool already, so these repeats must add no entry and must not change
    // the order. A null pointer is accepted and ignored.
    kodb::giveBackScratchDimStyle(first);
    kodb::giveBackScratchDimStyle(second);
    kodb::giveBackScratchDimStyle(nullptr);

    KoDbDimStyleTableRecord* a = kodb::takeScratchDimStyle();
    KoDbDimStyleTableRecord* b = kodb::takeScratchDimStyle();
    KoDbDimStyleTableRecord* c = kodb::takeScratchDimStyle();
    // The record given back last comes out first. After first and then second went in, second is
    // taken before first.
    EXPECT_EQ(a, second);
    EXPECT_EQ(b, first);
    // By now both pooled records are out, so the third request has to make a new one.
    EXPECT_NE(c, first);
    EXPECT_NE(c, second);
    EXPECT_EQ(b->dimgap(), gap);
    // Whoever takes a record owns it until it is given back, so the three are deleted here.
    delete a;
    delete b;
    delete c;
}

// A value stored without its check is reported by the variable's name, the value, "invalid" and the default, and
// mended when the audit fixes.
TEST(DimStyleAudit, StoredValuesThatTheirChecksRefuseAreReportedAndMended)
{
    kodb::test::ReportHost host;
    KoDbDatabase drawing;
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodb::openDimStyleTable(&drawing, table, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId id = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, u"Damaged");
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbObjectPointer<KoDbDimStyleTableRecord> style(id, KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    KoDmDimstyleData values = style->dimstyleData();
    // setDimtxt would refuse 0.0, since a text height must be positive. Storing it straight into a
    // copy of the data and putting the copy back gets the bad value into the record.
    values.storeValue(kodb::HeaderKey::kDimtxt, kodb::HeaderValue::ofReal(0.0));
    ASSERT_EQ(style->setDimstyleData(values), Tarn::eOk);

    // Fixing is off by default, so this pass only reports. The value must still be 0.0 afterwards,
    // or the second pass would have nothing to mend.
    KoDbAuditInfo looking;
    EXPECT_EQ(style->audit(&looking), Tarn::eLeftErrorsUnfixed);
    ASSERT_EQ(host.reports.size(), 1u);
    const std::u16string& line = host.reports.front();
    // A search backwards from position 0 can match only at the start of the line, so this checks
    // that the variable's name comes first.
    EXPECT_EQ(line.rfind(u"DIMTXT", 0), 0u);
    EXPECT_NE(line.find(u"invalid"), std::u16string::npos);
    // The default is named after the word for the fault, so the line first says what is wrong and
    // then what replaces it.
    EXPECT_LT(line.find(u"invalid"), line.find(u"0.18"));
    EXPECT_EQ(style->dimtxt(), 0.0);

    // A new audit object is used so that the error left by the first pass does not count in the
    // result of this one.
    KoDbAuditInfo fixing;
    fixing.setFixErrors(true);
    EXPECT_EQ(style->audit(&fixing), Tarn::eFixedAllErrors);
    EXPECT_EQ(style->dimtxt(), 0.18);
}
