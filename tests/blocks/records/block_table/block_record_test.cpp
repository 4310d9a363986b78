// Block records: names of anonymous and space blocks, the reference walks, filing of the record and its damaged
// counts, moving entities between blocks, and the draw-order table.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_legacy.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Exercises block table records from naming and reference lists through filing, undo, drawing and
// draw order, in a database made anew for each fixture test. The helpers hand out records that are
// open for write, so a test has to close a record before anything else may open it in a
// conflicting mode. Filing tests write into a memory filer or a group chain, go back to its start
// and read into a second record; whole files are read into a second database and objects found
// there again by handle or name. Where a second record's list comes to name entities of the first,
// the test empties that list before it closes the record.
class Shape : public KoDbEntity
{};

class BlockRecordTest : public ::testing::Test
{
protected:
    // Makes a block and returns its record still open for write; the caller must close it. The
    // name is set before the record joins the table, which checks it against the names already
    // there, and the table is closed at once so that later steps can open it again.
    KoDbBlockTableRecord* addBlock(const char16_t* name)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        EXPECT_EQ(table->add(record), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return record;
    }
    // Needs a record that is open for write. Once the append succeeds the line belongs to the
    // database, so it is closed and not deleted, and callers keep the id instead of a pointer.
    static KoDbObjectId append(KoDbBlockTableRecord& record)
    {
        // A class of the library's own, so that a drawing holding it can be filed.
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
        KoDbObjectId id;
        EXPECT_EQ(record.appendKoDbEntity(id, line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        return id;
    }
    // Walks the record's list with its own iterator, so the ids come in list order, which need not
    // be the draw order. The iterator belongs to the caller and is deleted here.
    static std::vector<KoDbObjectId> entitiesOf(const KoDbBlockTableRecord& record)
    {
        std::vector<KoDbObjectId> ids;
        KoDbBlockTableRecordIterator* iterator = nullptr;
        EXPECT_EQ(record.newIterator(iterator), Tarn::eOk);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            EXPECT_EQ(iterator->getEntityId(id), Tarn::eOk);
            ids.push_back(id);
        }
        delete iterator;
        return ids;
    }
    // Gives the name as the public call shows it, with the index of an anonymous block, and copies
    // it so that the result does not depend on the record staying open.
    static std::u16string nameOf(const KoDbBlockTableRecord& record)
    {
        const char16_t* name = nullptr;
        EXPECT_EQ(record.getName(name), Tarn::eOk);
        return name;
    }

    // Stands before the database because members are built in order and destroyed in reverse: the
    // host is there before the database is made and outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

TEST_F(BlockRecordTest, AnonymousNamesShowTheirIndex)
{
    KoDbBlockTableRecord* first = addBlock(u"*U");
    KoDbBlockTableRecord* second = addBlock(u"*U");
    const std::int32_t index = second->blockImp()->index();
    // The stored name is "*U" and the index is added when the name is asked for: a record with
    // index 7 would show as "*U7". That is why two blocks can both be stored as "*U" and still be
    // told apart.
    EXPECT_EQ(nameOf(*second), u"*U" + kodb::test::widen(std::to_string(index)));
    EXPECT_TRUE(second->isAnonymous());
    // The number must be the record's own index; it is not stored.
    EXPECT_EQ(second->setName((u"*U" + kodb::test::widen(std::to_string(index))).c_str()), Tarn::eOk);
    EXPECT_EQ(std::u16string(second->blockImp()->name()), u"*U");
    // A number one higher than the record's index would name another record, so the call refuses
    // it, whereas its own number was accepted above and cut off again.
    EXPECT_EQ(second->setName((u"*U" + kodb::test::widen(std::to_string(index + 1))).c_str()), Tarn::eInvalidInput);
    // Spaces keep their reserved names; other records take "*Paper_Space" with a number as the plain name.
    EXPECT_EQ(first->setName(u"*Paper_Space3"), Tarn::eOk);
    EXPECT_EQ(std::u16string(first->blockImp()->name()), u"*Paper_Space");
    EXPECT_EQ(first->setName(u"*Model_Space"), Tarn::eInvalidInput);
    // A leading star is reserved for the known forms; other text behind it is refused, as is the
    // name of model space for a record that is not that space.
    EXPECT_EQ(first->setName(u"*Mess"), Tarn::eInvalidInput);
    EXPECT_EQ(DebugUtility::index(second), index);
    EXPECT_EQ(first->close(), Tarn::eOk);
    EXPECT_EQ(second->close(), Tarn::eOk);
    // Two calls must return the same stack and not a new one each time, and with no regeneration
    // running it holds nothing.
    EXPECT_EQ(regenBlockRefIdStack(), regenBlockRefIdStack());
    EXPECT_TRUE(regenBlockRefIdStack()->isEmpty());

    // Blocks whose names begin with '*' may share them; others may not.
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* plain = new KoDbBlockTableRecord;
    ASSERT_EQ(plain->setName(u"BOLT"), Tarn::eOk);
    ASSERT_EQ(table->add(plain), Tarn::eOk);
    EXPECT_EQ(plain->close(), Tarn::eOk);
    auto* again = new KoDbBlockTableRecord;
    // Differs from "BOLT" in case alone, which shows that the table compares names without regard
    // to case.
    ASSERT_EQ(again->setName(u"bolt"), Tarn::eOk);
    EXPECT_EQ(table->add(again), Tarn::eDuplicateRecordName);
    // The table did not take the refused record, so it still belongs to the test and must be
    // deleted here.
    delete again;
    EXPECT_EQ(table->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, ANewRecordHasItsDefaultsAndGetsItsFrameAtTheFirstClose)
{
    KoDbBlockTableRecord* record = addBlock(u"FRAME");
    EXPECT_TRUE(record->explodable());
    EXPECT_EQ(record->blockScaling(), KoDbBlockTableRecord::kAny);
    EXPECT_EQ(record->blockInsertUnits(), KoDb::kUnitsUndefined);
    EXPECT_FALSE(record->hasPreviewIcon());
    EXPECT_FALSE(record->isLayout());
    // The block begin does not exist yet: a new record makes its markers when it is first closed,
    // or earlier if somebody asks to open one. Code that reads this id on a fresh record has to
    // expect null.
    EXPECT_TRUE(record->blockImp()->blockBeginId().isNull());
    const KoDbObjectId id = record->objectId();
    EXPECT_EQ(record->close(), Tarn::eOk);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    auto* reopened = KoDbBlockTableRecord::cast(object);
    const KoDbObjectId begin = reopened->blockImp()->blockBeginId();
    const KoDbObjectId end = reopened->blockImp()->blockEndId();
    ASSERT_FALSE(begin.isNull());
    ASSERT_FALSE(end.isNull());
    EXPECT_EQ(reopened->close(), Tarn::eOk);
    // The markers belong to the block and cannot be erased by themselves.
    KoDbObject* marker = nullptr;
    // Opened for write so that the refusal below comes from the marker's own rule and not from a
    // wrong open mode.
    ASSERT_EQ(kodbOpenKoDbObject(marker, begin, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(marker->ownerId(), id);
    EXPECT_EQ(marker->erase(), Tarn::eCannotBeErasedByCaller);
    EXPECT_EQ(marker->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, NestedReferenceWalksEndInCirclesAndSkipWhatTheyMetBefore)
{
    KoDbBlockTableRecord* a = addBlock(u"A");
    KoDbBlockTableRecord* b = addBlock(u"B");
    // Stand-ins for references: an entity in B that places A, one in A that places B, one in model space that
    // places B.
    const KoDbObjectId inB = append(*b);
    const KoDbObjectId inA = append(*a);
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    auto* model = KoDbBlockTableRecord::cast(object);
    const KoDbObjectId inModel = append(*model);
    EXPECT_EQ(model->close(), Tarn::eOk);
    ASSERT_EQ(a->blockImp()->addBlkRefId(inB, true, true), Tarn::eOk);
    // Adding the same reference again is refused and leaves the list as it was; the direct walk
    // below therefore finds one id and not two.
    EXPECT_EQ(a->blockImp()->addBlkRefId(inB, true, true), Tarn::eDuplicateKey);
    ASSERT_EQ(b->blockImp()->addBlkRefId(inA, true, true), Tarn::eOk);
    ASSERT_EQ(b->blockImp()->addBlkRefId(inModel, true, true), Tarn::eOk);
    // Both blocks are closed before the walk, because the nested search goes from block to block
    // and has to read the lists of both.
    EXPECT_EQ(a->close(), Tarn::eOk);
    EXPECT_EQ(b->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(object, a->objectId(), KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbObjectId> direct;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->getBlockReferenceIds(direct), Tarn::eOk);
    EXPECT_EQ(direct.length(), 1);
    KoArray<KoDbObjectId> nested;
    // The false asks for nested references as well. From A the walk takes inB, which stands in B,
    // so it goes on to B's references inA and inModel. As inA stands in A, where the walk began,
    // it stops there; without that memory the circle would never end.
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->getBlockReferenceIds(nested, false), Tarn::eOk);
    // inB, then B's references: inA (in A, which was visited) and inModel; each once.
    ASSERT_EQ(nested.length(), 3);
    // The direct reference comes first. The order of the two found behind it is not fixed by this
    // test, hence the plain membership checks.
    EXPECT_EQ(nested[0], inB);
    EXPECT_TRUE(nested.contains(inA));
    EXPECT_TRUE(nested.contains(inModel));
    EXPECT_TRUE(KoDbBlockTableRecord::cast(object)->hasBlockReferences());
    EXPECT_EQ(object->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, TheFirstReferencesAreListedUpToTheLimitPassingOverErasedOnes)
{
    KoDbBlockTableRecord* a = addBlock(u"FIRST_A");
    KoDbBlockTableRecord* holder = addBlock(u"FIRST_HOLDER");
    std::vector<KoDbObjectId> placed;
    for (int i = 0; i < 4; ++i) {
        placed.push_back(append(*holder));
        ASSERT_EQ(a->blockImp()->addBlkRefId(placed.back(), true, true), Tarn::eOk);
    }
    EXPECT_EQ(holder->close(), Tarn::eOk);
    KoDbObject* gone = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(gone, placed[0], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(gone->erase(), Tarn::eOk);
    EXPECT_EQ(gone->close(), Tarn::eOk);

    KoArray<KoDbObjectId> first;
    // The array starts with one null id, to show that the call adds to what it is given and does
    // not clear it.
    first.append(KoDbObjectId::kNull);
    // Of four references the first is erased, so a limit of 2 yields the second and the third,
    // behind the null id: 1 + 2 = 3. An erased entry does not use up the limit.
    EXPECT_EQ(a->getFirstBlockReferenceIds(first, 2), Tarn::eOk);
    // Appended after what the array held, the erased one passed over.
    ASSERT_EQ(first.length(), 3);
    EXPECT_EQ(first[1], placed[1]);
    EXPECT_EQ(first[2], placed[2]);
    KoArray<KoDbObjectId> all;
    // A limit above the number of live references is no error; 4 placed less 1 erased gives 3.
    EXPECT_EQ(a->getFirstBlockReferenceIds(all, 10), Tarn::eOk);
    EXPECT_EQ(all.length(), 3);
    KoArray<KoDbObjectId> none;
    // A limit of 0 succeeds and adds nothing, so zero does not mean "without limit".
    EXPECT_EQ(a->getFirstBlockReferenceIds(none, 0), Tarn::eOk);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(a->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, MarkingReferencingBlocksEndsInCirclesAndLargeBlocksAreCounted)
{
    KoDbBlockTableRecord* a = addBlock(u"RING_A");
    KoDbBlockTableRecord* b = addBlock(u"RING_B");
    const KoDbObjectId inB = append(*b);
    const KoDbObjectId inA = append(*a);
    ASSERT_EQ(a->blockImp()->addBlkRefId(inB, true, true), Tarn::eOk);
    ASSERT_EQ(b->blockImp()->addBlkRefId(inA, true, true), Tarn::eOk);
    // A is referenced from B and B from A. The marking goes up from A to B and meets A again,
    // where the flag already set ends it; both records carry the flag afterwards. A and B are
    // still open for write during the call.
    ASSERT_EQ(a->blockImp()->markReferencingBlocks(), Tarn::eOk);
    EXPECT_TRUE(a->blockImp()->hasStateFlag(KoDbImpBlockTableRecord::kWalkVisited));
    EXPECT_TRUE(b->blockImp()->hasStateFlag(KoDbImpBlockTableRecord::kWalkVisited));

    // The two counts stand on either side of the limit: 1500 entities are not yet a large block,
    // 1501 are.
    for (const int count : {1500, 1501}) {
        KoDbBlockTableRecord* block = addBlock(count == 1500 ? u"EXACT" : u"ONE_MORE");
        for (int at = 0; at < count; ++at)
            (void)append(*block);
        ASSERT_EQ(block->blockImp()->checkLargeBlock(), Tarn::eOk);
        EXPECT_EQ(block->blockImp()->hasStateFlag(KoDbImpBlockTableRecord::kLargeBlock), count > 1500);
        EXPECT_EQ(block->close(), Tarn::eOk);
    }
    KoDbBlockTableRecord* none = addBlock(u"_None");
    const KoDbObjectId noneId = none->objectId();
    // Closed before the question, which takes an id and has to look up the record by itself.
    EXPECT_EQ(none->close(), Tarn::eOk);
    EXPECT_TRUE(isNoneBlock(noneId));
    EXPECT_FALSE(isNoneBlock(a->objectId()));
    EXPECT_EQ(a->close(), Tarn::eOk);
    EXPECT_EQ(b->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, TheRecordTravelsThroughACopyFilerAndRefusesDamagedCounts)
{
    KoDbBlockTableRecord* record = addBlock(u"PLATE");
    const std::vector<KoDbObjectId> ids = {append(*record), append(*record), append(*record)};
    ASSERT_EQ(record->setOrigin(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(record->setComments(u"steel"), Tarn::eOk);
    KoArray<std::uint8_t> icon;
    for (int at = 0; at < 200; ++at)
        icon.append(static_cast<std::uint8_t>(at));
    ASSERT_EQ(record->setPreviewIcon(icon), Tarn::eOk);
    ASSERT_EQ(record->setBlockInsertUnits(KoDb::kUnitsMillimeters), Tarn::eOk);
    ASSERT_EQ(record->setExplodable(false), Tarn::eOk);

    // Keeps what is written in memory in the order of the calls. A read has to make the matching
    // calls in the same order.
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(record->blockImp()->zsfOutFields(&filer), Tarn::eOk);
    auto* copy = new KoDbBlockTableRecord;
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(copy->setName(u"COPY"), Tarn::eOk);
    // The copy joins the table before it is filled, so that it has an id and a database by the
    // time it takes over ids from the filer.
    ASSERT_EQ(table->add(copy), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    // After writing, the filer stands at its end; without going back the first read would find no
    // data.
    filer.rewind();
    ASSERT_EQ(copy->blockImp()->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(copy->origin(), KoGePoint3d(1, 2, 3));
    EXPECT_EQ(std::u16string(copy->comments()), u"steel");
    KoArray<std::uint8_t> read;
    EXPECT_EQ(copy->getPreviewIcon(read), Tarn::eOk);
    EXPECT_EQ(read, icon);
    EXPECT_EQ(copy->blockInsertUnits(), KoDb::kUnitsMillimeters);
    EXPECT_FALSE(copy->explodable());
    // The list names the same entities (the copy took them over in its list).
    EXPECT_EQ(entitiesOf(*copy), ids);
    // The entities are still listed by the record they came from. The copy's list is emptied
    // before the copy closes, so that two blocks do not go on naming the same entities.
    copy->blockImp()->entities().wipe();

    // A list or an icon that claims more than the data holds ends the read with a status.
    for (const bool iconCount : {false, true}) {
        KoDbZsfCopyFiler damaged;
        if (iconCount) {
            // A record that ends after the count of a huge icon.
            KoDbZsfCopyFiler cut;
            (void)cut.writeBool(false);
            (void)cut.writeBool(false);
            (void)cut.writeBool(false);
            (void)cut.writeBool(false);
            (void)cut.writeBool(false);
            (void)cut.writeHardOwnershipId(KoDbObjectId::kNull);
            (void)cut.writeUInt32(0);
            (void)cut.writeHardOwnershipId(KoDbObjectId::kNull);
            (void)cut.writePoint3d(KoGePoint3d());
            (void)cut.writeString(u"");
            (void)cut.writeUInt8(0);
            (void)cut.writeHardPointerId(KoDbObjectId::kNull);
            (void)cut.writeString(u"");
            (void)cut.writeUInt32(0xFFFFFFF0u);
            cut.rewind();
            // The fields before the icon are written by hand in the order the record reads them,
            // so the read gets as far as the huge count and fails there. No icon may be left
            // behind, not even a partly filled one.
            EXPECT_NE(copy->blockImp()->zsfInFields(&cut), Tarn::eOk);
            EXPECT_FALSE(copy->hasPreviewIcon());
            continue;
        }
        (void)damaged.writeUInt32(0xFFFFFFF0u);
        (void)damaged.writeHardOwnershipId(ids[0]);
        damaged.rewind();
        EXPECT_NE(copy->blockImp()->entities().zsfInFields(&damaged), Tarn::eOk);
        // The one id that was really present has been taken before the data ran out. It is an
        // entity of the first record, hence the wipe that follows.
        EXPECT_EQ(copy->blockImp()->entities().liveCount(), 1);
        copy->blockImp()->entities().wipe();
    }
    EXPECT_EQ(copy->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, OlderFormatsKeepUnitsCommentsAndIconInExtendedDataAndGiveThemBack)
{
    KoDbBlockTableRecord* record = addBlock(u"LEGACY");
    ASSERT_EQ(record->setBlockInsertUnits(KoDb::kUnitsFeet), Tarn::eOk);
    // Long enough that the comment does not fit one extended data string, so the splitting and the
    // joining are both put to use.
    const std::u16string comment(250, u'c');
    ASSERT_EQ(record->setComments(comment.c_str()), Tarn::eOk);
    KoArray<std::uint8_t> icon;
    for (int at = 0; at < 300; ++at)
        icon.append(static_cast<std::uint8_t>(at * 7));
    ASSERT_EQ(record->setPreviewIcon(icon), Tarn::eOk);
    KoDbObjectId replaced;
    bool exchange = true;
    // Null means that no other object is written in the record's place: the data that the older
    // format cannot hold is put into stores on the record itself.
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsfR14, replaced, exchange), nullptr);
    // Saving twice keeps one units group.
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsfR14, replaced, exchange), nullptr);
    resbuf* description = record->xData(u"CONTENTBLOCKDESCRIPTION");
    int pieces = 0;
    for (resbuf* item = description; item; item = item->rbnext)
        pieces += item->restype == 1000 ? 1 : 0;
    // The comment of 250 characters takes three strings of code 1000. The count is taken after two
    // saves: had the second added its set to the first, there would be six.
    EXPECT_EQ(pieces, 3);
    koutRelRb(description);

    // A read of that format takes them back and removes the stores.
    KoDbImpBlockTableRecord& state = *record->blockImp();
    // The three values are cleared first; otherwise the checks after the read would pass on what
    // the record still held, even if nothing came back from the stores.
    ASSERT_EQ(record->setBlockInsertUnits(KoDb::kUnitsUndefined), Tarn::eOk);
    ASSERT_EQ(record->setComments(nullptr), Tarn::eOk);
    ASSERT_EQ(record->setPreviewIcon(KoArray<std::uint8_t>()), Tarn::eOk);
    ASSERT_EQ(state.readLegacyStores(KoDb::kZsfR14), Tarn::eOk);
    EXPECT_EQ(record->blockInsertUnits(), KoDb::kUnitsFeet);
    EXPECT_EQ(std::u16string(record->comments()), comment);
    KoArray<std::uint8_t> read;
    EXPECT_EQ(record->getPreviewIcon(read), Tarn::eOk);
    EXPECT_EQ(read, icon);
    resbuf* units = record->xData(u"TARN");
    // The units group must be gone from the extended data after the read. A group left behind
    // could disagree with the record once its units are changed.
    for (resbuf* item = units; item; item = item->rbnext)
        EXPECT_FALSE(item->restype == 1000 && std::u16string(item->resval.rstring) == u"Plazaview Data");
    koutRelRb(units);

    // Phantom entries of the reference list wait in an id buffer and come back from it, which then goes.
    const KoDbObjectId phantom = database.layerTableId();
    state.referenceEntries().push_back({phantom, KoDbImpBlockTableRecord::kPhantomEntry});
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsfR14, replaced, exchange), nullptr);
    EXPECT_TRUE(state.hasLegacyStore(u"TARN_PHANTOMS"));
    // Emptied after the save, so that the single entry found below can have come from the store
    // alone and not from the list as it was.
    state.referenceEntries().clear();
    ASSERT_EQ(state.readLegacyStores(KoDb::kZsfR14), Tarn::eOk);
    ASSERT_EQ(state.referenceEntries().size(), 1u);
    EXPECT_EQ(state.referenceEntries()[0].id, phantom);
    EXPECT_EQ(state.referenceEntries()[0].kind, KoDbImpBlockTableRecord::kPhantomEntry);
    EXPECT_FALSE(state.hasLegacyStore(u"TARN_PHANTOMS"));
    state.referenceEntries().clear();

    // The purge takes description, icon and the units group away.
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsfR14, replaced, exchange), nullptr);
    state.purgeDescriptionIconAndUnits();
    EXPECT_EQ(std::u16string(record->comments()), u"");
    EXPECT_FALSE(record->hasPreviewIcon());
    // A result of 0 says that the purge left no units group to take.
    EXPECT_EQ(state.takeLegacyUnitsGroup(), 0);
    EXPECT_EQ(state.splitLongPathName().size(), 0u);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, ContentUtilitiesMakeAnonymousAndRepresentationBlocksAndEraseUntaggedEntities)
{
    KoDbObjectId anonymous;
    KoDbBlockTableRecord* made = nullptr;
    ASSERT_EQ(createAnonymousBlock(&database, anonymous, made), Tarn::eOk);
    EXPECT_TRUE(made->isAnonymous());
    // A block made by this helper is to be scaled uniformly, unlike an ordinary new record, whose
    // setting is kAny.
    EXPECT_EQ(made->blockScaling(), KoDbBlockTableRecord::kUniform);
    const KoDbObjectId kept = append(*made);
    const KoDbObjectId dropped = append(*made);
    // The helper hands the block over open; it must be closed before the erasing call, which gets
    // the id and opens the block itself.
    EXPECT_EQ(made->close(), Tarn::eOk);

    // Extended data is filed under an application name, which has to be registered in the database
    // before an object can carry data under it.
    ASSERT_EQ(addRegisteredApplication(u"KoDbBlockArrayActionBEDITTag", &database), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, kept, KoDb::kForWrite), Tarn::eOk);
    resbuf* tag = koutBuildList(1001, u"KoDbBlockArrayActionBEDITTag", 1070, 1, RTNONE);
    ASSERT_EQ(object->setXData(tag), Tarn::eOk);
    // The object has taken what it needs from the list, which stays the caller's to release.
    koutRelRb(tag);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // Keeps the entity that carries the tag and erases the other one. Both entities and the block
    // are closed at this point, since the call opens them anew.
    ASSERT_EQ(eraseUntaggedEntities(anonymous), Tarn::eOk);
    EXPECT_FALSE(kept.isErased());
    EXPECT_TRUE(dropped.isErased());

    // A representation of a representation names the first original.
    KoDbObjectId first;
    KoDbObjectId second;
    ASSERT_EQ(createRepresentationBlock(anonymous, first), Tarn::eOk);
    ASSERT_EQ(createRepresentationBlock(first, second), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, second, KoDb::kForRead), Tarn::eOk);
    resbuf* chain = object->xData(u"KoDbBlockRepBTag");
    ASSERT_NE(chain, nullptr);
    // The first node of the chain is the application's name, so the handle is the third node, two
    // links on. Both links are checked, as a shorter chain would otherwise be followed through a
    // null pointer.
    const resbuf* handle = chain->rbnext ? chain->rbnext->rbnext : nullptr;
    ASSERT_NE(handle, nullptr);
    // The second block was made from the first, yet its tag holds the handle of the block behind
    // both. A chain of representations therefore never has to be followed step by step.
    EXPECT_EQ(KoDbHandle(handle->resval.rstring), anonymous.handle());
    koutRelRb(chain);
    EXPECT_EQ(object->close(), Tarn::eOk);

    KoDbObjectId definition;
    std::int32_t index = 1;
    // The block holds a line and no attribute definition, so there is nothing whose index could be
    // found.
    EXPECT_FALSE(attributeDefinitionIndex(anonymous, definition, index, false));
}

TEST_F(BlockRecordTest, ListsAreEmptiedOrResetAndPathsRedirectedForATime)
{
    KoDbBlockTableRecord* record = addBlock(u"WHOLE");
    const KoDbObjectId first = append(*record);
    const KoDbObjectId second = append(*record);
    KoDbImpBlockTableRecord& state = *record->blockImp();
    // With true the list lets go of its entities without erasing them: the block is empty and the
    // first entity is still alive.
    ASSERT_EQ(state.setSubspace(nullptr, true), Tarn::eOk);
    EXPECT_TRUE(entitiesOf(*record).empty());
    EXPECT_FALSE(first.isErased());
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, first, KoDb::kForRead), Tarn::eOk);
    KoDbSpace& list = state.entities();
    // Puts one of the two freed entities back, so that the next call has something to act on; the
    // null predecessor makes it the first of the list.
    ASSERT_EQ(list.insertEntityAfter(nullptr, entity, false), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    // With false the entities that stand in the list are erased. That strikes the first, which was
    // put back, and passes over the second, which no longer stands there.
    ASSERT_EQ(state.setSubspace(nullptr, false), Tarn::eOk);
    EXPECT_TRUE(first.isErased());
    EXPECT_FALSE(second.isErased());

    ASSERT_EQ(record->setPathName(u"a.drw"), Tarn::eOk);
    KoDbBlockTableRecord other;
    ASSERT_EQ(other.setPathName(u"b.drw"), Tarn::eOk);
    // Without a temporary path there is nothing to swap, and the call says so by returning false.
    EXPECT_FALSE(state.swapTempXrefPath());
    state.setTempXrefPath(*other.blockImp());
    EXPECT_EQ(std::u16string(record->pathName()), u"b.drw");
    // Set a second time on purpose. The swap below still brings back "a.drw", so the repeated call
    // did not store the current "b.drw" over the path that was kept.
    state.setTempXrefPath(*other.blockImp());
    EXPECT_TRUE(state.swapTempXrefPath());
    EXPECT_EQ(std::u16string(record->pathName()), u"a.drw");
    // A swap exchanges the two paths and loses neither, so a further one leads back to "b.drw".
    EXPECT_TRUE(state.swapTempXrefPath());
    EXPECT_EQ(std::u16string(record->pathName()), u"b.drw");
    EXPECT_EQ(record->close(), Tarn::eOk);
}

// A record that borrows another's list shows that record's entities and names it as the source of its list; the
// end of the loan leaves it empty and the lender whole.
TEST_F(BlockRecordTest, ABorrowedListNamesItsLender)
{
    KoDbBlockTableRecord* lender = addBlock(u"LENDER");
    const std::vector<KoDbObjectId> lent = {append(*lender), append(*lender)};
    KoDbBlockTableRecord* borrower = addBlock(u"BORROWER");
    EXPECT_TRUE(borrower->blockImp()->entities().sourceRecord().isNull());
    // The same call that empties a list with a null argument borrows when it is given another
    // record's list. The borrower holds no entities of its own, which is why the source record is
    // named.
    ASSERT_EQ(borrower->blockImp()->setSubspace(&lender->blockImp()->entities(), true), Tarn::eOk);
    EXPECT_EQ(borrower->blockImp()->entities().sourceRecord(), lender->objectId());
    EXPECT_EQ(entitiesOf(*borrower), lent);

    // This is the erasing form that struck an entity in a list of its own. On a borrowed list it
    // must end the loan and nothing more, or the lender would lose its entities.
    ASSERT_EQ(borrower->blockImp()->setSubspace(nullptr, false), Tarn::eOk);
    EXPECT_TRUE(entitiesOf(*borrower).empty());
    EXPECT_EQ(entitiesOf(*lender), lent);
    for (const KoDbObjectId id : lent)
        EXPECT_FALSE(id.isErased());
    EXPECT_EQ(borrower->close(), Tarn::eOk);
    EXPECT_EQ(lender->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, TheRecordTravelsThroughTheDrawingFileStreamOfEachVersion)
{
    KoDbBlockTableRecord* record = addBlock(u"STREAMED");
    const std::vector<KoDbObjectId> ids = {append(*record), append(*record)};
    ASSERT_EQ(record->setComments(u"kept"), Tarn::eOk);
    ASSERT_EQ(record->setExplodable(false), Tarn::eOk);
    // A line stands in for a block reference; the list takes the id as it is, and one entry is
    // enough to see whether a version's stream carries it.
    ASSERT_EQ(record->blockImp()->addBlkRefId(ids[0], true, true), Tarn::eOk);
    // The two flags say what the stream of a version carries by itself: `references` covers the
    // comments and the reference list, `units` the explodable flag. What a stream lacks is kept in
    // stores elsewhere, which this test does not read.
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        bool references;
        bool units;
    };
    for (const Case c :
         {Case{KoDb::kZsfR14, false, false}, Case{KoDb::kZsf2007, true, false}, Case{KoDb::kZsf2010, true, true}}) {
        KoDbMemoryZsfFiler out(&database);
        // Writer and reader must be set to the same version, and before the first field, since the
        // version decides which fields there are.
        out.setVersion(c.version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(record->blockImp()->zsfOutFields(&out), Tarn::eOk);
        KoDbMemoryZsfFiler in(&database);
        in.setVersion(c.version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(out.copyTo(&in), Tarn::eOk);
        // The copied stream is read from its beginning, so the position is set back after the
        // copy.
        ASSERT_EQ(in.seek(0, 0), Tarn::eOk);
        KoDbBlockTableRecord* copy = addBlock((u"COPY" + kodb::test::widen(std::to_string(c.version))).c_str());
        ASSERT_EQ(copy->blockImp()->zsfInFields(&in), Tarn::eOk) << c.version;
        EXPECT_EQ(std::u16string(copy->comments()), c.references ? u"kept" : u"");
        EXPECT_EQ(copy->blockImp()->referenceEntries().size(), c.references ? 1u : 0u);
        // The source is not explodable. Only the 2010 stream brings that over; with the other two
        // the copy keeps the default, which is true.
        EXPECT_EQ(copy->explodable(), !c.units);
        // The slot list form holds the entities from version 24 on; older ones keep the chain's ends.
        KoDbBlockSpace& list = copy->blockImp()->entities();
        if (c.version >= 24) {
            EXPECT_EQ(list.liveCount(), 2);
        } else {
            // The ends of the chain are kept as two ids. Here they are the first and the second
            // line, because the list has just these two.
            EXPECT_EQ(list.getOldFirst(), ids[0]);
            EXPECT_EQ(list.getOldLast(), ids[1]);
        }
        list.wipe();
        list.setOldFirst(KoDbObjectId::kNull);
        // Together with the wipe and the cleared first id, this tells the list that no old chain
        // waits to be turned into a list. Otherwise the copy would still lead to entities that
        // belong to the other record.
        list.setConversionState(KoDbSpace::kConverted);
        EXPECT_EQ(copy->close(), Tarn::eOk);
    }
    EXPECT_EQ(record->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, TheEditDataOfOlderFormatsKeepsScalingAndExplodable)
{
    KoDbBlockTableRecord* record = addBlock(u"EDITED");
    KoDbImpBlockTableRecord& state = *record->blockImp();
    KoDbObjectId replaced;
    bool exchange = false;
    // Defaults need no store.
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsf2007, replaced, exchange), nullptr);
    KoDbObjectId edit;
    // While both values have their defaults a save makes no store, so the lookup reports a missing
    // key. This is the state the record has to return to after the read.
    EXPECT_EQ(state.getBlockRecordDataEditId(edit), Tarn::eKeyNotFound);
    ASSERT_EQ(record->setExplodable(false), Tarn::eOk);
    ASSERT_EQ(record->setBlockScaling(KoDbBlockTableRecord::kUniform), Tarn::eOk);
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsf2007, replaced, exchange), nullptr);
    // The second save runs with the store already in place and must cope with it; the single read
    // below is then enough to remove it.
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsf2007, replaced, exchange), nullptr);
    ASSERT_EQ(state.getBlockRecordDataEditId(edit), Tarn::eOk);

    // Both values go back to their defaults first, so that the ones found after the read must have
    // come from the store.
    ASSERT_EQ(record->setExplodable(true), Tarn::eOk);
    ASSERT_EQ(record->setBlockScaling(KoDbBlockTableRecord::kAny), Tarn::eOk);
    ASSERT_EQ(state.readLegacyStores(KoDb::kZsf2007), Tarn::eOk);
    EXPECT_FALSE(record->explodable());
    EXPECT_EQ(record->blockScaling(), KoDbBlockTableRecord::kUniform);
    EXPECT_EQ(state.getBlockRecordDataEditId(edit), Tarn::eKeyNotFound);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, AssumeOwnershipMovesEntitiesAndPassesOverThoseAlreadyThere)
{
    KoDbBlockTableRecord* from = addBlock(u"FROM");
    KoDbBlockTableRecord* to = addBlock(u"TO");
    const KoDbObjectId resident = append(*to);
    const KoDbObjectId first = append(*from);
    const KoDbObjectId second = append(*from);
    // The block that loses the entities must be closed, since the call opens it itself to take
    // them from its list; the block that gains them is open for write here.
    EXPECT_EQ(from->close(), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    ids.append(resident);
    ids.append(first);
    ids.append(second);
    ASSERT_EQ(to->assumeOwnershipOf(ids), Tarn::eOk);
    // The resident was named first and keeps its place; the others follow in the order of the
    // array. Had it been moved like the rest, it might stand twice.
    EXPECT_EQ(entitiesOf(*to), (std::vector<KoDbObjectId>{resident, first, second}));
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, second, KoDb::kForRead), Tarn::eOk);
    // List and owner are two records of the same fact and must change together, so the entity is
    // asked as well as the lists.
    EXPECT_EQ(entity->ownerId(), to->objectId());
    EXPECT_EQ(entity->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, from->objectId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(entitiesOf(*KoDbBlockTableRecord::cast(object)).empty());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(to->close(), Tarn::eOk);
}

// A move between blocks goes back with undo and comes again with redo, as often as asked: each time the entity
// stands in the list of the block it names, and a save keeps it there.
TEST_F(BlockRecordTest, AssumeOwnershipIsUndoneAndRedone)
{
    // Recording has to run before the blocks are made and changed, or there would be nothing to
    // undo.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbBlockTableRecord* from = addBlock(u"FROM");
    KoDbBlockTableRecord* to = addBlock(u"TO");
    const KoDbObjectId fromId = from->objectId();
    const KoDbObjectId toId = to->objectId();
    const KoDbObjectId resident = append(*to);
    const KoDbObjectId moved = append(*from);
    EXPECT_EQ(from->close(), Tarn::eOk);
    EXPECT_EQ(to->close(), Tarn::eOk);
    // Closes off the creation of blocks and lines as a command of its own. An undo of one command
    // then takes back the move alone and not the blocks with it.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> target(toId, KoDb::kForWrite);
        KoArray<KoDbObjectId> ids;
        ids.append(moved);
        ASSERT_EQ(target->assumeOwnershipOf(ids), Tarn::eOk);
    }
    // Compares the three places that must agree: the owner the entity names and the lists of both
    // blocks. The pointers close on return, so the undo or redo that follows can open the same
    // objects.
    const auto expectIn = [&](KoDbObjectId owner, const std::vector<KoDbObjectId>& inFrom,
                              const std::vector<KoDbObjectId>& inTo) {
        KoDbObjectPointer<KoDbEntity> entity(moved, KoDb::kForRead);
        EXPECT_EQ(entity->ownerId(), owner);
        KoDbObjectPointer<KoDbBlockTableRecord> source(fromId, KoDb::kForRead);
        EXPECT_EQ(entitiesOf(*source.object()), inFrom);
        KoDbObjectPointer<KoDbBlockTableRecord> target(toId, KoDb::kForRead);
        EXPECT_EQ(entitiesOf(*target.object()), inTo);
    };
    // The second round shows that a redo leaves behind what the next undo needs; one round would
    // not reveal a step that can be replayed just once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        expectIn(fromId, {moved}, {resident});
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        expectIn(toId, {}, {resident, moved});
    }

    // Aborted inside a transaction that is then aborted or ended, the move leaves nothing behind.
    KoDbTransactionManager& transactions = *database.transactionManager();
    const auto move = [&] {
        KoDbObjectPointer<KoDbBlockTableRecord> target(toId, KoDb::kForWrite);
        KoArray<KoDbObjectId> ids;
        ids.append(moved);
        EXPECT_EQ(target->assumeOwnershipOf(ids), Tarn::eOk);
    };
    // Takes the redone move back first, so that both transaction rounds start with the entity in
    // its first block.
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    for (const bool abortOuter : {true, false}) {
        SCOPED_TRACE(abortOuter);
        controller.writeControl(KoDbImpUndoController::kCommand);
        transactions.startTransaction();
        // Two transactions are nested. The inner one is aborted with the move in it, and the outer
        // one is then aborted or ended: neither way may the move come back or be undone a second
        // time.
        transactions.startTransaction();
        move();
        ASSERT_EQ(transactions.abortTransaction(), Tarn::eOk);
        expectIn(fromId, {moved}, {resident});
        ASSERT_EQ(abortOuter ? transactions.abortTransaction() : transactions.endTransaction(), Tarn::eOk);
        expectIn(fromId, {moved}, {resident});
    }
    controller.writeControl(KoDbImpUndoController::kCommand);
    // Moves the entity for good, so that the file below is written after undo, redo and aborts
    // have all gone over these lists.
    move();

    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("redone.zsf");
    ASSERT_EQ(database.saveAs(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backTo;
    // Ids belong to one open database, while handles are kept in the file. The block is therefore
    // looked up by the handle it had before the save.
    ASSERT_EQ(back.getKoDbObjectId(backTo, false, toId.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbBlockTableRecord> target(backTo, KoDb::kForRead);
    const std::vector<KoDbObjectId> read = entitiesOf(*target.object());
    // Two entities, the resident and the one moved. A list that had kept a stale entry would show
    // another count, or an id that does not open.
    EXPECT_EQ(read.size(), 2u);
    for (const KoDbObjectId id : read)
        EXPECT_EQ(KoDbObjectPointer<KoDbEntity>(id, KoDb::kForRead).status(), Tarn::eOk);
}

// Without undo the transaction cannot take a move back: a refused id must stop the call before anything moves.
TEST_F(BlockRecordTest, AssumeOwnershipThatIsRefusedMovesNothing)
{
    database.disableUndoRecording(true);
    KoDbBlockTableRecord* from = addBlock(u"FROM");
    KoDbBlockTableRecord* to = addBlock(u"TO");
    const KoDbObjectId movable = append(*from);
    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(from->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId beginId = begin->objectId();
    EXPECT_EQ(begin->close(), Tarn::eOk);
    EXPECT_EQ(from->close(), Tarn::eOk);
    for (const KoDbObjectId refused : {beginId, KoDbObjectId::kNull}) {
        KoArray<KoDbObjectId> ids;
        // The movable entity comes first. A call that moved as it went along would have taken it
        // before it met the refused id; the checks below prove that the whole array is examined
        // beforehand.
        ids.append(movable);
        ids.append(refused);
        // A marker is refused for its class and a null id for being null, with a status of its own
        // each.
        EXPECT_EQ(to->assumeOwnershipOf(ids), refused.isNull() ? Tarn::eNullObjectId : Tarn::eIllegalEntityType);
        EXPECT_TRUE(entitiesOf(*to).empty());
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, movable, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(entity->ownerId(), from->objectId());
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_EQ(to->close(), Tarn::eOk);
    // Recording is switched on again, since the setting belongs to the database and not to the
    // call.
    database.disableUndoRecording(false);
}

TEST_F(BlockRecordTest, SwappingIdsCarriesTheListsAlong)
{
    KoDbBlockTableRecord* a = addBlock(u"LEFT");
    KoDbBlockTableRecord* b = addBlock(u"RIGHT");
    const KoDbObjectId inA = append(*a);
    const KoDbObjectId idA = a->objectId();
    const KoDbObjectId idB = b->objectId();
    EXPECT_EQ(b->close(), Tarn::eOk);
    // The record that was A now answers to B's id and keeps its list. Its line therefore has to
    // name the new id as owner; one that still held the old id would belong to the other block.
    ASSERT_EQ(a->swapIdWith(idB), Tarn::eOk);
    EXPECT_EQ(a->objectId(), idB);
    EXPECT_EQ(entitiesOf(*a), std::vector<KoDbObjectId>{inA});
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, inA, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(entity->ownerId(), idB);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(a->close(), Tarn::eOk);
    (void)idA;
}

TEST_F(BlockRecordTest, UndoOfADrawOrderMoveGivesEveryHandleBack)
{
    KoDbBlockTableRecord* record = addBlock(u"ORDERED");
    std::vector<KoDbObjectId> ids;
    for (int at = 0; at < 3; ++at)
        ids.push_back(append(*record));
    KoDbSortentsTable* table = nullptr;
    ASSERT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
    const KoDbObjectId tableId = table->objectId();
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);

    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Undo is switched on after the blocks, lines and table have been made and closed, so the one
    // command recorded from here is the move in the draw order.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, tableId, KoDb::kForWrite), Tarn::eOk);
    KoArray<KoDbObjectId> moving;
    moving.append(ids[0]);
    ASSERT_EQ(static_cast<KoDbSortentsTable*>(object)->moveToTop(moving), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // Opens the table by id for each question and closes it again, so that no open pointer stands
    // in the way of the undo or redo between two calls.
    auto order = [&]() {
        KoDbObject* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, tableId, KoDb::kForRead), Tarn::eOk);
        KoArray<KoDbObjectId> full;
        EXPECT_EQ(static_cast<KoDbSortentsTable*>(opened)->getFullDrawOrder(full), Tarn::eOk);
        EXPECT_EQ(opened->close(), Tarn::eOk);
        return std::vector<KoDbObjectId>(full.begin(), full.end());
    };
    // Moving the first of three to the top turns 0, 1, 2 into 1, 2, 0. The move touches the sort
    // handles of the others too, so an undo has to restore more than the one entity named.
    EXPECT_EQ(order(), (std::vector<KoDbObjectId>{ids[1], ids[2], ids[0]}));
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(order(), ids);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(order(), (std::vector<KoDbObjectId>{ids[1], ids[2], ids[0]}));
}

TEST_F(BlockRecordTest, TheDrawOrderTableMovesEntitiesAndFilesInHandleOrder)
{
    KoDbBlockTableRecord* record = addBlock(u"LAYERS");
    std::vector<KoDbObjectId> ids;
    for (int at = 0; at < 4; ++at)
        ids.push_back(append(*record));
    KoDbSortentsTable* table = nullptr;
    ASSERT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
    EXPECT_EQ(table->blockId(), record->objectId());
    KoArray<KoDbObjectId> order;
    ASSERT_EQ(table->getFullDrawOrder(order), Tarn::eOk);
    // A table without entries draws in list order, as each entity then sorts by its own handle.
    EXPECT_EQ(std::vector<KoDbObjectId>(order.begin(), order.end()), ids);

    KoArray<KoDbObjectId> moving;
    moving.append(ids[0]);
    ASSERT_EQ(table->moveToTop(moving), Tarn::eOk);
    ASSERT_EQ(table->getFullDrawOrder(order), Tarn::eOk);
    EXPECT_EQ(std::vector<KoDbObjectId>(order.begin(), order.end()),
              (std::vector<KoDbObjectId>{ids[1], ids[2], ids[3], ids[0]}));
    ASSERT_EQ(table->moveBelow(moving, ids[2]), Tarn::eOk);
    ASSERT_EQ(table->getFullDrawOrder(order), Tarn::eOk);
    // From 1, 2, 3, 0 the entity 0 goes directly below 2, which gives 1, 0, 2, 3. The others keep
    // their order among themselves.
    EXPECT_EQ(std::vector<KoDbObjectId>(order.begin(), order.end()),
              (std::vector<KoDbObjectId>{ids[1], ids[0], ids[2], ids[3]}));
    bool before = false;
    EXPECT_EQ(table->firstEntityIsDrawnBeforeSecond(ids[0], ids[2], before), Tarn::eOk);
    EXPECT_TRUE(before);
    // An entity cannot be drawn before itself, so the question is refused and not answered with
    // false.
    EXPECT_EQ(table->firstEntityIsDrawnBeforeSecond(ids[0], ids[0], before), Tarn::eDuplicateKey);
    EXPECT_EQ(table->remove(ids[0]), Tarn::eInvalidInput);

    // The entries go out by their entities' handles and come back whole.
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(table->zsfOutFields(&filer), Tarn::eOk);
    // A table outside the database, filled from the filer alone: what it answers below can have no
    // other source.
    KoDbSortentsTable other;
    filer.rewind();
    ASSERT_EQ(other.zsfInFields(&filer), Tarn::eOk);
    for (const KoDbObjectId id : ids) {
        KoDbHandle mine;
        KoDbHandle theirs;
        EXPECT_EQ(table->getSortHandle(id, mine), Tarn::eOk);
        EXPECT_EQ(other.getSortHandle(id, theirs), Tarn::eOk);
        EXPECT_EQ(mine, theirs);
    }
    // A damaged count reads what is there and stops at the end of the data.
    KoDbZsfCopyFiler damaged;
    (void)damaged.writeSoftPointerId(record->objectId());
    (void)damaged.writeUInt32(0x7FFFFFFF);
    (void)damaged.writeSoftPointerId(ids[1]);
    (void)damaged.writeKoDbHandle(KoDbHandle(0x999));
    damaged.rewind();
    // The count promises 0x7FFFFFFF entries and one is there. The read has to end with a status
    // when the data does, instead of running on to the count.
    EXPECT_NE(other.KoDbSortentsTable::zsfInFields(&damaged), Tarn::eOk);

    KoArray<KoDbObjectId> sorted;
    // Already in the output and not in the input: the sorted ids are added behind it, as the last
    // check of this test shows.
    sorted.append(ids[3]);
    KoArray<KoDbObjectId> input;
    input.append(ids[2]);
    input.append(ids[0]);
    input.append(ids[1]);
    // The sorting call opens the table through the block's id, so the table must be closed before
    // it.
    EXPECT_EQ(table->close(), Tarn::eOk);
    // The order holds while the block is open for write too.
    KoArray<KoDbObjectId> whileOpen;
    ASSERT_EQ(sortIdsByDrawOrder(input, whileOpen, record->objectId()), Tarn::eOk);
    // The input is 2, 0, 1 and the block draws 1, 0, 2, 3. The result is the input in that order,
    // and entity 3 is not added because it was not asked for.
    EXPECT_EQ(std::vector<KoDbObjectId>(whileOpen.begin(), whileOpen.end()),
              (std::vector<KoDbObjectId>{ids[1], ids[0], ids[2]}));
    EXPECT_EQ(record->close(), Tarn::eOk);
    ASSERT_EQ(sortIdsByDrawOrder(input, sorted, record->objectId()), Tarn::eOk);
    EXPECT_EQ(std::vector<KoDbObjectId>(sorted.begin(), sorted.end()),
              (std::vector<KoDbObjectId>{ids[3], ids[1], ids[0], ids[2]}));
}

// Exchange files before version 22 leave out the blocks of numbered layouts, and a reader finds an anonymous block
// by its number as its place among the records it read: each anonymous block comes back with its own entities,
// and each reference places the block it placed.
// The files number an anonymous block by the place it takes in them: an erased block before it, which no file
// holds, and in an old file a layout block, do not count.
TEST_F(BlockRecordTest, AnonymousBlocksBehindErasedAndLayoutBlocksComeBackWholeFromAnExchangeFile)
{
    // Takes a place in the table ahead of the anonymous blocks but none in the file, so an index
    // in the database and a place in the file differ for the blocks behind it.
    KoDbBlockTableRecord* gone = addBlock(u"GONE");
    ASSERT_EQ(gone->erase(), Tarn::eOk);
    ASSERT_EQ(gone->close(), Tarn::eOk);
    // The length of its line is the mark by which a block is known again after the read, where
    // names and numbers may have changed.
    const std::vector<double> lengths = {2.0, 5.0, 7.0};
    for (const double length : lengths) {
        KoDbBlockTableRecord* block = addBlock(u"*U");
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(length, 0, 0));
        ASSERT_EQ(block->appendKoDbEntity(line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
        const KoDbObjectId blockId = block->objectId();
        ASSERT_EQ(block->close(), Tarn::eOk);
        // One reference per block, added in the order of the lengths, so the order of references
        // in the space is the order expected at the end.
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), blockId));
    }
    const kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsfCurrent}) {
        SCOPED_TRACE(version);
        const std::u16string path = folder.file("anonymous" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, path.c_str(), 16, version, KoDb::kMReleaseCurrent), Tarn::eOk);

        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
        KoDbBlockTableRecord* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, back.currentSpaceId(), KoDb::kForRead), Tarn::eOk);
        std::vector<double> found;
        // Goes from each reference to the block it places and on to that block's line. Since the
        // line starts at x = 0, the x of its end is its length.
        for (const KoDbObjectId id : entitiesOf(*space)) {
            KoDbBlockReference* reference = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(reference, id, KoDb::kForRead), Tarn::eOk);
            KoDbBlockTableRecord* block = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead), Tarn::eOk);
            for (const KoDbObjectId entity : entitiesOf(*block)) {
                KoDbLine* line = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(line, entity, KoDb::kForRead), Tarn::eOk);
                found.push_back(line->endPoint().x);
                ASSERT_EQ(line->close(), Tarn::eOk);
            }
            ASSERT_EQ(block->close(), Tarn::eOk);
            ASSERT_EQ(reference->close(), Tarn::eOk);
        }
        ASSERT_EQ(space->close(), Tarn::eOk);
        // Compares contents and order at once: a reference that placed the wrong block would give
        // a wrong or repeated length, and a block that lost its line a shorter list.
        EXPECT_EQ(found, lengths);
    }
}

TEST_F(BlockRecordTest, ABlockMarkerWhoseFileNamesAMissingOwnerIsReadAndWritten)
{
    // An exchange file whose first block begin names as owner a handle that holds no object.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kodb-markers-" + std::to_string(::getpid()));
    // The folder's name holds the process id, so test runs side by side do not write into each
    // other's files.
    std::filesystem::create_directories(folder);
    const std::u16string written = (folder / "sound.ztx").u16string();
    ASSERT_EQ(database.ztxOut(written.c_str()), Tarn::eOk);
    std::ifstream in(folder / "sound.ztx", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Finds the first block begin by its group lines: the name BLOCK followed at once by the
    // handle group. A bare search for the word could stop at another place that has these letters.
    const std::size_t block = text.find("BLOCK\r\n  5\r\n");
    ASSERT_NE(block, std::string::npos);
    const std::size_t owner = text.find("330\r\n", block);
    ASSERT_NE(owner, std::string::npos);
    // The code line "330" with its line end is five characters long, so the value begins five
    // further on and runs to the next line end.
    const std::size_t value = owner + 5;
    text.replace(value, text.find("\r\n", value) - value, "FFFF");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(folder / "lost_owner.ztx", std::ios::binary) << text;

    KoDbDatabase read(false, true);
    const std::u16string damaged = (folder / "lost_owner.ztx").u16string();
    (void)read.ztxIn(damaged.c_str());
    const std::u16string back = (folder / "back.ztx").u16string();
    (void)read.ztxOut(back.c_str());
    // The read and the write back are run for their course and not for their status; the folder
    // goes when both have returned.
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// A block begin's legacy record carries its block's origin, name and path to another block.
TEST_F(BlockRecordTest, TheLegacyRecordOfABlockBeginCarriesOriginAndPath)
{
    KoDbBlockTableRecord* source = addBlock(u"SOURCE");
    ASSERT_EQ(source->setOrigin(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(source->setPathName(u"parts/bolt.zsf"), Tarn::eOk);
    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(source->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    erstruc record;
    // Fills the record from the marker, but origin, name and path are those of the owning block,
    // which is why the marker has to be able to reach it.
    ASSERT_EQ(begin->fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), 12);
    EXPECT_EQ(std::u16string(*record.erString(4)), u"SOURCE");
    ASSERT_EQ(begin->close(), Tarn::eOk);
    ASSERT_EQ(source->close(), Tarn::eOk);

    KoDbBlockTableRecord* target = addBlock(u"TARGET");
    ASSERT_EQ(target->openBlockBegin(begin, KoDb::kForWrite), Tarn::eOk);
    // Works the other way round: the marker passes the values on to its own block. TARGET is held
    // open meanwhile, and the change shows on that same pointer.
    ASSERT_EQ(begin->setFromLegacyRecord(record), Tarn::eOk);
    ASSERT_EQ(begin->close(), Tarn::eOk);
    EXPECT_TRUE(target->origin().isEqualTo(KoGePoint3d(1, 2, 3)));
    EXPECT_EQ(std::u16string(target->pathName()), u"parts/bolt.zsf");
    ASSERT_EQ(target->close(), Tarn::eOk);
}

// A marker changed while its block is held open for notify tells the open block and keeps its change.
TEST_F(BlockRecordTest, AMarkerChangedWhileItsBlockIsOpenForNotifyKeepsItsChange)
{
    KoDbBlockTableRecord* record = addBlock(u"HELD");
    const KoDbObjectId recordId = record->objectId();
    KoDbObjectId markers[2];
    KoDbBlockBegin* begin = nullptr;
    KoDbBlockEnd* end = nullptr;
    // Asking for the markers makes them, as the block is new. They are closed together with the
    // block, and their ids are kept so that they can be opened without it.
    ASSERT_EQ(record->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(record->openBlockEnd(end, KoDb::kForRead), Tarn::eOk);
    markers[0] = begin->objectId();
    markers[1] = end->objectId();
    ASSERT_EQ(begin->close(), Tarn::eOk);
    ASSERT_EQ(end->close(), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);

    KoDbObject* held = nullptr;
    // The block is open before the markers change, so word of their change reaches an object that
    // is open for notify and not one that is closed.
    ASSERT_EQ(kodbOpenKoDbObject(held, recordId, KoDb::kForNotify, false), Tarn::eOk);
    for (const KoDbObjectId id : markers) {
        // Lives for one round of the loop, so each marker closes, and hands over its change, while
        // the block is still held open.
        KoDbObjectPointer<KoDbEntity> marker(id, KoDb::kForWrite);
        ASSERT_EQ(marker.status(), Tarn::eOk);
        ASSERT_EQ(marker->setColorIndex(5), Tarn::eOk);
    }
    EXPECT_EQ(held->close(), Tarn::eOk);
    // Read after everything was closed, so the colour comes from what was kept and not from an
    // object still being edited.
    for (const KoDbObjectId id : markers) {
        KoDbObjectPointer<KoDbEntity> marker(id, KoDb::kForRead);
        EXPECT_EQ(marker->colorIndex(), 5);
    }
}

// A damaged drawing can name as a marker's owner a handle that holds no object: a change of the marker then has
// nobody to tell, and closing it is no failure.
TEST_F(BlockRecordTest, AMarkerWhoseOwnerIsGoneClosesAfterAChange)
{
    KoDbBlockTableRecord* record = addBlock(u"GONE");
    KoDbBlockEnd* end = nullptr;
    ASSERT_EQ(record->openBlockEnd(end, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId endId = end->objectId();
    ASSERT_EQ(end->close(), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);

    KoDbObjectId nothing;
    // The true asks for an id even though no object has this handle. The marker can then name an
    // owner whose id is not null and yet leads nowhere.
    ASSERT_EQ(database.getKoDbObjectId(nothing, true, KoDbHandle(0xFFFFF)), Tarn::eOk);
    KoDbObjectPointer<KoDbEntity> marker(endId, KoDb::kForWrite);
    ASSERT_EQ(marker.status(), Tarn::eOk);
    ASSERT_EQ(marker->setOwnerId(nothing), Tarn::eOk);
    ASSERT_EQ(marker->setColorIndex(5), Tarn::eOk);
    // Closed by hand, since the pointer's own closing at the end of the scope would give no status
    // to check.
    EXPECT_EQ(marker.close(), Tarn::eOk);
}

} // namespace

namespace {

// A path longer than older formats hold is shortened where it is written to an exchange file of such a format;
// the record keeps it whole.
TEST_F(BlockRecordTest, AnOldExchangeFormatShortensOnlyTheWrittenPath)
{
    KoDbBlockTableRecord* record = addBlock(u"FAR");
    // 3 characters, 300 letters and a suffix of 4 make 307, well above the 255 that the R14 case
    // expects to be written. In the current format all 307 go out.
    const std::u16string path = u"d:/" + std::u16string(300, u'p') + u".drw";
    ASSERT_EQ(record->setPathName(path.c_str()), Tarn::eOk);
    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(record->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    const struct
    {
        KoDb::KoDbZsfVersion version;
        std::size_t written;
    } cases[] = {{KoDb::kZsfR14, 255}, {KoDb::kZsfCurrent, path.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        BagOutFiler out;
        out.setZsfVersion(c.version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(begin->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        std::u16string written;
        bool afterMarker = false;
        for (resbuf* node = chain; node; node = node->rbnext) {
            // Groups of code 1 are looked at only behind the marker of the block begin's own
            // class, so a text that another class wrote earlier is not taken for the path.
            if (node->restype == 100 && std::u16string_view(node->resval.rstring) == u"KoDbBlockBegin")
                afterMarker = true;
            if (afterMarker && node->restype == 1)
                written = node->resval.rstring;
        }
        (void)koutRelRb(chain);
        EXPECT_EQ(written.size(), c.written);
        EXPECT_EQ(written, path.substr(0, c.written));
        // Checked after each write: a cut made in the record and not in the output would show
        // here, and would spoil the second case as well.
        EXPECT_EQ(std::u16string(record->pathName()), path);
    }
    EXPECT_EQ(begin->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

// An entity list that modifies a block through its begin marker needs the block for write: while another reader
// holds it, the list gives that open's status and the origin stays; once the reader lets go, the list moves it.
// The list the marker writes of itself holds an empty path, which a modification refuses.
TEST_F(BlockRecordTest, AListThatModifiesAMarkerWhoseBlockCannotBeOpenedGivesTheOpensStatus)
{
    KoDbBlockTableRecord* record = addBlock(u"LISTED");
    const KoDbObjectId id = record->objectId();
    ASSERT_EQ(record->close(), Tarn::eOk);
    // Held for read through the first attempt. This is the reader that keeps the list from getting
    // the block for write.
    KoDbBlockTableRecord* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(held, id, KoDb::kForRead), Tarn::eOk);
    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(held->openBlockBegin(begin, KoDb::kForWrite), Tarn::eOk);
    // Read as an entity list is: its order-free groups first, then what follows the record's name, each class
    // reading only its own groups.
    const auto readList = [&](bool keepPath, Tarn::ErrorStatus expected) {
        BagOutFiler out;
        ASSERT_EQ(begin->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        bool afterMarker = false;
        for (resbuf* node = chain; node; node = node->rbnext) {
            if (node->restype == 100 && std::u16string_view(node->resval.rstring) == u"KoDbBlockBegin")
                afterMarker = true;
            if (afterMarker && node->restype == 10) {
                // Sets x and y and leaves z as written, so an accepted list moves the origin from
                // 0, 0, 0 to 5, 6, 0.
                node->resval.rpoint[0] = 5;
                node->resval.rpoint[1] = 6;
            }
            // Without `keepPath` the chain is cut before the path. Releasing a node releases those
            // behind it too, so the link must be set to null, or the reader and the final release
            // would follow freed nodes.
            if (!keepPath && node->rbnext && node->rbnext->restype == 1) {
                (void)koutRelRb(node->rbnext);
                node->rbnext = nullptr;
            }
        }
        BagInFiler in(chain, &database);
        in.setIsModifyingExistingObject(true);
        // Collects the groups that may stand anywhere before the ordered read begins; the record's
        // name is read next, and the class by class reading is set up after it.
        EXPECT_EQ(in.prescanOrderIndependentGroups(), Tarn::eOk);
        resbuf name{};
        EXPECT_EQ(in.readResBuf(&name), Tarn::eOk);
        in.setEntityHeaderMode(true);
        in.haltAtClassBoundries(true);
        EXPECT_EQ(begin->ztxInFields(&in), expected);
        // The filer must hold the same status as the call returned, because a caller further up
        // may see only the filer.
        EXPECT_EQ(in.filerStatus(), expected);
        if (expected == Tarn::eInvalidBlockName) {
            EXPECT_EQ(std::u16string_view(in.errorMessage()), u"Invalid Path name for Block");
        }
        (void)koutRelRb(chain);
    };
    readList(false, Tarn::eWasOpenForRead);
    EXPECT_EQ(held->origin(), KoGePoint3d(0, 0, 0));
    // With the reader gone, the next two attempts can open the block. One is refused for its empty
    // path, and the last, without a path, goes through.
    ASSERT_EQ(held->close(), Tarn::eOk);
    readList(true, Tarn::eInvalidBlockName);
    readList(false, Tarn::eOk);
    EXPECT_EQ(begin->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(held, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(held->origin(), KoGePoint3d(5, 6, 0));
    ASSERT_EQ(held->close(), Tarn::eOk);
}

} // namespace

// A replayed step that names no entity, or a block of another class, is reported and changes nothing: the playback
// goes on with the other objects.
TEST_F(BlockRecordTest, AReplayedStepThatCannotBeAppliedIsReported)
{
    KoDbBlockTableRecord* record = addBlock(u"REPLAYED");
    const KoDbObjectId kept = append(*record);
    const KoDbObjectId notAnEntity = record->objectId();
    struct Case
    {
        // The step's code, the ids that follow it in the stream, and the status the replay must
        // return.
        std::int16_t opcode;
        std::vector<KoDbObjectId> ids;
        Tarn::ErrorStatus expected;
    };
    // The rows put a null id or a block where an entity is needed, and an entity where a block is
    // needed. The last one gives a single id to a step that reads two, so the data ends in the
    // middle of the step.
    const Case cases[] = {
        {kodb::space::kUndoReinsertAfter, {kept, KoDbObjectId::kNull}, Tarn::eNotAnEntity},
        {kodb::space::kUndoReinsertAfter, {kept, notAnEntity}, Tarn::eNotAnEntity},
        {KoDbImpBlockTableRecord::kUndoRestoreEntity, {notAnEntity}, Tarn::eNotAnEntity},
        {kodb::space::kUndoRestoreMovedRange, {kept, KoDbObjectId::kNull, KoDbObjectId::kNull}, Tarn::eNotAnEntity},
        {KoDbImpBlockTableRecord::kUndoSwapLists, {kept}, Tarn::eWrongObjectType},
        {kodb::space::kUndoReinsertAfter, {kept}, Tarn::eFilerError}, // the step ends early
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.opcode);
        KoDbZsfCopyFiler filer;
        // Built by hand in the form an undo step has: the code as a 16-bit number and then the
        // ids. It is rewound before the replay, which reads the code first.
        ASSERT_EQ(filer.writeInt16(step.opcode), Tarn::eOk);
        for (const KoDbObjectId id : step.ids)
            ASSERT_EQ(filer.writeSoftPointerId(id), Tarn::eOk);
        filer.rewind();
        EXPECT_EQ(record->applyPartialUndo(&filer, KoDbBlockTableRecord::desc()), step.expected);
        // Asked after each step on the same record, so a step that failed halfway and had already
        // changed the list would be noticed at once.
        EXPECT_EQ(entitiesOf(*record), std::vector<KoDbObjectId>{kept});
    }
    EXPECT_EQ(record->close(), Tarn::eOk);
}

// An exchange file of the 2000 format keeps a block's comments, units and explodable flag in other stores; the
// read of the whole file takes them back into the block.
TEST_F(BlockRecordTest, AnOlderExchangeFileGivesTheBlockItsDataBack)
{
    KoDbBlockTableRecord* record = addBlock(u"KITCHEN");
    ASSERT_EQ(record->setComments(u"Sink and stove"), Tarn::eOk);
    ASSERT_EQ(record->setBlockInsertUnits(KoDb::kUnitsMillimeters), Tarn::eOk);
    ASSERT_EQ(record->setExplodable(false), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("kitchen.ztx");
    ASSERT_EQ(kodbZtxOutAs2000(&database, name.c_str(), 16), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(back.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecord* read = nullptr;
    ASSERT_EQ(table->getAt(u"KITCHEN", read, KoDb::kForRead), Tarn::eOk);
    // The table may be closed here, as the record was opened on its own account and stays open.
    EXPECT_EQ(table->close(), Tarn::eOk);
    // A block that lost its comments may answer with null, and a string cannot be built from that;
    // the empty text makes the comparison fail in an orderly way.
    EXPECT_EQ(std::u16string(read->comments() ? read->comments() : u""), u"Sink and stove");
    EXPECT_EQ(read->blockInsertUnits(), KoDb::kUnitsMillimeters);
    EXPECT_FALSE(read->explodable());
    EXPECT_EQ(read->close(), Tarn::eOk);
}

// For a format before 2000 a layout block refers to itself from its extension dictionary, through one record that
// a later save uses again.
TEST_F(BlockRecordTest, ALayoutBlockRefersToItselfForAnOlderFormatOnly)
{
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecord* paper = nullptr;
    ASSERT_EQ(table->getAt(u"*Paper_Space", paper, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    // Makes sure that the dictionary seen later was made by the save and did not exist before.
    ASSERT_TRUE(paper->extensionDictionary().isNull());
    // Gives the id that the self reference holds. It is null when there is no extension
    // dictionary, no entry of that name, or when the chain does not start with a group of code
    // 340.
    const auto held = [&]() {
        KoDbObjectId found;
        if (paper->extensionDictionary().isNull())
            return found;
        KoDbObjectPointer<KoDbDictionary> dictionary(paper->extensionDictionary(), KoDb::kForRead);
        KoDbObjectId recordId;
        if (dictionary->getAt(u"TARN_LAYOUTSELFREF", recordId) != Tarn::eOk)
            return found;
        KoDbObjectPointer<KoDbXrecord> xrecord(recordId, KoDb::kForRead);
        resbuf* chain = nullptr;
        EXPECT_EQ(xrecord->rbChain(&chain), Tarn::eOk);
        if (chain && chain->restype == 340)
            (void)kodbGetObjectId(found, chain->resval.rlname);
        koutRelRb(chain);
        return found;
    };
    KoDbObjectId replaceId;
    bool exchangeXData = true;
    // The 2000 format needs no self reference, so this save must leave none. It is tried first,
    // because after the save for R14 the entry would exist in any case.
    EXPECT_EQ(paper->decomposeForSave(KoDb::kZsf2000, replaceId, exchangeXData), nullptr);
    EXPECT_TRUE(held().isNull());
    EXPECT_EQ(paper->decomposeForSave(KoDb::kZsfR14, replaceId, exchangeXData), nullptr);
    EXPECT_EQ(held(), paper->objectId());
    KoDbObjectId first;
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(paper->extensionDictionary(), KoDb::kForRead);
        EXPECT_EQ(dictionary->getAt(u"TARN_LAYOUTSELFREF", first), Tarn::eOk);
    }
    EXPECT_EQ(paper->decomposeForSave(KoDb::kZsfR14, replaceId, exchangeXData), nullptr);
    KoDbObjectPointer<KoDbDictionary> dictionary(paper->extensionDictionary(), KoDb::kForRead);
    KoDbObjectId again;
    EXPECT_EQ(dictionary->getAt(u"TARN_LAYOUTSELFREF", again), Tarn::eOk);
    // The same id after a second save means that the entry was used again; a new record under the
    // same name would have another id.
    EXPECT_EQ(again, first);
    EXPECT_EQ(paper->close(), Tarn::eOk);
}

// A block begin without an owner holds a record of its own; naming the real owner hands what was put into it over.
TEST_F(BlockRecordTest, ABlockBeginHandsItsHeldRecordToItsOwner)
{
    KoDbBlockTableRecord* owner = addBlock(u"HELD");
    auto* begin = new KoDbBlockBegin;
    EXPECT_TRUE(begin->ownerId().isNull());
    // Without an owner the marker makes a record of its own and returns it. The second call gives
    // the same one, so what is put into it is not lost between calls.
    KoDbBlockTableRecord* held = begin->ownerRecord();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(begin->ownerRecord(), held);
    // The held record does not count as an owner: the id stays null until a real one is set.
    EXPECT_TRUE(begin->ownerId().isNull());
    auto* shape = new Shape;
    ASSERT_EQ(held->appendKoDbEntity(shape), Tarn::eOk);
    ASSERT_EQ(begin->setOwnerId(owner->objectId()), Tarn::eOk);
    EXPECT_EQ(begin->ownerId(), owner->objectId());
    EXPECT_EQ(begin->ownerRecord(), owner);
    // The shape has gone over to the owner's list, and its own id says that it is the same entity
    // and no copy.
    const std::vector<KoDbObjectId> moved = entitiesOf(*owner);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front(), shape->objectId());
    EXPECT_EQ(owner->close(), Tarn::eOk);
    // The marker never joined the database, so the test still owns it.
    delete begin;
}

namespace {

// An entity that writes its tag into the recording draw it is drawn into.
class Tagged : public KoDbEntity
{
public:
    // The tag is what the drawing tests compare: it tells the entities apart in the recorded
    // lines, whatever their handles are.
    explicit Tagged(int tag = 0) : mTag(tag) {}
    bool subWorldDraw(KoGiWorldDraw* draw) override
    {
        // The cast is unchecked, so these entities may be drawn only into a recording draw, as the
        // tests here do.
        static_cast<kodb::test::RecordingDraw*>(draw)->add("tag " + std::to_string(mTag));
        return true;
    }

private:
    int mTag;
};

// Reports an abort once it has drawn the given number of tags.
class AbortingDraw : public kodb::test::RecordingDraw
{
public:
    // Counts the tags recorded so far each time it is asked. With `mAfter` at 1 it answers false
    // before the first entity and true after it, so one tag is drawn.
    bool regenAbort() const override { return tags() >= mAfter; }
    std::vector<std::string> tagLines() const
    {
        std::vector<std::string> out;
        std::copy_if(lines().begin(), lines().end(), std::back_inserter(out),
                     [](const std::string& line) { return line.starts_with("tag"); });
        return out;
    }
    // More than the 4 or 40 entities that the tests draw, so by default no drawing is cut short.
    std::size_t mAfter = 100;

private:
    std::size_t tags() const { return tagLines().size(); }
};

} // namespace

TEST_F(BlockRecordTest, ABlockDrawsWhatIsNotErasedInDrawOrderWhenAskedAndStopsOnAbort)
{
    // Drawing looks to the working database for its settings. It is set back to null at the end of
    // the test, so the host does not keep a pointer to a database that is about to go.
    host.setWorkingDatabase(&database);
    KoDbBlockTableRecord* record = addBlock(u"TAGS");
    std::vector<KoDbObjectId> ids;
    for (int tag = 0; tag < 4; ++tag) {
        auto* entity = new Tagged(tag);
        KoDbObjectId id;
        ASSERT_EQ(record->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        ids.push_back(id);
    }
    KoDbObject* erased = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(erased, ids[2], KoDb::kForWrite), Tarn::eOk);
    // Erased and not removed, so the entity still has a place in the list that drawing has to pass
    // over.
    ASSERT_EQ(erased->erase(), Tarn::eOk);
    ASSERT_EQ(erased->close(), Tarn::eOk);
    KoDbSortentsTable* table = nullptr;
    ASSERT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
    KoArray<KoDbObjectId> moving;
    moving.append(ids[0]);
    ASSERT_EQ(table->moveToTop(moving), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);

    // The list holds 0, 1, 3 beside the erased 2, and the table moves 0 to the top. With the draw
    // order in force that gives 1, 3, 0, otherwise 0, 1, 3. An abort after 2 tags keeps the first
    // two of the sorted order, which shows that sorting comes before drawing.
    const struct
    {
        int sortEnts;
        std::size_t abortAfter;
        std::vector<std::string> drawn;
    } cases[] = {
        {127, 100, {"tag 1", "tag 3", "tag 0"}},
        {0, 100, {"tag 0", "tag 1", "tag 3"}},
        {32, 100, {"tag 0", "tag 1", "tag 3"}}, // draw order only for plotting
        {0, 1, {"tag 0"}},
        {127, 2, {"tag 1", "tag 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sortEnts);
        ASSERT_EQ(database.setSortEnts(static_cast<std::int16_t>(c.sortEnts)), Tarn::eOk);
        AbortingDraw draw;
        draw.setDrawsNested(true);
        draw.mAfter = c.abortAfter;
        // True is returned for the aborted drawings too, so the return value does not tell whether
        // the block was drawn to its end.
        EXPECT_TRUE(record->worldDraw(&draw));
        EXPECT_EQ(draw.tagLines(), c.drawn);
    }
    EXPECT_EQ(record->close(), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
}

TEST_F(BlockRecordTest, EntitiesThatShareASortHandleAreDrawnInListOrder)
{
    // Each of the first twenty sorts as one of the last twenty, which the table does not name, as a drawing file may
    // have it: every pair is drawn in list order, the pairs by their handles.
    host.setWorkingDatabase(&database);
    ASSERT_EQ(database.setSortEnts(127), Tarn::eOk);
    KoDbBlockTableRecord* record = addBlock(u"TIES");
    constexpr int kCount = 40;
    std::vector<KoDbObjectId> ids;
    for (int tag = 0; tag < kCount; ++tag) {
        auto* entity = new Tagged(tag);
        KoDbObjectId id;
        ASSERT_EQ(record->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        ids.push_back(id);
    }
    KoDbSortentsTable* table = nullptr;
    ASSERT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
    KoDbZsfCopyFiler filer;
    // The common object data is written by the base class and the table's own part by hand,
    // because the table's editing calls give out distinct handles and would not produce ties.
    ASSERT_EQ(table->KoDbObject::zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.writeSoftPointerId(record->objectId()), Tarn::eOk);
    ASSERT_EQ(filer.writeUInt32(kCount / 2), Tarn::eOk);
    for (int tag = 0; tag < kCount / 2; ++tag) {
        ASSERT_EQ(filer.writeSoftPointerId(ids[static_cast<std::size_t>(tag)]), Tarn::eOk);
        // Entity 0 gets the handle of 39, entity 1 that of 38, and so on up to 19 with that of 20.
        // The upper twenty have no entry and sort by their own handles, so twenty pairs share a
        // handle.
        ASSERT_EQ(filer.writeKoDbHandle(ids[static_cast<std::size_t>(kCount - 1 - tag)].handle()), Tarn::eOk);
    }
    filer.rewind();
    ASSERT_EQ(table->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);

    std::vector<std::string> expected;
    // Starts with the lowest shared handle, that of 20: first 19, then 20, then 18 and 21, and at
    // the end 0 and 39. Within a pair the lower tag comes first, as it stands earlier in the list.
    // A sort that did not keep equal items in order could turn pairs round.
    for (int tag = kCount / 2; tag < kCount; ++tag) {
        expected.push_back("tag " + std::to_string(kCount - 1 - tag));
        expected.push_back("tag " + std::to_string(tag));
    }
    AbortingDraw draw;
    draw.setDrawsNested(true);
    EXPECT_TRUE(record->worldDraw(&draw));
    EXPECT_EQ(draw.tagLines(), expected);
    EXPECT_EQ(record->close(), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
}

TEST_F(BlockRecordTest, TheBlockOfAnObjectIsFoundUpItsOwnersAndAnExistingEntityJoinsABlock)
{
    KoDbBlockTableRecord* record = addBlock(u"OWNERS");
    const KoDbObjectId entityId = append(*record);
    KoDbObject* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForRead), Tarn::eOk);
    // Belongs to no database and has no owner, so the way up ends at the first step.
    Shape loose;
    KoDbObjectId found;
    const struct
    {
        KoDbObject* object;
        Tarn::ErrorStatus status;
        KoDbObjectId id;
    } cases[] = {
        {entity, Tarn::eOk, record->objectId()},
        {record, Tarn::eOk, record->objectId()},
        {&loose, Tarn::eOwnerNotSet, KoDbObjectId::kNull},
        {nullptr, Tarn::eInvalidInput, KoDbObjectId::kNull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kodbGetBlockTableRecordId(c.object, found), c.status);
        // The same variable goes through all rows. The third finds it holding the block's id from
        // the row before, so the null expected there proves that a failure clears the result.
        EXPECT_EQ(found, c.id);
    }
    EXPECT_EQ(entity->close(), Tarn::eOk);

    // An attribute definition that joins a block marks it as holding definitions; model space is never marked.
    KoDbBlockTableRecord* source = addBlock(u"SOURCE");
    for (const bool intoModelSpace : {false, true}) {
        SCOPED_TRACE(intoModelSpace);
        KoDbBlockTableRecord* target = record;
        KoDbBlockTableRecord* model = nullptr;
        if (intoModelSpace) {
            KoDbBlockTable* table = nullptr;
            ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
            ASSERT_EQ(kodbOpenKoDbObject(model, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
            EXPECT_EQ(table->close(), Tarn::eOk);
            target = model;
        }
        // The definition stands in no list when it is handed over, as a clone does.
        auto* definition = new KoDbAttributeDefinition;
        KoDbObjectId definitionId;
        ASSERT_EQ(source->appendKoDbEntity(definitionId, definition), Tarn::eOk);
        // Taken out of the list again but left in the database, so the definition has an id and
        // stands nowhere.
        ASSERT_EQ(source->blockImp()->entities().remove(definitionId.stub(), false), Tarn::eOk);
        EXPECT_FALSE(target->hasAttributeDefinitions());
        EXPECT_EQ(target->blockImp()->appendExistingEntity(definition), Tarn::eOk);
        EXPECT_TRUE(target->blockImp()->entities().holds(definitionId.stub()));
        // The flag is asked before and after the entity joins: it changes for the ordinary block
        // and stays false for model space, though both hold the definition afterwards.
        EXPECT_EQ(target->hasAttributeDefinitions(), !intoModelSpace);
        EXPECT_EQ(definition->close(), Tarn::eOk);
        if (model) {
            EXPECT_EQ(model->close(), Tarn::eOk);
        }
    }
    EXPECT_EQ(record->blockImp()->appendExistingEntity(nullptr), Tarn::eNullEntityPointer);
    // An entity that is in no database has no id to put into a list, so it is refused with another
    // status than a null pointer.
    EXPECT_EQ(record->blockImp()->appendExistingEntity(&loose), Tarn::eInvalidInput);
    EXPECT_EQ(source->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, SwappingAndRelativeOrdersRearrangeOnlyTheEntitiesNamed)
{
    KoDbBlockTableRecord* record = addBlock(u"SWAPS");
    std::vector<KoDbObjectId> ids;
    for (int at = 0; at < 4; ++at)
        ids.push_back(append(*record));
    KoDbBlockTableRecord* other = addBlock(u"ELSEWHERE");
    const KoDbObjectId stranger = append(*other);
    EXPECT_EQ(other->close(), Tarn::eOk);
    KoDbSortentsTable* table = nullptr;
    ASSERT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
    // Uses the table that is open for write through the test, so it sees each change at once and
    // needs no open of its own.
    const auto order = [&] {
        KoArray<KoDbObjectId> full;
        EXPECT_EQ(table->getFullDrawOrder(full), Tarn::eOk);
        return std::vector<KoDbObjectId>(full.begin(), full.end());
    };
    EXPECT_EQ(table->swapOrder(ids[0], ids[3]), Tarn::eOk);
    EXPECT_EQ(order(), (std::vector<KoDbObjectId>{ids[3], ids[1], ids[2], ids[0]}));
    // The swapped entities hold entries with each other's handles; one never moved has none.
    const KoDbHandle untouched(0x7777);
    KoDbHandle handle = untouched;
    EXPECT_NE(table->sortAs(ids[0], handle), 0);
    EXPECT_EQ(handle, ids[3].handle());
    handle = untouched;
    // A return of 0 comes with an unchanged argument, so a caller must look at the return before
    // it uses the handle.
    EXPECT_EQ(table->sortAs(ids[2], handle), 0);
    EXPECT_EQ(handle, untouched);
    // Swapping an entity with itself is accepted and changes nothing, whereas an entity of another
    // block is refused.
    EXPECT_EQ(table->swapOrder(ids[1], ids[1]), Tarn::eOk);
    EXPECT_EQ(table->swapOrder(ids[1], stranger), Tarn::eInvalidInput);
    EXPECT_EQ(order(), (std::vector<KoDbObjectId>{ids[3], ids[1], ids[2], ids[0]}));

    // The named entities share out their own places in the order given; the others stay.
    KoArray<KoDbObjectId> relative;
    relative.append(ids[0]);
    relative.append(ids[1]);
    // In 3, 1, 2, 0 the two named entities hold the second and the fourth place. Given as 0, 1
    // they take these places in that order, which makes 3, 0, 2, 1.
    EXPECT_EQ(table->setRelativeDrawOrder(relative), Tarn::eOk);
    EXPECT_EQ(order(), (std::vector<KoDbObjectId>{ids[3], ids[0], ids[2], ids[1]}));
    KoArray<KoDbObjectId> twice;
    twice.append(ids[2]);
    twice.append(ids[2]);
    // An id named twice or one from another block is refused before anything is rearranged, as the
    // unchanged order shows.
    EXPECT_EQ(table->setRelativeDrawOrder(twice), Tarn::eDuplicateKey);
    twice[1] = stranger;
    EXPECT_EQ(table->setRelativeDrawOrder(twice), Tarn::eInvalidInput);
    EXPECT_EQ(order(), (std::vector<KoDbObjectId>{ids[3], ids[0], ids[2], ids[1]}));
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

// The exchange groups of a record: the icon in chunks, the reference list in braces by entry kind, the numbered
// paper spaces that old formats leave out, and a record without name refused.
TEST_F(BlockRecordTest, TheExchangeGroupsCarryIconAndReferenceListAndNeedAName)
{
    const KoDbObjectId modelId = database.currentSpaceId();
    const KoDbObjectId blockId = kodb::test::addBlock(database, u"DOOR");
    const KoDbObjectId reference = kodb::test::appendToBlock(modelId, new KoDbBlockReference(KoGePoint3d(), blockId));
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    ASSERT_EQ(block.status(), Tarn::eOk);
    KoArray<std::uint8_t> icon;
    for (int at = 0; at < 200; ++at)
        icon.append(static_cast<std::uint8_t>(at));
    ASSERT_EQ(block->setPreviewIcon(icon), Tarn::eOk);

    // Writes the record for a version and returns its groups as pairs, with the length filled in
    // for chunks of code 310 and 0 for the others. The chain is released here, so callers hold no
    // pointer into it.
    const auto groupsOf = [&](KoDb::KoDbZsfVersion version, KoDbBlockTableRecord& record) {
        BagOutFiler out;
        out.setZsfVersion(version, KoDb::kMReleaseCurrent);
        EXPECT_EQ(record.ztxOutFields(&out), Tarn::eOk);
        std::vector<std::pair<std::int16_t, int>> groups; // code, and the length of a chunk
        resbuf* chain = out.getResBufChain();
        for (const resbuf* item = chain; item; item = item->rbnext)
            groups.emplace_back(item->restype, item->restype == 310 ? item->resval.rbinary.clen : 0);
        (void)koutRelRb(chain);
        return groups;
    };
    const auto groups = groupsOf(KoDb::kZsf2000, *block);
    std::vector<int> chunks;
    int plain = 0;
    for (const auto& [code, length] : groups) {
        if (code == 310)
            chunks.push_back(length);
        plain += code == 331;
    }
    // A chunk holds at most 127 bytes, so 200 bytes go out as 127 and 73.
    EXPECT_EQ(chunks, (std::vector<int>{127, 73}));
    EXPECT_EQ(plain, 1);
    // An old format stops after the name: no layout, icon or reference list.
    for (const auto& [code, length] : groupsOf(KoDb::kZsfR14, *block))
        EXPECT_TRUE(code != 310 && code != 331 && code != 340 && code != 102) << code;

    // Read back: the chunks make one icon; an entry given twice is kept once, the same id as a ghost apart.
    BagOutFiler out;
    (void)out.writeString(2, u"DOOR");
    for (const std::int16_t code : {331, 331, 332})
        (void)out.writeObjectId(code, reference);
    kds_binary first{127, reinterpret_cast<char*>(icon.asArrayPtr())};
    // Starts where the first chunk ends, at byte 127. Both point into the icon's own array, which
    // has to live until they are written.
    kds_binary second{73, reinterpret_cast<char*>(icon.asArrayPtr() + 127)};
    (void)out.writeBChunk(310, first);
    (void)out.writeBChunk(310, second);
    resbuf* chain = out.getResBufChain();
    {
        KoDbBlockTableRecord* read = addBlock(u"READ");
        BagInFiler in(chain, &database);
        EXPECT_EQ(read->blockImp()->ztxInFields(&in), Tarn::eOk);
        const auto& entries = read->blockImp()->referenceEntries();
        // Three entries go in: 331 twice and 332 once, with the same id. The repeated one falls
        // away, but kind and id together make an entry, so the ghost stays beside the plain one.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].kind, KoDbImpBlockTableRecord::kPlainReference);
        EXPECT_EQ(entries[1].kind, KoDbImpBlockTableRecord::kGhostReference);
        EXPECT_EQ(read->blockImp()->previewIcon().size(), 200u);
        // Byte 150 lies in the second chunk, at its place 23. Its value shows that the chunk was
        // joined behind the first and did not replace it.
        EXPECT_EQ(read->blockImp()->previewIcon()[150], 150);
        EXPECT_EQ(read->close(), Tarn::eOk);
    }
    (void)koutRelRb(chain);

    // Without a name group the read fails with the filer's error.
    BagOutFiler nameless;
    (void)nameless.writeObjectId(340, blockId);
    chain = nameless.getResBufChain();
    {
        KoDbBlockTableRecord* read = addBlock(u"NAMELESS");
        BagInFiler in(chain, &database);
        // The record has a name already, yet the read still insists on a name group in the data.
        EXPECT_EQ(read->blockImp()->ztxInFields(&in), Tarn::eMissingZtxField);
        EXPECT_EQ(read->close(), Tarn::eOk);
    }
    (void)koutRelRb(chain);

    // A second layout block writes nothing to an old format, the first one its groups.
    KoDbBlockTableRecord* layout = addBlock(u"*Paper_Space0");
    // Nothing at all may be written, since even a name alone would announce a block that the old
    // format does not know. The unnumbered paper space is written as usual.
    EXPECT_TRUE(groupsOf(KoDb::kZsfR14, *layout).empty());
    EXPECT_EQ(layout->close(), Tarn::eOk);
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecord* paper = nullptr;
    ASSERT_EQ(table->getAt(u"*Paper_Space", paper, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_FALSE(groupsOf(KoDb::kZsfR14, *paper).empty());
    EXPECT_EQ(paper->close(), Tarn::eOk);
}

// A drawing file leaves the reference list out when every reference in it is erased.
TEST_F(BlockRecordTest, AFileWritesNoReferenceListWhenEveryReferenceIsErased)
{
    const KoDbObjectId blockId = kodb::test::addBlock(database, u"WINDOW");
    const KoDbObjectId reference =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), blockId));
    kodb::test::TempFolder folder;
    // Writes the whole database as text and looks for the opening brace of a reference list; true
    // means that some block wrote one.
    const auto written = [&](const char* name) {
        const std::u16string path = folder.file(name);
        EXPECT_EQ(database.ztxOut(path.c_str()), Tarn::eOk);
        std::ifstream in{std::filesystem::path(std::u16string_view(path)), std::ios::binary};
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("{BLKREFS") != std::string::npos;
    };
    EXPECT_TRUE(written("live.ztx"));
    {
        KoDbObjectPointer<KoDbEntity> gone(reference, KoDb::kForWrite);
        ASSERT_EQ(gone->erase(), Tarn::eOk);
    }
    // The entry still stands in the block's list, as the erase can be taken back; it is the
    // writing that leaves it out, and with no live entry the braces go too.
    EXPECT_FALSE(written("erased.ztx"));
}

namespace {

// The host calls a plain function, which can carry no state of its own, so what it is told lands
// in these two variables.
std::vector<KoDbObjectId> gToldOrder;
// -1 stands for "not told", 0 for model space and 1 for paper space. A test sets it to -1 before a
// move so that an old answer is not taken for a new one.
int gToldSpace = -1;

void recordDrawOrder(const KoDbObjectId* ids, std::int32_t count, bool paperSpace)
{
    // Copies the ids, so the test can look at them after the call has returned.
    gToldOrder.assign(ids, ids + count);
    gToldSpace = paperSpace ? 1 : 0;
}

struct DrawOrderHost : TarnInternalServices
{
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // Answers for the one callback and gives null for the other numbers. The cast to the
        // general function type is sound as long as the caller turns it back into the signature of
        // recordDrawOrder.
        return number == KoDbHostCallback::kDrawOrderChanged ? reinterpret_cast<TarnHostFunction>(&recordDrawOrder)
                                                             : nullptr;
    }
};

} // namespace

// Only a move within model or paper space is told to the host, with the new order and which space it was.
TEST_F(BlockRecordTest, TheHostHearsOfDrawOrderMovesInTheSpaces)
{
    DrawOrderHost services;
    host.setInternalServices(&services);
    // Fills the callback table from these services. They live on the stack of this test, so the
    // table and the host are both cleared before the test ends.
    kodbFillHostCallbackTable(&services);
    auto moveFirstToTop = [&](KoDbBlockTableRecord* record) {
        std::vector<KoDbObjectId> ids{append(*record), append(*record)};
        KoDbSortentsTable* table = nullptr;
        EXPECT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
        KoArray<KoDbObjectId> moving;
        moving.append(ids[0]);
        EXPECT_EQ(table->moveToTop(moving), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        return ids;
    };
    KoDbBlockTable* blocks = nullptr;
    ASSERT_EQ(database.getSymbolTable(blocks, KoDb::kForRead), Tarn::eOk);
    // Model space first and paper space second, so the loop's index is the very number that the
    // callback stores.
    const KoDbObjectId spaces[] = {blocks->modelSpaceId(), blocks->paperSpaceId()};
    EXPECT_EQ(blocks->close(), Tarn::eOk);
    for (int space = 0; space < 2; ++space) {
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, spaces[space], KoDb::kForWrite), Tarn::eOk);
        gToldSpace = -1;
        const std::vector<KoDbObjectId> ids = moveFirstToTop(record);
        EXPECT_EQ(gToldSpace, space);
        // Stops here when nothing was told, because the last element of an empty vector must not
        // be read.
        ASSERT_FALSE(gToldOrder.empty());
        EXPECT_EQ(gToldOrder.back(), ids[0]);
    }
    gToldSpace = -1;
    // The block is no space, and its move leaves the variable at -1: the host was not called.
    moveFirstToTop(addBlock(u"ELSEWHERE"));
    EXPECT_EQ(gToldSpace, -1);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
}

// A part whose maker gave it every value keeps them all as it joins a block, a linetype scale of 1.0 and a ByLayer
// weight too, which the ordinary append takes for unset and fills from the drawing; both appends place it alike.
TEST_F(BlockRecordTest, APartAppendedWithItsValuesKeepsThemWhereTheOrdinaryAppendFillsThemIn)
{
    // The drawing's values differ from the ones the line will carry, so a value filled in by the
    // append can be told from one that was kept.
    ASSERT_EQ(database.setCeltscale(3.0), Tarn::eOk);
    ASSERT_EQ(database.setCelweight(KoDb::kLnWt050), Tarn::eOk);
    KoDbBlockTableRecord* record = addBlock(u"PARTS");
    for (const bool keeping : {false, true}) {
        SCOPED_TRACE(keeping);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        line->setDatabaseDefaults(&database);
        // The defaults taken from the drawing are overwritten with 1.0 and ByLayer. The ordinary
        // append turns them into 3.0 and the drawing's weight; the other one leaves them.
        ASSERT_EQ(line->setLinetypeScale(1.0), Tarn::eOk);
        ASSERT_EQ(line->setLineWeight(KoDb::kLnWtByLayer), Tarn::eOk);
        KoDbObjectId id;
        if (keeping) {
            ASSERT_EQ(kodb::appendGeometryPart(*record, line), Tarn::eOk);
            // This append gives no id back, so it is read from the line, which has one as soon as
            // it has joined.
            id = line->objectId();
        } else {
            ASSERT_EQ(record->appendKoDbEntity(id, line), Tarn::eOk);
        }
        EXPECT_EQ(line->linetypeScale(), keeping ? 1.0 : 3.0);
        EXPECT_EQ(line->lineWeight(), keeping ? KoDb::kLnWtByLayer : KoDb::kLnWt050);
        EXPECT_EQ(line->ownerId(), record->objectId());
        // Holds for both ways: also the append that keeps the values must mark the graphics as
        // changed.
        EXPECT_TRUE(line->isModifiedGraphics());
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(entitiesOf(*record).back(), id);
    }
    EXPECT_EQ(kodb::appendGeometryPart(*record, nullptr), Tarn::eNullEntityPointer);
    const KoDbObjectId first = entitiesOf(*record).front();
    KoDbEntity* present = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(present, first, KoDb::kForWrite), Tarn::eOk);
    // An entity that already stands in the database is refused, and the count below stays at the
    // two lines from the loop.
    EXPECT_EQ(kodb::appendGeometryPart(*record, present), Tarn::eAlreadyInDb);
    EXPECT_EQ(present->close(), Tarn::eOk);
    EXPECT_EQ(entitiesOf(*record).size(), 2u);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, AnErasedBlockTakesNoEntity)
{
    KoDbBlockTableRecord* block = addBlock(u"Gone");
    const KoDbObjectId blockId = block->objectId();
    ASSERT_EQ(block->erase(), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);

    // Its entity could not be told its owner, which refuses an erased one: it is refused before it joins.
    KoDbBlockTableRecord* erased = nullptr;
    // The last argument allows an erased object to be opened; without it the record could not be
    // reached to try the append.
    ASSERT_EQ(kodbOpenKoDbObject(erased, blockId, KoDb::kForWrite, true), Tarn::eOk);
    // The line stays with this pointer as long as the block may refuse it, and is freed on any
    // early return.
    auto line = std::make_unique<KoDbLine>(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
    KoDbObjectId lineId;
    EXPECT_EQ(erased->appendKoDbEntity(lineId, line.get()), Tarn::eWasErased);
    EXPECT_TRUE(lineId.isNull());
    // Neither the argument nor the line has got an id, so the refusal came before the line joined
    // the database and it can be offered again.
    EXPECT_TRUE(line->objectId().isNull());

    // Brought back, it takes entities again, and each knows it as its owner.
    ASSERT_EQ(erased->erase(false), Tarn::eOk);
    ASSERT_EQ(erased->appendKoDbEntity(lineId, line.get()), Tarn::eOk);
    // Given up only after the append succeeded, because from then on the database owns the line
    // and a second owner would free it twice.
    KoDbLine* joined = line.release();
    EXPECT_EQ(joined->ownerId(), blockId);
    EXPECT_EQ(joined->close(), Tarn::eOk);
    KoDbObject* appended = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(appended, lineId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(appended->ownerId(), blockId);
    EXPECT_EQ(appended->close(), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(erased->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    int count = 0;
    for (; !walk->done(); walk->step())
        ++count;
    // Exactly one, so the refused attempt left no entry behind in the list.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(erased->close(), Tarn::eOk);
}

TEST_F(BlockRecordTest, TheMarkersOfAnErasedBlockAreOwnedByIt)
{
    // Markers first made after the block was erased still belong to it.
    KoDbBlockTableRecord* block = addBlock(u"GONE");
    // Erased while still open from its creation and never closed, so the markers do not exist yet
    // and are made by the two opens below.
    ASSERT_EQ(block->erase(), Tarn::eOk);
    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(block->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(begin->ownerId(), block->objectId());
    EXPECT_EQ(begin->close(), Tarn::eOk);
    KoDbBlockEnd* end = nullptr;
    ASSERT_EQ(block->openBlockEnd(end, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(end->ownerId(), block->objectId());
    EXPECT_EQ(end->close(), Tarn::eOk);
    EXPECT_EQ(block->close(), Tarn::eOk);
}

TEST(BlockLegacyRecord, TheFactoryKeepsTheAddressAndLeavesTheMarkersPending)
{
    kodb::test::TestHost host;
    // A legacy flag word with what the record must say for it. The last row sets the overlay bit
    // without the external one, and the record then counts as neither.
    struct Case
    {
        std::uint32_t flags;
        bool anonymous, attributes, external, overlay, resolved;
    } cases[] = {{0x01, true, false, false, false, false},
                 {0x02, false, true, false, false, false},
                 {0x04 | 0x08 | 0x20, false, false, true, true, false},
                 {0x08, false, false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::u16string name = u"PLATE";
        s_block legacy;
        legacy.flags = c.flags;
        legacy.name = name.data();
        // The upper three bits of the word are no part of the address: of 0xE0000123 the record
        // keeps 0x123. The cast is needed because the value does not fit a positive 32-bit number.
        legacy.definitionAddresses[0] = static_cast<std::int32_t>(0xE0000123u);
        legacy.definitionAddresses[1] = 7;
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(blockRecordFromLegacyRecord(record, legacy), Tarn::eOk);
        // The name belongs to the local string, so the pointer is taken out of the structure
        // before that string goes.
        legacy.name = nullptr;
        ASSERT_NE(record, nullptr);
        std::unique_ptr<KoDbBlockTableRecord> owned(record);
        auto* imp = static_cast<KoDbImpBlockTableRecord*>(record->imp());
        EXPECT_EQ(imp->legacyDefinitionAddress(), 0x123u);
        // Both words are set to -1 in the structure once the address is taken over; the record
        // remembers the value and reports its markers as pending.
        EXPECT_EQ(legacy.definitionAddresses[0], -1);
        EXPECT_EQ(legacy.definitionAddresses[1], -1);
        EXPECT_TRUE(imp->markersPending());
        EXPECT_EQ(imp->isAnonymous(), c.anonymous);
        EXPECT_EQ(record->hasAttributeDefinitions(), c.attributes);
        EXPECT_EQ(record->isFromExternalReference(), c.external);
        EXPECT_EQ(record->isFromOverlayReference(), c.overlay);
        // The legacy form gives the same flags back, and the pending markers as address words of -1.
        s_block back;
        ASSERT_EQ(imp->getLegacyRecord(back), Tarn::eOk);
        // This time the name was allocated for the caller, to be released with std::free. The
        // holder takes it over and the structure's pointer is cleared, so it has one owner.
        std::unique_ptr<char16_t, decltype(&std::free)> backName(back.name, &std::free);
        back.name = nullptr;
        EXPECT_EQ(std::u16string(backName.get()), u"PLATE");
        // The overlay bit comes back only together with the external one: 0x2C gives 0x0C, whereas
        // 0x08 alone is masked with 0x07 and gives 0.
        EXPECT_EQ(back.flags & 0x0F, c.flags & (c.external ? 0x0Fu : 0x07u));
        EXPECT_EQ(back.flags & kLegacyResolved, c.resolved ? kLegacyResolved : 0u);
        EXPECT_EQ(back.definitionAddresses[0], -1);
        EXPECT_EQ(back.definitionAddresses[1], -1);
    }
}

TEST(BlockLegacyRecord, LinkedMarkersGiveTheDefinitionAddress)
{
    kodb::test::TestHost host;
    KoDbBlockTableRecord record;
    auto* imp = static_cast<KoDbImpBlockTableRecord*>(record.imp());
    // Set on a record whose markers are not pending, so the address is given out as it stands and
    // the second word is 0. With pending markers both words would be -1.
    imp->setLegacyDefinitionAddress(0x40);
    s_block legacy;
    ASSERT_EQ(imp->getLegacyRecord(legacy), Tarn::eOk);
    // The call allocates a name even for a record that was given none here, and the caller has to
    // free it.
    std::free(legacy.name);
    legacy.name = nullptr;
    EXPECT_EQ(legacy.definitionAddresses[0], 0x40);
    EXPECT_EQ(legacy.definitionAddresses[1], 0);
}

// The comments and the explodable flag of a block come back from a drawing file of every version the writer makes,
// the older ones keeping them in stores of their own.
TEST_F(BlockRecordTest, CommentsAndExplodableComeBackFromAFileOfEachVersion)
{
    KoDbBlockTableRecord* record = addBlock(u"KEPT");
    const KoDbObjectId blockId = record->objectId();
    ASSERT_EQ(record->setComments(u"steel beam"), Tarn::eOk);
    ASSERT_EQ(record->setExplodable(false), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        // A new database for each version, so nothing read from one file can stand in for data
        // that the next one lacks.
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // The handle is the same in each file, so one id taken before the saves finds the block in
        // all of them.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, blockId.handle()), Tarn::eOk);
        const KoDbObjectPointer<KoDbBlockTableRecord> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(std::u16string(read->comments()), u"steel beam");
        EXPECT_FALSE(read->explodable());
    }
}
