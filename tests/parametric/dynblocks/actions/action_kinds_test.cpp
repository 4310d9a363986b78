/*
 * Runs the kinds of block action in a small evaluation graph and reads what each one did from
 * where a movable point ends up. Rig wires up that graph: a Source hands named values to the
 * action's slots, and a Pivot sits in the action's element selection, so evaluate() has something
 * to move. A test builds the action, sets its properties, connects its slots and then evaluates,
 * in that order. The filing tests use no graph: they write an action through the binary filer and
 * the exchange filer, read it into a fresh action and compare the two.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/actions/action_imp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>

namespace {

// An action about a base point with no kind of its own: what the actions under test move.
class Pivot : public KoDbBlockActionWithBasePt
{
public:
    // The base class gets an implementation object that points back at this action, so the two are
    // tied together from construction on.
    Pivot() : KoDbBlockActionWithBasePt(new KoDbImpBlockActionWithBasePt(this)) {}
};

// A node that offers named values.
class Source : public KoDbEvalConnectable
{
public:
    // Keyed by connection name. Tests may fill it directly, without a slot, when the action looks
    // a value up on the source by name.
    std::map<std::u16string, KoDbEvalVariant> values;

    bool hasConnectionNamed(const KoString& name) const override { return values.contains(key(name)); }
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override
    {
        const auto at = values.find(key(name));
        // An unknown name still sets the type, to kNone, so a caller that ignores the status does
        // not read an old type.
        type = at == values.end() ? KoDbEvalVariant::kNone : static_cast<KoDbEvalVariant::Type>(at->second.type());
        return at == values.end() ? Tarn::eKeyNotFound : Tarn::eOk;
    }
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override
    {
        const auto at = values.find(key(name));
        if (at == values.end())
            return Tarn::eKeyNotFound;
        // Reached only for a known name; on eKeyNotFound the caller's value stays as it was.
        value = at->second;
        return Tarn::eOk;
    }

private:
    // Turns the KoString into a std::u16string so that names compare by their text in the map.
    static std::u16string key(const KoString& name) { return std::u16string(name.kwszPtr()); }
};

// A graph with the action, one source and one selected pivot whose base point shows what the action did.
struct Rig
{
    KoDbEvalGraph graph;
    // Raw pointers that Rig hands to the graph and does not delete; the action passed to the
    // constructor is likewise created with new by the tests and not deleted by them.
    Source* source = new Source;
    Pivot* pivot = new Pivot;
    std::uint32_t actionId = 0;
    std::uint32_t sourceId = 0;
    std::uint32_t pivotId = 0;

    // The checks are EXPECT and not ASSERT because a fatal assertion returns from its function,
    // which GoogleTest does not allow in a constructor. A failed setup is therefore reported, but
    // the test goes on.
    explicit Rig(KoDbBlockAction* action)
    {
        EXPECT_EQ(graph.addNode(action, actionId), Tarn::eOk);
        EXPECT_EQ(graph.addNode(source, sourceId), Tarn::eOk);
        EXPECT_EQ(graph.addNode(pivot, pivotId), Tarn::eOk);
        EXPECT_EQ(pivot->setDependent(false), Tarn::eOk);
        EXPECT_EQ(pivot->setBasePoint(KoGePoint3d(1, 0, 0)), Tarn::eOk);
        // The selection holds graph node ids, so this has to follow addNode, which fills in
        // pivotId.
        static_cast<KoDbImpBlockAction*>(action->imp())->elementSelectionSet.push_back(pivotId);
    }
    // Offers the value on the source under the slot's own name and then connects the slot to it.
    // The ASSERT leaves this helper alone: after a failed connection the calling test still runs
    // on.
    void connect(KoDbBlockAction* action, const char16_t* slot, KoDbEvalVariant value)
    {
        source->values[slot] = value;
        ASSERT_EQ(action->connectTo(slot, sourceId, slot), Tarn::eOk);
    }
};

// Compares with a tolerance because turned points carry rounding: the cosine of pi/2 in doubles is
// about 6e-17, not 0.
void expectNear(const KoGePoint3d& actual, const KoGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

TEST(MoveAction, TheDisplacementFollowsTypeMultiplierAndAngleOffset)
{
    struct Case
    {
        KoDbBlockActionXYType type;
        double multiplier;
        double angle;
        KoGePoint3d expected;
    };
    // The pivot starts at (1, 0, 0) and the deltas are (2, 5). X alone gives 1 + 2 * 1.5 = 4; Y
    // alone gives 5 * 1.5 = 7.5 with x unchanged; XY turned by a quarter makes (2, 5) into (-5,
    // 2), which ends at (-4, 2).
    for (const Case& c : {Case{kActionX, 1.5, 0.0, {4, 0, 0}}, Case{kActionY, 1.5, 0.0, {1, 7.5, 0}},
                          Case{kActionXY, 1.0, std::numbers::pi / 2, {-4, 2, 0}}}) {
        // A new action and rig for each case, since evaluate() changes the pivot and a second case
        // would start from the moved point.
        auto* action = new KoDbBlockMoveAction;
        Rig rig(action);
        ASSERT_EQ(action->setDistanceType(c.type), Tarn::eOk);
        ASSERT_EQ(action->setDistanceMultiplier(c.multiplier), Tarn::eOk);
        ASSERT_EQ(action->setAngleOffset(c.angle), Tarn::eOk);
        rig.connect(action, u"DeltaX", KoDbEvalVariant(2.0));
        // With one slot free nothing moves.
        EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
        expectNear(rig.pivot->basePoint(), {1, 0, 0});
        // The evaluation before this left the pivot in place, so the expected point counts a
        // single displacement from (1, 0, 0).
        rig.connect(action, u"DeltaY", KoDbEvalVariant(5.0));
        EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
        expectNear(rig.pivot->basePoint(), c.expected);
        // The action names the node behind its delta slots as the parameter that drives it.
        EXPECT_EQ(action->drivingParameterNodeId(), rig.sourceId);
        // The action reports the deltas it read.
        KoDbEvalVariant delta;
        ASSERT_EQ(action->getConnectionValue(u"DeltaY", delta), Tarn::eOk);
        EXPECT_EQ(delta.real(), 5.0);
    }
}

TEST(MoveAction, AMirroredDefinitionNegatesTheAngleOffset)
{
    KoDbBlockMoveAction action;
    ASSERT_EQ(action.setAngleOffset(std::numbers::pi / 6), Tarn::eOk);
    KoGeMatrix3d mirror;
    // Setting the x entry to -1 makes the matrix a mirror, which reverses the sense of angles.
    mirror.entry[0][0] = -1.0;
    ASSERT_EQ(action.transformBy(mirror), Tarn::eOk);
    // The negated offset comes back in the range of a full turn: -pi/6 + 2pi = 11pi/6.
    EXPECT_NEAR(action.angleOffset(), 11 * std::numbers::pi / 6, 1e-12);
}

TEST(StretchAction, APivotInsideTheFrameHasItsPointMovedOneOutsideMovesWhole)
{
    kodb::dynblocks::StretchData data;
    // Two points stand for opposite corners of a rectangle, here 10 by 5. The corner (10, 5)
    // itself counts as inside, while x = 10.1 is out.
    data.frame = {KoGePoint2d(0, 0), KoGePoint2d(10, 5)};
    EXPECT_TRUE(data.contains(KoGePoint3d(10, 5, 0)));
    EXPECT_FALSE(data.contains(KoGePoint3d(10.1, 5, 0)));
    // A triangle: inside its bounds but outside the polygon does not count.
    data.frame = {KoGePoint2d(0, 0), KoGePoint2d(10, 0), KoGePoint2d(0, 10)};
    // The slanted side is x + y = 10. The point (2, 2) sums to 4 and is inside; (8, 8) sums to 16
    // and is outside, although both coordinates lie between 0 and 10.
    EXPECT_TRUE(data.contains(KoGePoint3d(2, 2, 0)));
    EXPECT_FALSE(data.contains(KoGePoint3d(8, 8, 0)));

    auto* action = new KoDbBlockStretchAction;
    Rig rig(action);
    rig.connect(action, u"DeltaX", KoDbEvalVariant(2.0));
    rig.connect(action, u"DeltaY", KoDbEvalVariant(0.0));
    auto* imp = static_cast<KoDbImpBlockStretchAction*>(action->imp());
    // Names point 0 of the pivot as a stretch point. Rig has also put the pivot in the element
    // selection, so it is listed twice; being in the stretch map must keep it out of the whole
    // move. Moved once, it goes from x = 1 to 3; moved twice, it would reach 5.
    imp->stretch.addNode(rig.pivotId, {0});
    EXPECT_FALSE(action->transformsElementWhole(rig.pivotId));
    EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
    // Moved once by its stretch point, not again as a whole.
    expectNear(rig.pivot->basePoint(), {3, 0, 0});
}

// What moves whole goes through the reference's copies; an evaluation without a reference to find them in fails,
// even when no point is stretched one by one.
TEST(StretchAction, AFailedWholeMoveIsTheEvaluationsFailure)
{
    // The test appends to the current space, so the database must have one; the filing tests
    // construct theirs with a different first argument because they add no entities.
    KoDbDatabase database(true, true);
    KoDbBlockTableRecord* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    KoDbObjectId lineId;
    ASSERT_EQ(space->appendKoDbEntity(lineId, line), Tarn::eOk);
    // The line and the space are closed before the action runs, so that neither is still open for
    // write when it is evaluated.
    ASSERT_EQ(line->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
    KoDbObjectIdArray selection;
    selection.append(lineId);

    auto* stretch = new KoDbBlockStretchAction;
    Rig rig(stretch);
    rig.connect(stretch, u"DeltaX", KoDbEvalVariant(2.0));
    rig.connect(stretch, u"DeltaY", KoDbEvalVariant(0.0));
    // This set holds database object ids, unlike elementSelectionSet, which holds graph node ids.
    // Both slots are connected, so the evaluation gets past the check for free slots and reaches
    // the whole move.
    static_cast<KoDbImpBlockAction*>(stretch->imp())->selectionSet = selection;
    // The other tests also evaluate with a null argument and succeed, because their selection of
    // database objects is empty. Here it holds the line, and the error must come out of evaluate()
    // instead of being dropped.
    EXPECT_EQ(stretch->evaluate(nullptr), Tarn::eNullPtr);
}

// The pivot at (1, 0, 0) is turned about the point that stayed by the change of angle, then moved whole along the
// new direction by the change of length.
TEST(PolarStretchAction, ItTurnsAboutThePointThatStayedAndStretchesAlongTheNewDirection)
{
    struct Case
    {
        KoGePoint3d updatedBase;
        KoGePoint3d updatedEnd;
        // Goes into DeltaX. A delta of 1 still goes with a stretch of 2 in the cases below, so the
        // distance comes from the old and new points, while a zero delta stops the action
        // altogether.
        double delta;
        KoGePoint3d expected;
    };
    // In the first case the pivot turns from (1, 0) to (0, 1), and the length grows from 10 to 12,
    // giving (0, 3). In the second it lies at (-9, 0) from the end; the quarter turn makes that
    // (0, -9), so (10, -9), and 2 more along -y gives (10, -11).
    const Case cases[] = {
        // The end swung from (10, 0) to (0, 12): a quarter turn about the base and 2 along +y.
        {{0, 0, 0}, {0, 12, 0}, 1.0, {0, 3, 0}},
        // The base moved: the turn is about the end, and the stretch runs from the end towards the new base.
        {{10, -12, 0}, {10, 0, 0}, 1.0, {10, -11, 0}},
        // No delta: nothing moves though the points changed.
        {{0, 0, 0}, {0, 12, 0}, 0.0, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        auto* action = new KoDbBlockPolarStretchAction;
        Rig rig(action);
        rig.connect(action, u"DeltaX", KoDbEvalVariant(c.delta));
        rig.connect(action, u"DeltaY", KoDbEvalVariant(0.0));
        // Base and End hold the old points in all cases, 10 apart along x; the Updated pair is
        // what varies.
        rig.connect(action, u"Base", KoDbEvalVariant(KoGePoint3d(0, 0, 0)));
        rig.connect(action, u"End", KoDbEvalVariant(KoGePoint3d(10, 0, 0)));
        rig.connect(action, u"UpdatedBase", KoDbEvalVariant(c.updatedBase));
        rig.connect(action, u"UpdatedEnd", KoDbEvalVariant(c.updatedEnd));
        ASSERT_EQ(action->evaluate(nullptr), Tarn::eOk);
        expectNear(rig.pivot->basePoint(), c.expected);
    }
}

// Lets a unique_ptr own a resbuf list, so that the chain is released also when an ASSERT leaves
// the test early.
struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};

TEST(StretchAction, BothFormatsKeepTheFrameTheMapsAndWideIndices)
{
    KoDbDatabase database(false, true);
    KoDbBlockStretchAction written;
    auto* imp = static_cast<KoDbImpBlockStretchAction*>(written.imp());
    imp->stretch.frame = {KoGePoint2d(0, 0), KoGePoint2d(4, 4)};
    // 70000 does not fit in 16 bits: cut down, it would come back as 70000 - 65536 = 4464, and the
    // comparison of the maps would fail.
    imp->stretch.addNode(7, {0, 70000});
    ASSERT_EQ(written.setDistanceMultiplier(2.0), Tarn::eOk);
    ASSERT_EQ(written.setDistanceType(kActionY), Tarn::eOk);

    KoDbMemoryZsfFiler filer(&database);
    // The version is set before anything is written and stays the same for reading, since one
    // filer serves both ways.
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the position at the end of the data, so it must go back to the start before
    // the read.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockStretchAction binary;
    ASSERT_EQ(binary.zsfInFields(&filer), Tarn::eOk);
    auto* read = static_cast<KoDbImpBlockStretchAction*>(binary.imp());
    EXPECT_EQ(read->stretch.frame, imp->stretch.frame);
    EXPECT_EQ(read->stretch.nodes, imp->stretch.nodes);
    EXPECT_EQ(binary.distanceMultiplier(), 2.0);
    EXPECT_EQ(binary.distanceType(), kActionY);

    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> chain(out.getResBufChain());
    // Reading starts at the second item of the chain. The filer gets a raw pointer into the list,
    // and since it is declared after the owner it is destroyed before it.
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockStretchAction exchange;
    ASSERT_EQ(exchange.ztxInFields(&in), Tarn::eOk);
    auto* readBack = static_cast<KoDbImpBlockStretchAction*>(exchange.imp());
    EXPECT_EQ(readBack->stretch.frame, imp->stretch.frame);
    // An index above 32767 survives whole.
    EXPECT_EQ(readBack->stretch.nodes, imp->stretch.nodes);
    // Reading into a new action means that the Y type can only have come from the record.
    EXPECT_EQ(exchange.distanceType(), kActionY);
}

TEST(FlipAction, ItMirrorsAcrossTheLineOnlyWhenTheStateChanges)
{
    // Flip stays 0, so an updated state of 0 is no change and 1 is a flip. The line runs from (0,
    // 0) to (0, 5), the y axis, and mirroring (1, 2) across it gives (-1, 2).
    for (const std::int16_t updated : {std::int16_t(0), std::int16_t(1)}) {
        auto* action = new KoDbBlockFlipAction;
        Rig rig(action);
        ASSERT_EQ(rig.pivot->setBasePoint(KoGePoint3d(1, 2, 0)), Tarn::eOk);
        rig.connect(action, u"Flip", KoDbEvalVariant(std::int16_t(0)));
        rig.connect(action, u"UpdatedFlip", KoDbEvalVariant(updated));
        rig.connect(action, u"Base", KoDbEvalVariant(KoGePoint3d(0, 0, 0)));
        rig.source->values[u"End"] = KoDbEvalVariant(KoGePoint3d(0, 5, 0));
        ASSERT_EQ(action->connectTo(u"End", rig.sourceId, u"End"), Tarn::eOk);
        EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
        expectNear(rig.pivot->basePoint(), updated ? KoGePoint3d(-1, 2, 0) : KoGePoint3d(1, 2, 0));
    }
}

TEST(RotateAction, TheViewNormalTurnsTheAngleRoundAndTheCentreHasTheOffset)
{
    // The centre is the base point plus its offset, (1, 0, 0), and the pivot is 1 to the right of
    // it. With the normal along +z the quarter turn takes it below the centre, to (1, -1); with -z
    // it goes above, to (1, 1).
    for (const double z : {1.0, -1.0}) {
        auto* action = new KoDbBlockRotateAction;
        Rig rig(action);
        ASSERT_EQ(action->setDependent(false), Tarn::eOk);
        ASSERT_EQ(action->setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        ASSERT_EQ(action->setBasePointOffset(KoGeVector3d(1, 0, 0)), Tarn::eOk);
        // Normal is offered by the source but connected to no slot. The result still depends on
        // it, so the action finds it by name on the source node.
        rig.source->values[u"Normal"] = KoDbEvalVariant(KoGePoint3d(0, 0, z));
        rig.connect(action, u"DeltaRotation", KoDbEvalVariant(std::numbers::pi / 2));
        // The pivot at (1, 0) is the centre itself; move it away first.
        ASSERT_EQ(rig.pivot->setBasePoint(KoGePoint3d(2, 0, 0)), Tarn::eOk);
        EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
        expectNear(rig.pivot->basePoint(), z > 0 ? KoGePoint3d(1, -1, 0) : KoGePoint3d(1, 1, 0));
    }
}

TEST(ScaleAction, TheTypePicksTheFactorAndOutOfRangeFactorsDoNothing)
{
    struct Case
    {
        KoDbBlockActionXYType type;
        double scale;
        double expectedX;
    };
    // The pivot's x starts at 1, so the expected x is the factor itself. XY takes Scale, and X
    // takes XScale, which is 2. The factors 1e-7 and 2e6 are refused and leave x at 1, yet
    // evaluate() still returns eOk. The limits apply to the size and not the sign: -2 is used.
    for (const Case& c : {Case{kActionXY, 3.0, 3.0}, Case{kActionX, 3.0, 2.0}, Case{kActionXY, 1e-7, 1.0},
                          Case{kActionXY, 2e6, 1.0}, Case{kActionXY, -2.0, -2.0}}) {
        auto* action = new KoDbBlockScaleAction;
        Rig rig(action);
        ASSERT_EQ(action->setDependent(false), Tarn::eOk);
        ASSERT_EQ(action->setScaleType(c.type), Tarn::eOk);
        rig.connect(action, u"Scale", KoDbEvalVariant(c.scale));
        rig.connect(action, u"XScale", KoDbEvalVariant(2.0));
        // The three scale values differ from each other in the first two cases, so picking the
        // wrong slot would show in the result.
        rig.connect(action, u"YScale", KoDbEvalVariant(5.0));
        EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
        expectNear(rig.pivot->basePoint(), {c.expectedX, 0, 0});
    }
}

TEST(ScaleAction, TheExchangeRecordHasNoScaleType)
{
    KoDbDatabase database(false, true);
    KoDbBlockScaleAction written;
    ASSERT_EQ(written.setScaleType(kActionY), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> chain(out.getResBufChain());
    bool rotationMarker = false;
    // The code is tested before the string is read: resval is a union, and its string member means
    // something only for items that hold a string.
    for (resbuf* item = chain.get(); item; item = item->rbnext)
        rotationMarker |= item->restype == 100 && std::u16string_view(item->resval.rstring) == u"KoDbBlockScaleAction";
    EXPECT_TRUE(rotationMarker);
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockScaleAction read;
    ASSERT_EQ(read.ztxInFields(&in), Tarn::eOk);
    // Y was written but XY is read, because the exchange form does not carry the type and the new
    // action keeps its default. The binary form is not tried here.
    EXPECT_EQ(read.scaleType(), kActionXY);
}

TEST(ArrayAction, OffsetsCountWholeStepsAndRefuseZero)
{
    struct Case
    {
        double length;
        double offset;
        std::uint32_t count;
    };
    // A length of 2.5 holds 2 whole steps. 2.9999999 counts as 3, since it misses by only 1e-7,
    // but 2.99 stays at 2. Zero, NaN and infinite offsets give 0: dividing by them yields no
    // usable step count, and converting a NaN or infinite quotient to an integer is undefined in
    // C++.
    for (const Case& c : {Case{2.5, 1.0, 2}, Case{2.9999999, 1.0, 3}, Case{2.99, 1.0, 2}, Case{5.0, 1.0, 5},
                          Case{3.0, 0.0, 0}, Case{3.0, std::nan(""), 0}, Case{3.0, INFINITY, 0}}) {
        EXPECT_EQ(KoDbBlockArrayAction::offsetsIn(c.length, c.offset), c.count) << c.length << " " << c.offset;
    }
    KoDbBlockArrayAction action;
    // The sign is dropped: -2.5 is accepted and kept as 2.5. Zero is refused, and the refusal
    // leaves the earlier offset in place.
    EXPECT_EQ(action.setColumnOffset(-2.5), Tarn::eOk);
    EXPECT_EQ(action.columnOffset(), 2.5);
    EXPECT_EQ(action.setColumnOffset(0.0), Tarn::eInvalidInput);
    EXPECT_EQ(action.columnOffset(), 2.5);
}

} // namespace

namespace {

// Gives every slot of the action its own node and connection name, so that a slot lost or swapped in a record
// shows.
void fillSlots(KoDbBlockAction& action)
{
    auto* imp = static_cast<KoDbImpBlockAction*>(action.imp());
    for (std::size_t i = 0; i < imp->slots.size(); ++i) {
        // Slot 0 gets node 40 and "OutA", slot 1 gets node 41 and "OutB", and so on. The ids
        // belong to no graph, which is enough here because the action is filed and not evaluated.
        imp->slots[i].nodeId = static_cast<std::uint32_t>(40 + i);
        imp->slots[i].connection = KoString((std::u16string(u"Out") + char16_t(u'A' + i)).c_str());
    }
}

void expectSameSlots(const KoDbBlockAction& read, const KoDbBlockAction& written, const char* form)
{
    const auto* a = static_cast<const KoDbImpBlockAction*>(read.imp());
    const auto* b = static_cast<const KoDbImpBlockAction*>(written.imp());
    // The sizes must agree first, as the loop indexes both lists by the length of one. This ASSERT
    // leaves the helper, not the test that called it.
    ASSERT_EQ(a->slots.size(), b->slots.size());
    for (std::size_t i = 0; i < a->slots.size(); ++i) {
        EXPECT_EQ(a->slots[i].nodeId, b->slots[i].nodeId) << form << " slot " << i;
        EXPECT_EQ(a->slots[i].connection, b->slots[i].connection) << form << " slot " << i;
    }
}

// One kind of action for the filing test. The callbacks take the base class and cast down, so set
// and check must belong to the same kind that make creates.
struct KindCase
{
    const char* name;
    // Called three times per kind: for the action written and for each of the two read back, so
    // the copies start from defaults and not from the written settings.
    std::function<std::unique_ptr<KoDbBlockAction>()> make;
    // Sets what the kind files beyond its slots, and checks it on a copy read back.
    std::function<void(KoDbBlockAction&)> set;
    // The second argument names the format and is added to failure messages.
    std::function<void(const KoDbBlockAction&, const char*)> check;
};

} // namespace

TEST(ActionFiling, EveryKindKeepsItsSlotsAndSettingsInBothFormats)
{
    // Rotate and flip have empty set and check functions, so for them the slots are the whole
    // comparison. The numbers used, such as 0.5 and 2.5, are exact in binary, which allows
    // comparing with EXPECT_EQ.
    const std::vector<KindCase> cases = {
        {"move", [] { return std::make_unique<KoDbBlockMoveAction>(); },
         [](KoDbBlockAction& a) {
             auto& move = static_cast<KoDbBlockMoveAction&>(a);
             // An ASSERT in a lambda returns from the lambda alone, so a setting that fails here
             // does not stop the filing that follows.
             ASSERT_EQ(move.setDistanceMultiplier(3.0), Tarn::eOk);
             ASSERT_EQ(move.setAngleOffset(0.5), Tarn::eOk);
             ASSERT_EQ(move.setDistanceType(kActionX), Tarn::eOk);
         },
         [](const KoDbBlockAction& a, const char* form) {
             const auto& move = static_cast<const KoDbBlockMoveAction&>(a);
             EXPECT_EQ(move.distanceMultiplier(), 3.0) << form;
             EXPECT_EQ(move.angleOffset(), 0.5) << form;
             EXPECT_EQ(move.distanceType(), kActionX) << form;
         }},
        {"polar stretch", [] { return std::make_unique<KoDbBlockPolarStretchAction>(); },
         [](KoDbBlockAction& a) {
             auto& polar = static_cast<KoDbBlockPolarStretchAction&>(a);
             ASSERT_EQ(polar.setDistanceMultiplier(3.0), Tarn::eOk);
             ASSERT_EQ(polar.setAngleOffset(0.5), Tarn::eOk);
         },
         [](const KoDbBlockAction& a, const char* form) {
             const auto& polar = static_cast<const KoDbBlockPolarStretchAction&>(a);
             EXPECT_EQ(polar.distanceMultiplier(), 3.0) << form;
             EXPECT_EQ(polar.angleOffset(), 0.5) << form;
         }},
        {"rotate", [] { return std::make_unique<KoDbBlockRotateAction>(); }, [](KoDbBlockAction&) {},
         [](const KoDbBlockAction&, const char*) {}},
        {"flip", [] { return std::make_unique<KoDbBlockFlipAction>(); }, [](KoDbBlockAction&) {},
         [](const KoDbBlockAction&, const char*) {}},
        {"array", [] { return std::make_unique<KoDbBlockArrayAction>(); },
         [](KoDbBlockAction& a) {
             auto& array = static_cast<KoDbBlockArrayAction&>(a);
             // The row and column offsets differ, so a record that swaps them is caught.
             ASSERT_EQ(array.setRowOffset(2.5), Tarn::eOk);
             ASSERT_EQ(array.setColumnOffset(4.0), Tarn::eOk);
         },
         [](const KoDbBlockAction& a, const char* form) {
             const auto& array = static_cast<const KoDbBlockArrayAction&>(a);
             EXPECT_EQ(array.rowOffset(), 2.5) << form;
             EXPECT_EQ(array.columnOffset(), 4.0) << form;
         }},
    };
    KoDbDatabase database(false, true);
    for (const KindCase& c : cases) {
        // All kinds run through the same lines, so the name is what tells a failure in one from a
        // failure in another.
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KoDbBlockAction> written = c.make();
        fillSlots(*written);
        c.set(*written);

        KoDbMemoryZsfFiler filer(&database);
        filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
        ASSERT_EQ(written->zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        const std::unique_ptr<KoDbBlockAction> binary = c.make();
        ASSERT_EQ(binary->zsfInFields(&filer), Tarn::eOk);
        // The slots are compared before the settings, so an error in the slot part of the record
        // is reported first.
        expectSameSlots(*binary, *written, "binary");
        c.check(*binary, "binary");

        BagOutFiler out;
        ASSERT_EQ(written->ztxOutFields(&out), Tarn::eOk);
        std::unique_ptr<resbuf, ChainDeleter> chain(out.getResBufChain());
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        const std::unique_ptr<KoDbBlockAction> exchange = c.make();
        ASSERT_EQ(exchange->ztxInFields(&in), Tarn::eOk);
        expectSameSlots(*exchange, *written, "exchange");
        c.check(*exchange, "exchange");
    }
}
