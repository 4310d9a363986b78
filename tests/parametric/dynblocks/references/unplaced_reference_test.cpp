// Dynamic references that are in no drawing: their properties change the copies of the block that they own.

#include <kodb/blocks/records/block_table.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/param_value_set.h>

#include "parametric/dynblocks/door_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

using namespace kodb::test;

double extreme(const std::vector<std::pair<KoGePoint3d, KoGePoint3d>>& lines, bool smallest)
{
    double found = 0;
    for (const auto& [start, end] : lines)
        found = smallest ? std::min({found, start.x, end.x}) : std::max({found, start.x, end.x});
    return found;
}

int blockCount(KoDbDatabase& database)
{
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return -1;
    KoDbBlockTableIterator* raw = nullptr;
    int count = 0;
    if (table->newIterator(raw) == Tarn::eOk)
        for (const std::unique_ptr<KoDbBlockTableIterator> walk(raw); !walk->done(); walk->step())
            ++count;
    (void)table->close();
    return count;
}

// The door's swing line, which a move action carries along with the door's width.
KoDbObjectId carrySwing(DoorDrawing& door)
{
    KoDbObjectId swing;
    KoDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, door.block, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(record->newIterator(raw), Tarn::eOk);
    for (const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw); !walk->done(); walk->step()) {
        KoDbLine* line = nullptr;
        KoDbObjectId id;
        if (walk->getEntityId(id) != Tarn::eOk || kodbOpenKoDbObject(line, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (line->endPoint().isEqualTo(KoGePoint3d(0, -10, 0)))
            swing = id;
        (void)line->close();
    }
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
    std::uint32_t widthNode = 0;
    KoArray<std::uint32_t> nodes;
    EXPECT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    for (int i = 0; i < nodes.length(); ++i) {
        KoDbObject* node = nullptr;
        if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk)
            continue;
        if (KoDbBlockLinearParameter::cast(node))
            widthNode = nodes[i];
        (void)node->close();
    }
    auto* carry = new KoDbBlockMoveAction(u"Carry", KoGePoint3d(0, -12, 0));
    std::uint32_t carryNode = 0;
    EXPECT_EQ(graph->addNode(carry, carryNode), Tarn::eOk);
    const KoDbObjectId carryId = carry->objectId();
    EXPECT_EQ(carry->close(), Tarn::eOk);
    EXPECT_EQ(graph->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    // The action reaches its graph through the database while it is connected.
    EXPECT_EQ(kodbOpenKoDbObject(carry, carryId, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectIdArray selection;
    selection.append(swing);
    EXPECT_EQ(carry->setSelectionSet(selection), Tarn::eOk);
    EXPECT_EQ(carry->connectTo(u"DeltaX", widthNode, u"EndXDelta"), Tarn::eOk);
    EXPECT_EQ(carry->connectTo(u"DeltaY", widthNode, u"EndYDelta"), Tarn::eOk);
    EXPECT_EQ(carry->close(), Tarn::eOk);
    return swing;
}

// Widened, flipped and closed, a door in no drawing changes only the copies it owns: the definition keeps its
// width and the drawing gets no block of the reference's.
TEST(UnplacedReference, ItsPropertiesChangeOnlyItsOwnCopies)
{
    DoorDrawing door;
    const int blocks = blockCount(door.database);
    KoDbBlockReference unplaced(KoGePoint3d(), door.block);
    ASSERT_EQ(shownLines(unplaced).size(), 5u);

    ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), false), 15.0);

    ASSERT_EQ(setProperty(unplaced, u"Flip state", KoDbEvalVariant(static_cast<std::int16_t>(1))), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), true), -15.0);

    ASSERT_EQ(setProperty(unplaced, u"Visibility state", KoDbEvalVariant(u"Closed")), Tarn::eOk);
    EXPECT_EQ(shownLines(unplaced).size(), 4u);

    // The definition and the drawing are as they were.
    EXPECT_EQ(shownLines(door.reference).size(), 5u);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference, true), 0.0);
    EXPECT_EQ(blockCount(door.database), blocks);

    // A copy of the reference shows copies of the changed entities. It keeps no values of its own, so its first
    // edit starts from the definition's entities with the value asked, and what it shows agrees with what it reads.
    std::unique_ptr<KoDbBlockReference> copy(KoDbBlockReference::cast(unplaced.clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(shownLines(*copy).size(), 4u);
    EXPECT_DOUBLE_EQ(extreme(shownLines(*copy), true), -15.0);
    ASSERT_EQ(setProperty(*copy, u"Distance", KoDbEvalVariant(18.0)), Tarn::eOk);
    EXPECT_EQ(shownLines(*copy).size(), 5u);
    EXPECT_DOUBLE_EQ(extreme(shownLines(*copy), false), 18.0);
    EXPECT_DOUBLE_EQ(extreme(shownLines(*copy), true), 0.0);
    EXPECT_DOUBLE_EQ(propertyValue(*copy, u"Distance").real(), 18.0);
    EXPECT_EQ(shownLines(unplaced).size(), 4u);
    EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), true), -15.0);
}

// Reset, a changed door in no drawing shows and reads its definition again, while the kept context is still its
// own and after another reference took it; a door left alone keeps its width.
TEST(UnplacedReference, AResetDoorShowsItsDefinitionAgain)
{
    DoorDrawing door;
    KoDbBlockReference unplaced(KoGePoint3d(), door.block);
    KoDbBlockReference other(KoGePoint3d(), door.block);
    for (const bool otherTookTheContext : {false, true}) {
        ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        ASSERT_EQ(setProperty(unplaced, u"Visibility state", KoDbEvalVariant(u"Closed")), Tarn::eOk);
        if (otherTookTheContext) {
            ASSERT_EQ(setProperty(other, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        }
        EXPECT_EQ(KoDbDynBlockReference(&unplaced).resetBlock(), Tarn::eOk);
        EXPECT_EQ(shownLines(unplaced).size(), 5u) << otherTookTheContext;
        EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), false), 10.0) << otherTookTheContext;
        EXPECT_DOUBLE_EQ(propertyValue(unplaced, u"Distance").real(), 10.0) << otherTookTheContext;
        EXPECT_EQ(propertyValue(unplaced, u"Visibility state").text(), KoString(u"Open"));
        // It stretches from the definition again.
        ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), false), 14.0) << otherTookTheContext;
    }
    EXPECT_DOUBLE_EQ(extreme(shownLines(other), false), 12.0);
}

// Set through its properties one after another, a door in no drawing goes on from the width it has: each width
// is the one it shows and reports.
TEST(UnplacedReference, EachWidthSetThroughItsPropertiesGoesOnFromTheLast)
{
    DoorDrawing door;
    KoDbBlockReference unplaced(KoGePoint3d(), door.block);
    for (const double distance : {15.0, 18.0, 12.0}) {
        ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(distance)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), false), distance);
        EXPECT_DOUBLE_EQ(propertyValue(unplaced, u"Distance").real(), distance);
    }
    ASSERT_EQ(setProperty(unplaced, u"Flip state", KoDbEvalVariant(static_cast<std::int16_t>(1))), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), true), -12.0);
    EXPECT_DOUBLE_EQ(propertyValue(unplaced, u"Distance").real(), 12.0);
}

// A copy in no drawing of a changed door in the drawing stands for that door: it is dynamic, starts from the door's
// width and changes only its own copies.
TEST(UnplacedReference, ACopyOfAChangedDoorGoesOnFromTheDoorsValues)
{
    DoorDrawing door;
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    KoDbBlockReference* placed = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(placed, door.reference, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbBlockReference> copy(KoDbBlockReference::cast(placed->clone()));
    ASSERT_EQ(placed->close(), Tarn::eOk);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->objectId().isNull());
    {
        const KoDbDynBlockReference view(copy.get());
        EXPECT_TRUE(view.isDynamicBlock());
        EXPECT_EQ(view.dynamicBlockTableRecord(), door.block);
        EXPECT_EQ(view.anonymousBlockTableRecord(), copy->blockTableRecord());
        EXPECT_NE(copy->blockTableRecord(), door.block);
    }
    EXPECT_DOUBLE_EQ(propertyValue(*copy, u"Distance").real(), 15.0);
    EXPECT_DOUBLE_EQ(extreme(shownLines(*copy), false), 15.0);
    ASSERT_EQ(setProperty(*copy, u"Distance", KoDbEvalVariant(18.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extreme(shownLines(*copy), false), 18.0);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference), 15.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 15.0);
    // The definition keeps its width.
    const KoDbBlockReference fresh(KoGePoint3d(), door.block);
    EXPECT_DOUBLE_EQ(extreme(shownLines(fresh), false), 10.0);
}

// The context kept for a reference in no drawing serves one reference at a time. When another reference took it
// between two edits, the next edit starts from the definition's entities with the value asked: the second width is
// the one shown, not the sum of both steps, and a flip or a visibility state asked then acts on the definition's
// door.
TEST(UnplacedReference, AnEditAfterAnotherReferenceTookTheKeptContextShowsTheValueAsked)
{
    DoorDrawing door;
    KoDbBlockReference first(KoGePoint3d(), door.block);
    KoDbBlockReference other(KoGePoint3d(), door.block);
    ASSERT_EQ(setProperty(first, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    ASSERT_EQ(setProperty(other, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    ASSERT_EQ(setProperty(first, u"Distance", KoDbEvalVariant(18.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extreme(shownLines(first), false), 18.0);
    EXPECT_DOUBLE_EQ(propertyValue(first, u"Distance").real(), 18.0);
    EXPECT_DOUBLE_EQ(extreme(shownLines(other), false), 12.0);

    ASSERT_EQ(setProperty(first, u"Flip state", KoDbEvalVariant(static_cast<std::int16_t>(1))), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extreme(shownLines(first), true), -18.0);

    // A flip and a visibility state as the first edits after another reference took the context.
    ASSERT_EQ(setProperty(other, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    ASSERT_EQ(setProperty(first, u"Flip state", KoDbEvalVariant(static_cast<std::int16_t>(1))), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extreme(shownLines(first), true), -10.0);
    EXPECT_DOUBLE_EQ(extreme(shownLines(first), false), 0.0);
    ASSERT_EQ(setProperty(other, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    ASSERT_EQ(setProperty(first, u"Visibility state", KoDbEvalVariant(u"Closed")), Tarn::eOk);
    EXPECT_EQ(shownLines(first).size(), 4u);
    EXPECT_DOUBLE_EQ(extreme(shownLines(first), false), 10.0);
    EXPECT_DOUBLE_EQ(extreme(shownLines(other), false), 12.0);
}

// A move action carries its selection in the reference's own copies, beside the stretch of the same width.
TEST(UnplacedReference, AMoveCarriesItsSelectionInTheOwnCopies)
{
    DoorDrawing door;
    (void)carrySwing(door);
    KoDbBlockReference unplaced(KoGePoint3d(), door.block);
    ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    int swings = 0;
    for (const auto& [start, end] : shownLines(unplaced))
        if (end.y == -10.0) {
            ++swings;
            EXPECT_DOUBLE_EQ(start.x, 4.0);
            EXPECT_DOUBLE_EQ(end.x, 4.0);
        }
    EXPECT_EQ(swings, 1);
    EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), false), 14.0);
}

// The context kept for one reference in no drawing holds its values from one edit to the next: a second width
// stretches from the first.
TEST(UnplacedReference, TheKeptContextStretchesFromTheLastWidth)
{
    DoorDrawing door;
    KoDbBlockReference unplaced(KoGePoint3d(), door.block);
    KoDbNonDbBlockRefContextCacheManager manager;
    KoDbBlockRefContext* context = nullptr;
    ASSERT_EQ(manager.getCachedNonDbContext(&unplaced, context), Tarn::eOk);
    KoArray<KoDbBlockParamNodeRef> parameters;
    ASSERT_EQ(context->getParameterList(parameters), Tarn::eOk);
    std::uint32_t width = 0;
    for (int i = 0; i < parameters.length(); ++i) {
        KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
        if (context->getPropertyList(parameters[i], descriptors) != Tarn::eOk)
            continue;
        for (int d = 0; d < descriptors.length(); ++d)
            if (descriptors[d].name == u"Distance")
                width = parameters[i].nodeId;
    }
    ASSERT_NE(width, 0u);
    for (const double distance : {15.0, 18.0}) {
        ASSERT_EQ(context->makeNodeActive(width), Tarn::eOk);
        ASSERT_EQ(context->setPropertyValue(u"Distance", KoDbEvalVariant(distance)), Tarn::eOk);
        ASSERT_EQ(context->evaluateActiveNode(), Tarn::eOk);
        EXPECT_DOUBLE_EQ(extreme(shownLines(unplaced), false), distance);
    }
    ASSERT_EQ(manager.deleteCachedNonDbContext(&unplaced), Tarn::eOk);
}

// Set the width through the kept context of a reference in no drawing.
void setKeptWidth(KoDbBlockReference& reference, double distance)
{
    KoDbNonDbBlockRefContextCacheManager manager;
    KoDbBlockRefContext* context = nullptr;
    ASSERT_EQ(manager.getCachedNonDbContext(&reference, context), Tarn::eOk);
    KoArray<KoDbBlockParamNodeRef> parameters;
    ASSERT_EQ(context->getParameterList(parameters), Tarn::eOk);
    for (int i = 0; i < parameters.length(); ++i) {
        KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
        if (context->getPropertyList(parameters[i], descriptors) != Tarn::eOk || descriptors.isEmpty() ||
            descriptors[0].name != u"Distance")
            continue;
        ASSERT_EQ(context->makeNodeActive(parameters[i].nodeId), Tarn::eOk);
        ASSERT_EQ(context->setPropertyValue(u"Distance", KoDbEvalVariant(distance)), Tarn::eOk);
        ASSERT_EQ(context->evaluateActiveNode(), Tarn::eOk);
    }
}

// The kept context goes with its reference: a reference made later at the same address starts from the
// definition's width.
TEST(UnplacedReference, TheKeptContextGoesWithItsReference)
{
    DoorDrawing door;
    alignas(KoDbBlockReference) unsigned char place[sizeof(KoDbBlockReference)];
    auto* first = new (place) KoDbBlockReference(KoGePoint3d(), door.block);
    setKeptWidth(*first, 15.0);
    EXPECT_DOUBLE_EQ(extreme(shownLines(*first), false), 15.0);
    first->~KoDbBlockReference();
    auto* second = new (place) KoDbBlockReference(KoGePoint3d(), door.block);
    setKeptWidth(*second, 12.0);
    EXPECT_DOUBLE_EQ(extreme(shownLines(*second), false), 12.0);
    second->~KoDbBlockReference();
}

} // namespace
