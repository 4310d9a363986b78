// Mistakes a host makes with the opens of objects and with who owns what. Each ends in the status the library
// promises for it, or in the fatal report it makes on purpose, and leaves a drawing that audits whole.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "database/api_misuse/misuse_support.h"
#include "support/temp_folder.h"

namespace {

using kodb::test::FatalError;
using kodb::test::Misuse;
using kodb::test::MisuseDrawing;

/// Erases the object of the id and answers the status; the object is closed again either way.
Tarn::ErrorStatus eraseById(MisuseDrawing& drawing, KoDbObjectId id)
{
    // Opening for write is needed because erase() on an object that is not open for write ends in
    // a fatal report, as the notify row below shows. drawing.open() answers null after recording a
    // failure.
    KoDbObject* object = drawing.open(id, KoDb::kForWrite);
    // The status given for a failed open is one that no caller expects, so the caller's comparison
    // fails too and nothing is called through a null pointer.
    if (!object)
        return Tarn::eInvalidInput;
    // The status is kept until after the close, so a refused erase also leaves the object closed.
    // Rows that open the same id again depend on that.
    const Tarn::ErrorStatus status = object->erase();
    EXPECT_EQ(object->close(), Tarn::eOk);
    return status;
}

KoDbObjectId addLayer(MisuseDrawing& drawing, const char16_t* name)
{
    // The pointer holds the table open for write only until this function returns, after the id of
    // the new record has been taken.
    KoDbObjectPointer<KoDbLayerTable> table(drawing.database->layerTableId(), KoDb::kForWrite);
    return kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table, name);
}

/// Appends a reference to `referenced` into `block` and answers the status of the append.
Tarn::ErrorStatus appendReference(MisuseDrawing& drawing, KoDbObjectId block, KoDbObjectId referenced)
{
    auto* record = drawing.open<KoDbBlockTableRecord>(block, KoDb::kForWrite);
    // The reference takes only the id of the block it names, so `referenced` may be the very block
    // that is open for write here.
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), referenced);
    KoDbObjectId id;
    const Tarn::ErrorStatus status = record->appendKoDbEntity(id, reference);
    // A successful append hands the reference to the database but leaves it open, so it must be
    // closed and not deleted. After a refusal nothing else owns it, so it is deleted here.
    if (status == Tarn::eOk)
        EXPECT_EQ(reference->close(), Tarn::eOk);
    else
        delete reference;
    EXPECT_EQ(record->close(), Tarn::eOk);
    return status;
}

// Saves the drawing to a temporary folder, reads it into a second database and audits that copy.
// runRow() audits only the drawing in memory, so this is the only check of what was written.
void expectSavesAndReadsBack(KoDbDatabase& database)
{
    // The folder is declared before the database, so it is destroyed after it: the copy is gone
    // before the folder is.
    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    // The assertion returns from this function alone, which keeps the audit from running on a copy
    // that was not read. The calling row goes on.
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    kodb::test::expectWhole(back);
}

/// A reference to the block in the model space has extents, the block's nested references can be collected, and
/// the drawing saves and reads back.
void expectNestingEnds(MisuseDrawing& drawing, KoDbObjectId block)
{
    // The reference stands in the model space, outside the loop of blocks, so the walk enters the
    // loop the way a drawing's own content would.
    const KoDbObjectId reference = kodb::test::appendToBlock(drawing.database->currentSpaceId(),
                                                             new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    {
        // The scopes here and below end each open before the save starts.
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForRead);
        KoDbExtents extents;
        EXPECT_EQ(opened->getGeomExtents(extents), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(record->getBlockReferenceIds(ids, false), Tarn::eOk);
        // The reference just placed in the model space names this block, so an empty list would
        // mean that the walk lost even the direct reference.
        EXPECT_FALSE(ids.isEmpty());
    }
    expectSavesAndReadsBack(*drawing.database);
}

// Rows about how an object is open. Each gets its own drawing from runRow() and, naming no
// outcome, takes the default kWhole: one audit without fixing must find no error. A row closes
// what it opens before it returns, because that audit follows at once. The row name becomes part
// of the test name, so it must be unique in the table and hold only letters, digits and
// underscores.
const Misuse kOpenState[] = {
    {"ModifyAnObjectOpenForRead",
     [](MisuseDrawing& drawing) {
         // A setter write-enables first, and write enabling an object open only for read is a fatal error by design:
         // the host hears it as a report, and the line is left as it was.
         auto* line = drawing.open<KoDbLine>(drawing.line, KoDb::kForRead);
         // The fatal report reaches the row as an exception out of the setter. It does not end the
         // open, so the close below is still due.
         EXPECT_THROW((void)line->setStartPoint(KoGePoint3d(5, 5, 0)), FatalError);
         EXPECT_EQ(line->close(), Tarn::eOk);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(0, 0, 0));
     }},
    {"CloseTwice",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForRead);
         EXPECT_EQ(line->close(), Tarn::eOk);
         EXPECT_EQ(line->close(), Tarn::eOk); // a closed object closes with nothing done
         // A new open for write shows that the second close left no open behind: a remaining
         // reader would refuse it with eWasOpenForRead.
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(2, 0, 0));
     }},
    {"CloseTwiceAfterWrite",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForWrite);
         EXPECT_EQ(line->close(), Tarn::eOk);
         EXPECT_EQ(line->close(), Tarn::eOk); // a closed object closes with nothing done
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(2, 0, 0));
     }},
    {"OpenForWriteTwice",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForWrite);
         KoDbObject* again = nullptr;
         // The status names the open that is in the way, not the mode asked for: the writer gives
         // eWasOpenForWrite to a second writer here and to a reader below.
         EXPECT_EQ(kodbOpenKoDbObject(again, drawing.line, KoDb::kForWrite), Tarn::eWasOpenForWrite);
         EXPECT_EQ(again, nullptr);
         EXPECT_EQ(kodbOpenKoDbObject(again, drawing.line, KoDb::kForRead), Tarn::eWasOpenForWrite);
         EXPECT_EQ(line->close(), Tarn::eOk);
     }},
    {"OpenForWriteWhileOpenForRead",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForRead);
         KoDbObject* again = nullptr;
         // A single reader is enough to keep a writer out. Going from read to write goes through
         // upgradeOpen(), as the row of two readers does.
         EXPECT_EQ(kodbOpenKoDbObject(again, drawing.line, KoDb::kForWrite), Tarn::eWasOpenForRead);
         EXPECT_EQ(line->close(), Tarn::eOk);
     }},
    {"EraseAnObjectOpenForNotify",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForNotify);
         EXPECT_THROW((void)line->erase(), FatalError);
         EXPECT_EQ(line->close(), Tarn::eOk);
         // The id itself is asked, so the check needs no further open of the line.
         EXPECT_FALSE(drawing.line.isErased());
     }},
    {"DowngradeAnObjectOpenForRead",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForRead);
         // Only a refusal is required, not a particular status. What matters is that the read open
         // survives it, so that one close is still right.
         EXPECT_NE(line->downgradeOpen(), Tarn::eOk);
         EXPECT_TRUE(line->isReadEnabled());
         EXPECT_EQ(line->close(), Tarn::eOk);
     }},
    {"UpgradeAnObjectOpenForWrite",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForWrite);
         // The refused upgrade neither adds an open nor takes away the write access, so a single
         // close ends it.
         EXPECT_NE(line->upgradeOpen(), Tarn::eOk);
         EXPECT_TRUE(line->isWriteEnabled());
         EXPECT_EQ(line->close(), Tarn::eOk);
     }},
    {"UpgradeAnObjectOfTwoReaders",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForRead);
         // Two read opens of one object may stand together, and each needs its own close.
         KoDbObject* second = drawing.open(drawing.line, KoDb::kForRead);
         EXPECT_EQ(line->upgradeOpen(), Tarn::eHadMultipleReaders);
         EXPECT_EQ(second->close(), Tarn::eOk);
         // With the second reader gone, the same call on the same pointer succeeds: the earlier
         // refusal changed nothing. The downgrade then returns the open to read before the last
         // close.
         EXPECT_EQ(line->upgradeOpen(), Tarn::eOk);
         EXPECT_EQ(line->downgradeOpen(), Tarn::eOk);
         EXPECT_EQ(line->close(), Tarn::eOk);
     }},
    {"ChangeThroughAPointerAfterItsClose",
     [](MisuseDrawing& drawing) {
         auto* line = drawing.open<KoDbLine>(drawing.line, KoDb::kForWrite);
         EXPECT_EQ(line->close(), Tarn::eOk);
         // The earlier open for write counts for nothing once closed. The pointer still reaches
         // the object, which the database keeps, and the setter reports the missing write access
         // before it stores (7, 7, 0).
         EXPECT_THROW((void)line->setStartPoint(KoGePoint3d(7, 7, 0)), FatalError);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(0, 0, 0));
     }},
    {"OpenAnErasedObjectWithoutTheFlag",
     [](MisuseDrawing& drawing) {
         EXPECT_EQ(eraseById(drawing, drawing.line), Tarn::eOk);
         KoDbObject* line = nullptr;
         // The id outlives the erase, and an open without the flag is told why it fails. The
         // pointer stays null, so it can be used again below.
         EXPECT_EQ(kodbOpenKoDbObject(line, drawing.line, KoDb::kForRead), Tarn::eWasErased);
         EXPECT_EQ(line, nullptr);
         // The last argument admits erased objects. erase(false) then takes the erase back, so the
         // row ends with the line in place again.
         EXPECT_EQ(kodbOpenKoDbObject(line, drawing.line, KoDb::kForWrite, true), Tarn::eOk);
         EXPECT_EQ(line->erase(false), Tarn::eOk);
         EXPECT_EQ(line->close(), Tarn::eOk);
     }},
};

// A class of its own for each table keeps the two sets of rows apart as test suites, though both
// are instantiated under the prefix Rows.
class OpenStateMisuse : public kodb::test::MisuseTest
{};

TEST_P(OpenStateMisuse, EndsSoundly)
{
    runRow();
}

// The name function makes a row readable in the results, for example
// Rows/OpenStateMisuse.EndsSoundly/CloseTwice.
INSTANTIATE_TEST_SUITE_P(Rows, OpenStateMisuse, testing::ValuesIn(kOpenState), kodb::test::misuseName);

// Rows about owners, erases and blocks that contain each other. Most keep the default outcome
// kWhole. The two marked kRepairedByAudit must first give eLeftErrorsUnfixed in an audit that only
// looks, then eFixedAllErrors in one that fixes, and only then pass as whole.
const Misuse kOwnership[] = {
    {"AppendAnEntityAlreadyInABlockToAnother",
     [](MisuseDrawing& drawing) {
         const KoDbObjectId block = kodb::test::addBlock(*drawing.database, u"B");
         auto* record = drawing.open<KoDbBlockTableRecord>(block, KoDb::kForWrite);
         auto* line = drawing.open<KoDbEntity>(drawing.line, KoDb::kForWrite);
         KoDbObjectId id;
         // The refused line still belongs to the model space, so it is closed and not deleted,
         // unlike the new reference in appendReference().
         EXPECT_EQ(record->appendKoDbEntity(id, line), Tarn::eAlreadyInDb);
         EXPECT_EQ(line->close(), Tarn::eOk);
         EXPECT_EQ(record->close(), Tarn::eOk);
         // The temporary pointer opens the line for read just for this comparison, so the line
         // must already be closed from its open for write.
         EXPECT_EQ(KoDbObjectPointer<KoDbLine>(drawing.line, KoDb::kForRead)->ownerId(),
                   drawing.database->currentSpaceId());
     }},
    {"AppendAnEntityToItsOwnBlockAgain",
     [](MisuseDrawing& drawing) {
         auto* record = drawing.open<KoDbBlockTableRecord>(drawing.database->currentSpaceId(), KoDb::kForWrite);
         auto* line = drawing.open<KoDbEntity>(drawing.line, KoDb::kForWrite);
         KoDbObjectId id;
         EXPECT_EQ(record->appendKoDbEntity(id, line), Tarn::eAlreadyInDb);
         EXPECT_EQ(line->close(), Tarn::eOk);
         EXPECT_EQ(record->close(), Tarn::eOk);
     }},
    {"AppendAnEntityOfAnotherDatabase",
     [](MisuseDrawing& drawing) {
         KoDbDatabase other(true, true);
         const KoDbObjectId foreign = kodb::test::appendToBlock(other.currentSpaceId(), new KoDbLine);
         auto* record = drawing.open<KoDbBlockTableRecord>(drawing.database->currentSpaceId(), KoDb::kForWrite);
         // An open goes by id alone, so the helper of one drawing can open an object of another
         // database.
         auto* line = drawing.open<KoDbEntity>(foreign, KoDb::kForWrite);
         KoDbObjectId id;
         // The append answers as it does for an entity of the same drawing. The dictionary in the
         // next row tells the two cases apart with eWrongDatabase.
         EXPECT_EQ(record->appendKoDbEntity(id, line), Tarn::eAlreadyInDb);
         EXPECT_EQ(line->close(), Tarn::eOk);
         EXPECT_EQ(record->close(), Tarn::eOk);
         // runRow() knows only the row's own drawing, so the other database is audited here,
         // before it goes out of scope.
         kodb::test::expectWhole(other);
     }},
    {"AddAnObjectOfAnotherDatabaseToADictionary",
     [](MisuseDrawing& drawing) {
         KoDbDatabase other(true, true);
         KoDbObjectId foreign;
         {
             // This scope closes the other dictionary once the record is in it. The record's id,
             // filled in by setAt(), is what carries over to the open below.
             KoDbObjectPointer<KoDbDictionary> dictionary(other.namedObjectsDictionaryId(), KoDb::kForWrite);
             auto* record = new KoDbXrecord;
             ASSERT_EQ(dictionary->setAt(u"THEIRS", record, foreign), Tarn::eOk);
             EXPECT_EQ(record->close(), Tarn::eOk);
         }
         auto* record = drawing.open(foreign, KoDb::kForWrite);
         auto* dictionary = drawing.open<KoDbDictionary>(drawing.database->namedObjectsDictionaryId(), KoDb::kForWrite);
         KoDbObjectId id;
         EXPECT_EQ(dictionary->setAt(u"MINE", record, id), Tarn::eWrongDatabase);
         // The refusal must come before the entry is made: a key left behind would point into a
         // database that ends with this row.
         EXPECT_FALSE(dictionary->has(u"MINE"));
         EXPECT_EQ(dictionary->close(), Tarn::eOk);
         EXPECT_EQ(record->close(), Tarn::eOk);
         kodb::test::expectWhole(other);
     }},
    // An owner is stored as given, without a check: the audit is what finds an owner that does not hold the object.
    {"SetAnOwnerToItself",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForWrite);
         // The model space still lists the line while the line names itself as owner. That
         // disagreement is what the audit has to find and put right.
         EXPECT_EQ(line->setOwnerId(drawing.line), Tarn::eOk);
         EXPECT_EQ(line->close(), Tarn::eOk);
     },
     Misuse::kRepairedByAudit},
    {"SetAnOwnerToItsChild",
     [](MisuseDrawing& drawing) {
         KoDbObject* line = drawing.open(drawing.line, KoDb::kForWrite);
         ASSERT_EQ(line->createExtensionDictionary(), Tarn::eOk);
         const KoDbObjectId child = line->extensionDictionary();
         EXPECT_EQ(line->close(), Tarn::eOk);
         KoDbObject* space = drawing.open(drawing.database->currentSpaceId(), KoDb::kForWrite);
         // The dictionary belongs to the line and the line to the space, so this closes a ring of
         // owners: space, dictionary, line, space.
         EXPECT_EQ(space->setOwnerId(child), Tarn::eOk);
         EXPECT_EQ(space->close(), Tarn::eOk);
     },
     Misuse::kRepairedByAudit},
    {"EraseLayerZero",
     [](MisuseDrawing& drawing) {
         EXPECT_EQ(eraseById(drawing, drawing.database->layerZero()), Tarn::eCannotBeErasedByCaller);
     }},
    {"EraseTheCurrentLayer",
     [](MisuseDrawing& drawing) {
         const KoDbObjectId layer = addLayer(drawing, u"L");
         // The new layer is not layer zero and no entity uses it, so the refusal below can only
         // come from its being current.
         ASSERT_EQ(drawing.database->setClayer(layer), Tarn::eOk);
         EXPECT_EQ(eraseById(drawing, layer), Tarn::eCannotBeErasedByCaller);
     }},
    {"EraseTheCurrentTextStyle",
     [](MisuseDrawing& drawing) {
         KoDbObjectId style;
         {
             // The table must be closed again before it is opened for read further down, or that
             // open would meet eWasOpenForWrite.
             KoDbObjectPointer<KoDbTextStyleTable> table(drawing.database->textStyleTableId(), KoDb::kForWrite);
             style = kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*table, u"S");
         }
         ASSERT_EQ(drawing.database->setTextstyle(style), Tarn::eOk);
         EXPECT_EQ(eraseById(drawing, style), Tarn::eCannotBeErasedByCaller);
         KoDbObjectId first;
         {
             KoDbObjectPointer<KoDbTextStyleTable> table(drawing.database->textStyleTableId(), KoDb::kForRead);
             ASSERT_EQ(table->getAt(u"Standard", first), Tarn::eOk);
         }
         // Standard is no longer current, since S took its place above, so this refusal rests on
         // its being the first style of the table.
         EXPECT_EQ(eraseById(drawing, first), Tarn::eCannotBeErasedByCaller);
     }},
    // A style that entities use but that is neither current nor the first may be erased: nothing refuses it,
    // the entities keep their id of it, and the drawing saves and reads back.
    {"EraseAUsedTextStyle",
     [](MisuseDrawing& drawing) {
         KoDbObjectId style;
         {
             KoDbObjectPointer<KoDbTextStyleTable> table(drawing.database->textStyleTableId(), KoDb::kForWrite);
             style = kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*table, u"S");
         }
         auto* text = new KoDbText(KoGePoint3d(0, 0, 0), u"used", style);
         kodb::test::appendToBlock(drawing.database->currentSpaceId(), text);
         // The style was never made current, which is the only difference in setup from the
         // refused S of the row above, apart from the text that uses it.
         EXPECT_EQ(eraseById(drawing, style), Tarn::eOk);
         expectSavesAndReadsBack(*drawing.database);
     }},
    {"EraseAUsedDimensionStyle",
     [](MisuseDrawing& drawing) {
         KoDbObjectId style;
         {
             KoDbObjectPointer<KoDbDimStyleTable> table(drawing.database->dimStyleTableId(), KoDb::kForWrite);
             style = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, u"D");
         }
         auto* dimension = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0),
                                                    nullptr, style);
         kodb::test::appendToBlock(drawing.database->currentSpaceId(), dimension);
         // D is in use but not current. The row after this one erases the current dimension style
         // and is refused.
         EXPECT_EQ(eraseById(drawing, style), Tarn::eOk);
         expectSavesAndReadsBack(*drawing.database);
     }},
    {"EraseTheCurrentDimensionStyle",
     [](MisuseDrawing& drawing) {
         EXPECT_EQ(eraseById(drawing, drawing.database->dimstyle()), Tarn::eCannotBeErasedByCaller);
     }},
    // Nothing refuses the erase of the model space; the drawing saves and reads back all the same.
    {"EraseTheModelSpace",
     [](MisuseDrawing& drawing) {
         EXPECT_EQ(eraseById(drawing, drawing.database->currentSpaceId()), Tarn::eOk);
         expectSavesAndReadsBack(*drawing.database);
     }},
    // A block may hold a reference to itself, directly or through another block: nothing refuses it, and the
    // walks through nested blocks (extents, nested references, the save) stop where a block repeats.
    {"ReferenceABlockFromItself",
     [](MisuseDrawing& drawing) {
         const KoDbObjectId block = kodb::test::addBlock(*drawing.database, u"B");
         // The line gives the block something to measure. With only a reference to itself there
         // would be no extents for getGeomExtents() to answer with eOk.
         kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
         EXPECT_EQ(appendReference(drawing, block, block), Tarn::eOk);
         expectNestingEnds(drawing, block);
     }},
    {"ReferenceABlockFromABlockItHolds",
     [](MisuseDrawing& drawing) {
         const KoDbObjectId outer = kodb::test::addBlock(*drawing.database, u"OUTER");
         const KoDbObjectId inner = kodb::test::addBlock(*drawing.database, u"INNER");
         kodb::test::appendToBlock(inner, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
         // The first reference is ordinary nesting and only prepares the row, hence the assertion.
         // The second one, from INNER back to OUTER, closes the loop under test.
         ASSERT_EQ(appendReference(drawing, outer, inner), Tarn::eOk);
         EXPECT_EQ(appendReference(drawing, inner, outer), Tarn::eOk);
         // Starting at OUTER, the walk goes to INNER and meets OUTER again, where it must stop.
         // What is left to measure is the line in INNER.
         expectNestingEnds(drawing, outer);
     }},
};

class OwnershipMisuse : public kodb::test::MisuseTest
{};

TEST_P(OwnershipMisuse, EndsSoundly)
{
    runRow();
}

INSTANTIATE_TEST_SUITE_P(Rows, OwnershipMisuse, testing::ValuesIn(kOwnership), kodb::test::misuseName);

} // namespace
