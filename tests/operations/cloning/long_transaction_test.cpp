// The work set of a long transaction.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/cloning/long_transaction.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace {

// Exercises a long transaction over a fresh database holding one block, Door, with a single line
// in it. Most tests share one path: make() adds a transaction from Door to model space, a deep
// clone copies the line out, the clone's map goes to setActiveIdMap, and createWorkSet then turns
// that map and the source ids into members. Later steps change, walk, synchronise or undo that
// work set and check membership, marks and visibility through ids. Objects are closed before
// another step opens them, since an object held for write cannot be opened again.
class LongTransactionTest : public ::testing::Test
{
protected:
    LongTransactionTest()
    {
        KoDbObject* object = nullptr;
        // The ASSERT macros return from the enclosing function and cannot be used in a
        // constructor, so a failed step here is only recorded and the next one still runs.
        EXPECT_EQ(kodbOpenKoDbObject(object, database.blockTableId(), KoDb::kForWrite), Tarn::eOk);
        auto* block = new KoDbBlockTableRecord;
        EXPECT_EQ(block->setName(u"Door"), Tarn::eOk);
        EXPECT_EQ(KoDbSymbolTable::cast(object)->add(origin, block), Tarn::eOk);
        auto* line = new KoDbLine({0, 0, 0}, {1, 0, 0});
        EXPECT_EQ(block->appendKoDbEntity(sourceLine, line), Tarn::eOk);
        // The closes run from the inside out: the line, then its block, then the block table. The
        // tests keep only ids and open the objects again when they need them.
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(block->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        space = KoDbImpDatabase::of(&database)->modelSpaceId();
    }
    // The transaction comes back still open and without a work set, with Door as the block edited
    // and model space as the place it is edited in. The caller has to close it, and a test that
    // wants to reopen it by id must close it first.
    KoDbLongTransaction* make()
    {
        auto* transaction = new KoDbLongTransaction;
        KoDbObjectId id;
        EXPECT_EQ(database.addKoDbObject(id, transaction), Tarn::eOk);
        EXPECT_EQ(transaction->setBlocks(0, origin, space), Tarn::eOk);
        return transaction;
    }
    // Reads the state through a short open for read, so nothing may hold the entity for write at
    // the time. The id must name an entity, because the result of the cast is used directly. The
    // close comes before the return so that later steps can open the entity for write.
    bool visible(KoDbObjectId id)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        const bool shown = KoDbEntity::cast(object)->visibility() == KoDb::kVisible;
        EXPECT_EQ(object->close(), Tarn::eOk);
        return shown;
    }

    // Members are constructed in the order of declaration and destroyed in reverse, so the host
    // exists before the database is built and is still there when the database is destroyed.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId origin;
    KoDbObjectId space;
    KoDbObjectId sourceLine;
};

TEST_F(LongTransactionTest, TheWorkSetHoldsTheCopiesAndHidesTheirSources)
{
    KoDbLongTransaction* transaction = make();
    KoDbLongTransWorkSetIterator* iterator = nullptr;
    // Until createWorkSet has run there is nothing to walk: the call answers eNoWorkSet and leaves
    // the pointer null.
    EXPECT_EQ(transaction->newWorkSetIterator(iterator), Tarn::eNoWorkSet);
    EXPECT_EQ(iterator, nullptr);

    // The host copies the block's line out into model space.
    KoArray<KoDbObjectId> ids;
    ids.append(sourceLine);
    // This map lives on the heap because it is handed to setActiveIdMap, and the test does not
    // delete it afterwards. The maps that stay with a test, such as those named again, are plain
    // locals.
    auto* map = new KoDbIdMapping;
    ASSERT_EQ(database.deepCloneObjects(ids, space, *map), Tarn::eOk);
    // The pair serves as both question and answer: it goes in with the source as key and a null
    // value, and compute fills in the id of the copy.
    KoDbIdPair pair(sourceLine, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map->compute(pair));
    const KoDbObjectId copy = pair.value();
    ASSERT_EQ(transaction->setActiveIdMap(map), Tarn::eOk);
    ASSERT_EQ(transaction->createWorkSet(ids, KoArray<KoDbObjectId>()), Tarn::eOk);
    // A transaction gets its work set once. A second call is refused even with the same arguments,
    // and the checks below show the first set still in place.
    EXPECT_EQ(transaction->createWorkSet(ids, KoArray<KoDbObjectId>()), Tarn::eNotNewlyCreated);

    EXPECT_TRUE(transaction->workSetHas(copy));
    EXPECT_EQ(transaction->originObject(copy), sourceLine);
    EXPECT_TRUE(kodbIsInLongTransaction(copy));
    EXPECT_FALSE(visible(sourceLine));

    // A new line of model space joins as a primary object; removing it takes it out again.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, space, KoDb::kForWrite), Tarn::eOk);
    auto* added = new KoDbLine({5, 0, 0}, {6, 0, 0});
    KoDbObjectId addedId;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(addedId, added), Tarn::eOk);
    EXPECT_EQ(added->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(transaction->addToWorkSet(addedId), Tarn::eOk);
    EXPECT_TRUE(transaction->workSetHas(addedId));
    // Only a copy has an origin. This line was drawn directly in model space and no map pairs it
    // with a source, so the answer is a null id although it is a member.
    EXPECT_TRUE(transaction->originObject(addedId).isNull());
    EXPECT_EQ(transaction->addToWorkSet(database.layerZero()), Tarn::eNotAnEntity);
    EXPECT_EQ(transaction->removeFromWorkSet(addedId), Tarn::eOk);
    EXPECT_FALSE(transaction->workSetHas(addedId));
    EXPECT_FALSE(kodbIsInLongTransaction(addedId));
    // Adding looks at the kind of object, and a layer record is no entity. Removing looks for a
    // member, so the same id gives eKeyNotFound here.
    EXPECT_EQ(transaction->removeFromWorkSet(database.layerZero()), Tarn::eKeyNotFound);
    {
        // What a drawing attached to this one holds is not edited here.
        KoDbDatabase attached(true, true);
        // A block id set here makes the second database count as an attached drawing, which is
        // what turns addToWorkSet away below. It is set back to null before the database is
        // destroyed at the closing brace.
        attached.imp()->setXrefBlockId(space);
        KoDbObject* attachedSpace = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(attachedSpace, attached.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        auto* foreign = new KoDbLine({0, 0, 0}, {1, 0, 0});
        KoDbObjectId foreignId;
        ASSERT_EQ(KoDbBlockTableRecord::cast(attachedSpace)->appendKoDbEntity(foreignId, foreign), Tarn::eOk);
        EXPECT_EQ(foreign->close(), Tarn::eOk);
        EXPECT_EQ(attachedSpace->close(), Tarn::eOk);
        EXPECT_EQ(transaction->addToWorkSet(foreignId), Tarn::eIsXRefObject);
        attached.imp()->setXrefBlockId(KoDbObjectId());
    }

    std::vector<KoDbObjectId> walked;
    // With true the walk includes removed members. The line taken out above still appears, after
    // the copy, so removal flags an entry and keeps its place in the order instead of deleting it.
    ASSERT_EQ(transaction->newWorkSetIterator(iterator, true), Tarn::eOk);
    for (; !iterator->done(); iterator->step())
        walked.push_back(iterator->objectId());
    delete iterator;
    EXPECT_EQ(walked, (std::vector<KoDbObjectId>{copy, addedId}));

    EXPECT_EQ(transaction->resetVisibility(), Tarn::eOk);
    EXPECT_TRUE(visible(sourceLine));
    // The transaction takes its name from the block being edited. The string is a new array that
    // the caller frees with delete[], unlike a layer's getName, which fills a pointer to const
    // that the caller does not free.
    char16_t* name = nullptr;
    ASSERT_EQ(transaction->getLongTransactionName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Door");
    delete[] name;

    // Erasing the transaction ends the marks; bringing it back is the undo's alone.
    EXPECT_EQ(transaction->erase(true), Tarn::eOk);
    EXPECT_FALSE(kodbIsInLongTransaction(copy));
    EXPECT_EQ(transaction->erase(false), Tarn::eCannotBeErasedByCaller);
    // Erasing does not close the object. It is still open from make() and needs its close like any
    // other.
    EXPECT_EQ(transaction->close(), Tarn::eOk);
}

// A source hidden by the work set does not hand its hidden state to a copy that a deep clone makes of it.
TEST_F(LongTransactionTest, ACloneOfAHiddenSourceComesOutVisible)
{
    KoDbLongTransaction* transaction = make();
    KoArray<KoDbObjectId> ids;
    ids.append(sourceLine);
    auto* map = new KoDbIdMapping;
    ASSERT_EQ(database.deepCloneObjects(ids, space, *map), Tarn::eOk);
    ASSERT_EQ(transaction->setActiveIdMap(map), Tarn::eOk);
    ASSERT_EQ(transaction->createWorkSet(ids, KoArray<KoDbObjectId>()), Tarn::eOk);
    ASSERT_FALSE(visible(sourceLine));

    KoDbIdMapping again;
    // This clone has to come after createWorkSet. The first one was made while the source was
    // still visible, so it could not show whether the hidden state is carried over.
    ASSERT_EQ(database.deepCloneObjects(ids, space, again), Tarn::eOk);
    KoDbIdPair pair(sourceLine, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(again.compute(pair));
    EXPECT_TRUE(visible(pair.value()));
    EXPECT_FALSE(visible(sourceLine));
    EXPECT_EQ(transaction->resetVisibility(), Tarn::eOk);
    EXPECT_EQ(transaction->close(), Tarn::eOk);
}

TEST_F(LongTransactionTest, TheReferenceIsLockedOnALayerOfItsOwn)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, space, KoDb::kForWrite), Tarn::eOk);
    auto* reference = new KoDbBlockReference({0, 0, 0}, origin);
    KoDbObjectId referenceId;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(referenceId, reference), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // A live layer of the first name makes the next one.
    ASSERT_EQ(kodbOpenKoDbObject(object, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* taken = new KoDbLayerTableRecord;
    ASSERT_EQ(taken->setName(u"0-RefEdit0"), Tarn::eOk);
    ASSERT_EQ(KoDbSymbolTable::cast(object)->add(taken), Tarn::eOk);
    EXPECT_EQ(taken->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);

    KoDbLongTransaction* transaction = make();
    EXPECT_EQ(transaction->lockBlockReference(true, KoDbObjectId()), Tarn::eNullObjectId);
    ASSERT_EQ(transaction->lockBlockReference(true, referenceId), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId locked = KoDbEntity::cast(object)->layerId();
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, locked, KoDb::kForRead), Tarn::eOk);
    const char16_t* name = nullptr;
    EXPECT_EQ(KoDbLayerTableRecord::cast(object)->getName(name), Tarn::eOk);
    // The number is the first one free: 0-RefEdit0 was filed above, so the search passes 0 and
    // settles on 1.
    EXPECT_EQ(std::u16string(name), u"0-RefEdit1");
    EXPECT_TRUE(KoDbLayerTableRecord::cast(object)->isLocked());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(transaction->lockBlockReference(true, sourceLine), Tarn::eIllegalReplacement);

    // Unlocking is given no reference, yet the right one returns to layer zero, so the transaction
    // itself remembers which reference it locked. The refused call with the line just before has
    // not disturbed that.
    ASSERT_EQ(transaction->lockBlockReference(false, KoDbObjectId()), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbEntity::cast(object)->layerId(), database.layerZero());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(locked.isErased()) << "the locked layer goes when nothing uses it";
    EXPECT_EQ(transaction->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(LongTransactionTest, SynchronisingFollowsWhatThePrimaryMembersOwnNow)
{
    KoDbLongTransaction* transaction = make();
    // An empty map is enough here, because this work set starts without any copies.
    ASSERT_EQ(transaction->setActiveIdMap(new KoDbIdMapping), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, space, KoDb::kForWrite), Tarn::eOk);
    auto* line = new KoDbLine({5, 0, 0}, {6, 0, 0});
    KoDbObjectId lineId;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(lineId, line), Tarn::eOk);
    ASSERT_EQ(line->createExtensionDictionary(), Tarn::eOk);
    const KoDbObjectId dictionary = line->extensionDictionary();
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    KoArray<KoDbObjectId> none;
    KoArray<KoDbObjectId> extra;
    extra.append(sourceLine);
    // The second list brings in objects that are not clones. The source line becomes a member
    // through it although the first list and the map are both empty.
    ASSERT_EQ(transaction->createWorkSet(none, extra), Tarn::eOk);

    ASSERT_EQ(transaction->addToWorkSet(lineId), Tarn::eOk);
    EXPECT_TRUE(transaction->workSetHas(dictionary)) << "what a member owns comes along";
    ASSERT_EQ(transaction->syncWorkSet(), Tarn::eOk);
    EXPECT_TRUE(transaction->workSetHas(dictionary));

    ASSERT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForWrite), Tarn::eOk);
    // Letting go of the dictionary changes what the line owns but not the work set, which catches
    // up only at the next syncWorkSet. The line and the extra object stay, since neither depended
    // on the dictionary.
    ASSERT_EQ(object->releaseExtensionDictionary(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(transaction->syncWorkSet(), Tarn::eOk);
    EXPECT_FALSE(transaction->workSetHas(dictionary, true)) << "what nothing owns any more leaves";
    EXPECT_TRUE(transaction->workSetHas(lineId));
    EXPECT_TRUE(transaction->workSetHas(sourceLine));
    EXPECT_EQ(transaction->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(LongTransactionTest, TheDocumentSaysWhetherABlockIsEditedInPlace)
{
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    ASSERT_NE(globals, nullptr);
    EXPECT_FALSE(kodbIsLongTransactionActive());
    EXPECT_FALSE(kodbIsLongTransSelectionRestricted());
    globals->setActiveLongTransaction(origin);
    globals->setRestrictedSelection(1);
    EXPECT_TRUE(kodbIsLongTransactionActive());
    EXPECT_TRUE(kodbIsLongTransSelectionRestricted());
    // These values belong to the current globals and not to the fixture's database, so the test
    // puts them back by hand.
    globals->setActiveLongTransaction(KoDbObjectId());
    globals->setRestrictedSelection(0);
    {
        // The guard notes the flag when it is constructed and restores it when the scope ends. The
        // 7 is set in between, so the 0 read after the brace can only come from the guard.
        SaveAndRestoreXtCheck kept;
        globals->setXrefCheckFlag(7);
    }
    EXPECT_EQ(globals->xrefCheckFlag(), 0);
}

// Each change of the work set is undone and redone by its own small record, marks included.
TEST_F(LongTransactionTest, WorkSetChangesAreUndoneAndRedoneExactly)
{
    // Recording is turned on before the transaction is made, so that the changes below have
    // something to be undone from.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    KoDbLongTransaction* made = make();
    KoArray<KoDbObjectId> ids;
    ids.append(sourceLine);
    auto* map = new KoDbIdMapping;
    ASSERT_EQ(database.deepCloneObjects(ids, space, *map), Tarn::eOk);
    ASSERT_EQ(made->setActiveIdMap(map), Tarn::eOk);
    ASSERT_EQ(made->createWorkSet(ids, KoArray<KoDbObjectId>()), Tarn::eOk);
    const KoDbObjectId transactionId = made->objectId();
    // Closed here because state() and the operations each open the transaction again by its id.
    ASSERT_EQ(made->close(), Tarn::eOk);
    std::vector<KoDbObjectId> lines;
    // Both lines are appended before the first command mark is written. Undoing the operations
    // therefore stops short of them, and their ids stay good through the whole loop.
    for (int i = 0; i < 2; ++i) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(space, KoDb::kForWrite);
        auto* line = new KoDbLine({5.0 + i, 0, 0}, {6, 1, 0});
        KoDbObjectId id;
        ASSERT_EQ(block->appendKoDbEntity(id, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
        lines.push_back(id);
    }

    using Member = std::tuple<std::uint64_t, bool, bool, bool>; // id, removed, primary, marked
    // Takes a snapshot by value, so a later change cannot alter an earlier one. It opens the
    // transaction for read and must run while nobody holds it for write. Were no iterator made,
    // the loop would be skipped and deleting the null pointer would do nothing.
    const auto state = [&] {
        std::vector<Member> members;
        KoDbObjectPointer<KoDbLongTransaction> transaction(transactionId, KoDb::kForRead);
        KoDbLongTransWorkSetIterator* iterator = nullptr;
        EXPECT_EQ(transaction->newWorkSetIterator(iterator, true, true), Tarn::eOk);
        for (; iterator && !iterator->done(); iterator->step())
            members.emplace_back(iterator->objectId().asValue(), iterator->isRemoved(), iterator->isPrimary(),
                                 kodbIsInLongTransaction(iterator->objectId()));
        delete iterator;
        return members;
    };
    // The last step differs from the first although the call is the same: by then lines[0] is an
    // entry flagged as removed, so it covers bringing a member back as well as adding a new one.
    const std::vector<std::function<Tarn::ErrorStatus(KoDbLongTransaction&)>> operations = {
        [&](KoDbLongTransaction& t) { return t.addToWorkSet(lines[0]); },
        [&](KoDbLongTransaction& t) { return t.addToWorkSet(lines[1]); },
        [&](KoDbLongTransaction& t) { return t.removeFromWorkSet(lines[0]); },
        [&](KoDbLongTransaction& t) { return t.addToWorkSet(lines[0]); },
    };
    // The list holds one more snapshot than there are operations: states[i - 1] is the set before
    // operation i and states[i] the set after it. The four operations give states[0] to states[4].
    std::vector<std::vector<Member>> states{state()};
    for (const auto& operation : operations) {
        // The mark opens a new command, so that undoCommand(1) later takes back exactly one
        // operation.
        controller.writeControl(KoDbImpUndoController::kCommand);
        KoDbObjectPointer<KoDbLongTransaction> transaction(transactionId, KoDb::kForWrite);
        ASSERT_EQ(operation(*transaction.object()), Tarn::eOk);
        // Closed explicitly, because the pointer's destructor would run only at the end of the
        // iteration, after state() has tried to open the transaction for read.
        ASSERT_EQ(transaction.close(), Tarn::eOk);
        states.push_back(state());
    }
    EXPECT_EQ(states[1].size(), 2u);
    // states[3] follows the removal of lines[0]. Index 0 is the copy and index 1 is lines[0],
    // which is still listed but flagged as removed and no longer marked.
    EXPECT_TRUE(std::get<1>(states[3][1]));
    EXPECT_FALSE(std::get<3>(states[3][1]));
    // Runs backwards, since undo takes the latest command first. For i = 4 the set goes to
    // states[3], forward to states[4] and back to states[3], which is just where the round for i =
    // 3 has to begin. The second undo also shows that a redo leaves a record that can be undone
    // again.
    for (std::size_t i = operations.size(); i > 0; --i) {
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(state(), states[i - 1]) << "undo of operation " << i;
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_EQ(state(), states[i]) << "redo of operation " << i;
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(state(), states[i - 1]) << "second undo of operation " << i;
    }
}

// Records what the work set asks to be redrawn. It keeps ids in the order of the calls and not
// entity pointers, so the lists can be compared after the entities are closed. The marker
// overrides only report success.
class Redraws : public KoDbHostGraphicsServices
{
public:
    Tarn::ErrorStatus pushMarkerOverride(KoGiSubEntityTraits*, bool, std::int64_t) override { return Tarn::eOk; }
    Tarn::ErrorStatus popMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    Tarn::ErrorStatus clearMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    void redrawEntity(const KoDbEntity* entity) override { drawn.push_back(entity->objectId()); }
    void completeRedraw(std::int32_t value) override { completions.push_back(value); }
    std::vector<KoDbObjectId> drawn;
    std::vector<std::int32_t> completions;
};

// A copy that a deep clone makes of a hidden origin object comes out visible; the work set redraws in the order
// of its block only when that block is re-sorted and the drawing says so.
TEST_F(LongTransactionTest, CopiesOfHiddenObjectsAreVisibleAndTheWorkSetRedrawsInDrawOrder)
{
    KoDbLongTransaction* transaction = make();
    KoArray<KoDbObjectId> ids;
    ids.append(sourceLine);
    auto* map = new KoDbIdMapping;
    ASSERT_EQ(database.deepCloneObjects(ids, space, *map), Tarn::eOk);
    KoDbIdPair pair(sourceLine, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map->compute(pair));
    const KoDbObjectId copy = pair.value();
    ASSERT_EQ(transaction->setActiveIdMap(map), Tarn::eOk);
    ASSERT_EQ(transaction->createWorkSet(ids, KoArray<KoDbObjectId>()), Tarn::eOk);
    ASSERT_FALSE(visible(sourceLine));

    KoDbIdMapping again;
    ASSERT_EQ(database.deepCloneObjects(ids, space, again), Tarn::eOk);
    KoDbIdPair second(sourceLine, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(again.compute(second));
    EXPECT_TRUE(visible(second.value()));
    EXPECT_FALSE(visible(sourceLine));

    // A second line of model space in the work set, and the first moved to the top of the draw order.
    KoDbObjectId other;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(space, KoDb::kForWrite);
        auto* line = new KoDbLine({5, 0, 0}, {6, 1, 0});
        ASSERT_EQ(block->appendKoDbEntity(other, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
    ASSERT_EQ(transaction->addToWorkSet(other), Tarn::eOk);
    Redraws redraws;
    // The recorder is a local while the host belongs to the fixture and outlives it, so the host
    // must be given null again before the test ends.
    host.setGraphicsServices(&redraws);
    host.setWorkingDatabase(&database);
    const std::int16_t sortEnts = database.sortEnts();
    transaction->regenWorkSetWithDrawOrder();
    EXPECT_TRUE(redraws.drawn.empty()); // no draw-order table yet
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(space, KoDb::kForWrite);
        KoDbSortentsTable* table = nullptr;
        ASSERT_EQ(block->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
        KoArray<KoDbObjectId> top;
        // The copy was appended before the other line, so plain block order would be copy, other.
        // Moving it to the top reverses the two, which lets the result tell draw order from the
        // order of appending.
        top.append(copy);
        ASSERT_EQ(table->moveToTop(top), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    // Only the bit of value 16 is switched and the rest of the setting is kept. The table exists
    // by now, so an empty result here shows that the table alone is not enough.
    ASSERT_EQ(database.setSortEnts(static_cast<std::int16_t>(sortEnts & ~16)), Tarn::eOk);
    transaction->regenWorkSetWithDrawOrder();
    EXPECT_TRUE(redraws.drawn.empty());
    ASSERT_EQ(database.setSortEnts(static_cast<std::int16_t>(sortEnts | 16)), Tarn::eOk);
    transaction->regenWorkSetWithDrawOrder();
    // The work-set members of the block in its draw order (the copy on top, so last), the second copy and the
    // unrelated entities left out.
    EXPECT_EQ(redraws.drawn, (std::vector<KoDbObjectId>{other, copy}));
    // Neither list is cleared between the three calls, so these two values are the total for all
    // of them. The calls that drew nothing added no completion either.
    EXPECT_EQ(redraws.completions, (std::vector<std::int32_t>{1, 1}));
    host.setGraphicsServices(nullptr);
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(transaction->resetVisibility(), Tarn::eOk);
    EXPECT_EQ(transaction->erase(true), Tarn::eOk);
    EXPECT_EQ(transaction->close(), Tarn::eOk);
}

} // namespace

namespace {

// The mark goes on and off objects of the two blocks only; an object owned elsewhere keeps what it has.
TEST_F(LongTransactionTest, TheMarkIsSetOnlyOnObjectsOfTheTwoBlocks)
{
    KoDbLongTransaction* transaction = make();
    KoDbObjectPointer<KoDbBlockTableRecord> model(space, KoDb::kForWrite);
    auto* line = new KoDbLine({5, 0, 0}, {6, 0, 0});
    KoDbObjectId lineId;
    ASSERT_EQ(model->appendKoDbEntity(lineId, line), Tarn::eOk);
    // The dictionary belongs to the line and not directly to model space, which makes it the
    // object owned elsewhere that is tried further down.
    ASSERT_EQ(line->createExtensionDictionary(), Tarn::eOk);
    const KoDbObjectId dictionary = line->extensionDictionary();
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(model.close(), Tarn::eOk);
    // One line from each block: lineId lies in model space and sourceLine in Door.
    for (const KoDbObjectId id : {lineId, sourceLine}) {
        ASSERT_EQ(transaction->setLongTransBit(id, true), Tarn::eOk);
        EXPECT_TRUE(kodbIsInLongTransaction(id));
        ASSERT_EQ(transaction->setLongTransBit(id, false), Tarn::eOk);
        EXPECT_FALSE(kodbIsInLongTransaction(id));
    }
    // The call still answers eOk when it leaves the object alone, so the status does not tell
    // whether the mark changed. Only kodbIsInLongTransaction does.
    ASSERT_EQ(transaction->setLongTransBit(dictionary, true), Tarn::eOk);
    EXPECT_FALSE(kodbIsInLongTransaction(dictionary));
    // An object that cannot be opened answers the open's status.
    EXPECT_EQ(transaction->setLongTransBit(KoDbObjectId::kNull, true), Tarn::eNullObjectId);
    // Holding the line for write keeps setLongTransBit from opening it. The test asks only for
    // some failure, not a particular status, and for the mark to stay off. The mark itself can be
    // read while the line is held.
    KoDbObjectPointer<KoDbEntity> held(lineId, KoDb::kForWrite);
    EXPECT_NE(transaction->setLongTransBit(lineId, true), Tarn::eOk);
    EXPECT_FALSE(kodbIsInLongTransaction(lineId));
    EXPECT_EQ(held.close(), Tarn::eOk);
    EXPECT_EQ(transaction->close(), Tarn::eOk);
}

} // namespace
