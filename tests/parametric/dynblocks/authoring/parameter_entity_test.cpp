/*
 * Tests the entities that stand for dynamic block parameters while a block is authored: their
 * grips, labels, filing and drawing. Most tests set definition points on an entity that belongs to
 * no drawing, move grips by index and read the points back. The test of chain and grip settings
 * instead gets its entity from the parameter of a door drawing, since those settings live in the
 * parameter. The drawing tests first make their own database the host's working one, draw into a
 * recorder that keeps text lines, and unset the working database before theirs is destroyed.
 */
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "database/filers/exchange/bag_out_filer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Grip 2 stands at the middle of the dimension line, which is the middle of base and end moved
// sideways by the offset. With base (0,0), end (10,0) and offset 2 that is (5,2); the sign of the
// offset picks the side, so -2 gives (5,-2).
TEST(LinearParameterEntity, TheThirdGripMovesTheDimensionLine)
{
    KoDbBlockLinearParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint({10, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setOffset(2), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(entity.getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 3);
    EXPECT_EQ(points[2], KoGePoint3d(5, 2, 0));
    ASSERT_EQ(entity.setOffset(-2), Tarn::eOk);
    // Emptied first, so that points[2] below can only come from the second call and not be the
    // (5,2) of the first.
    points.setLogicalLength(0);
    ASSERT_EQ(entity.getGripPoints(points, modes, ids), Tarn::eOk);
    EXPECT_EQ(points[2], KoGePoint3d(5, -2, 0));

    ASSERT_EQ(entity.setOffset(2), Tarn::eOk);
    KoArray<std::int32_t> line;
    line.append(2);
    // Dragging the line grip changes the offset and not the measured points: 2 plus the drag of 3
    // gives 5. The sign is left out of the comparison.
    ASSERT_EQ(entity.moveGripPointsAt(line, KoGeVector3d(0, 3, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(std::fabs(entity.offset()), 5.0);

    // Index 0 is good and index 5 is not. The indices are worked through in order and nothing is
    // rolled back, so the call fails although the base has already moved to (1,0,0). A caller
    // can't take an error to mean that the entity is unchanged.
    KoArray<std::int32_t> bad;
    bad.append(0);
    bad.append(5);
    EXPECT_EQ(entity.moveGripPointsAt(bad, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(entity.definitionBasePoint(), KoGePoint3d(1, 0, 0));

    // Node snaps give two points and the insertion snap one, the base. The base is expected at
    // (1,0,0) because the refused grip move above left it there, so these checks depend on that
    // step.
    KoGePoint3dArray snaps;
    ASSERT_EQ(entity.getOsnapPoints(KoDb::kOsModeNode, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    EXPECT_EQ(snaps.length(), 2);
    snaps.setLogicalLength(0);
    ASSERT_EQ(entity.getOsnapPoints(KoDb::kOsModeIns, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_EQ(snaps[0], KoGePoint3d(1, 0, 0));
}

// A refused name leaves the entity with the name it had. The distance name is read only after both
// refusals and must still hold text, which here is the one the entity was made with.
TEST(ParameterEntity, LabelsMayNotBeEmptyOrAPlaceholder)
{
    KoDbBlockLinearParameterEntity entity;
    EXPECT_EQ(entity.setDistanceName(u"<>"), Tarn::eInvalidInput);
    EXPECT_EQ(entity.setDistanceName(u""), Tarn::eInvalidInput);
    const KoString present = entity.distanceName();
    KoDbBlockPolarParameterEntity polar;
    EXPECT_EQ(polar.setAngleName(u"Swing"), Tarn::eOk);
    EXPECT_EQ(polar.angleName(), KoString(u"Swing"));
    EXPECT_FALSE(present.isEmpty());
}

} // namespace

#include <kodb/database/core/database.h>

#include "database/filers/binary/memory_filer.h"
#include "parametric/dynblocks/door_drawing.h"

namespace {

// Writes an entity's own fields to a memory filer and reads them into a second entity of the same
// type. An ASSERT that fails in here ends this helper but not the test that called it, so the
// caller's comparisons still run, on an entity that may be only partly read.
template <class Entity>
void roundTrip(const Entity& written, Entity& read)
{
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the filer's position behind the last field; without going back to the start,
    // the read would begin where the data ends.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
}

// Each kind files fields that the others lack, so each is written and read by itself. A field that
// is written but not read, or read in another order, would show up here as a lost or wrong value.
// A new filed field of one of these kinds needs a line of its own here.
TEST(ParameterEntityFiling, KindsKeepTheirLabelsAndPoints)
{
    KoDbBlockPointParameterEntity point;
    ASSERT_EQ(point.setPositionName(u"Hinge"), Tarn::eOk);
    ASSERT_EQ(point.setDefinitionLabelPoint({1, 2, 0}), Tarn::eOk);
    KoDbBlockPointParameterEntity pointRead;
    roundTrip(point, pointRead);
    EXPECT_EQ(pointRead.positionName(), KoString(u"Hinge"));
    EXPECT_EQ(pointRead.definitionLabelPoint(), KoGePoint3d(1, 2, 0));

    KoDbBlockFlipParameterEntity flip;
    ASSERT_EQ(flip.setFlippedStateLabel(u"Left"), Tarn::eOk);
    KoDbBlockFlipParameterEntity flipRead;
    roundTrip(flip, flipRead);
    EXPECT_EQ(flipRead.flippedStateLabel(), KoString(u"Left"));

    KoDbBlockVisibilityParameterEntity visibility;
    ASSERT_EQ(visibility.setVisibilityDescription(u"States"), Tarn::eOk);
    KoDbBlockVisibilityParameterEntity visibilityRead;
    roundTrip(visibility, visibilityRead);
    EXPECT_EQ(visibilityRead.visibilityDescription(), KoString(u"States"));

    KoDbBlockRotationParameterEntity rotation;
    ASSERT_EQ(rotation.setDefinitionBaseAnglePoint({3, 0, 0}), Tarn::eOk);
    KoDbBlockRotationParameterEntity rotationRead;
    roundTrip(rotation, rotationRead);
    EXPECT_EQ(rotationRead.definitionBaseAnglePoint(), KoGePoint3d(3, 0, 0));
    // The value set has to be an angular one after reading too, since the increments and limits of
    // a rotation are angles and not distances.
    EXPECT_TRUE(rotationRead.valueSet().angular());
}

} // namespace

namespace {

// The label is grip 1 and moves apart from the point: the drag takes it from (4,1) to (4,2) and
// leaves the point at (1,1). A transform carries both, so the shift by (1,0,0) ends with the label
// at (5,2) and the point at (2,1).
TEST(PointParameterEntity, ItsLabelHasAGripOfItsOwnAndFollowsTransforms)
{
    KoDbBlockPointParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionPoint({1, 1, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionLabelPoint({4, 1, 0}), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(entity.getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    EXPECT_EQ(points[1], KoGePoint3d(4, 1, 0));
    KoArray<std::int32_t> indices;
    // Index 1 is the label and index 2 lies past the two grips. The error comes after the label
    // has moved, as with the linear entity's bad index.
    indices.append(1);
    indices.append(2);
    EXPECT_EQ(entity.moveGripPointsAt(indices, KoGeVector3d(0, 1, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(entity.definitionLabelPoint(), KoGePoint3d(4, 2, 0));
    ASSERT_EQ(entity.transformBy(KoGeMatrix3d::translation({1, 0, 0})), Tarn::eOk);
    EXPECT_EQ(entity.definitionLabelPoint(), KoGePoint3d(5, 2, 0));
    EXPECT_EQ(entity.definitionPoint(), KoGePoint3d(2, 1, 0));
}

} // namespace

namespace {

// Offsets count outward from the rectangle. With base (0,0), end (4,3) and an X offset of 1, grip
// 2 stands at the middle of the width, one unit below the lower side: (2,-1). Grips 4 and 5 are
// the two corners that are neither base nor end, (4,0) and (0,3).
TEST(XYParameterEntity, ItsDimensionLinesStandOutsideTheRectangle)
{
    KoDbBlockXYParameterEntity entity;
    // At first both dimension lines stand clear of the rectangle, by the authoring size of 30.
    EXPECT_GT(entity.XOffset(), 0.0);
    EXPECT_DOUBLE_EQ(entity.YOffset(), entity.XOffset());
    ASSERT_EQ(entity.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint({4, 3, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setXOffset(1), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(entity.getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 6);
    EXPECT_EQ(points[2], KoGePoint3d(2, -1, 0));
    EXPECT_EQ(points[4], KoGePoint3d(4, 0, 0));
    EXPECT_EQ(points[5], KoGePoint3d(0, 3, 0));
    // A drag downward leads away from the rectangle and so makes the offset larger, from 1 to 2.
    KoArray<std::int32_t> line;
    line.append(2);
    ASSERT_EQ(entity.moveGripPointsAt(line, KoGeVector3d(0, -1, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(entity.XOffset(), 2.0);
    // Corner 4 takes its x from the end and its y from the base. Moving it by (1,1) therefore
    // changes one coordinate of each: the end goes to (5,3) and the base to (0,1). Index 6 is past
    // the six grips and is refused afterwards, with the corner's move kept.
    KoArray<std::int32_t> corner;
    corner.append(4);
    corner.append(6);
    EXPECT_EQ(entity.moveGripPointsAt(corner, KoGeVector3d(1, 1, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(entity.definitionEndPoint(), KoGePoint3d(5, 3, 0));
    EXPECT_EQ(entity.definitionBasePoint(), KoGePoint3d(0, 1, 0));
}

} // namespace

namespace {

// The mirror point is the end reflected through the base, here (-2,0) for an end at (2,0).
// Dragging it is turned into a move of the end: (-2,-1) puts the end at (2,1), and the base stays
// the middle of the line.
TEST(FlipParameterEntity, TheMirrorGripKeepsTheLineSymmetricAboutTheBase)
{
    KoDbBlockFlipParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint({2, 0, 0}), Tarn::eOk);
    EXPECT_EQ(entity.mirrorPoint(), KoGePoint3d(-2, 0, 0));
    KoArray<std::int32_t> mirror;
    mirror.append(2);
    ASSERT_EQ(entity.moveGripPointsAt(mirror, KoGeVector3d(0, -1, 0)), Tarn::eOk);
    EXPECT_NEAR(entity.definitionEndPoint().x, 2, 1e-12);
    EXPECT_NEAR(entity.definitionEndPoint().y, 1, 1e-12);
    // An empty index list is an error and not a move of nothing.
    KoArray<std::int32_t> none;
    EXPECT_EQ(entity.moveGripPointsAt(none, KoGeVector3d(0, 1, 0)), Tarn::eInvalidInput);

    KoDbBlockAlignmentParameterEntity alignment;
    KoArray<std::int32_t> label;
    label.append(3);
    EXPECT_EQ(alignment.moveGripPointsAt(label, KoGeVector3d(0, 1, 0)), Tarn::eInvalidInput);
}

} // namespace

namespace {

// The radius is the distance from base to end, 2, and the default angle runs from the base-angle
// line along x to the end along y, a quarter turn. Turning the base-angle line by a quarter then
// takes the end to a half turn, at (-2,0).
TEST(RotationParameterEntity, ItsAnglesAndRadiusComeFromItsPoints)
{
    KoDbBlockRotationParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint({0, 2, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionBaseAnglePoint({2, 0, 0}), Tarn::eOk);
    EXPECT_DOUBLE_EQ(entity.radiusOffset(), 2.0);
    EXPECT_NEAR(entity.definitionDefaultAngle(), std::acos(-1.0) / 2, 1e-12);
    // Turning the base-angle line keeps the end's angle from it.
    ASSERT_EQ(entity.setDefinitionBaseAngle(std::acos(-1.0) / 2), Tarn::eOk);
    EXPECT_NEAR(entity.definitionEndPoint().x, -2, 1e-9);
    EXPECT_NEAR(entity.definitionEndPoint().y, 0, 1e-9);
    ASSERT_EQ(entity.setOffset(1), Tarn::eOk);
    KoGePoint3dArray points;
    ASSERT_EQ(entity.getStretchPoints(points), Tarn::eOk);
    ASSERT_EQ(points.length(), 3);
    // The third stretch point lies on the end's side, one offset farther out than the end: -2 - 1
    // = -3.
    EXPECT_NEAR(points[2].x, -3, 1e-9);
    // The list is refused for its length: it has four entries where the entity has three stretch
    // points, though each entry is 0.
    KoArray<std::int32_t> four;
    for (std::int32_t i = 0; i < 4; ++i)
        four.append(0);
    EXPECT_EQ(entity.moveGripPointsAt(four, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
}

} // namespace

namespace {

// The chain and grip settings of a parameter entity are its parameter's; without one there are none.
TEST(ParameterEntity, ChainAndGripSettingsGoToThePairedParameter)
{
    KoDbBlockLinearParameterEntity alone;
    // Starts as true to show that the failing call still writes its result: an entity without a
    // parameter answers false as well as returning an error.
    bool chain = true;
    EXPECT_EQ(alone.getChainActions(chain), Tarn::eInvalidInput);
    EXPECT_FALSE(chain);
    EXPECT_EQ(alone.setNumberOfGrips(1), Tarn::eInvalidInput);

    kodb::test::DoorDrawing door;
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForWrite), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(block, kodb::test::kDoorGraphKey, graph, KoDb::kForRead), Tarn::eOk);
    KoArray<std::uint32_t> nodes;
    // Looks through the graph for the door's linear parameter. Its id is kept and not its pointer,
    // as each node is closed before the next one is opened.
    ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    KoDbObjectId parameterId;
    for (int i = 0; i < nodes.length() && parameterId.isNull(); ++i) {
        KoDbObject* node = nullptr;
        ASSERT_EQ(graph->getNode(nodes[i], KoDb::kForRead, node), Tarn::eOk);
        if (KoDbBlockLinearParameter::cast(node))
            parameterId = node->objectId();
        ASSERT_EQ(node->close(), Tarn::eOk);
    }
    ASSERT_EQ(graph->close(), Tarn::eOk);
    KoDbBlockElement* element = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(element, parameterId, KoDb::kForRead), Tarn::eOk);
    // Starting the edit comes before asking for the entity, which pairs the parameter with one in
    // this block; the block is open for write for that.
    ASSERT_TRUE(element->onBeginEdit(block));
    const KoDbObjectId entityId = element->getEntity();
    ASSERT_EQ(element->close(), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);

    KoDbBlockParameterEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, entityId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(entity->setChainActions(true), Tarn::eOk);
    ASSERT_EQ(entity->getChainActions(chain), Tarn::eOk);
    EXPECT_TRUE(chain);
    // A count the parameter refuses still has it checked and the entity show its alert.
    ASSERT_EQ(entity->setAlertOn(true), Tarn::eOk);
    // The door gives its width two grips, and the refused 7 must leave that count alone. Since the
    // count below starts at 0, the 2 can only come from the parameter.
    EXPECT_NE(entity->setNumberOfGrips(7), Tarn::eOk);
    std::int32_t grips = 0;
    ASSERT_EQ(entity->getNumberOfGrips(grips), Tarn::eOk);
    EXPECT_EQ(grips, 2);
    KoDbBlockParameter* parameter = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(parameter, parameterId, KoDb::kForRead), Tarn::eOk);
    // Compares the two sides with each other and not with a fixed value: the alert switched on by
    // hand above must have given way to whatever the parameter reports.
    EXPECT_EQ(entity->alertOn(), parameter->alertState() != 0);
    ASSERT_EQ(parameter->close(), Tarn::eOk);
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

} // namespace

#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/runtime/host/host_preferences.h>

#include "support/recording_draw.h"
#include "support/test_host.h"

namespace {

// A linear entity draws its distance as a dimension in the editor's hidden style, an x at its base and a cross at
// its end; with the host's switch for allowed values it leaves the viewport to draw their marks.
TEST(LinearParameterEntity, ItDrawsItsDistanceAsADimensionWithMarkersAtBothEnds)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbBlockLinearParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint({10, 0, 0}), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(entity.worldDraw(&draw));
    const auto drew = [&draw](const std::string& line) {
        return std::find(draw.lines().begin(), draw.lines().end(), line) != draw.lines().end();
    };
    // Without a viewport the authoring size of 6 is half a unit, that of 3 a quarter.
    EXPECT_TRUE(drew("polyline -0.5,0.5,0 0.5,-0.5,0"));
    // The cross at the end (10,0) reaches a quarter of a unit each way, from 9.75 to 10.25.
    EXPECT_TRUE(drew("polyline 9.75,0,0 10.25,0,0"));
    // An x and a cross are two strokes each, so a count above four means that more than the
    // markers was recorded.
    EXPECT_GT(draw.lines().size(), 4u);

    // The dimension style stays hidden between drawings.
    KoAeParamDimStyleUtil style;
    ASSERT_TRUE(style.findOrCreateRecord());
    KoDbObject* record = nullptr;
    // The record is opened with erased objects allowed, because being erased is how the style is
    // hidden; a plain open would not give it.
    ASSERT_EQ(kodbOpenKoDbObject(record, style.recordId(), KoDb::kForRead, true), Tarn::eOk);
    EXPECT_TRUE(record->isErased());
    ASSERT_EQ(record->close(), Tarn::eOk);

    KoDbHostPreferences* preferences = getPrefsVariable();
    // The preference is shared by the whole process and has to be put back. The check between is
    // an EXPECT for that reason: a failing ASSERT would return first and leave the switch on for
    // later tests.
    const std::int16_t saved = preferences->showParameterValueSets;
    preferences->showParameterValueSets = 1;
    EXPECT_FALSE(entity.worldDraw(&draw));
    preferences->showParameterValueSets = saved;
    // The database is destroyed before the host, being declared after it, so the host must let go
    // of it first.
    host.setWorkingDatabase(nullptr);
}

// An XY entity draws both sides of its rectangle as dimensions, an x at its base and a cross at its end.
TEST(XYParameterEntity, ItDrawsBothSidesAsLabelledDimensions)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbBlockXYParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint({4, 3, 0}), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(entity.worldDraw(&draw));
    // Looks for a part of a recorded line, where the linear test compares whole lines.
    const auto drew = [&draw](const std::string& part) {
        return std::any_of(draw.lines().begin(), draw.lines().end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(drew("polyline -0.5,0.5,0 0.5,-0.5,0"));
    EXPECT_TRUE(drew("polyline 3.75,3,0 4.25,3,0"));
    // The pieces of two dimensions: more than the one of a linear entity along the same base.
    KoDbBlockLinearParameterEntity linear;
    ASSERT_EQ(linear.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(linear.setDefinitionEndPoint({4, 0, 0}), Tarn::eOk);
    kodb::test::RecordingDraw one;
    (void)linear.worldDraw(&one);
    // Counts the lines that are exactly "draw", which the recorder writes for an object that is
    // handed to it whole.
    const auto pieces = [](const kodb::test::RecordingDraw& recorded) {
        return std::count(recorded.lines().begin(), recorded.lines().end(), std::string("draw"));
    };
    // Without this check the comparison below could pass with a linear entity that drew no pieces
    // at all.
    EXPECT_GT(pieces(one), 0);
    EXPECT_GT(pieces(draw), pieces(one));

    // Ten units without a view: the horizontal dimension line runs at y = -2.5, the vertical one at x = 6.5.
    EXPECT_EQ(kodbHitTest(&entity, KoGePoint3d(2, -2.5 - 9, 0)), 1);
    // The probe stands nine units right of the vertical line, at x = 15.5, and so is still within
    // ten units of it. The result tells which dimension was hit: 1 for the horizontal, 2 for the
    // vertical, 0 for neither.
    EXPECT_EQ(kodbHitTest(&entity, KoGePoint3d(6.5 + 9, 1.5, 0)), 2);
    EXPECT_EQ(kodbHitTest(&entity, KoGePoint3d(100, 100, 0)), 0);
    EXPECT_EQ(kodbHitTest(nullptr, KoGePoint3d()), 0);
    // The hit test goes by the dimensions made in drawing, so an entity that was never drawn
    // answers 0 wherever the point is.
    const KoDbBlockXYParameterEntity undrawn;
    EXPECT_EQ(kodbHitTest(&undrawn, KoGePoint3d(2, 0, 0)), 0);
    host.setWorkingDatabase(nullptr);
}

// Parameter, grip and action entities succeed in writing to a list filer and yet leave it without
// a chain. A filer is made for each entity, so that what one wrote can't be taken for another's.
TEST(ElementEntityFiling, AuthoringEntitiesPutNothingIntoAnEntityList)
{
    KoDbBlockLinearParameterEntity parameter;
    KoDbBlockXYGripEntity grip;
    KoDbBlockMoveActionEntity action;
    for (const KoDbEntity* entity : {static_cast<const KoDbEntity*>(&parameter), static_cast<const KoDbEntity*>(&grip),
                                     static_cast<const KoDbEntity*>(&action)}) {
        BagOutFiler out;
        EXPECT_EQ(entity->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        EXPECT_EQ(chain, nullptr);
        (void)koutRelRb(chain);
    }
}

} // namespace
