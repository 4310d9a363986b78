// A new block's first close when memory runs out: the frame of block begin and block end is made whole or not at
// all. This program counts every allocation; a build whose objects come from the library's own heaps makes none in
// this close, and skips.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "support/allocations/counting_allocator.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

// The handles of the drawing's objects that an open for write finds still open.
std::vector<std::uint64_t> objectsLeftOpen(KoDbDatabase& database)
{
    std::vector<std::uint64_t> open;
    for (std::uint64_t handle = 1; handle < database.handseed().value(); ++handle) {
        KoDbObjectId id;
        if (database.getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk || id.isNull() || id.isErased())
            continue;
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForWrite);
        if (status == Tarn::eOk)
            (void)object->close();
        else if (status == Tarn::eWasOpenForRead || status == Tarn::eWasOpenForWrite ||
                 status == Tarn::eWasOpenForNotify)
            open.push_back(handle);
    }
    return open;
}

// Whether the block has both markers, each a marker of its kind owned by the block.
void expectWholeFrame(KoDbObjectId block)
{
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    const KoDbObjectId begin = record->blockImp()->blockBeginId();
    const KoDbObjectId end = record->blockImp()->blockEndId();
    ASSERT_FALSE(begin.isNull());
    ASSERT_FALSE(end.isNull());
    EXPECT_NE(begin, end);
    KoDbObjectPointer<KoDbBlockBegin> first(begin, KoDb::kForRead);
    KoDbObjectPointer<KoDbBlockEnd> last(end, KoDb::kForRead);
    ASSERT_EQ(first.status(), Tarn::eOk);
    ASSERT_EQ(last.status(), Tarn::eOk);
    EXPECT_EQ(first->ownerId(), block);
    EXPECT_EQ(last->ownerId(), block);
}

// The entities of a record outside a drawing die with it, also when memory has run out: a destructor that asked for
// memory to walk them would end the process.
TEST(BlockFrameFailedAllocation, ARecordOutsideADrawingIsDeletedWithNoMemoryLeft)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    auto* record = new KoDbBlockTableRecord;
    for (int at = 0; at < 300; ++at)
        ASSERT_EQ(record->appendKoDbEntity(new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0))), Tarn::eOk);
    ScopedLastingAllocationFault fault(1);
    delete record;
    EXPECT_FALSE(fault.failed());
}

// Any allocation of a new block's first close that throws, with undo recorded: the close lets the failure out or
// ends, and leaves no object open; the next close of the block makes the frame it lacks, and the drawing is saved
// and read back with it. Before, a block begin made just before its block end could not be made stayed open for
// write for good.
TEST(BlockFrameFailedAllocation, AFirstCloseThatRunsOutOfMemoryLeavesNothingOpenAndALaterCloseMakesTheFrame)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    TempFolder folder;
    int thrown = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase database{true, true};
        database.disableUndoRecording(false);
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(u"FRAME"), Tarn::eOk);
        KoDbObjectId block;
        ASSERT_EQ(table->add(block, record), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        bool fired = false;
        {
            ScopedAllocationFault fault(nth);
            try {
                (void)record->close();
            } catch (const std::bad_alloc&) {
                ++thrown;
            }
            fired = fault.failed();
        }
        ASSERT_EQ(objectsLeftOpen(database), std::vector<std::uint64_t>{});
        {
            KoDbObjectPointer<KoDbBlockTableRecord> again(block, KoDb::kForWrite);
            ASSERT_EQ(again.status(), Tarn::eOk);
        }
        expectWholeFrame(block);
        const std::u16string name = folder.file("frame.zsf");
        ASSERT_EQ(database.saveAs(name.c_str()), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId read;
        ASSERT_EQ(back.getKoDbObjectId(read, false, block.handle()), Tarn::eOk);
        expectWholeFrame(read);
        if (!fired) {
            if (nth == 1)
                GTEST_SKIP() << "a close takes its objects from the library's own heaps in this build";
            break;
        }
    }
    EXPECT_GE(thrown, 1);
}

} // namespace

// Ids put into a block's draw order, with its table and without, when the output's growth finds no memory: the
// answer is eOutOfMemory with the output as it was, or eOk with every id; before, the output came out short, or
// empty, with eOk.
TEST(DrawOrderFailedAllocation, SortedIdsAreWholeOrAFailureWithTheOutputAsItWas)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbDatabase database{true, true};
    const KoDbObjectId block = addBlock(database, u"ORDER");
    KoArray<KoDbObjectId> input;
    for (int at = 0; at < 40; ++at)
        input.append(appendToBlock(block, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0))));
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        KoDbSortentsTable* table = nullptr;
        ASSERT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
        KoArray<KoDbObjectId> first;
        first.append(input[0]);
        ASSERT_EQ(table->moveToTop(first), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    const KoDbObjectId earlier = input[1];
    for (const bool withTable : {false, true}) {
        SCOPED_TRACE(withTable ? "with a table" : "without a table");
        int failures = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            KoArray<KoDbObjectId> sorted(1);
            sorted.append(earlier);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                ScopedNothrowAllocationFault fault(nth);
                status = sortIdsByDrawOrder(input, sorted, withTable ? block : KoDbObjectId());
                fired = fault.failed();
            }
            if (status != Tarn::eOk) {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                ASSERT_EQ(sorted.length(), 1);
                EXPECT_EQ(sorted[0], earlier);
            } else {
                ASSERT_EQ(sorted.length(), withTable ? 41 : 40);
                if (withTable) {
                    EXPECT_EQ(sorted[0], earlier);
                    EXPECT_EQ(sorted.last(), input[0]) << "the entity moved to the top is drawn last";
                } else {
                    EXPECT_TRUE(sorted == input);
                }
            }
            if (!fired)
                break;
        }
        EXPECT_GT(failures, 0) << "the sweep reached no growth of the output";
    }
}

namespace {

// What the exchange of two blocks' contents moves: each entity's owner, each block's comments, extension dictionary
// and attribute definition flag, and each dictionary's owner.
struct SwapState
{
    KoDbObjectId ownerOfFirstLine;
    KoDbObjectId ownerOfSecondLine;
    std::u16string firstComments;
    std::u16string secondComments;
    KoDbObjectId firstDictionary;
    KoDbObjectId secondDictionary;
    KoDbObjectId ownerOfFirstDictionary;
    KoDbObjectId ownerOfSecondDictionary;
    bool firstHasDefinitions = false;
    bool secondHasDefinitions = false;
    std::u16string firstData;
    std::u16string secondData;
    bool operator==(const SwapState&) const = default;
};

constexpr const char16_t* kSwapApplication = u"SWAPAPP";

// The text a block's extended data holds under the test's application; empty without any.
std::u16string dataOf(const KoDbObject& block)
{
    resbuf* data = block.xData(kSwapApplication);
    std::u16string text;
    for (const resbuf* item = data; item; item = item->rbnext)
        if (item->restype == 1000)
            text = item->resval.rstring;
    (void)koutRelRb(data);
    return text;
}

KoDbObjectId ownerOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    return object.status() == Tarn::eOk ? object->ownerId() : KoDbObjectId();
}

SwapState swapStateOf(KoDbObjectId first, KoDbObjectId second, KoDbObjectId firstLine, KoDbObjectId secondLine)
{
    SwapState state;
    state.ownerOfFirstLine = ownerOf(firstLine);
    state.ownerOfSecondLine = ownerOf(secondLine);
    KoDbObjectPointer<KoDbBlockTableRecord> a(first, KoDb::kForRead);
    KoDbObjectPointer<KoDbBlockTableRecord> b(second, KoDb::kForRead);
    if (a.status() != Tarn::eOk || b.status() != Tarn::eOk)
        return state;
    state.firstComments = a->comments();
    state.secondComments = b->comments();
    state.firstDictionary = a->extensionDictionary();
    state.secondDictionary = b->extensionDictionary();
    state.firstHasDefinitions = a->hasAttributeDefinitions();
    state.secondHasDefinitions = b->hasAttributeDefinitions();
    state.firstData = dataOf(*a);
    state.secondData = dataOf(*b);
    (void)a.close();
    (void)b.close();
    state.ownerOfFirstDictionary = ownerOf(state.firstDictionary);
    state.ownerOfSecondDictionary = ownerOf(state.secondDictionary);
    return state;
}

// Which of the two blocks of an exchange have an extension dictionary, which extended data.
struct SwapExtras
{
    bool firstDictionary = true;
    bool secondDictionary = true;
    bool firstData = false;
    bool secondData = false;
};

// Two blocks, the first with a line and an attribute definition, the second with a line; each with comments and,
// as asked, an extension dictionary and extended data.
struct SwapDrawing
{
    KoDbObjectId first;
    KoDbObjectId second;
    KoDbObjectId firstLine;
    KoDbObjectId secondLine;

    void build(KoDbDatabase& database, SwapExtras extras = SwapExtras())
    {
        ASSERT_TRUE(kodb::registerApplication(&database, kSwapApplication));
        first = addBlock(database, u"FIRST");
        second = addBlock(database, u"SECOND");
        firstLine = appendToBlock(first, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
        auto* definition = new KoDbAttributeDefinition;
        ASSERT_EQ(definition->setTag(u"TAG"), Tarn::eOk);
        (void)appendToBlock(first, definition);
        secondLine = appendToBlock(second, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0)));
        const struct
        {
            KoDbObjectId block;
            const char16_t* comments;
            bool dictionary;
            bool data;
        } blocks[] = {{first, u"first block", extras.firstDictionary, extras.firstData},
                      {second, u"second block", extras.secondDictionary, extras.secondData}};
        for (const auto& each : blocks) {
            KoDbObjectPointer<KoDbBlockTableRecord> record(each.block, KoDb::kForWrite);
            ASSERT_EQ(record.status(), Tarn::eOk);
            ASSERT_EQ(record->setComments(each.comments), Tarn::eOk);
            if (each.dictionary) {
                ASSERT_EQ(record->createExtensionDictionary(), Tarn::eOk);
            }
            if (each.data) {
                resbuf* data = koutBuildList(1001, kSwapApplication, 1000, each.comments, RTNONE);
                ASSERT_EQ(record->setXData(data), Tarn::eOk);
                (void)koutRelRb(data);
            }
        }
        const SwapState before = state();
        ASSERT_EQ(before.ownerOfFirstLine, first);
        ASSERT_TRUE(before.firstHasDefinitions);
        ASSERT_EQ(before.secondDictionary.isNull(), !extras.secondDictionary);
        ASSERT_EQ(before.firstData.empty(), !extras.firstData);
    }

    SwapState state() const { return swapStateOf(first, second, firstLine, secondLine); }

    // The state once the whole exchange is done.
    SwapState swapped(const SwapState& before) const
    {
        SwapState state = before;
        std::swap(state.ownerOfFirstLine, state.ownerOfSecondLine);
        std::swap(state.firstComments, state.secondComments);
        std::swap(state.firstDictionary, state.secondDictionary);
        state.ownerOfFirstDictionary = state.firstDictionary.isNull() ? KoDbObjectId() : first;
        state.ownerOfSecondDictionary = state.secondDictionary.isNull() ? KoDbObjectId() : second;
        std::swap(state.firstData, state.secondData);
        std::swap(state.firstHasDefinitions, state.secondHasDefinitions);
        return state;
    }
};

// Which blocks of the exchange have an extension dictionary and which extended data.
const struct
{
    const char* name;
    SwapExtras extras;
} kSwapCases[] = {
    {"both with a dictionary", {true, true, false, false}},
    {"only the first with a dictionary", {true, false, false, false}},
    {"only the second with a dictionary", {false, true, false, false}},
    {"only the first with extended data", {false, false, true, false}},
    {"only the second with extended data", {false, false, false, true}},
    {"both with extended data, the first with a dictionary", {true, false, true, true}},
};

} // namespace

// Exchanging two blocks' contents moves the entities, comments, extension dictionaries, extended data and attribute
// definition flags together; undo takes the whole exchange back and redo repeats it.
TEST(BlockSwap, AnExchangeMovesWhatBelongsToTheContentsAndUndoAndRedoTakeItWhole)
{
    TestHost host;
    for (const auto& each : kSwapCases) {
        SCOPED_TRACE(each.name);
        KoDbDatabase database{true, true};
        SwapDrawing drawing;
        ASSERT_NO_FATAL_FAILURE(drawing.build(database, each.extras));
        const SwapState before = drawing.state();
        auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        controller.writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(kodbSwapBlockEntities(drawing.first, drawing.second), Tarn::eOk);
        EXPECT_TRUE(drawing.state() == drawing.swapped(before));
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_TRUE(drawing.state() == before) << "undo left the exchange in part";
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_TRUE(drawing.state() == drawing.swapped(before)) << "redo left the exchange in part";
    }
}

// Exchanging two blocks' contents when an allocation throws, with undo recorded: the blocks and their entities are
// as they were, or the whole exchange is done, each entity owned by the block that holds it and each extension
// dictionary by the block that now has it.
TEST(BlockSwapFailedAllocation, AnExchangeThatRunsOutOfMemoryIsWholeOrNotDone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    for (const auto& each : kSwapCases) {
        SCOPED_TRACE(each.name);
        int thrown = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            KoDbDatabase database{true, true};
            database.disableUndoRecording(false);
            SwapDrawing drawing;
            ASSERT_NO_FATAL_FAILURE(drawing.build(database, each.extras));
            const KoDbObjectId first = drawing.first;
            const KoDbObjectId second = drawing.second;
            const SwapState before = drawing.state();
            const SwapState swapped = drawing.swapped(before);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                ScopedAllocationFault fault(nth);
                try {
                    status = kodbSwapBlockEntities(first, second);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                    ++thrown;
                }
                fired = fault.failed();
            }
            EXPECT_EQ(objectsLeftOpen(database), std::vector<std::uint64_t>{});
            const SwapState after = drawing.state();
            if (status == Tarn::eOk)
                EXPECT_TRUE(after == swapped) << "answered eOk with the exchange not whole";
            else
                EXPECT_TRUE(after == before) << "answered " << status << " with the blocks changed";
            if (!fired) {
                ASSERT_EQ(status, Tarn::eOk);
                if (nth == 1)
                    GTEST_SKIP() << "an exchange takes its memory from the library's own heaps in this build";
                break;
            }
        }
        EXPECT_GE(thrown, 1);
    }
}
