// The block table's paper-space switch and its undo record, the placement of stream entities by handle, and the
// paths that older formats shorten.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/scan_placement.h"
#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include <memory>
#include <string>

namespace {

// A bare entity for the checks of handles and owners, where geometry plays no part.
class Shape : public KoDbEntity
{};

// Holds a drawing of its own for each test. Unlike a fixture that sets a working database, it
// leaves that alone, and the calls that need the drawing are handed its address.
class BlockTableTest : public ::testing::Test
{
protected:
    // Returns the table still open, so the caller has to close it. Tests that add blocks or replay
    // undo ask for it in write mode.
    KoDbBlockTable* openTable(KoDb::OpenMode mode)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, mode), Tarn::eOk);
        return table;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// 40000 lies above 32767, the largest signed 16-bit number. Cut to 16 bits and read as signed it
// would come back as 40000 - 65536 = -25536, so a switch at this place shows whether the full
// width is kept both in the table and in the undo record.
TEST_F(BlockTableTest, ThePaperSpaceSwitchComesBackToPlacesBeyondSixteenBits)
{
    KoDbBlockTable* table = openTable(KoDb::kForWrite);
    // Anonymous blocks skip the name check, so that a large table is quick to make.
    KoDbObjectId layoutBlock;
    // Place 0 holds the block of the new drawing's second layout.
    for (std::int32_t at = 1; at <= 40000; ++at) {
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(at == 40000 ? u"*Paper_Space" : u"*U"), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(table->add(id, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        // Overwritten in each turn, so after the loop it holds the last record's id, the one named
        // *Paper_Space at place 40000.
        layoutBlock = id;
    }
    KoDbImpBlockTable& state = *table->blockTableImp();
    const KoDbObjectId former = table->paperSpaceId();
    // The switch is an exchange: the new block becomes the current paper space, and the former one
    // takes over the place in the list that the new one left, here 40000. The database keeps an id
    // of its own that has to follow.
    ASSERT_EQ(state.setCurrentPaperSpace(layoutBlock), Tarn::eOk);
    EXPECT_EQ(table->paperSpaceId(), layoutBlock);
    EXPECT_EQ(state.idAt(40000), former);
    EXPECT_EQ(database.imp()->paperSpaceId(), layoutBlock);

    // The record as the switch writes it, with the place in 32 bits.
    KoDbZsfCopyFiler filer;
    (void)filer.writeInt16(KoDbImpBlockTable::kUndoPaperSpaceSwitch);
    (void)filer.writeSoftPointerId(former);
    (void)filer.writeSoftPointerId(layoutBlock);
    (void)filer.writeInt32(40000);
    // The replay reads the fields in the order they were written: the operation code, the former
    // block, the new block, then the place. Without the rewind it would start behind the last of
    // them.
    filer.rewind();
    // Replaying the record runs the exchange backwards: the former block is current again and the
    // layout's block is back at 40000.
    ASSERT_EQ(table->applyPartialUndo(&filer, KoDbBlockTable::desc()), Tarn::eOk);
    EXPECT_EQ(table->paperSpaceId(), former);
    EXPECT_EQ(state.idAt(40000), layoutBlock);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, layoutBlock, KoDb::kForRead), Tarn::eOk);
    // A record also keeps its own place, besides the table's list, and after the replay the two
    // have to agree.
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->blockImp()->index(), 40000);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

// A switch whose record names no block of the table, or a place outside it, is reported and changes nothing.
TEST_F(BlockTableTest, APaperSpaceSwitchThatCannotBeReplayedIsReported)
{
    KoDbBlockTable* table = openTable(KoDb::kForWrite);
    const KoDbObjectId paper = table->paperSpaceId();
    const KoDbObjectId model = table->modelSpaceId();
    // Each row breaks one thing: a null new block, the table's own id where a block is due, a
    // place below zero, and place 1048576, far beyond what the table holds. The paper space is
    // checked after each, so a half-done exchange would be seen at once.
    for (const auto& [former, next, place] :
         {std::tuple{paper, KoDbObjectId::kNull, 0}, std::tuple{table->objectId(), paper, 0},
          std::tuple{model, paper, -1}, std::tuple{model, paper, 1 << 20}}) {
        KoDbZsfCopyFiler filer;
        (void)filer.writeInt16(KoDbImpBlockTable::kUndoPaperSpaceSwitch);
        (void)filer.writeSoftPointerId(former);
        (void)filer.writeSoftPointerId(next);
        (void)filer.writeInt32(place);
        filer.rewind();
        EXPECT_EQ(table->applyPartialUndo(&filer, KoDbBlockTable::desc()), Tarn::eInvalidInput);
        EXPECT_EQ(table->paperSpaceId(), paper);
    }
    EXPECT_EQ(table->close(), Tarn::eOk);
}

// Makes one real reference that places PLACED, then enters its id by hand in the list of FORMER as
// well. The clean-up must tell by the block that the reference really places which of the two
// entries is stale.
TEST_F(BlockTableTest, StaleReferencesLeaveTheListsOfBlocksTheyNoLongerPlace)
{
    KoDbBlockTable* table = openTable(KoDb::kForWrite);
    KoDbObjectId a;
    KoDbObjectId b;
    for (KoDbObjectId* id : {&a, &b}) {
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(id == &a ? u"PLACED" : u"FORMER"), Tarn::eOk);
        ASSERT_EQ(table->add(*id, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* reference = new KoDbBlockReference(KoGePoint3d(), a);
    KoDbObjectId referenceId;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(referenceId, reference), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // A list that names a reference of another block, as after a restore of external references.
    ASSERT_EQ(kodbOpenKoDbObject(object, b, KoDb::kForWrite), Tarn::eOk);
    // The reference already has its id and is in the drawing at this point, so the entry is a
    // valid id in the wrong list, not a dangling one.
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->blockImp()->addBlkRefId(referenceId, true, true), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(table->blockTableImp()->dropStaleReferenceIds(), Tarn::eOk);
    for (const KoDbObjectId block : {a, b}) {
        ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForRead), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->getBlockReferenceIds(ids), Tarn::eOk);
        // PLACED keeps its 1 entry and FORMER ends with 0, so the pass removes the wrong entry
        // without touching the right one.
        EXPECT_EQ(ids.length(), block == a ? 1 : 0);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(table->close(), Tarn::eOk);
}

// INNER is placed in OUTER at (10,0,0), and OUTER in model space at (0,5,0). Asked for its
// references, INNER answers with the one in model space at the top of the chain, together with the
// transform that leads from the world back into INNER.
TEST_F(BlockTableTest, NestedReferencesComeWithTheTransformsIntoTheBlockAndCirclesEnd)
{
    KoDbBlockTable* table = openTable(KoDb::kForWrite);
    KoDbObjectId inner;
    KoDbObjectId outer;
    KoDbBlockTableRecord* records[2] = {};
    // Both records stay open until the end of the test, because they are asked through blockImp()
    // and get further references appended later.
    for (int at = 0; at < 2; ++at) {
        records[at] = new KoDbBlockTableRecord;
        ASSERT_EQ(records[at]->setName(at == 0 ? u"INNER" : u"OUTER"), Tarn::eOk);
        ASSERT_EQ(table->add(at == 0 ? inner : outer, records[at]), Tarn::eOk);
    }
    // Appends a reference to a block that the caller holds open, closes the reference and returns
    // its id.
    auto place = [](KoDbBlockTableRecord& holder, KoDbObjectId block, const KoGePoint3d& at) {
        auto* reference = new KoDbBlockReference(at, block);
        KoDbObjectId id;
        EXPECT_EQ(holder.appendKoDbEntity(id, reference), Tarn::eOk);
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return id;
    };
    (void)place(*records[1], inner, KoGePoint3d(10, 0, 0));
    KoDbObject* model = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(model, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId top = place(*KoDbBlockTableRecord::cast(model), outer, KoGePoint3d(0, 5, 0));
    EXPECT_EQ(model->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    KoArray<KoGeMatrix3d*> transforms;
    // Starts as true, so that the false expected below must have been written by the call.
    bool skipped = true;
    ASSERT_EQ(records[0]->blockImp()->getBlockReferenceIdsAndTransforms(ids, &transforms, KoGeMatrix3d(), false, false,
                                                                        skipped),
              Tarn::eOk);
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(ids[0], top);
    EXPECT_FALSE(skipped);
    // The world point where the inner block's origin lands goes back to that origin.
    const KoGePoint3d back = KoGePoint3d(10, 5, 0).transformBy(*transforms[0]);
    EXPECT_LT(back.distanceTo(KoGePoint3d()), 1e-12);
    // The array holds bare pointers to matrices that the call made, so the caller has to delete
    // them one by one.
    for (KoGeMatrix3d* matrix : transforms)
        delete matrix;

    // A circle of blocks ends: the outer block now also holds a reference placed in the inner one.
    (void)place(*records[0], outer, KoGePoint3d());
    KoArray<KoDbObjectId> circled;
    // INNER now holds OUTER, which holds INNER. A walk up from block to block without a check for
    // places already visited would go round for ever. Passing null for the transforms asks for the
    // ids alone.
    ASSERT_EQ(records[0]->blockImp()->getBlockReferenceIdsAndTransforms(circled, nullptr, KoGeMatrix3d(), false, true,
                                                                        skipped),
              Tarn::eOk);
    EXPECT_EQ(circled.length(), 1);
    for (KoDbBlockTableRecord* record : records)
        EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

// Offers a handle that is in use, then a null one, both without leave to choose another, and then
// the used one again with that leave. The byte buffer goes both ways: it brings the wanted handle
// in and carries the one really given back out.
TEST_F(BlockTableTest, StreamEntitiesWithTakenHandlesAreRefusedUnlessANewOneMayBeTaken)
{
    KoDbBlockTable* table = openTable(KoDb::kForRead);
    kodb::space::ScanContext context;
    context.database = &database;
    context.currentBlock = table->modelSpaceId();
    EXPECT_EQ(table->close(), Tarn::eOk);
    // The handle of the table itself is taken.
    const std::uint64_t taken = table->objectId().handle().value();
    std::uint8_t bytes[8];
    // The handle is laid out with its highest byte first. A handle of 0x2A, for example, gives
    // seven zero bytes and then 0x2A.
    for (int at = 0; at < 8; ++at)
        bytes[at] = static_cast<std::uint8_t>(taken >> (8 * (7 - at)));
    // Can live on the stack because both attempts with it are refused and the drawing never takes
    // it over. The shape that is placed further down has to come from the heap.
    Shape refused;
    KoDbStub* stub = nullptr;
    EXPECT_EQ(kodb::space::addNewEntity(context, stub, bytes, false, &refused), Tarn::eHandleInUse);
    EXPECT_TRUE(refused.objectId().isNull());
    std::uint8_t none[8] = {};
    EXPECT_EQ(kodb::space::addNewEntity(context, stub, none, false, &refused), Tarn::eNullHandle);

    auto* placed = new Shape;
    // The same bytes as in the refused call; the flag alone makes the difference. The entity gets
    // a new handle instead of the taken one.
    ASSERT_EQ(kodb::space::addNewEntity(context, stub, bytes, true, placed), Tarn::eOk);
    ASSERT_NE(stub, nullptr);
    // Puts the buffer together again in the same order, highest byte first, to show that
    // addNewEntity wrote the new handle into it.
    std::uint64_t written = 0;
    for (const std::uint8_t byte : bytes)
        written = (written << 8) | byte;
    EXPECT_EQ(written, placed->objectId().handle().value());
    EXPECT_NE(written, taken);
    // The owner comes from the context's current block, which is why it was set before the first
    // call.
    EXPECT_EQ(placed->ownerId(), context.currentBlock);
    EXPECT_EQ(placed->close(), Tarn::eOk);

    // A stream must open a block before anything else: the rest is dropped.
    kodb::space::ScanContext fresh;
    fresh.database = &database;
    // The answer is true although nothing was placed, so success has to be read from latestAdded.
    // The shape is handed over here and the test keeps no pointer to it.
    EXPECT_TRUE(kodb::space::placeEntity(fresh, new Shape, true, nullptr));
    EXPECT_EQ(fresh.latestAdded, KoDbObjectId::kNull);
}

// The scan order of a drawing: model space in list order, a complex entity followed by its sub-entities and its
// sequence end, a reference by its attributes and its sequence end, then paper space.
TEST_F(BlockTableTest, TheScanWalksModelSpaceWithSubEntitiesThenPaperSpace)
{
    KoDbBlockTable* table = openTable(KoDb::kForRead);
    const KoDbObjectId model = table->modelSpaceId();
    const KoDbObjectId paper = table->paperSpaceId();
    EXPECT_EQ(table->close(), Tarn::eOk);
    const KoDbObjectId block = kodb::test::addBlock(database, u"TAGS");
    std::vector<KoDbObjectId> expected;
    // The expected list is built step by step in scan order, so the order of these blocks of code
    // is itself part of the test.
    expected.push_back(kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0))));
    KoArray<KoGePoint3d> points;
    for (const double x : {0.0, 1.0, 2.0})
        points.append(KoGePoint3d(x, x, 0));
    const KoDbObjectId polyline = kodb::test::appendToBlock(model, new KoDb2dPolyline(KoDb::k2dSimplePoly, points));
    expected.push_back(polyline);
    {
        KoDbObjectPointer<KoDb2dPolyline> opened(polyline, KoDb::kForRead);
        std::unique_ptr<KoDbObjectIterator> vertices(opened->vertexIterator());
        for (; !vertices->done(); vertices->step())
            expected.push_back(vertices->objectId());
        KoDbSequenceEnd* end = nullptr;
        ASSERT_EQ(opened->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
        expected.push_back(end->objectId());
        EXPECT_EQ(end->close(), Tarn::eOk);
    }
    // One line, the polyline, its 3 vertices and its sequence end make 6. The check guards the
    // places used later, such as expected[2] for the first vertex.
    EXPECT_EQ(expected.size(), 6u);
    const KoDbObjectId reference = kodb::test::appendToBlock(model, new KoDbBlockReference(KoGePoint3d(), block));
    expected.push_back(reference);
    {
        // The pointer object closes the reference at the end of these braces. The next block opens
        // it anew, since the sequence end is there after that close and not before.
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForWrite);
        for (int at = 0; at < 2; ++at) {
            KoDbObjectId id;
            auto* attribute = new KoDbAttribute;
            ASSERT_EQ(opened->appendAttribute(id, attribute), Tarn::eOk);
            EXPECT_EQ(attribute->close(), Tarn::eOk);
            expected.push_back(id);
        }
    }
    {
        // The sequence end is made when the reference closes.
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForRead);
        KoDbSequenceEnd* end = nullptr;
        ASSERT_EQ(opened->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
        expected.push_back(end->objectId());
        EXPECT_EQ(end->close(), Tarn::eOk);
    }
    expected.push_back(kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0))));
    {
        // Whatever paper space holds already, and one line more.
        (void)kodb::test::appendToBlock(paper, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0)));
        // Opened after the new line was appended, so the list includes it. The iterator is
        // declared after the block's pointer and is therefore destroyed first, while the block is
        // still open.
        KoDbObjectPointer<KoDbBlockTableRecord> space(paper, KoDb::kForRead);
        std::unique_ptr<KoDbObjectIterator> entities(new KoDbObjectIterator(space.object()));
        for (; !entities->done(); entities->step(false, false))
            expected.push_back(entities->objectId());
    }

    KoDbScandr scan(&database);
    ASSERT_TRUE(scan.start());
    std::vector<KoDbObjectId> visited;
    // start() visits nothing yet; the first resume() comes to the first entity, and each further
    // one to the next. If there is no current object a null id is noted, so a gap shows as a
    // difference in the lists instead of a crash.
    while (scan.resume())
        visited.push_back(scan.currentObject() ? scan.currentObject()->objectId() : KoDbObjectId::kNull);
    EXPECT_EQ(visited, expected);

    // Resuming at an entity goes on from there.
    KoDbScandr again(&database);
    // Needs no start() before it. It stands on the polyline itself, place 1 of the expected list,
    // and the next resume() goes down to the first vertex at place 2 rather than on to the next
    // entity of the block.
    again.repositionAndResume(polyline.stub());
    ASSERT_NE(again.currentObject(), nullptr);
    EXPECT_EQ(again.currentObject()->objectId(), polyline);
    ASSERT_TRUE(again.resume());
    EXPECT_EQ(again.currentObject()->objectId(), expected[2]);
}

// The driver places what a reader makes into the block the context names and holds it for read; a stream that
// starts with anything but a block begin loses it.
TEST_F(BlockTableTest, TheScanDriverHoldsWhatItPlaced)
{
    KoDbBlockTable* table = openTable(KoDb::kForRead);
    const KoDbObjectId model = table->modelSpaceId();
    EXPECT_EQ(table->close(), Tarn::eOk);
    // This scan's context names no current block. placeEntity still answers true, and that the
    // line was dropped shows in the missing current object.
    KoDbScandr unopened(&database);
    EXPECT_TRUE(unopened.placeEntity(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)), true, nullptr));
    EXPECT_EQ(unopened.currentObject(), nullptr);

    KoDbScandr scan(&database);
    // Setting the current block by hand does here what a block begin in the stream would do.
    scan.context().currentBlock = model;
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
    ASSERT_TRUE(scan.placeEntity(line, true, nullptr));
    ASSERT_EQ(scan.currentObject(), line);
    EXPECT_EQ(line->ownerId(), model);
    // The scan keeps the placed entity open for read, not for write, and it is the scan that holds
    // it, so the test does not close the line.
    EXPECT_TRUE(line->isReadEnabled());
    EXPECT_FALSE(line->isWriteEnabled());
}

TEST_F(BlockTableTest, OlderFormatsShortenOnlyWhatIsWritten)
{
    // This record is never added to a table, so it still belongs to the test, which deletes it.
    auto* record = new KoDbBlockTableRecord;
    const std::u16string path(600, u'p');
    ASSERT_EQ(record->setPathName(path.c_str()), Tarn::eOk);
    EXPECT_EQ(std::u16string(record->blockImp()->pathForVersion(KoDb::kZsfR14)).size(), 255u);
    EXPECT_EQ(std::u16string(record->blockImp()->pathForVersion(KoDb::kZsf2000)).size(), 600u);
    // pathForVersion shortens what it hands out: 600 characters become 255 for kZsfR14 and stay
    // 600 for kZsf2000, while the path kept in the record does not change.
    EXPECT_EQ(std::u16string(record->pathName()), path);
    delete record;

    // Saved in such a format, the whole path waits in a round-trip section and comes back after reading.
    KoDbBlockTable* table = openTable(KoDb::kForWrite);
    auto* block = new KoDbBlockTableRecord;
    ASSERT_EQ(block->setName(u"LONGPATH"), Tarn::eOk);
    ASSERT_EQ(table->add(block), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    ASSERT_EQ(block->setPathName(path.c_str()), Tarn::eOk);
    KoDbObjectId replaced;
    bool exchange = false;
    // The null result means that no other object takes the block's place in the save. What the
    // call does leave behind is the full path, stored with the block.
    EXPECT_EQ(block->decomposeForSave(KoDb::kZsfR14, replaced, exchange), nullptr);
    // Puts the block into the state it would have after reading such a file, with the path cut to
    // 255 characters. The 600 that come back can then have no source but the stored section.
    ASSERT_EQ(block->setPathName(path.substr(0, 255).c_str()), Tarn::eOk);
    ASSERT_EQ(block->blockImp()->readLegacyStores(KoDb::kZsfR14), Tarn::eOk);
    EXPECT_EQ(std::u16string(block->pathName()), path);
    EXPECT_EQ(block->close(), Tarn::eOk);
}

TEST_F(BlockTableTest, OlderReadsTakeBackAnExternalBlocksReferencesAndOnlyMarkedIcons)
{
    KoDbBlockTable* table = openTable(KoDb::kForWrite);
    auto* block = new KoDbBlockTableRecord;
    ASSERT_EQ(block->setName(u"OUTSIDE"), Tarn::eOk);
    ASSERT_EQ(table->add(block), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbImpBlockTableRecord& state = *block->blockImp();
    state.setXrefFlags(true, false);
    // Any valid id of the drawing will do for the round trip, and the layer table's is at hand. It
    // is entered as a plain reference without being one.
    const KoDbObjectId plain = database.layerTableId();
    KoDbObjectId replaced;
    bool exchange = false;
    // The stores are read from files of the versions after the first 12 on; a version-12 file keeps them.
    for (const std::int32_t version : {KoDb::kZsfR12, KoDb::kZsfR13, KoDb::kZsfR14}) {
        state.referenceEntries().clear();
        // Each turn saves one entry and then clears the list, so an entry found afterwards was
        // read from the store. The version-12 turn leaves its store in place, and the next turn
        // saves over it and reads back one entry, not two.
        state.referenceEntries().push_back({plain, KoDbImpBlockTableRecord::kPlainReference});
        EXPECT_EQ(block->decomposeForSave(KoDb::kZsfR14, replaced, exchange), nullptr);
        ASSERT_TRUE(state.hasLegacyStore(u"TARN_BLKREFS"));
        state.referenceEntries().clear();
        ASSERT_EQ(state.readLegacyStores(version), Tarn::eOk);
        const bool read = version != KoDb::kZsfR12;
        EXPECT_EQ(state.referenceEntries().size(), read ? 1u : 0u) << version;
        EXPECT_EQ(state.hasLegacyStore(u"TARN_BLKREFS"), !read) << version;
    }

    // An icon whose data does not open with a 1071 of 0 is not taken, yet its data goes.
    static const char bytes[] = {1, 2, 3};
    // The name has to be registered in the drawing before extended data can be attached under it.
    ASSERT_EQ(addRegisteredApplication(u"CONTENTBLOCKICON", &database), Tarn::eOk);
    // The mark of 1 comes first, while the block has no icon yet. After the turn with 0 the block
    // has one, and hasPreviewIcon could no longer show that a wrong mark was refused.
    for (const std::int32_t mark : {1, 0}) {
        resbuf* chain = koutBuildList(1001, u"CONTENTBLOCKICON", 1071, mark, RTNONE);
        ASSERT_NE(chain, nullptr);
        // The list so far is 1001 and 1071, so the binary chunk is hung on as the third link. Its
        // length of 3 has to agree with the allocation and with the number of bytes copied.
        chain->rbnext->rbnext = koutNewRb(1004);
        chain->rbnext->rbnext->resval.rbinary.clen = 3;
        chain->rbnext->rbnext->resval.rbinary.buf = static_cast<char*>(std::malloc(3));
        std::copy(bytes, bytes + 3, chain->rbnext->rbnext->resval.rbinary.buf);
        ASSERT_EQ(block->setXData(chain), Tarn::eOk);
        koutRelRb(chain);
        ASSERT_EQ(state.readLegacyStores(KoDb::kZsfR14), Tarn::eOk);
        EXPECT_EQ(block->hasPreviewIcon(), mark == 0);
        resbuf* left = block->xData(u"CONTENTBLOCKICON");
        // Data counts as gone if there is no chain at all or if nothing follows the application
        // name in it.
        EXPECT_TRUE(!left || !left->rbnext);
        koutRelRb(left);
    }
    EXPECT_EQ(block->close(), Tarn::eOk);
}

} // namespace
