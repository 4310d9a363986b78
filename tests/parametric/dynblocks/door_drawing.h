/*
 * Builds a small drawing with a dynamic door block and reads back what references to it show. The
 * constructor of DoorDrawing appends the lines, adds parameter and action nodes to the block's
 * graph, closes everything, and then reopens the nodes one at a time to give them grips,
 * selections and connections. The free functions read or set properties, collect visible lines and
 * measure them. They come in two forms, by object id for a reference in a drawing and by C++
 * reference for one in none. Those that take an id open what they need and close it again.
 */
#pragma once

// A drawing with a door block whose width, a linear parameter, stretches its right edge, and a reference of it.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_iterator.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodb::test {

// The graph is stored on the block under this key; creating it and getting it later must use the
// same one.
constexpr const char16_t* kDoorGraphKey = u"TARN_ENHANCEDBLOCK";

// A door leaf ten wide and twenty high whose width is a linear parameter that stretches its right edge, with a swing
// line that the visibility state "Closed" hides, and a flip about its hinge side (x = 0) that carries the width.
struct DoorDrawing
{
    // The order of these two matters: members are destroyed in reverse, so the database goes
    // before the host, and the destructor's body has to unset it as the working database
    // beforehand.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId reference;

    // Checks here are EXPECT because ASSERT returns from the function with a statement that a
    // constructor doesn't allow. A failed step is reported and the next one still runs, so the
    // first failure in the output is the one to look at.
    DoorDrawing()
    {
        host.setWorkingDatabase(&database);
        block = addBlock(database, u"Door");
        const KoDbObjectId bottom = appendToBlock(block, new KoDbLine({0, 0, 0}, {10, 0, 0}));
        const KoDbObjectId right = appendToBlock(block, new KoDbLine({10, 0, 0}, {10, 20, 0}));
        const KoDbObjectId top = appendToBlock(block, new KoDbLine({10, 20, 0}, {0, 20, 0}));
        const KoDbObjectId hinge = appendToBlock(block, new KoDbLine({0, 20, 0}, {0, 0, 0}));
        // The swing line hangs below the hinge, from (0,0) to (0,-10). It adds nothing to the
        // width in either direction, as its x is 0 throughout.
        const KoDbObjectId swing = appendToBlock(block, new KoDbLine({0, 0, 0}, {0, -10, 0}));
        KoDbObjectIdArray leaf;
        for (const KoDbObjectId id : {bottom, right, top, hinge})
            leaf.append(id);
        // The two lists differ by the swing line alone: the state "Open" shows all five lines and
        // "Closed" the four of the leaf.
        KoDbObjectIdArray all = leaf;
        all.append(swing);

        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kDoorGraphKey), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        auto* width = new KoDbBlockLinearParameter;
        std::uint32_t widthNode = 0;
        // Adding the node gives it two identities. The node number names it within the graph and
        // is what connectTo takes; the object id opens it again through the database. The database
        // owns the node from here on, so it is closed and not deleted.
        EXPECT_EQ(graph->addNode(width, widthNode), Tarn::eOk);
        EXPECT_EQ(width->setName(u"Width"), Tarn::eOk);
        // Base and end lie on the ends of the bottom edge, so the width starts at 10, the same as
        // the drawn leaf.
        EXPECT_EQ(width->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        EXPECT_EQ(width->setDefinitionEndPoint(KoGePoint3d(10, 0, 0)), Tarn::eOk);
        const KoDbObjectId widthId = width->objectId();
        EXPECT_EQ(width->close(), Tarn::eOk);

        auto* stretch = new KoDbBlockStretchAction(u"Stretch", KoGePoint3d(12, 10, 0));
        std::uint32_t stretchNode = 0;
        EXPECT_EQ(graph->addNode(stretch, stretchNode), Tarn::eOk);
        const KoDbObjectId stretchId = stretch->objectId();
        EXPECT_EQ(stretch->close(), Tarn::eOk);

        auto* visibility = new KoDbBlockVisibilityParameter;
        std::uint32_t visibilityNode = 0;
        EXPECT_EQ(graph->addNode(visibility, visibilityNode), Tarn::eOk);
        EXPECT_EQ(visibility->setName(u"Swing"), Tarn::eOk);
        // The parameter gets the full list of lines it governs before the states, which are each
        // given a part of that list.
        EXPECT_EQ(visibility->setBlockEntityList(all), Tarn::eOk);
        EXPECT_EQ(visibility->setVisibilityState(0, u"Open", all, KoDbObjectIdArray()), Tarn::eOk);
        EXPECT_EQ(visibility->setVisibilityState(1, u"Closed", leaf, KoDbObjectIdArray()), Tarn::eOk);
        // The door starts out open, so a fresh reference shows the swing line too.
        EXPECT_EQ(visibility->setCurrentVisibilityState(0), Tarn::eOk);
        EXPECT_EQ(visibility->setDefinitionPoint(KoGePoint3d(5, -5, 0)), Tarn::eOk);
        const KoDbObjectId visibilityId = visibility->objectId();
        EXPECT_EQ(visibility->close(), Tarn::eOk);

        auto* flip = new KoDbBlockFlipParameter;
        std::uint32_t flipNode = 0;
        EXPECT_EQ(graph->addNode(flip, flipNode), Tarn::eOk);
        EXPECT_EQ(flip->setName(u"Hand"), Tarn::eOk);
        // The flip grip stands at the top of the hinge line, clear of the width's grips.
        EXPECT_EQ(flip->setDefinitionBasePoint(KoGePoint3d(0, 20, 0)), Tarn::eOk);
        // The flip line runs down the hinge side at x = 0, so flipping turns x into -x: a right
        // edge at 10 is then shown at -10, while heights stay as they are.
        EXPECT_EQ(flip->setDefinitionEndPoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        const KoDbObjectId flipId = flip->objectId();
        EXPECT_EQ(flip->close(), Tarn::eOk);
        auto* mirror = new KoDbBlockFlipAction;
        std::uint32_t mirrorNode = 0;
        EXPECT_EQ(graph->addNode(mirror, mirrorNode), Tarn::eOk);
        EXPECT_EQ(mirror->setName(u"Mirror"), Tarn::eOk);
        const KoDbObjectId mirrorId = mirror->objectId();
        EXPECT_EQ(mirror->close(), Tarn::eOk);
        // Graph and block are closed before any node is reopened below. An object still open for
        // write would refuse the next open, and the calls that follow need to reach the graph by
        // way of the database.
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);

        EXPECT_EQ(kodbOpenKoDbObject(visibility, visibilityId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(visibility->setNumberOfGrips(1), Tarn::eOk);
        EXPECT_EQ(visibility->close(), Tarn::eOk);
        KoDbBlockFlipParameter* hand = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(hand, flipId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(hand->setNumberOfGrips(1), Tarn::eOk);
        EXPECT_EQ(hand->close(), Tarn::eOk);
        EXPECT_EQ(kodbOpenKoDbObject(mirror, mirrorId, KoDb::kForWrite), Tarn::eOk);
        // The width and its stretch flip with the leaf, so that a width set on a flipped door widens it on its
        // flipped side.
        KoDbObjectIdArray flipped = all;
        // Nodes can be selected like lines: these two ids belong to the width parameter and its
        // stretch action, not to drawn geometry.
        flipped.append(widthId);
        flipped.append(stretchId);
        EXPECT_EQ(mirror->setSelectionSet(flipped), Tarn::eOk);
        // Each of the action's four inputs takes the flip parameter's value of the same name, so
        // one string serves for both ends of the connection.
        for (const char16_t* slot : {u"Flip", u"UpdatedFlip", u"Base", u"End"})
            EXPECT_EQ(mirror->connectTo(slot, flipNode, slot), Tarn::eOk) << std::u16string(slot).size();
        EXPECT_EQ(mirror->close(), Tarn::eOk);

        // The nodes reach their graph through the database while they are connected.
        EXPECT_EQ(kodbOpenKoDbObject(width, widthId, KoDb::kForWrite), Tarn::eOk);
        // Two grips, one for each end of the width; the tests of grip settings expect this number.
        EXPECT_EQ(width->setNumberOfGrips(2), Tarn::eOk);
        EXPECT_EQ(width->close(), Tarn::eOk);
        EXPECT_EQ(kodbOpenKoDbObject(stretch, stretchId, KoDb::kForWrite), Tarn::eOk);
        KoGePoint2dArray frame;
        // The frame spans x from 8 to 12 and y from -1 to 21. It holds the whole right edge but
        // just the right ends of the bottom and top lines, whose other ends lie at x = 0. A
        // stretch by 5 thus moves the right edge to x = 15 and lengthens the bottom line to
        // (0,0)-(15,0).
        frame.append(KoGePoint2d(8, -1));
        frame.append(KoGePoint2d(12, 21));
        EXPECT_EQ(stretch->setStretchFrame(frame), Tarn::eOk);
        // The hinge and swing lines are left out, as they stay in place when the width changes.
        KoDbObjectIdArray selection;
        for (const KoDbObjectId id : {bottom, right, top})
            selection.append(id);
        EXPECT_EQ(stretch->setSelectionSet(selection), Tarn::eOk);
        // The stretch is driven by how far the width's end has moved, not by the width itself:
        // setting 15 on a door of 10 gives a DeltaX of 5.
        EXPECT_EQ(stretch->connectTo(u"DeltaX", widthNode, u"EndXDelta"), Tarn::eOk);
        EXPECT_EQ(stretch->connectTo(u"DeltaY", widthNode, u"EndYDelta"), Tarn::eOk);
        EXPECT_EQ(stretch->close(), Tarn::eOk);
        // Placed last, when the graph is complete, and at the origin.
        reference = appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    }
    // Runs before the members are destroyed, so the host never holds a database that is gone.
    ~DoorDrawing() { host.setWorkingDatabase(nullptr); }
    double shownWidth() const;
};

// The id of the first node of the door's graph that is of the class; null when there is none.
template <class T>
KoDbObjectId firstNodeOf(const DoorDrawing& door)
{
    KoDbObjectId found;
    KoDbBlockTableRecord* record = nullptr;
    // A block that can't be opened gives a null id, the same answer as a door without such a node.
    // A caller that still has the block open for write gets this null too, so it should close the
    // block first.
    if (kodbOpenKoDbObject(record, door.block, KoDb::kForRead) != Tarn::eOk)
        return found;
    KoDbEvalGraph* graph = nullptr;
    if (KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForRead) == Tarn::eOk) {
        KoArray<std::uint32_t> nodes;
        EXPECT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        for (int i = 0; found.isNull() && i < nodes.length(); ++i) {
            KoDbObject* node = nullptr;
            // A node that doesn't open is passed over, and the search goes on with the next.
            if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk)
                continue;
            // The id is taken while the node is still open; once it is set, the loop ends.
            if (T::cast(node))
                found = node->objectId();
            (void)node->close();
        }
        (void)graph->close();
    }
    (void)record->close();
    return found;
}

// The lines of the block that a reference shows, as their ends; those that its visibility state hides are left out.
inline std::vector<std::pair<KoGePoint3d, KoGePoint3d>> shownLines(KoDbObjectId reference)
{
    std::vector<std::pair<KoGePoint3d, KoGePoint3d>> lines;
    KoDbBlockReference* shown = nullptr;
    if (kodbOpenKoDbObject(shown, reference, KoDb::kForRead) != Tarn::eOk)
        return lines;
    // The block is asked of the reference on each call and not taken from the fixture, since a
    // reference whose properties were changed can show another block than the one it was made
    // with.
    const KoDbObjectId shownBlock = shown->blockTableRecord();
    (void)shown->close();
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, shownBlock, KoDb::kForRead) != Tarn::eOk)
        return lines;
    KoDbBlockTableRecordIterator* it = nullptr;
    (void)record->newIterator(it);
    // The iterator stays null when the block gave none, and the loop is then skipped.
    for (; it && !it->done(); it->step()) {
        KoDbLine* line = nullptr;
        KoDbObjectId id;
        (void)it->getEntityId(id);
        // Opening as a line doubles as the type test: anything else in the block fails to open and
        // is passed over.
        if (kodbOpenKoDbObject(line, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        // A visibility state hides a line by its visibility and leaves it in the block, so hidden
        // lines are still met here and have to be sorted out.
        if (line->visibility() == KoDb::kVisible)
            lines.emplace_back(line->startPoint(), line->endPoint());
        (void)line->close();
    }
    // The caller owns the iterator; deleting a null one does nothing.
    delete it;
    (void)record->close();
    return lines;
}

// The largest x of the lines that a reference shows; with smallest, the smallest.
inline double shownWidth(KoDbObjectId reference, bool smallest = false)
{
    // Starting from 0 ties the result to the hinge at x = 0. The plain door gives 10 as largest
    // and 0 as smallest; a flipped one gives 0 and -10, which is what the second mode is for. No
    // lines at all give 0. The x values are those within the block, without the reference's
    // position.
    double found = 0;
    for (const auto& [start, end] : shownLines(reference))
        found = smallest ? std::min({found, start.x, end.x}) : std::max({found, start.x, end.x});
    return found;
}

inline double DoorDrawing::shownWidth() const
{
    // The qualified name is needed: inside the member, a plain shownWidth would find the member
    // itself, which takes no argument.
    return kodb::test::shownWidth(reference);
}

// The block that a reference shows; with openErased, also that of an erased reference.
inline KoDbObjectId shownBlock(KoDbObjectId reference, bool openErased = false)
{
    KoDbBlockReference* opened = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(opened, reference, KoDb::kForRead, openErased), Tarn::eOk);
    // A failed open is reported as a test failure above, and the null id then keeps the caller
    // from using a pointer that was never set.
    if (!opened)
        return KoDbObjectId::kNull;
    const KoDbObjectId block = opened->blockTableRecord();
    EXPECT_EQ(opened->close(), Tarn::eOk);
    return block;
}

// The reference's dynamic property of the name; type kNone without one.
inline KoDbEvalVariant propertyValue(KoDbObjectId reference, const char16_t* name)
{
    KoDbDynBlockReference dynamic(reference);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i) {
        // The first property of that name decides.
        if (properties[i].propertyName() == name)
            return properties[i].value();
    }
    return KoDbEvalVariant();
}

// Sets the named property and passes on the status of setValue as it is. eKeyNotFound from the end
// of the function means that no property has the name, so a misspelt name can be told from a
// refused value.
inline Tarn::ErrorStatus setProperty(KoDbObjectId reference, const char16_t* name, const KoDbEvalVariant& value)
{
    KoDbDynBlockReference dynamic(reference);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == name)
            return properties[i].setValue(value);
    }
    return Tarn::eKeyNotFound;
}

// The same for a reference in no drawing, through its own pointer.
inline KoDbEvalVariant propertyValue(KoDbBlockReference& reference, const char16_t* name)
{
    // Built from the pointer because a reference in no drawing has no object id to be found by.
    KoDbDynBlockReference dynamic(&reference);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == name)
            return properties[i].value();
    }
    return KoDbEvalVariant();
}

// Follows the overload by id, down to eKeyNotFound for a name that no property has. The caller
// keeps ownership of the reference, which has to outlive the call.
inline Tarn::ErrorStatus setProperty(KoDbBlockReference& reference, const char16_t* name, const KoDbEvalVariant& value)
{
    KoDbDynBlockReference dynamic(&reference);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == name)
            return properties[i].setValue(value);
    }
    return Tarn::eKeyNotFound;
}

// The visible lines that a reference in no drawing shows of its own copies, as their ends.
inline std::vector<std::pair<KoGePoint3d, KoGePoint3d>> shownLines(const KoDbBlockReference& reference)
{
    std::vector<std::pair<KoGePoint3d, KoGePoint3d>> lines;
    KoDbBlockReferenceEntityIterator* raw = nullptr;
    if (KoDbBlockReferenceEntityIterator::create(&reference, raw) != Tarn::eOk)
        return lines;
    // Takes over the iterator at once, so it is freed on every way out of the function.
    const std::unique_ptr<KoDbBlockReferenceEntityIterator> walk(raw);
    for (walk->start(); !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        // The cast gives null for an entity that is not a line. Nothing is closed here, unlike in
        // the overload by id: these entities are the reference's own copies and were not opened
        // through a database.
        const auto* line = walk->getEntity(entity, KoDb::kForRead) == Tarn::eOk ? KoDbLine::cast(entity) : nullptr;
        if (line && line->visibility() == KoDb::kVisible)
            lines.emplace_back(line->startPoint(), line->endPoint());
    }
    return lines;
}

// Finds the first block reference in the current space, in the order of the block's iterator. The
// id is null when there is none or the space can't be opened. It serves drawings for which no
// DoorDrawing holds the id, such as one that was read back from a file.
inline KoDbObjectId firstReference(KoDbDatabase& database)
{
    KoDbBlockTableRecord* space = nullptr;
    if (kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbBlockTableRecordIterator* it = nullptr;
    (void)space->newIterator(it);
    KoDbObjectId found;
    for (; it && !it->done() && found.isNull(); it->step()) {
        KoDbObjectId id;
        (void)it->getEntityId(id);
        KoDbBlockReference* reference = nullptr;
        // Opening as a block reference is the type test, so lines and other entities are stepped
        // over.
        if (kodbOpenKoDbObject(reference, id, KoDb::kForRead) == Tarn::eOk) {
            found = id;
            (void)reference->close();
        }
    }
    delete it;
    (void)space->close();
    return found;
}

/// The handles of the drawing's objects that another open for write finds still open.
inline std::vector<std::uint64_t> objectsLeftOpen(KoDbDatabase& database)
{
    std::vector<std::uint64_t> open;
    // The seed is the next handle to be given out, so counting up to but not including it covers
    // the handles in use. Handles without an object and erased objects are skipped below.
    for (std::uint64_t handle = 1; handle < database.handseed().value(); ++handle) {
        KoDbObjectId id;
        if (database.getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk || id.isNull() || id.isErased())
            continue;
        KoDbObject* object = nullptr;
        // Opening for write needs the object to itself, so it fails for one that is open in any of
        // the three ways tested below, readers included. An object that does open is closed again
        // at once. Other errors say nothing about being open and are not counted.
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForWrite);
        if (status == Tarn::eOk)
            (void)object->close();
        else if (status == Tarn::eWasOpenForRead || status == Tarn::eWasOpenForWrite ||
                 status == Tarn::eWasOpenForNotify)
            open.push_back(handle);
    }
    // Empty when everything was closed. The caller must have closed its own objects first, or
    // their handles are listed as well.
    return open;
}

} // namespace kodb::test
