/*
 * Exercises dynamic block references against small in-memory drawings: whether a block is dynamic,
 * the contexts that read and edit its graph, the representations that give a reference its own
 * copies, the pairing of graph elements with authoring entities, and the edit history. Tests that
 * need a drawing build a DynamicDrawing, open what they use by id, and wrap the open reference in
 * a context or pass it to the representation. The pointers stay open until closed by hand, and
 * several tests depend on that: an object left open makes a later open fail, and some updates run
 * when an object is closed. Statuses are compared exactly because callers tell the causes of a
 * failure apart by them.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/dynblocks/insertion_points.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names the entry in a block's extension dictionary where the graph is looked up. The graph's
// creation, its opens and the contexts have to pass the same key, or a context finds no graph on
// the block.
constexpr const char16_t* kKey = u"TARN_ENHANCEDBLOCK";

// A block whose graph holds one linear parameter, and a reference of it in model space.
struct DynamicDrawing
{
    // The host is declared ahead of the database because members are built in this order and
    // destroyed in reverse: it is there before the database is made and still there while the
    // database goes.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId reference;

    // The checks are EXPECT because gtest's fatal assertions cannot be used in a constructor. A
    // step that fails here is reported, but the constructor goes on.
    DynamicDrawing()
    {
        block = kodb::test::addBlock(database, u"Door");
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kKey), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kKey, graph, KoDb::kForWrite), Tarn::eOk);
        auto* parameter = new KoDbBlockLinearParameter;
        std::uint32_t nodeId = 0;
        // Once the graph has taken the node, the parameter is an open object of the drawing. It is
        // therefore named and closed here, never deleted, and it is closed before the graph and
        // the block that hold it.
        EXPECT_EQ(graph->addNode(parameter, nodeId), Tarn::eOk);
        EXPECT_EQ(parameter->setName(u"Width"), Tarn::eOk);
        EXPECT_EQ(parameter->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        // The reference stands at the origin with its default scale and shows the definition
        // itself. It gets a block of its own when a test creates a representation for it.
        reference = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    }
};

// A block without a graph and the null id both answer false, so a caller can ask about any id
// without checking it first.
TEST(DynamicBlockReference, ARecordWithAGraphOfNodesIsADynamicBlock)
{
    DynamicDrawing drawing;
    EXPECT_TRUE(KoDbDynBlockReference::isDynamicBlock(drawing.block));
    const KoDbObjectId plain = kodb::test::addBlock(drawing.database, u"Plain");
    EXPECT_FALSE(KoDbDynBlockReference::isDynamicBlock(plain));
    EXPECT_FALSE(KoDbDynBlockReference::isDynamicBlock(KoDbObjectId::kNull));

    // The view is made from the id of a closed reference, so the caller needs no open pointer to
    // ask these questions.
    KoDbDynBlockReference view(drawing.reference);
    EXPECT_TRUE(view.isDynamicBlock());
    EXPECT_EQ(view.blockId(), drawing.reference);
    // A reference that shows its definition directly has no anonymous block.
    EXPECT_EQ(view.dynamicBlockTableRecord(), drawing.block);
    EXPECT_TRUE(view.anonymousBlockTableRecord().isNull());
    // There is no representation to discard here, and both calls answer eOk instead of reporting
    // that they had nothing to do.
    EXPECT_EQ(view.resetBlock(), Tarn::eOk);
    EXPECT_EQ(view.convertToStaticBlock(), Tarn::eOk);
}

// A context takes its graph from the definition: a block without one answers eInvalidInput, one whose entry under
// the key holds no graph answers the failure of the graph's open.
TEST(BlockRefContext, TheGraphIsTakenFromTheDefinitionOrItsAbsenceToldApartFromAFailure)
{
    DynamicDrawing drawing;
    {
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForRead), Tarn::eOk);
        KoDbBlockRefContext context(reference, kKey);
        // acquireGraph is called on the implementation object because it gives the status itself,
        // whereas isEnhancedBlock reduces any failure to false.
        EXPECT_EQ(context.imp()->acquireGraph(), Tarn::eOk);
        EXPECT_EQ(reference->close(), Tarn::eOk);
    }
    // Makes a block, optionally with a foreign object under the graph's key, then a reference of
    // it, and returns what acquireGraph answers. The checks inside are EXPECT because a fatal
    // assertion returns without a value, which a lambda returning a status does not allow. Each
    // call passes a block name of its own.
    const auto statusFor = [&](const char16_t* name, bool withEntry) {
        const KoDbObjectId block = kodb::test::addBlock(drawing.database, name);
        if (withEntry) {
            KoDbBlockTableRecord* record = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
            EXPECT_EQ(record->createExtensionDictionary(), Tarn::eOk);
            KoDbDictionary* extension = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(extension, record->extensionDictionary(), KoDb::kForWrite), Tarn::eOk);
            // An xrecord is a valid dictionary entry of the wrong class. The lookup by key
            // therefore succeeds and the failure comes from opening the entry as a graph, which
            // gives eWrongObjectType and not the eInvalidInput of a missing entry.
            auto* notAGraph = new KoDbXrecord;
            KoDbObjectId added;
            // setAt puts the xrecord into the drawing and leaves it open, so it is closed
            // afterwards and not deleted.
            EXPECT_EQ(extension->setAt(kKey, notAGraph, added), Tarn::eOk);
            EXPECT_EQ(notAGraph->close(), Tarn::eOk);
            EXPECT_EQ(extension->close(), Tarn::eOk);
            EXPECT_EQ(record->close(), Tarn::eOk);
        }
        const KoDbObjectId id =
            kodb::test::appendToBlock(drawing.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
        KoDbBlockReference* reference = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(reference, id, KoDb::kForRead), Tarn::eOk);
        KoDbBlockRefContext context(reference, kKey);
        // The status is kept in a local so that the reference can be closed before the lambda
        // returns.
        const Tarn::ErrorStatus status = context.imp()->acquireGraph();
        // Passing false leaves the scale out of the question, so the negative answer rests on the
        // graph alone.
        EXPECT_FALSE(context.isEnhancedBlock(false));
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return status;
    };
    EXPECT_EQ(statusFor(u"Plain", false), Tarn::eInvalidInput);
    EXPECT_EQ(statusFor(u"Other", true), Tarn::eWrongObjectType);
}

// The view remembers that it was made without a reference: an operation answers the stored
// eNullObjectPointer, a query answers false, and the list of properties comes back empty.
TEST(DynamicBlockReference, AViewOfAMissingReferenceKeepsItsFailure)
{
    // The cast selects the constructor taking a reference pointer; a view can be made from an
    // object id as well.
    KoDbDynBlockReference none(static_cast<KoDbBlockReference*>(nullptr));
    EXPECT_FALSE(none.isDynamicBlock());
    EXPECT_EQ(none.resetBlock(), Tarn::eNullObjectPointer);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    none.getBlockProperties(properties);
    EXPECT_EQ(properties.length(), 0);
}

// Registrations are counted. Two registrations need two calls to end them, and a third call finds
// no entry. Between them, a context is handed out as long as the reference is registered and open.
TEST(BlockRefContextCache, ARegisteredReferenceKeepsItsContextUntilTheLastRegistrationEnds)
{
    DynamicDrawing drawing;
    KoDbCachedBlockRefContext* handle = nullptr;
    // The reference is closed here too, yet the answer is eKeyNotFound and not eNotOpenForRead: a
    // missing registration is reported ahead of the open state.
    EXPECT_EQ(KoDbCachedBlockRefContext::getCachedContext(drawing.reference, handle), Tarn::eKeyNotFound);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(KoDbCachedBlockRefContext::registerBlockInCache(drawing.reference), Tarn::eOk);
    // The count goes to 2 here, the first unregister brings it to 1, which still keeps the
    // context, and the last one at the end of the test brings it to 0.
    ASSERT_EQ(KoDbCachedBlockRefContext::registerBlockInCache(drawing.reference), Tarn::eOk);
    // A closed reference hands out no context.
    EXPECT_EQ(KoDbCachedBlockRefContext::getCachedContext(drawing.reference, handle), Tarn::eNotOpenForRead);
    EXPECT_EQ(KoDbCachedBlockRefContext::unregisterBlockInCache(drawing.reference), Tarn::eOk);
    {
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForRead), Tarn::eOk);
        // The cache does not open the reference for the caller. The same call failed while it was
        // closed and succeeds now that the test holds it open for read.
        ASSERT_EQ(KoDbCachedBlockRefContext::getCachedContext(drawing.reference, handle), Tarn::eOk);
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(handle->context()->isEnhancedBlock());
        KoArray<KoDbBlockParamNodeRef> parameters;
        EXPECT_EQ(handle->context()->getParameterList(parameters), Tarn::eOk);
        ASSERT_EQ(parameters.length(), 1);
        EXPECT_EQ(parameters[0].name, KoString(u"Width"));
        // The handle belongs to the caller and is deleted while the reference is still open.
        // Deleting it does not end the registration: the unregister that follows still finds the
        // entry and answers eOk.
        delete handle;
        EXPECT_EQ(reference->close(), Tarn::eOk);
    }
    EXPECT_EQ(KoDbCachedBlockRefContext::unregisterBlockInCache(drawing.reference), Tarn::eOk);
    EXPECT_EQ(KoDbCachedBlockRefContext::unregisterBlockInCache(drawing.reference), Tarn::eKeyNotFound);
}

TEST(BlockRefContext, OnlyPlainBlockReferencesAreEvaluated)
{
    DynamicDrawing drawing;
    KoDbBlockRefContext context;
    // A refused reference leaves the context empty. After both refusals it is not an enhanced
    // block, and evaluation answers eNotApplicable instead of reaching for a reference that is not
    // there.
    EXPECT_EQ(context.setBlockReference(nullptr), Tarn::eInvalidInput);
    KoDbMInsertBlock array;
    // An array of blocks converts to a plain reference pointer, so the compiler accepts it and the
    // class has to be checked at run time.
    EXPECT_EQ(context.setBlockReference(&array), Tarn::eWrongObjectType);
    EXPECT_FALSE(context.isEnhancedBlock());
    EXPECT_EQ(context.evaluateActiveNode(), Tarn::eNotApplicable);
}

} // namespace

namespace {

// The two arrays are filled beforehand with one entry each. Their lengths staying at 1 shows both
// that the call added nothing and that it did not clear what the caller had collected.
TEST(BlockInsertionPoints, BlocksOfferOnlyTheirCyclingGripsAndKeepWhatTheArraysHeld)
{
    DynamicDrawing drawing;
    KoDbImpBlockInsertionPoints insertion;
    KoArray<KoGePoint3d> points;
    KoArray<KoGeVector3d> directions;
    points.append(KoGePoint3d(9, 9, 9));
    directions.append(KoGeVector3d());
    // A missing block is a failure, while a dynamic block without cycling grips, tested next, is a
    // success that offers nothing.
    EXPECT_EQ(insertion.getInsertionPoints(nullptr, nullptr, points, directions), Tarn::eNullObjectPointer);

    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForRead), Tarn::eOk);
    // The graph holds a parameter and no grip.
    EXPECT_EQ(insertion.getInsertionPoints(block, nullptr, points, directions), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
    EXPECT_EQ(directions.length(), 1);
    ASSERT_EQ(block->close(), Tarn::eOk);

    KoDbBlockTableRecord* plain = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(plain, kodb::test::addBlock(drawing.database, u"Plain"), KoDb::kForRead), Tarn::eOk);
    // Any failure will do here: the test fixes that a block without a graph is not answered with
    // eOk, not which status it gets.
    EXPECT_NE(insertion.getInsertionPoints(plain, nullptr, points, directions), Tarn::eOk);
    ASSERT_EQ(plain->close(), Tarn::eOk);
}

} // namespace

namespace {

// The actions change the reference's own copies on a locked layer as well.
TEST(BlockRepresentation, EntitiesOnALockedLayerAreOpenedForTheActions)
{
    DynamicDrawing drawing;
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(drawing.database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    layer->setIsLocked(true);
    const KoDbObjectId locked = kodb::test::addRecord(*layers, layer);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    // The line goes onto the locked layer before the representation is made, so that the copy the
    // actions are to change lies on that layer as well.
    ASSERT_EQ(line->setLayer(locked), Tarn::eOk);
    const KoDbObjectId original = kodb::test::appendToBlock(drawing.block, line);
    // The representation is a protocol extension looked up on the class of references, not a part
    // of one reference. That is why each of its calls is given the reference it is about, and why
    // the tests never delete it.
    KoDbBlockRepresentation* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    ASSERT_NE(representation, nullptr);

    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForWrite), Tarn::eOk);
    // The reference is open for write because this call makes it show another block. The context
    // is made afterwards, so it finds the copies in place.
    ASSERT_EQ(representation->createRepresentation(reference), Tarn::eOk);
    KoDbBlockRepresentationContext context(reference);
    // Both ways to the copies are tried, the list of them all and the search by original. With one
    // line in the block each has to give the same single copy, open for write.
    for (const bool all : {true, false}) {
        KoArray<KoDbEntity*> copies;
        EXPECT_EQ(all ? context.getAllEntities(KoDb::kForWrite, false, copies)
                      : context.getEntitiesForObject(original, KoDb::kForWrite, false, copies),
                  Tarn::eOk);
        ASSERT_EQ(copies.length(), 1);
        EXPECT_TRUE(copies[0]->isWriteEnabled());
        // The copy is closed within the pass: left open for write, it would make the second pass
        // fail to open the same entity.
        EXPECT_EQ(copies[0]->close(), Tarn::eOk);
    }
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// The copies are listed by a walk of the representation block; a walk whose last copy does not open answers why,
// and lists them all once it opens.
TEST(BlockRepresentation, ListingTheCopiesAnswersALastCopyThatDoesNotOpen)
{
    DynamicDrawing drawing;
    // The lookups below ask for this first line, while the copy that will not open is the last one
    // walked. A lookup therefore fails for a copy other than the one it was asked about, because
    // the walk covers the whole block.
    const KoDbObjectId line =
        kodb::test::appendToBlock(drawing.block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    (void)kodb::test::appendToBlock(drawing.block, new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    KoDbBlockRepresentation* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    ASSERT_NE(representation, nullptr);
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(representation->createRepresentation(reference), Tarn::eOk);
    KoDbObjectId last;
    {
        KoDbBlockTableRecord* shown = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(shown, reference->blockTableRecord(), KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(shown->newIterator(raw), Tarn::eOk);
        // The iterator from newIterator belongs to the caller, and the smart pointer frees it even
        // when an assertion leaves the test early.
        const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        // Each step overwrites the same id, so after the loop it holds the last copy of the walk.
        for (; !walk->done(); walk->step())
            ASSERT_EQ(walk->getEntityId(last), Tarn::eOk);
        ASSERT_EQ(shown->close(), Tarn::eOk);
    }
    KoDbEntity* held = nullptr;
    // A writer excludes other opens, so holding the last copy like this makes the walk's own open
    // of it answer eWasOpenForWrite.
    ASSERT_EQ(kodbOpenKoDbObject(held, last, KoDb::kForWrite), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    {
        KoDbBlockRepresentationContext context(reference);
        EXPECT_EQ(context.imp()->getMappedEntityIds(line, ids), Tarn::eWasOpenForWrite);
        // The incomplete list must not count as built, or later lookups would take a partial list
        // for the full one.
        EXPECT_FALSE(context.cacheBuilt());
    }
    ASSERT_EQ(held->close(), Tarn::eOk);
    {
        // A new context is used so that nothing from the failed walk can have a part in the
        // answer.
        KoDbBlockRepresentationContext context(reference);
        EXPECT_EQ(context.imp()->getMappedEntityIds(line, ids), Tarn::eOk);
        // The array is the one that the failed lookup was given, so a length of 1 also shows that
        // no id from that attempt is left in it.
        EXPECT_EQ(ids.length(), 1);
    }
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// Follows one reference through the life of a representation: creation, lookup by tag, an added
// and a removed entity, the answers of the dynamic block views, and the return to the definition.
// The reference stays open for write throughout, since the first and the last step change the
// block it shows.
TEST(BlockRepresentation, AReferenceGetsATaggedCopyOfItsDefinitionAndCanGoBack)
{
    DynamicDrawing drawing;
    const KoDbObjectId line =
        kodb::test::appendToBlock(drawing.block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    KoDbBlockRepresentation* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    ASSERT_NE(representation, nullptr);

    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForWrite), Tarn::eOk);
    EXPECT_FALSE(representation->hasRepresentation(reference));
    ASSERT_EQ(representation->createRepresentation(reference), Tarn::eOk);
    // A second creation is refused and does not replace the first, so copies already changed are
    // not lost by asking twice.
    EXPECT_EQ(representation->createRepresentation(reference), Tarn::eAlreadyHasRepresentation);
    EXPECT_TRUE(representation->hasRepresentation(reference));
    // The definition can still be found from a reference that no longer shows it, which is what
    // makes the way back possible.
    EXPECT_EQ(representation->originalBlockTableRecord(reference), drawing.block);
    EXPECT_NE(reference->blockTableRecord(), drawing.block);

    // The copy of the line is found by the line's tag.
    KoDbBlockRepresentationContext context(reference);
    KoArray<KoDbEntity*> copies;
    EXPECT_EQ(context.getEntitiesForObject(line, KoDb::kForRead, false, copies), Tarn::eOk);
    ASSERT_EQ(copies.length(), 1);
    EXPECT_NE(copies[0]->objectId(), line);
    EXPECT_EQ(copies[0]->isA(), KoDbLine::desc());
    EXPECT_EQ(copies[0]->close(), Tarn::eOk);

    // An entity added for the line stands for it too, and goes again when it is removed.
    auto* added = new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0));
    // The call appends the line to the drawing and tags it for the original. It has an object id
    // from here on and is closed, not deleted.
    ASSERT_EQ(context.addEntityForObject(added, line), Tarn::eOk);
    const KoDbObjectId addedId = added->objectId();
    ASSERT_EQ(added->close(), Tarn::eOk);
    // The array still holds the pointer to the copy closed above. It is emptied so that the next
    // count is of this call alone and no closed entity is closed again.
    copies.setLogicalLength(0);
    EXPECT_EQ(context.getEntitiesForObject(line, KoDb::kForRead, false, copies), Tarn::eOk);
    EXPECT_EQ(copies.length(), 2);
    for (int i = 0; i < copies.length(); ++i)
        EXPECT_EQ(copies[i]->close(), Tarn::eOk);
    // The definition's own line is not the representation's to remove.
    KoDbEntity* definitionLine = nullptr;
    // The line is opened for write, so the refusal below cannot come from how it was opened: it
    // comes from the line not being one of the representation's entities, and nothing is erased.
    ASSERT_EQ(kodbOpenKoDbEntity(definitionLine, line, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(context.removeEntity(definitionLine), Tarn::eKeyNotFound);
    EXPECT_FALSE(definitionLine->isErased());
    EXPECT_EQ(definitionLine->close(), Tarn::eOk);
    // Open for read is enough for the caller: the removal succeeds all the same, and the entity,
    // though removed, still has to be closed.
    ASSERT_EQ(kodbOpenKoDbObject(added, addedId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(context.removeEntity(added), Tarn::eOk);
    EXPECT_EQ(added->close(), Tarn::eOk);
    copies.setLogicalLength(0);
    // Of the copy and the added line, the copy remains. The removed entity is no longer listed,
    // though it was closed just before and not purged.
    EXPECT_EQ(context.getAllEntities(KoDb::kForRead, false, copies), Tarn::eOk);
    EXPECT_EQ(copies.length(), 1);
    for (int i = 0; i < copies.length(); ++i)
        EXPECT_EQ(copies[i]->close(), Tarn::eOk);

    {
        KoDbDynBlockReference view(reference);
        EXPECT_EQ(view.dynamicBlockTableRecord(), drawing.block);
        EXPECT_EQ(view.anonymousBlockTableRecord(), reference->blockTableRecord());
        KoDbDynBlockTableRecord definition(drawing.block);
        EXPECT_TRUE(definition.isDynamicBlock());
        KoDbObjectIdArray anonymous;
        EXPECT_EQ(definition.getAnonymousBlockIds(anonymous), Tarn::eOk);
        // One reference has been given a representation, so the definition lists exactly one
        // anonymous block, the one that reference shows.
        ASSERT_EQ(anonymous.length(), 1);
        EXPECT_EQ(anonymous[0], reference->blockTableRecord());
        EXPECT_EQ(KoDbDynBlockTableRecord(KoDbObjectId::kNull).getAnonymousBlockIds(anonymous), Tarn::eNullObjectId);
    }
    // Going back makes the reference show the definition again, after which it counts as having no
    // representation and could be given a new one.
    EXPECT_EQ(representation->destroyRepresentation(reference), Tarn::eOk);
    EXPECT_EQ(reference->blockTableRecord(), drawing.block);
    EXPECT_FALSE(representation->hasRepresentation(reference));
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

// Listens to the pairs of a database.
struct PairLog : KoDbBlockElementEntityReactor
{
    // Plain totals, which let the test see the calls that succeed without announcing anything.
    int added = 0;
    int removed = 0;
    void pairAdded(const KoDbBlockElement*, KoDbObjectId, eSyncDirection) override { ++added; }
    void pairRemoved(KoDbObjectId, KoDbObjectId) override { ++removed; }
};

TEST(BlockElementEntityMgr, EditingABlockPairsEachElementWithAnAuthoringEntityOnce)
{
    DynamicDrawing drawing;
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(&drawing.database);
    ASSERT_NE(manager, nullptr);
    // A database has one manager: asking again gives the same object, so the reactor and the pairs
    // are shared by everyone who asks.
    EXPECT_EQ(kodbGetBlockElementEntityMgr(&drawing.database), manager);
    EXPECT_EQ(kodbGetBlockElementEntityMgr(nullptr), nullptr);
    PairLog log;
    manager->addReactor(&log);

    KoDbBlockTableRecord* block = nullptr;
    // The block is open for write because beginning an edit adds the authoring entity to it. The
    // graph and the element are opened for read, which the checks on synchronizing further down
    // rely on.
    ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(block, kKey, graph, KoDb::kForRead), Tarn::eOk);
    KoArray<std::uint32_t> nodes;
    ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    KoDbObject* node = nullptr;
    ASSERT_EQ(graph->getNode(nodes[0], KoDb::kForRead, node), Tarn::eOk);
    auto* element = KoDbBlockElement::cast(node);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->onBeginEdit(block));
    // The pair is found from either side, and the element itself knows its entity. The three
    // answers have to agree.
    const KoDbObjectId entityId = manager->findEntity(element->objectId());
    ASSERT_FALSE(entityId.isNull());
    EXPECT_EQ(manager->findElement(entityId), element->objectId());
    EXPECT_EQ(element->getEntity(), entityId);
    EXPECT_EQ(manager->getCount(), 1);
    // Pairing the entity again with its element changes nothing.
    EXPECT_EQ(manager->addPair(element, entityId, kSyncNone), Tarn::eOk);
    // The one notification comes from the start of the edit; the repeated addPair answered eOk and
    // stayed silent.
    EXPECT_EQ(log.added, 1);

    KoDbBlockElementEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(entity->name(), KoString(u"Width"));
    EXPECT_EQ(entity->getElement(), element->objectId());
    ASSERT_EQ(entity->close(), Tarn::eOk);

    // An element open for read writes its entity, even on a locked layer; taking the entity's data needs write.
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(drawing.database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    layer->setIsLocked(true);
    const KoDbObjectId locked = kodb::test::addRecord(*layers, layer);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(entity->setLayer(locked), Tarn::eOk);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    // The flag gives the direction. With true the element's data go to the entity, with false the
    // entity's data go to the element, which here is open for read and so answers
    // eNotOpenForWrite.
    EXPECT_EQ(kodbiSyncElementAndEntity(element, entityId, true), Tarn::eOk);
    EXPECT_EQ(kodbiSyncElementAndEntity(element, entityId, false), Tarn::eNotOpenForWrite);
    EXPECT_EQ(kodbiSyncElementAndEntity(nullptr, entityId, true), Tarn::eInvalidInput);
    // A parameter on the stack has no object id to be paired by, which is reported as
    // eNotInDatabase and kept apart from the eInvalidInput of a null element.
    KoDbBlockLinearParameter loose;
    EXPECT_EQ(kodbiSyncElementAndEntity(&loose, entityId, true), Tarn::eNotInDatabase);

    EXPECT_EQ(manager->removePair(KoDbObjectId::kNull, entityId), Tarn::eInvalidInput);
    EXPECT_TRUE(element->onEndEdit(block));
    EXPECT_EQ(manager->getCount(), 0);
    EXPECT_EQ(log.removed, 1);
    // Removing a pair that has already gone succeeds but is not announced, so the total of
    // removals stays at 1.
    EXPECT_EQ(manager->removePair(element->objectId(), entityId), Tarn::eOk);
    EXPECT_EQ(log.removed, 1);
    // The log is declared after the drawing and so is destroyed before it. It is taken off the
    // manager first, or the manager would be left with the address of a dead object.
    manager->removeReactor(&log);
    ASSERT_EQ(element->close(), Tarn::eOk);
    ASSERT_EQ(graph->close(), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
}

} // namespace

namespace {

// The base point, end point, distance and angle describe one segment, so setting one of them moves
// the end point. No setting may bring the two points together.
TEST(TwoPointParameterEntity, ItsPointsStayApartAndItsDistanceStaysPositive)
{
    KoDbBlockLinearParameterEntity entity;
    // Until its points are set the entity reports a huge distance, which marks it as not yet
    // defined.
    EXPECT_GT(entity.definitionDistance(), 1e300);
    // The value is above zero and refused all the same: a distance has to exceed a small
    // tolerance, not merely be positive.
    EXPECT_EQ(entity.setDefinitionDistance(0.0000001), Tarn::eMustBePositive);
    ASSERT_EQ(entity.setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint(KoGePoint3d(2, 0, 0)), Tarn::eOk);
    EXPECT_EQ(entity.setDefinitionEndPoint(KoGePoint3d(0, 0, 0)), Tarn::eMustBePositive);
    // The base stays and the direction is kept: from (0,0,0) along the x axis, a distance of 5
    // puts the end at (5,0,0). The refused end point just before has not spoiled that direction.
    EXPECT_EQ(entity.setDefinitionDistance(5), Tarn::eOk);
    EXPECT_TRUE(entity.definitionEndPoint().isEqualTo(KoGePoint3d(5, 0, 0)));
    // The angle is in radians and turns the end about the base at the same distance, so a quarter
    // turn takes (5,0,0) to (0,5,0).
    EXPECT_EQ(entity.setDefinitionAngle(1.5707963267948966), Tarn::eOk);
    EXPECT_TRUE(entity.definitionEndPoint().isEqualTo(KoGePoint3d(0, 5, 0)));
}

} // namespace

namespace {

// A two-point parameter whose edits the reference keeps in its history.
class RecordedParameter : public KoDbBlock2PtParameter
{
public:
    // The implementation object is made first and handed to the base class, with the address of
    // the parameter it serves.
    RecordedParameter() : KoDbBlock2PtParameter(new KoDbImpBlock2PtParameter(this)) {}
    bool historyRequired() const override { return true; }
};

// The entries (node id, property, value) of a reference's history, as text.
std::vector<std::string> historyOf(KoDbBlockReference* reference)
{
    // Stays empty both when the reference has no data cache and when the cache holds no history
    // record, so a reference never edited reads as one without history.
    std::vector<std::string> lines;
    auto* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    KoDbDictionary* cache = nullptr;
    if (representation->openRepresentationDataCache(reference, KoDb::kForRead, cache) != Tarn::eOk)
        return lines;
    KoDbObjectId id;
    KoDbXrecord* record = nullptr;
    if (cache->getAt(u"TARN_ENHANCEDBLOCKHISTORY", id) == Tarn::eOk &&
        kodbOpenKoDbObject(record, id, KoDb::kForRead) == Tarn::eOk) {
        resbuf* chain = nullptr;
        EXPECT_EQ(record->rbChain(&chain), Tarn::eOk);
        // The chain opens with one integer item that is not part of any entry. It is checked here,
        // and the walk starts at the item after it.
        EXPECT_EQ(chain->restype, 1070);
        EXPECT_EQ(chain->resval.rint, 2);
        // Each entry takes three items, so the walk moves on by three and stops when fewer than
        // three are left. A chain of the head item and three more gives one line.
        for (const resbuf* item = chain->rbnext; item && item->rbnext && item->rbnext->rbnext;
             item = item->rbnext->rbnext->rbnext) {
            const resbuf* value = item->rbnext->rbnext;
            std::string line =
                std::to_string(item->resval.rlong) + " " + kodb::test::narrow(item->rbnext->resval.rstring) + " ";
            // A point is written by its x coordinate as a whole number, since the moves here run
            // along x; a real gets six decimals. For a node 1 the lines would be "1 2PTBASE 3" and
            // "1 Distance 6.000000".
            line += value->restype == 11 ? std::to_string(static_cast<int>(value->resval.rpoint[0]))
                                         : std::to_string(value->resval.rreal);
            lines.push_back(line);
        }
        // The chain belongs to the caller and is released after the loop, when its strings have
        // been copied into the lines.
        koutRelRb(chain);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    EXPECT_EQ(cache->close(), Tarn::eOk);
    return lines;
}

// Moves of one property are summed while settings replace each other. The pending fields that an
// evaluation would leave behind are filled in by hand, so the recording is tested without running
// the graph.
TEST(BlockRefContextHistory, EditsAddUpMovesAndReplaceTheLastSettingOfAProperty)
{
    DynamicDrawing drawing;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForWrite), Tarn::eOk);
    KoDbBlockRefContext context(reference, kKey);
    KoDbImpBlockRefContext* imp = context.imp();
    // The context is given a graph of its own, so recordHistory finds the test's parameter under
    // its node id and not the Width parameter of the definition.
    imp->graphCopy = std::make_unique<KoDbEvalGraph>();
    auto* parameter = new RecordedParameter;
    std::uint32_t nodeId = 0;
    ASSERT_EQ(imp->graphCopy->addNode(parameter, nodeId), Tarn::eOk);
    // The copy's nodes are listed with it, as when the context takes its copy of the definition's graph.
    imp->nodeList.push_back(nodeId);
    // An edit as the graph leaves it: the base point moved by the evaluation, or a property set.
    const auto move = [&](double dx) {
        imp->activeNode = nodeId;
        imp->pendingProperty = u"2PTBASE";
        imp->pendingValue = KoDbEvalVariant(KoGePoint3d(dx, 0, 0));
        // This has to be the base point from before the edit, so it is read ahead of the call that
        // moves the parameter.
        imp->pendingBase = parameter->basePoint();
        ASSERT_EQ(parameter->setBasePoint(imp->pendingBase + KoGeVector3d(dx, 0, 0)), Tarn::eOk);
        EXPECT_EQ(imp->recordHistory(), Tarn::eOk);
    };
    // Fills the pending fields alone and leaves the parameter as it is: what is under test is the
    // entry written, not the effect of the setting.
    const auto set = [&](double value) {
        imp->activeNode = nodeId;
        imp->pendingProperty = u"Distance";
        imp->pendingValue = KoDbEvalVariant(value);
        EXPECT_EQ(imp->recordHistory(), Tarn::eOk);
    };
    const std::string node = std::to_string(nodeId);

    move(1);
    move(-1);
    // The moves 1 and -1 add up to nothing, and an entry that sums to zero is dropped, not kept as
    // a move of 0.
    EXPECT_TRUE(historyOf(reference).empty());
    move(1);
    move(2);
    // The moves 1 and 2 end up in one entry of 3. The pair that cancelled out before contributes
    // nothing.
    EXPECT_EQ(historyOf(reference), std::vector<std::string>{node + " 2PTBASE 3"});
    set(4.0);
    set(6.0);
    // The settings 4 and 6 leave a single entry of 6, neither two entries nor their sum. The entry
    // of the moves keeps its place and value, since entries are told apart by property.
    EXPECT_EQ(historyOf(reference),
              (std::vector<std::string>{node + " 2PTBASE 3", node + " Distance " + std::to_string(6.0)}));
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(BlockRefContext, AllowedLengthsAreOfferedAsTheScaledReferenceShowsThem)
{
    DynamicDrawing drawing;
    {
        // The definition's parameter offers the lengths 1 and 2 between its two points.
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, drawing.block, KoDb::kForRead), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        ASSERT_EQ(KoDbEvalGraph::getGraph(record, kKey, graph, KoDb::kForRead), Tarn::eOk);
        KoArray<std::uint32_t> nodes;
        ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        KoDbObject* node = nullptr;
        // The block and its graph are open for read, which is enough to open a single node for
        // write.
        ASSERT_EQ(graph->getNode(nodes[0], KoDb::kForWrite, node), Tarn::eOk);
        auto* linear = KoDbBlockLinearParameter::cast(node);
        ASSERT_NE(linear, nullptr);
        ASSERT_EQ(linear->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        // The points lie 1 apart, so the parameter's own length is one of the two that the list
        // allows.
        ASSERT_EQ(linear->setDefinitionEndPoint(KoGePoint3d(1, 0, 0)), Tarn::eOk);
        KoDbBlockParamValueSet values;
        KoArray<double> list;
        list.append(1.0);
        list.append(2.0);
        values.setValueList(list);
        ASSERT_EQ(linear->setValueSet(values), Tarn::eOk);
        // The node, graph and block are closed here because the context made below reads the
        // definition and must not meet a node still open for write.
        ASSERT_EQ(node->close(), Tarn::eOk);
        ASSERT_EQ(graph->close(), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForWrite), Tarn::eOk);
    // The scale is the same along each axis, so a length of the definition has one shown length: 1
    // becomes 2 and 2 becomes 4.
    ASSERT_EQ(reference->setScaleFactors(KoGeScale3d(2.0)), Tarn::eOk);
    KoDbBlockRefContext context(reference, kKey);
    KoArray<KoDbBlockParamNodeRef> parameters;
    ASSERT_EQ(context.getParameterList(parameters), Tarn::eOk);
    ASSERT_EQ(parameters.length(), 1);
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    ASSERT_EQ(context.getPropertyList(parameters[0], descriptors), Tarn::eOk);
    std::vector<double> offered;
    // Collects the values over all the parameter's properties and passes over those without a
    // list. The comparison below therefore also shows that no other property offers values.
    for (int d = 0; d < descriptors.length(); ++d)
        for (int i = 0; descriptors[d].hasAllowedValues && i < descriptors[d].allowedValues.length(); ++i)
            offered.push_back(descriptors[d].allowedValues[i].real());
    EXPECT_EQ(offered, (std::vector<double>{2.0, 4.0}));
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(BlockRefContext, ChildParametersAreThoseTheActiveNodeActivatedAndTheScaleIsTheReferencesOwn)
{
    DynamicDrawing drawing;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForWrite), Tarn::eOk);
    KoDbBlockRefContext context(reference, kKey);
    KoArray<KoDbBlockParamNodeRef> parameters;
    ASSERT_EQ(context.getParameterList(parameters), Tarn::eOk);
    ASSERT_EQ(parameters.length(), 1);
    KoArray<KoDbBlockParamNodeRef> children;
    // Children exist relative to the active node, so asking before one is active is reported as a
    // failure and not answered with an empty list.
    EXPECT_EQ(context.getChildParameters(children), Tarn::eNoNodeActive);
    ASSERT_EQ(context.makeNodeActive(parameters[0]), Tarn::eOk);
    ASSERT_EQ(context.getChildParameters(children), Tarn::eOk);
    // The active node counts among those it activated. With no other node in the graph, it is the
    // only one listed.
    ASSERT_EQ(children.length(), 1);
    EXPECT_EQ(children[0].nodeId, parameters[0].nodeId);
    EXPECT_EQ(children[0].name, KoString(u"Width"));
    // A scale given after the context was made is the one tested.
    EXPECT_TRUE(context.isEnhancedBlock());
    // A scale that differs between axes rules the reference out by default. Passing false skips
    // that test, and what remains is that the block has a graph.
    ASSERT_EQ(reference->setScaleFactors(KoGeScale3d(1.0, 2.0, 1.0)), Tarn::eOk);
    EXPECT_FALSE(context.isEnhancedBlock());
    EXPECT_TRUE(context.isEnhancedBlock(false));
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// The linear parameter of the drawing's definition, open for write, and its graph and block.
struct OpenElement
{
    KoDbBlockTableRecord* block = nullptr;
    KoDbEvalGraph* graph = nullptr;
    // Stays null when the graph has no node left or the node does not open. The test that erases
    // an entity relies on this to see that the element has gone.
    KoDbBlockElement* element = nullptr;
    std::uint32_t nodeId = 0;

    explicit OpenElement(const DynamicDrawing& drawing)
    {
        EXPECT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::getGraph(block, kKey, graph, KoDb::kForWrite), Tarn::eOk);
        KoArray<std::uint32_t> nodes;
        EXPECT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        KoDbObject* node = nullptr;
        if (!nodes.isEmpty() && graph->getNode(nodes[0], KoDb::kForWrite, node) == Tarn::eOk) {
            nodeId = nodes[0];
            element = KoDbBlockElement::cast(node);
        }
    }
    // Closes from the inside out and leaves the graph and block pointers as they are, so it is to
    // be called once. It is not a destructor because the tests need the moment of closing in
    // mid-test: that is when the entity takes over the element's changes.
    void close()
    {
        if (element) {
            EXPECT_EQ(element->close(), Tarn::eOk);
        }
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(block->close(), Tarn::eOk);
        element = nullptr;
    }
};

// While a block is edited, a grip added to one of its parameters gets its authoring entity although the editor
// holds the block open for write; a block under edit that cannot be opened fails the addition with its status.
TEST(BlockElementEntityMgr, AGripAddedInTheEditorGetsItsEntityOrTheBlocksOpenFailure)
{
    DynamicDrawing drawing;
    // An erased block keeps its id but does not open normally, which provides a block under edit
    // whose open is bound to fail.
    const KoDbObjectId gone = kodb::test::addBlock(drawing.database, u"Gone");
    {
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, gone, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(record->erase(), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(&drawing.database);
    // Tells the manager which block is being edited. This, and not the fact that the block is
    // open, decides where the entity of a new grip goes.
    manager->setBlockTableRecordId(drawing.block);
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(block, kKey, graph, KoDb::kForRead), Tarn::eOk);
    KoArray<std::uint32_t> nodes;
    ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    KoDbObject* node = nullptr;
    ASSERT_EQ(graph->getNode(nodes[0], KoDb::kForWrite, node), Tarn::eOk);
    auto* parameter = KoDbBlockLinearParameter::cast(node);
    ASSERT_NE(parameter, nullptr);
    // The graph is closed before grips are added, since a new grip has to go into it as a node.
    // The parameter and the block stay open, as they are in the editor.
    ASSERT_EQ(graph->close(), Tarn::eOk);

    std::uint32_t gripId = 0;
    EXPECT_EQ(parameter->addGrip(KoDbBlockParameter::kEnd, gripId), Tarn::eOk);
    // The id started as 0, so any other value shows that the call gave the grip a node.
    ASSERT_NE(gripId, 0u);
    KoArray<KoDbBlockGrip*> grips;
    ASSERT_EQ(parameter->getGrips(grips, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(grips.length(), 1);
    // The grip has its entity without a separate start of an edit: adding it while its block is
    // under edit is enough.
    EXPECT_FALSE(manager->findEntity(grips[0]->objectId()).isNull());
    ASSERT_EQ(grips[0]->close(), Tarn::eOk);
    // Reaching the block to add the entity must leave the editor's own open as it was; the editor
    // goes on writing through this pointer.
    EXPECT_TRUE(block->isWriteEnabled());

    manager->setBlockTableRecordId(gone);
    // The parameter and its block are unchanged and still open. What differs is the block under
    // edit, so eWasErased is that block's open status passed on by addGrip.
    EXPECT_EQ(parameter->addGrip(KoDbBlockParameter::kBase, gripId), Tarn::eWasErased);
    manager->setBlockTableRecordId(KoDbObjectId::kNull);
    ASSERT_EQ(parameter->close(), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
}

TEST(BlockElementEntityMgr, AnElementAndItsEntityFollowEachOtherAndLeaveTogether)
{
    DynamicDrawing drawing;
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(&drawing.database);
    OpenElement open(drawing);
    ASSERT_TRUE(open.element->onBeginEdit(open.block));
    // Both ids are taken while the element is open, because close() sets its pointer to null and
    // the later checks work by id.
    const KoDbObjectId elementId = open.element->objectId();
    const KoDbObjectId entityId = manager->findEntity(elementId);
    ASSERT_FALSE(entityId.isNull());
    ASSERT_EQ(open.element->setName(u"Length"), Tarn::eOk);
    open.close();
    // Opens the entity afresh on each call and takes the name before closing it, so the answer is
    // what the drawing holds at that moment.
    const auto entityName = [&] {
        KoDbBlockElementEntity* entity = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForRead), Tarn::eOk);
        const KoString name = entity->name();
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return name;
    };
    const auto elementName = [&] {
        KoDbBlockElement* element = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(element, elementId, KoDb::kForRead), Tarn::eOk);
        const KoString name = element->name();
        EXPECT_EQ(element->close(), Tarn::eOk);
        return name;
    };
    // The entity took the element's new name when the element was closed.
    EXPECT_EQ(entityName(), KoString(u"Length"));
    KoDbBlockElementEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(entity->setName(u"Span"), Tarn::eOk);
    // The way back also runs on closing. The element was closed beforehand, so it can be opened
    // and given the name Span.
    ASSERT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(elementName(), KoString(u"Span"));

    // Erasing the entity takes the element out of its graph.
    ASSERT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(entity->erase(), Tarn::eOk);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    // The definition is opened again to look at the graph as it is now. With its single node gone,
    // the helper leaves the element null.
    OpenElement after(drawing);
    EXPECT_EQ(after.element, nullptr);
    after.close();
}

TEST(BlockElementEntityMgr, UndoingAPairTakesItAwayAndRedoPutsItBack)
{
    DynamicDrawing drawing;
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(&drawing.database);
    // Counts restored pairs and nothing else, because a pair put back by a redo is announced by a
    // call of its own and not as an added one.
    struct Restored : KoDbBlockElementEntityReactor
    {
        int restored = 0;
        void pairRestored(KoDbObjectId, KoDbObjectId, eSyncDirection) override { ++restored; }
    } log;
    manager->addReactor(&log);
    OpenElement open(drawing);
    ASSERT_TRUE(open.element->onBeginEdit(open.block));
    const KoDbObjectId elementId = open.element->objectId();
    const KoDbObjectId entityId = manager->findEntity(elementId);
    // The pair from the start of the edit is removed before undo is set up, so the one made below
    // is the only pairing there is to undo.
    ASSERT_EQ(manager->removePair(elementId, entityId), Tarn::eOk);
    ASSERT_EQ(manager->getCount(), 0);

    ASSERT_EQ(kodbiForceUndo(&drawing.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.database.undoController());
    // The mark bounds the command. Undoing one command goes back to here, which takes away the
    // pair and leaves the entity, made earlier, in the drawing.
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(manager->addPair(open.element, entityId, kSyncNone), Tarn::eOk);
    // The element, graph and block are closed before the undo, which must not find them held open
    // by the test.
    open.close();
    ASSERT_EQ(manager->getCount(), 1);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(manager->getCount(), 0);
    KoDbBlockElementEntity* entity = nullptr;
    // The entity still opens after the undo: what was undone is the link between the two, not the
    // entity itself.
    EXPECT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(manager->findEntity(elementId), entityId);
    // One notification for the undo and redo together: taking the pair away does not count as
    // restoring it.
    EXPECT_EQ(log.restored, 1);
    manager->removeReactor(&log);
}

} // namespace

namespace {

TEST(BlockElementEntity, AnAlertShowsABoxBesideTheEntityAndNoEntityIsCopied)
{
    DynamicDrawing drawing;
    auto* made = new KoDbBlockLinearParameterEntity;
    ASSERT_EQ(made->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    ASSERT_EQ(made->setDefinitionEndPoint(KoGePoint3d(10, 0, 0)), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    // The alert box: the one closed outline of five points that the entity draws.
    const auto boxes = [&draw] {
        // The recorder writes a primitive as one line of text with a space before each point. A
        // box closed on its first corner has five points, so its line starts with "polyline" and
        // holds five spaces, while a segment of two points holds two.
        std::size_t found = 0;
        for (const std::string& line : draw.lines())
            found += line.rfind("polyline", 0) == 0 && std::count(line.begin(), line.end(), ' ') == 5 ? 1 : 0;
        return found;
    };
    // Outside a drawing no alert is drawn.
    ASSERT_EQ(made->setAlertOn(true), Tarn::eOk);
    (void)made->worldDraw(&draw);
    EXPECT_EQ(boxes(), 0u);
    // The recorder keeps adding to its lines, so it is emptied before each drawing that is counted
    // on its own.
    draw.clear();
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.block, made);
    KoDbBlockElementEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(entity->setAlertOn(false), Tarn::eOk);
    // Without an alert the entity is finished in worldDraw and returns true. With the alert on it
    // returns false, which asks for a further pass for each viewport.
    EXPECT_TRUE(entity->worldDraw(&draw));
    EXPECT_EQ(boxes(), 0u);
    draw.clear();
    ASSERT_EQ(entity->setAlertOn(true), Tarn::eOk);
    // The box is left for the viewport to finish.
    EXPECT_FALSE(entity->worldDraw(&draw));
    EXPECT_EQ(boxes(), 1u);

    // The pointer starts out set, so finding it null afterwards shows that deepClone cleared it
    // and did not merely leave it alone. The status is still eOk, so a copy of a selection goes on
    // without this entity.
    KoDbObject* clone = entity;
    KoDbIdMapping mapping;
    EXPECT_EQ(entity->deepClone(nullptr, clone, mapping), Tarn::eOk);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(entity->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(BlockRefPropCustomization, ASampleReferenceStandsInModelSpaceOnANewAnonymousBlock)
{
    DynamicDrawing drawing;
    auto* customization = KoDbPropertyFilterCustomizationPE::cast(
        KoDbBlockReference::desc()->queryX(KoDbPropertyFilterCustomizationPE::desc()));
    ASSERT_NE(customization, nullptr);
    EXPECT_FALSE(customization->filteringSwitchedOff());
    KoDbObjectId sample;
    // The class asked for decides: for one other than references the call answers false and leaves
    // the id null, so a caller can tell that no sample was made.
    EXPECT_FALSE(customization->makeSampleObject(&drawing.database, KoDbLine::desc(), sample, nullptr));
    EXPECT_TRUE(sample.isNull());
    ASSERT_TRUE(customization->makeSampleObject(&drawing.database, KoDbBlockReference::desc(), sample, nullptr));
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, sample, KoDb::kForRead), Tarn::eOk);
    // The current space of this fresh drawing is its model space, and the sample is an ordinary
    // entity there, opened by its id like any other.
    EXPECT_EQ(reference->ownerId(), drawing.database.currentSpaceId());
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead), Tarn::eOk);
    // The sample shows an anonymous block and not the Door that the drawing already has, so it
    // does not count as a use of a named block.
    EXPECT_TRUE(block->isAnonymous());
    EXPECT_EQ(block->close(), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace
