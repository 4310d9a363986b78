/*
 * Checks the authoring entities that represent block actions while a block is edited: how they
 * take settings over from an action, file them, draw themselves, move by grips and list
 * themselves. The first tests work on free-standing entities; the drawing tests read back the text
 * lines that a RecordingDraw collects. The listing tests need a real block with a graph, which
 * ListedDrawing builds in its constructor, and they read the printed text from gListed, filled
 * through console hooks while a ListCapture lives. Where a working database is set on the host, it
 * is set before drawing or listing and reset to null before that database is destroyed.
 */
#include <kodb/database/core/database.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/platform/interop/guid.h>

#include "database/filers/binary/memory_filer.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ActionEntity, EntitiesTakeTheirActionsSettingsAndFileThem)
{
    KoDbDatabase database(false, true);
    KoDbBlockStretchAction action(u"Stretch", KoGePoint3d(5, 5, 0));
    ASSERT_EQ(action.setDistanceMultiplier(2.5), Tarn::eOk);
    ASSERT_EQ(action.setDistanceType(kActionX), Tarn::eOk);
    KoGePoint2dArray frame;
    frame.append(KoGePoint2d(0, 0));
    frame.append(KoGePoint2d(3, 4));
    ASSERT_EQ(action.setStretchFrame(frame), Tarn::eOk);

    KoDbBlockStretchActionEntity entity;
    // The entity knows which class of action it stands for before it has been synced with one.
    EXPECT_EQ(entity.getRxElement(), KoDbBlockStretchAction::desc());
    ASSERT_EQ(entity.sync(&action), Tarn::eOk);
    EXPECT_EQ(entity.displayLocation(), KoGePoint3d(5, 5, 0));
    EXPECT_EQ(entity.distanceMultiplier(), 2.5);
    EXPECT_EQ(entity.stretchFrame().length(), 2);
    // Whether the frame is shown is not among the settings taken over here: the frame has arrived,
    // but it stays hidden until setShowStretchFrame.
    EXPECT_FALSE(entity.showStretchFrame());
    // An action of another kind is refused and changes nothing.
    KoDbBlockFlipAction flip(u"Mirror", KoGePoint3d(1, 1, 0));
    KoDbBlockStretchActionEntity other;
    // The flip action sits at (1,1,0) and a new entity at the origin, so a sync that copied the
    // location before it checked the kind would show up in the next line.
    EXPECT_EQ(other.sync(&flip), Tarn::eInvalidInput);
    EXPECT_EQ(other.displayLocation(), KoGePoint3d(0, 0, 0));

    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(entity.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    // A new entity that was never synced, so the values checked below can have come from the filer
    // alone.
    KoDbBlockStretchActionEntity read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(5, 5, 0));
    EXPECT_EQ(read.distanceMultiplier(), 2.5);
    EXPECT_EQ(read.distanceType(), kActionX);
    ASSERT_EQ(read.stretchFrame().length(), 2);
    EXPECT_EQ(read.stretchFrame()[1], KoGePoint2d(3, 4));

    // One unit along x takes the label from (5,5,0) to (6,5,0).
    ASSERT_EQ(read.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(6, 5, 0));
}

// The label at (1,1,0) and the base point at (2,3,0) differ, so a mix-up of the two while syncing
// or filing would be noticed. A scale entity starts out dependent, so false has to be carried over
// by sync and then by the filer to be seen at the end.
TEST(ActionEntity, BasePointEntitiesFileTheirBaseAndTheScaleType)
{
    KoDbDatabase database(false, true);
    KoDbBlockScaleAction action(u"Scale", KoGePoint3d(1, 1, 0), KoGePoint3d(2, 3, 0));
    ASSERT_EQ(action.setDependent(false), Tarn::eOk);
    ASSERT_EQ(action.setScaleType(kActionY), Tarn::eOk);
    KoDbBlockScaleActionEntity entity;
    ASSERT_EQ(entity.sync(&action), Tarn::eOk);
    EXPECT_FALSE(entity.dependent());
    EXPECT_EQ(entity.basePoint(), KoGePoint3d(2, 3, 0));

    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(entity.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockScaleActionEntity read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.basePoint(), KoGePoint3d(2, 3, 0));
    EXPECT_FALSE(read.dependent());
    EXPECT_EQ(read.scaleType(), kActionY);
}

} // namespace

namespace {

// A shown frame is drawn as a closed outline at the label's elevation; a hidden one is not drawn.
TEST(ActionEntity, AStretchEntityDrawsItsFrameOnlyWhenItIsShown)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    // Frame points have two coordinates; the third one drawn is the label's, here 2, which is why
    // each corner in the expected outline ends in ",2".
    KoDbBlockStretchActionEntity entity(u"Stretch", KoGePoint3d(5, 5, 2));
    KoGePoint2dArray frame;
    // Two points are taken as opposite corners: (0,0) and (3,4) give the rectangle 0,0 to 0,4 to
    // 3,4 to 3,0.
    frame.append(KoGePoint2d(0, 0));
    frame.append(KoGePoint2d(3, 4));
    ASSERT_EQ(entity.setStretchFrame(frame), Tarn::eOk);
    // Answers the recorded line that holds the four corners in this order, or the end of that
    // draw's own lines when there is none. An iterator may therefore be compared only with the end
    // of the same draw, as the checks below do.
    const auto outline = [](const kodb::test::RecordingDraw& draw) {
        return std::find_if(draw.lines().begin(), draw.lines().end(), [](const std::string& line) {
            return line.find("0,0,2 0,4,2 3,4,2 3,0,2") != std::string::npos;
        });
    };
    kodb::test::RecordingDraw hidden;
    (void)entity.worldDraw(&hidden);
    EXPECT_EQ(outline(hidden), hidden.lines().end());

    entity.setShowStretchFrame(true);
    kodb::test::RecordingDraw shown;
    (void)entity.worldDraw(&shown);
    EXPECT_NE(outline(shown), shown.lines().end());

    // The polar entity's label is at elevation 2 as well, so the same expected outline serves for
    // both kinds.
    KoDbBlockPolarStretchActionEntity polar(u"Polar", KoGePoint3d(0, 0, 2));
    ASSERT_EQ(polar.setStretchFrame(frame), Tarn::eOk);
    polar.setShowStretchFrame(true);
    kodb::test::RecordingDraw polarDraw;
    (void)polar.worldDraw(&polarDraw);
    EXPECT_NE(outline(polarDraw), polarDraw.lines().end());
    // The database is destroyed before the host, being declared after it, so the host must let go
    // of it first.
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

TEST(ActionEntity, GripsMoveTheLabelTheFrameAndAnIndependentBasePoint)
{
    // A stretch entity offers its label and each frame vertex at the label's elevation.
    KoDbBlockStretchActionEntity stretch(u"Stretch", KoGePoint3d(1, 1, 4));
    // Three vertices this time, taken as they are; with the label they make the four grips counted
    // below.
    KoGePoint2dArray frame;
    for (const KoGePoint2d vertex : {KoGePoint2d(0, 0), KoGePoint2d(5, 0), KoGePoint2d(5, 5)})
        frame.append(vertex);
    ASSERT_EQ(stretch.setStretchFrame(frame), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(stretch.getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 4);
    // Grip 0 is the label and grip n is frame vertex n - 1, so grip 3 is the vertex (5,5), raised
    // to the label's elevation of 4.
    EXPECT_EQ(points[3], KoGePoint3d(5, 5, 4));
    // Grip 0 moves the label and grip 3 the last vertex. Index 9 names no grip; a stretch entity
    // passes over it and still answers eOk, unlike the rotate and move entities further down.
    KoArray<std::int32_t> indices;
    indices.append(0);
    indices.append(3);
    indices.append(9);
    ASSERT_EQ(stretch.moveGripPointsAt(indices, KoGeVector3d(1, 2, 3)), Tarn::eOk);
    // The label takes the whole offset: (1,1,4) plus (1,2,3) is (2,3,7). The vertex has no
    // elevation of its own and takes x and y alone, going from (5,5) to (6,7), while the vertex
    // that was not named stays put.
    EXPECT_EQ(stretch.displayLocation(), KoGePoint3d(2, 3, 7));
    EXPECT_EQ(stretch.stretchFrame()[2], KoGePoint2d(6, 7));
    EXPECT_EQ(stretch.stretchFrame()[1], KoGePoint2d(5, 0));

    // A rotate entity offers its base point only while that does not follow the parameter.
    KoDbBlockRotateActionEntity rotate(u"Turn", KoGePoint3d(0, 0, 0), KoGePoint3d(3, 3, 0));
    // Emptied before each query so that the length counts the points of that query alone.
    points.setLogicalLength(0);
    ASSERT_EQ(rotate.getGripPoints(points, modes, ids), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
    // While the base point follows the parameter it cannot be set, so setDependent(false) has to
    // come before setBasePoint.
    EXPECT_EQ(rotate.setBasePoint(KoGePoint3d(9, 9, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(rotate.setDependent(false), Tarn::eOk);
    ASSERT_EQ(rotate.setBasePoint(KoGePoint3d(3, 3, 0)), Tarn::eOk);
    points.setLogicalLength(0);
    ASSERT_EQ(rotate.getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    EXPECT_EQ(points[1], KoGePoint3d(3, 3, 0));
    // Index 1 is the base point and index 2 names nothing. The call answers eInvalidInput, yet the
    // base point has moved from (3,3,0) to (4,3,0): a failure here does not mean that nothing
    // changed.
    KoArray<std::int32_t> base;
    base.append(1);
    base.append(2);
    EXPECT_EQ(rotate.moveGripPointsAt(base, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(rotate.basePoint(), KoGePoint3d(4, 3, 0));

    // A move entity has its label alone.
    KoDbBlockMoveActionEntity move(u"Move", KoGePoint3d(0, 0, 0));
    // The same holds for the label alone: index 0 is applied and index 1 makes the answer
    // eInvalidInput.
    KoArray<std::int32_t> other;
    other.append(0);
    other.append(1);
    EXPECT_EQ(move.moveGripPointsAt(other, KoGeVector3d(1, 2, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(move.displayLocation(), KoGePoint3d(1, 2, 0));
    // Without its action an entity takes no selection.
    EXPECT_EQ(move.setSelectionSet(KoDbObjectIdArray()), Tarn::eInvalidInput);
}

TEST(ActionEntity, EachKindNamesItselfAndHasItsOwnClassId)
{
    KoDbBlockMoveActionEntity move;
    KoDbBlockStretchActionEntity stretch;
    KoDbBlockPolarStretchActionEntity polar;
    KoDbBlockRotateActionEntity rotate;
    KoDbBlockScaleActionEntity scale;
    KoDbBlockFlipActionEntity flip;
    KoDbBlockArrayActionEntity array;
    KoDbBlockLookupActionEntity lookup;
    // A further kind of action entity has to be added to this list by hand to be compared with the
    // others.
    const KoDbBlockActionEntity* entities[] = {&move, &stretch, &polar, &rotate, &scale, &flip, &array, &lookup};
    std::vector<std::u16string> names;
    std::vector<kodb::platform::Guid> classIds;
    for (const KoDbBlockActionEntity* entity : entities) {
        EXPECT_FALSE(entity->type().isEmpty());
        names.emplace_back(entity->type().kwszPtr());
        // Zeroed for each entity, so a getClassID that answered eOk without writing would leave
        // equal ids for two such entities and fail the comparison below.
        kodb::platform::Guid id{};
        ASSERT_EQ(entity->getClassID(&id), Tarn::eOk);
        classIds.push_back(id);
    }
    // Starting j after i compares each pair once and no entity with itself: eight kinds make 28
    // pairs.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_NE(names[i], names[j]);
            EXPECT_NE(std::memcmp(&classIds[i], &classIds[j], sizeof(kodb::platform::Guid)), 0);
        }
}

} // namespace

namespace {

// rfind with position 0 can match nowhere but at the start of a line, so a prefix that turns up
// later in a line is not counted.
std::size_t countStarting(const kodb::test::RecordingDraw& draw, const char* prefix)
{
    return static_cast<std::size_t>(std::count_if(draw.lines().begin(), draw.lines().end(),
                                                  [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// Every action entity draws its zigzag marker, filled and outlined in two strokes; an independent base point adds
// its x marker.
TEST(ActionEntity, EntitiesDrawTheActionMarkerAndAnIndependentBasePoint)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbBlockMoveActionEntity move(u"Move", KoGePoint3d(0, 0, 0));
    kodb::test::RecordingDraw moved;
    (void)move.worldDraw(&moved);
    EXPECT_EQ(countStarting(moved, "polygon"), 1u);
    EXPECT_EQ(countStarting(moved, "polyline"), 2u);

    // A base point is given, but a new scale entity is dependent, so the count stays at the
    // marker's two strokes.
    KoDbBlockScaleActionEntity scale(u"Scale", KoGePoint3d(0, 0, 0), KoGePoint3d(5, 5, 0));
    kodb::test::RecordingDraw dependent;
    (void)scale.worldDraw(&dependent);
    EXPECT_EQ(countStarting(dependent, "polyline"), 2u);
    ASSERT_EQ(scale.setDependent(false), Tarn::eOk);
    kodb::test::RecordingDraw independent;
    (void)scale.worldDraw(&independent);
    // Two strokes for the marker and two for the x at the base point.
    EXPECT_EQ(countStarting(independent, "polyline"), 4u);
    host.setWorkingDatabase(nullptr);
}

} // namespace

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "parametric/dynblocks/actions/action_entity_imp.h"
#include "support/drawing_helpers.h"

namespace {

// Thread rule: the test's own thread writes it while a capture lives.
std::u16string gListed;

// What a listing prints, while it lives.
struct ListCapture
{
    // The text is cleared before the hooks go in, so it holds what was printed during this capture
    // and nothing from an earlier one. The text hook captures nothing and appends to the variable
    // at namespace scope.
    ListCapture()
    {
        gListed.clear();
        kodb::setConsoleLogHooks([] { return true; }, [](const char16_t* text) { gListed += text; });
    }
    // Takes both hooks out whichever capture set them, so captures must not overlap: the end of
    // one would silence the other.
    ~ListCapture() { kodb::setConsoleLogHooks(nullptr, nullptr); }
    bool has(const std::u16string& text) const { return gListed.find(text) != std::u16string::npos; }
};

// A block under edit whose graph holds an XY parameter "Size" that drives a move action "Shift", and a lookup
// action "Sizes" that writes the lookup parameters "A" and "B"; each action has its authoring entity.
struct ListedDrawing
{
    // Declared before the database, so it outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    // The ids of the authoring entities, not of the actions they stand for.
    KoDbObjectId move;
    KoDbObjectId lookup;

    // Adds the node to the graph, names it and closes it; its node id.
    static std::uint32_t add(KoDbEvalGraph* graph, KoDbBlockElement* node, const char16_t* name, KoDbObjectId& id)
    {
        // The id is read before the close, after which the pointer must not be used; callers
        // reopen the node through that id.
        std::uint32_t nodeId = 0;
        EXPECT_EQ(graph->addNode(node, nodeId), Tarn::eOk);
        EXPECT_EQ(node->setName(name), Tarn::eOk);
        id = node->objectId();
        EXPECT_EQ(node->close(), Tarn::eOk);
        return nodeId;
    }

    // The steps build on each other: the graph needs the block, the ties and columns need the node
    // ids, and the entities are asked for last. A constructor cannot use the ASSERT macros, which
    // return from the function, so a failed step is recorded here and the tests check the two
    // entity ids before going on.
    ListedDrawing()
    {
        host.setWorkingDatabase(&database);
        const KoDbObjectId blockId = kodb::test::addBlock(database, u"Listed");
        KoDbBlockTableRecord* block = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForWrite), Tarn::eOk);
        // getGraph must ask for the same name that createGraph was given, or it would not find
        // this graph.
        EXPECT_EQ(KoDbEvalGraph::createGraph(block, u"TARN_ENHANCEDBLOCK"), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(block, u"TARN_ENHANCEDBLOCK", graph, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId ignored;
        KoDbObjectId shiftId;
        KoDbObjectId sizesId;
        // A is added before B; the table's columns below take them the other way round.
        const std::uint32_t sizeNode = add(graph, new KoDbBlockXYParameter, u"Size", ignored);
        const std::uint32_t aNode = add(graph, new KoDbBlockLookupParameter, u"A", ignored);
        const std::uint32_t bNode = add(graph, new KoDbBlockLookupParameter, u"B", ignored);
        (void)add(graph, new KoDbBlockMoveAction, u"Shift", shiftId);
        (void)add(graph, new KoDbBlockLookupAction, u"Sizes", sizesId);
        EXPECT_EQ(graph->close(), Tarn::eOk);

        KoDbBlockMoveAction* shift = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(shift, shiftId, KoDb::kForWrite), Tarn::eOk);
        // Only the x direction is tied, yet the listing is expected to say "X and Y", so that line
        // does not report which connections are tied.
        EXPECT_EQ(shift->connectTo(u"DeltaX", sizeNode, u"EndXDelta"), Tarn::eOk);
        KoDbBlockLookupAction* sizes = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(sizes, sizesId, KoDb::kForWrite), Tarn::eOk);
        KoArray<KoDbLookupColumnDesc*> columns;
        for (const std::uint32_t node : {sizeNode, bNode, aNode}) {
            auto* column = new KoDbLookupColumnDesc;
            // Whatever is not the size node is an output. The connection name and the type are
            // chosen together, as a column must match the type of the connection that it names.
            const bool output = node != sizeNode;
            column->setConnectableId(node);
            column->setConnectionName(output ? u"lookupString" : u"UpdatedEndX");
            column->setPropertyType(output ? KoDbEvalVariant::kText : KoDbEvalVariant::kReal);
            column->setIsOutputColumn(output);
            columns.append(column);
        }
        // The outputs are listed in the order of their columns, not of their nodes.
        KoArray<KoDbEvalVariant> cells;
        // One row for three columns: "1" is the size's input cell, "x" belongs to B and "y" to A.
        for (const char16_t* cell : {u"1", u"x", u"y"})
            cells.append(KoDbEvalVariant(cell));
        EXPECT_EQ(sizes->setLookupTable(cells, columns), Tarn::eOk);
        // The action goes on working with its table after this, so the descriptors passed in need
        // not outlive the call.
        for (int i = 0; i < columns.length(); ++i)
            delete columns[i];
        // Begins the edit for both actions while the block is still open; their entities are
        // fetched after that.
        EXPECT_TRUE(shift->onBeginEdit(block));
        EXPECT_TRUE(sizes->onBeginEdit(block));
        move = shift->getEntity();
        lookup = sizes->getEntity();
        EXPECT_EQ(shift->close(), Tarn::eOk);
        EXPECT_EQ(sizes->close(), Tarn::eOk);
        EXPECT_EQ(block->close(), Tarn::eOk);
    }
    // The body runs before the members are destroyed, so the host drops the database while it
    // still exists.
    ~ListedDrawing() { host.setWorkingDatabase(nullptr); }

    std::u16string listed(KoDbObjectId entityId) const
    {
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForRead), Tarn::eOk);
        // A failed EXPECT does not stop the function, so a null entity has to be caught here; the
        // empty text then fails the caller's checks for expected lines.
        if (!entity)
            return std::u16string();
        // Lives until the function returns, so the text is copied into the result before the hooks
        // are taken out.
        const ListCapture capture;
        entity->list();
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return gListed;
    }
};

bool contains(const std::u16string& text, const std::u16string& part)
{
    return text.find(part) != std::u16string::npos;
}

// An action entity lists its kind, its name and the parameter that drives it; a lookup action's are the
// parameters of its output columns in column order, joined by ";".
TEST(ActionEntityListing, ItNamesTheKindTheActionAndTheDrivingParameters)
{
    ListedDrawing drawing;
    // A null id means that the setup went wrong, and listing it would only add misleading
    // failures.
    ASSERT_FALSE(drawing.move.isNull());
    ASSERT_FALSE(drawing.lookup.isNull());
    const std::u16string moved = drawing.listed(drawing.move);
    EXPECT_TRUE(contains(moved, u"Type: Move action\n")) << std::string(moved.begin(), moved.end());
    // The line end belongs to the expected text, so a longer name that merely starts with "Shift"
    // would not pass.
    EXPECT_TRUE(contains(moved, u"Name: Shift\n"));
    EXPECT_TRUE(contains(moved, u"Parameter: Size\n"));
    // Without a line end, which leaves open whether decimals follow the 1.
    EXPECT_TRUE(contains(moved, u"Distance multiplier: 1"));
    // Only an XY parameter shows in which directions the action moves.
    EXPECT_TRUE(contains(moved, u"Acts on: X and Y\n"));

    const std::u16string looked = drawing.listed(drawing.lookup);
    EXPECT_TRUE(contains(looked, u"Type: Lookup action\n"));
    // The nodes were added as A, then B, so "A;B" would mean that the outputs were listed by node
    // instead of by column.
    EXPECT_TRUE(contains(looked, u"Parameter: B;A\n")) << std::string(looked.begin(), looked.end());
    EXPECT_FALSE(contains(looked, u"Acts on"));

    // A lookup action without output columns has no driving parameter to name.
    KoDbBlockLookupAction* sizes = nullptr;
    KoDbBlockLookupActionEntity* entity = nullptr;
    // The entity is opened just to learn the id of its action. Both are closed again before the
    // second listing, which opens the entity itself.
    ASSERT_EQ(kodbOpenKoDbObject(entity, drawing.lookup, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(sizes, entity->getElement(), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    KoArray<KoDbEvalVariant> noCells;
    KoArray<KoDbLookupColumnDesc*> noColumns;
    ASSERT_EQ(sizes->setLookupTable(noCells, noColumns), Tarn::eOk);
    ASSERT_EQ(sizes->close(), Tarn::eOk);
    // The line stays in the listing, with nothing after its label.
    EXPECT_TRUE(contains(drawing.listed(drawing.lookup), u"Parameter: \n"));
}

// The name is written beside the marker, twelve authoring units to its right, in the hidden action text style.
TEST(ActionEntityListing, TheEntityWritesItsNameBesideTheMarker)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbBlockMoveActionEntity entity(u"Shift", KoGePoint3d(4, 5, 0));
    kodb::test::RecordingDraw draw;
    // Drawing comes first, because the label and its style are examined afterwards in the state
    // that worldDraw left.
    EXPECT_TRUE(entity.worldDraw(&draw));
    // The cast is unchecked and relies on the entity being one of the action entities.
    const auto* imp = static_cast<const KoDbImpBlockActionEntity*>(entity.imp());
    ASSERT_NE(imp->label, nullptr);
    ASSERT_NE(imp->labelStyle, nullptr);
    // The label moves from x = 4 to x = 5, so twelve authoring units come to one drawing unit
    // here; y and the elevation stay as they are.
    EXPECT_EQ(imp->label->location(), KoGePoint3d(5, 5, 0));
    // contents hands out an array that the caller must free with delete[], which the array form of
    // unique_ptr does.
    const std::unique_ptr<char16_t[]> contents(imp->label->contents());
    EXPECT_EQ(std::u16string(contents.get()), u"Shift");
    // The text refers to its style by record id, so the id is compared with that of the record
    // that the entity holds.
    EXPECT_EQ(imp->label->textStyle(), imp->labelStyle->recordId());
    host.setWorkingDatabase(nullptr);
}

} // namespace
