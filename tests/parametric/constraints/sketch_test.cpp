// A sketch of every kind of geometry and constraint, solved through the group and checked on the entities.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>
#include <kodb/parametric/constraints/constrained_curves.h>
#include <kodb/parametric/evaluation/eval_context.h>

#include "parametric/assoc/assoc_fixture.h"
#include "parametric/constraints/group_imp.h"
#include "support/drawing_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace kodb::test;
using Type = KoConstrainedImplicitPoint::ImplicitPointType;

// Fixture with one database, one network and one constraint group in it. A test draws entities,
// opens the group for write to take their edges and add constraints, lets that pointer go out of
// scope, evaluates, and then opens the entities for read. Results are read from the entities, so a
// solution that stayed in the group's nodes does not pass.
class Drawing : public ::testing::Test
{
protected:
    // The group gets its id from addKoDbObject, so it must enter the database before the network
    // can be told of it. It is closed before addAction hands it over, and the network's pointer
    // closes at the end of the constructor, leaving both free to be opened by the tests.
    Drawing()
    {
        network = KoDbAssocNetwork::getInstanceFromDatabase(&db, true, KoString());
        auto* made = new KoDbAssoc2dConstraintGroup;
        EXPECT_EQ(db.addKoDbObject(groupId, made), Tarn::eOk);
        (void)made->close();
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        EXPECT_EQ(opened->addAction(groupId, true), Tarn::eOk);
    }

    KoDbObjectId draw(KoDbEntity* entity) { return appendToBlock(db.currentSpaceId(), entity); }

    /// An open cubic spline of one span over four control points.
    KoDbObjectId drawCubic(std::initializer_list<KoGePoint3d> points)
    {
        KoGePoint3dArray cps;
        for (const KoGePoint3d& p : points)
            cps.append(p);
        // Four control points and degree 3 need 4 + 3 + 1 = 8 knots. Four equal knots at each end
        // clamp the curve, so it starts at its first control point and ends at its last.
        KoGeDoubleArray knots;
        for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
            knots.append(k);
        return draw(new KoDbSpline(3, false, false, false, cps, knots, KoGeDoubleArray()));
    }

    // Takes edge 1 of an entity into the group. The result stays null when the group refuses,
    // which is recorded as a failure without ending the test, so callers assert on the pointer
    // before using it. The polyline tests call addConstrainedGeometry themselves because they need
    // other edge numbers.
    KoConstrainedGeometry* take(KoDbAssoc2dConstraintGroup& group, KoDbObjectId entity)
    {
        KoConstrainedGeometry* g = nullptr;
        EXPECT_EQ(group.addConstrainedGeometry(KoDbFullSubentPath(entity, KoDb::kSubentEdge, 1), g), Tarn::eOk);
        return g;
    }

    // Returns the first implicit point of the curve that has the wanted type. A negative index
    // accepts whichever comes first, which suits types a curve has once; a spline has several
    // define points, so those are asked for by index. The geometry must be a curve and not null. A
    // miss adds a failure and returns null, and the test goes on with that null.
    static KoConstrainedGeometry* end(KoConstrainedGeometry* curve, Type type, int index = -1)
    {
        KoArray<KoConstrainedImplicitPoint*> points;
        KoConstrainedCurve::cast(curve)->getConstrainedImplicitPoints(points);
        for (int i = 0; i < points.length(); ++i)
            if (points[i]->pointType() == type && (index < 0 || points[i]->pointIndex() == index))
                return points[i];
        ADD_FAILURE() << "no implicit point of type " << type;
        return nullptr;
    }

    // Returns the group's status instead of checking it, so that tests can expect a refusal such
    // as eAlreadyInGroup as well as eOk. The order of the list is kept, which matters where the
    // members play different parts, as with the axis that comes last for kSymmetric.
    static Tarn::ErrorStatus add(KoDbAssoc2dConstraintGroup& group, KoGeomConstraint::GeomConstraintType type,
                                 std::vector<KoConstrainedGeometry*> list)
    {
        KoArray<KoConstrainedGeometry*> geometries;
        for (KoConstrainedGeometry* g : list)
            geometries.append(g);
        return group.addGeometricalConstraint(type, geometries);
    }

    // Makes a variable holding v and a value dependency attached to it, and returns the id of the
    // dependency, which is what the dimensional constraints take. Each call makes a new variable,
    // so two dimensions with equal numbers remain independent.
    KoDbObjectId value(double v)
    {
        auto* variable = new KoDbAssocVariable;
        KoDbObjectId variableId;
        EXPECT_EQ(db.addKoDbObject(variableId, variable), Tarn::eOk);
        EXPECT_EQ(variable->setValue(KoDbEvalVariant(v)), Tarn::eOk);
        (void)variable->close();
        {
            // The inner scope closes the network again, so that evaluate() can open it for write
            // later.
            KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
            EXPECT_EQ(opened->addAction(variableId, true), Tarn::eOk);
        }
        // The dependency is attached by the variable's id, which exists only once the variable is
        // in the database; hence the variable comes first.
        auto* dependency = new KoDbAssocValueDependency;
        KoDbObjectId id;
        EXPECT_EQ(db.addKoDbObject(id, dependency), Tarn::eOk);
        EXPECT_EQ(dependency->attachToObject(variableId), Tarn::eOk);
        (void)dependency->close();
        return id;
    }

    // Evaluates the network, which holds both the group and the variables made by value(), and not
    // the group alone as the drag test does. Errors are gathered in the callback for the test to
    // check. The group must not be left open by the caller.
    void evaluate(RecordingCallback& callback)
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        opened->evaluate(&callback);
    }

    // Members are built in this order and destroyed in reverse, so the host is there before the
    // database and outlives it. The two ids are filled in by the constructor's body.
    AssocHost host;
    KoDbDatabase db;
    KoDbObjectId network;
    KoDbObjectId groupId;
};

// Lines, an arc, a circle, an ellipse and a spline with every kind of constraint: after one evaluation every
// constraint holds on the entities' geometry.
TEST_F(Drawing, EveryKindOfConstraintHoldsAfterTheSolve)
{
    // The shapes are drawn near the wanted solution but off it, so the solver has work to do and a
    // clear solution to settle on. This line climbs by 0.3 and is about 9.5 long, where the
    // constraints ask for a level line of length 10.
    const KoDbObjectId base = draw(new KoDbLine({0.2, 0.1, 0}, {9.7, 0.4, 0}));
    // The arc starts at (10, -0.2), near the end of the base line, and ends at about (13.18,
    // 3.32), near the start of the rising line, so both coincidences need small moves.
    const KoDbObjectId bend = draw(new KoDbArc({10, 3, 0}, 3.2, -std::numbers::pi / 2, 0.1));
    const KoDbObjectId rise = draw(new KoDbLine({13.1, 3.2, 0}, {13.2, 8.1, 0}));
    const KoDbObjectId top = draw(new KoDbLine({0.1, 9.8, 0}, {9.9, 10.2, 0}));
    const KoDbObjectId slant = draw(new KoDbLine({0, 0, 0}, {4, 2.5, 0}));
    const KoDbObjectId hub = draw(new KoDbCircle({10.2, 2.9, 0}, KoGeVector3d::kZAxis, 1.2));
    const KoDbObjectId mirror = draw(new KoDbCircle({16.5, 3.1, 0}, KoGeVector3d::kZAxis, 0.9));
    const KoDbObjectId oval = draw(new KoDbEllipse({16.4, 3.0, 0}, KoGeVector3d::kZAxis, {2.2, 0.1, 0}, 0.5));
    const KoDbObjectId curve = drawCubic(
        {KoGePoint3d(13.2, 8.1, 0), KoGePoint3d(13.3, 10, 0), KoGePoint3d(15, 11, 0), KoGePoint3d(17, 11.5, 0)});

    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        ASSERT_EQ(group.status(), Tarn::eOk);
        KoConstrainedGeometry* l1 = take(*group, base);
        KoConstrainedGeometry* a1 = take(*group, bend);
        KoConstrainedGeometry* l2 = take(*group, rise);
        KoConstrainedGeometry* l3 = take(*group, top);
        KoConstrainedGeometry* l4 = take(*group, slant);
        KoConstrainedGeometry* c1 = take(*group, hub);
        KoConstrainedGeometry* c2 = take(*group, mirror);
        KoConstrainedGeometry* e1 = take(*group, oval);
        KoConstrainedGeometry* s1 = take(*group, curve);
        // The calls below dereference these pointers, so a refused edge has to end the test here.
        ASSERT_TRUE(l1 && a1 && l2 && l3 && l4 && c1 && c2 && e1 && s1);
        using K = KoGeomConstraint;
        // Pins the sketch in the plane; without it the whole solution could slide, and the check
        // on the base line's start would have no definite place to compare with.
        EXPECT_EQ(add(*group, K::kFixed, {end(l1, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kHorizontal, {l1}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(l1, Type::kEndImplicit), end(a1, Type::kStartImplicit)}), Tarn::eOk);
        // Coincidence puts the arc's start on the line's end and tangency sets its direction
        // there. With the base solved as (0.2, 0.1) to (10.2, 0.1) and a radius of 3, the centre
        // can be (10.2, 3.1) or (10.2, -2.9); the drawn centre (10, 3) lies near the first.
        EXPECT_EQ(add(*group, K::kTangent, {l1, a1}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(a1, Type::kEndImplicit), end(l2, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kPerpendicular, {l1, l2}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kParallel, {l1, l3}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kEqualLength, {l1, l3}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(l4, Type::kStartImplicit), end(l1, Type::kStartImplicit)}),
                  Tarn::eOk);
        EXPECT_EQ(add(*group, K::kConcentric, {c1, a1}), Tarn::eOk);
        // The last member is the axis: the two circles mirror each other across the rising line.
        // This passes the position along a chain, from the arc to the concentric hub, from the hub
        // to its mirror image, and from there to the ellipse in the next constraint.
        EXPECT_EQ(add(*group, K::kSymmetric, {c1, c2, l2}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kConcentric, {e1, c2}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(l2, Type::kEndImplicit), end(s1, Type::kDefineImplicit, 0)}),
                  Tarn::eOk);
        // Smoothness is given by the same two points as the coincidence before it, not by the two
        // curves. A line has no curvature, so the spline must have none at this end, which for a
        // clamped cubic puts its first three control points on one straight line. The drawn third
        // point, (15, 11), is well off it and has to move.
        EXPECT_EQ(add(*group, K::kG2Smooth, {end(l2, Type::kEndImplicit), end(s1, Type::kDefineImplicit, 0)}),
                  Tarn::eOk);
        KoDistanceConstraint* length = nullptr;
        EXPECT_EQ(group->addDistanceConstraint(end(l1, Type::kStartImplicit), end(l1, Type::kEndImplicit),
                                               KoDistanceConstraint::kUndirected, value(10), KoDbObjectId::kNull,
                                               nullptr, nullptr, &length),
                  Tarn::eOk);
        EXPECT_EQ(
            group->addRadiusDiameterConstraint(a1, KoRadiusDiameterConstraint::kRadius, value(3), KoDbObjectId::kNull),
            Tarn::eOk);
        // A diameter, unlike the arc's dimension above: the value 2 is read back from the circle
        // as a radius of 1.
        EXPECT_EQ(group->addRadiusDiameterConstraint(c1, KoRadiusDiameterConstraint::kDiameter, value(2),
                                                     KoDbObjectId::kNull),
                  Tarn::eOk);
        EXPECT_EQ(group->addRadiusDiameterConstraint(e1, KoRadiusDiameterConstraint::kEllipseMajorRadius, value(2),
                                                     KoDbObjectId::kNull),
                  Tarn::eOk);
        // The angle's value is in degrees, while the check at the end measures radians: 30 must
        // come back as pi / 6. The direction is counter-clockwise from the base line to the
        // slanted one, so the order of the two lines counts.
        EXPECT_EQ(group->addAngleConstraint(KoConstrainedLine::cast(l1), KoConstrainedLine::cast(l4),
                                            KoAngleConstraint::kSameDirectionCounterClockwise, value(30),
                                            KoDbObjectId::kNull),
                  Tarn::eOk);
    }
    RecordingCallback callback;
    evaluate(callback);
    EXPECT_TRUE(callback.errors.empty());

    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForRead);
    KoArray<KoGeomConstraint*> constraints;
    ASSERT_EQ(group->getConstraints(constraints), Tarn::eOk);
    // This asks the constraints inside the group. The checks after the loop open the entities
    // themselves, because satisfied nodes alone do not show that the solution was written back to
    // the drawing.
    for (int i = 0; i < constraints.length(); ++i) {
        auto* imp = static_cast<KoImpGeomConstraint*>(constraints[i]->imp());
        EXPECT_TRUE(imp->isSatisfied()) << i;
    }
    KoDbObjectPointer<KoDbLine> l1(base, KoDb::kForRead);
    EXPECT_NEAR(l1->startPoint().distanceTo(KoGePoint3d(0.2, 0.1, 0)), 0, 1e-8);
    EXPECT_NEAR(l1->startPoint().distanceTo(l1->endPoint()), 10, 1e-8);
    EXPECT_NEAR(l1->endPoint().y - l1->startPoint().y, 0, 1e-8);
    KoDbObjectPointer<KoDbArc> a1(bend, KoDb::kForRead);
    EXPECT_NEAR(a1->radius(), 3, 1e-8);
    KoDbObjectPointer<KoDbCircle> c1(hub, KoDb::kForRead);
    EXPECT_NEAR(c1->radius(), 1, 1e-8);
    EXPECT_NEAR(c1->center().distanceTo(a1->center()), 0, 1e-8);
    KoDbObjectPointer<KoDbLine> l4(slant, KoDb::kForRead);
    // The base line is level and runs towards positive x, so the slanted line's own direction
    // angle equals the angle between the two.
    const KoGeVector3d d = l4->endPoint() - l4->startPoint();
    EXPECT_NEAR(std::atan2(d.y, d.x), std::numbers::pi / 6, 1e-8);
}

// Every kind of drag record: a radius for a circle, the two radii of an ellipse, and a move that is measured
// from where the geometry stood when the drag began, so that later samples do not add up: a line's ends follow
// their own motion, which tells how far along the line they went.
TEST_F(Drawing, EveryKindOfDragRecordMovesItsGeometry)
{
    const KoDbObjectId wheel = draw(new KoDbCircle({0, 0, 0}, KoGeVector3d::kZAxis, 2));
    const KoDbObjectId oval = draw(new KoDbEllipse({10, 0, 0}, KoGeVector3d::kZAxis, {3, 0, 0}, 0.5));
    const KoDbObjectId rod = draw(new KoDbLine({0, 5, 0}, {4, 5, 0}));
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        KoConstrainedGeometry* c = take(*group, wheel);
        KoConstrainedGeometry* e = take(*group, oval);
        ASSERT_TRUE(c && e && take(*group, rod));
        // With the centres held, a drag of a radius can change nothing but the size, and the
        // centre checks at the end show that. The rod is left without constraints so that it can
        // follow its move freely.
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {end(c, Type::kCenterImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {end(e, Type::kCenterImplicit)}), Tarn::eOk);
    }
    // The group is solved once without a drag, so the samples below start from settled geometry.
    RecordingCallback plain;
    evaluate(plain);
    ASSERT_TRUE(plain.errors.empty());

    using Record = KoDbAssoc2dDraggedGeometry;
    // Builds a record for edge 1 of one entity. Radius kinds use the value and the move uses the
    // transform; callers pass an identity or a zero for the one that does not apply.
    auto record = [](Record::Kind kind, KoDbObjectId entity, double value, const KoGeMatrix3d& transform) {
        Record r;
        r.kind = kind;
        r.value = value;
        r.transform = transform;
        r.geometry.append(KoDbFullSubentPath(entity, KoDb::kSubentEdge, 1));
        return r;
    };
    // The context holds the address of this array, not a copy, so the array must outlive the
    // evaluations. In return it can be refilled for each sample without touching the context
    // again.
    KoArray<Record> dragged;
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(u"DraggedConsGeoms", &dragged));
    // Adds to the recording callback the two answers a drag needs: which sample this is, and the
    // context in which the drag records are found. Both are set from outside, the context once and
    // the state before each sample.
    struct DragCallback : RecordingCallback
    {
        KoDbAssocDraggingState state = kFirstSampleAssocDraggingState;
        KoDbEvalContext* context = nullptr;
        KoDbAssocDraggingState draggingState() const override { return state; }
        KoDbEvalContext* getAdditionalData() const override { return context; }
    } callback;
    callback.context = &context;
    // Two samples: the move's transform is the whole way from the start each time.
    const double shift[] = {1.0, 2.5};
    const KoDbAssocDraggingState states[] = {kFirstSampleAssocDraggingState, kLastSampleAssocDraggingState};
    for (int sample = 0; sample < 2; ++sample) {
        dragged.removeAll();
        // The radius differs between samples, 3 and then 4, so the final check for 4 shows that
        // the last sample counts.
        dragged.append(record(Record::kRadius, wheel, 3 + sample, KoGeMatrix3d::kIdentity));
        dragged.append(record(Record::kMajorRadius, oval, 4, KoGeMatrix3d::kIdentity));
        dragged.append(record(Record::kMinorRadius, oval, 1, KoGeMatrix3d::kIdentity));
        // The shifts are (1, 0.4) and then (2.5, 1). Measured from the start of the drag, the
        // rod's start goes from (0, 5) to (2.5, 6); if the samples added up it would end at (3.5,
        // 6.4).
        dragged.append(record(Record::kMoveFromStart, rod, 0,
                              KoGeMatrix3d::translation(KoGeVector3d(shift[sample], shift[sample] * 0.4, 0))));
        callback.state = states[sample];
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        // The group was already evaluated, by the plain run or by the sample before, so it is
        // marked as changed to be evaluated again with the new records.
        ASSERT_EQ(group->setStatus(kAssocStatusChanged, false), Tarn::eOk);
        group->evaluate(&callback);
    }
    EXPECT_TRUE(callback.errors.empty());
    KoDbObjectPointer<KoDbCircle> c(wheel, KoDb::kForRead);
    EXPECT_NEAR(c->radius(), 4, 1e-8);
    EXPECT_NEAR(c->center().distanceTo(KoGePoint3d::kOrigin), 0, 1e-8);
    KoDbObjectPointer<KoDbEllipse> e(oval, KoDb::kForRead);
    EXPECT_NEAR(e->majorAxis().length(), 4, 1e-8);
    // The entity stores a ratio, so the minor radius is the product: major 4 and minor 1 mean a
    // ratio of 0.25. The drawn ratio of 0.5 would give 2, which shows that the two radii are
    // dragged independently.
    EXPECT_NEAR(e->majorAxis().length() * e->radiusRatio(), 1, 1e-8);
    EXPECT_NEAR(e->center().distanceTo(KoGePoint3d(10, 0, 0)), 0, 1e-8);
    KoDbObjectPointer<KoDbLine> l(rod, KoDb::kForRead);
    EXPECT_NEAR(l->startPoint().distanceTo(KoGePoint3d(2.5, 6, 0)), 0, 1e-8);
    EXPECT_NEAR(l->endPoint().distanceTo(KoGePoint3d(6.5, 6, 0)), 0, 1e-8);
}

// Horizontal and vertical between two points: ends of two curves get one construction line through them, the two
// ends of one line use the line itself, and a refused constraint takes the construction line it made away again.
TEST_F(Drawing, HorizontalAndVerticalHoldBetweenTwoPoints)
{
    const KoDbObjectId left = draw(new KoDbLine({0, 0, 0}, {4, 0.3, 0}));
    const KoDbObjectId right = draw(new KoDbLine({5, 2, 0}, {7.2, 5, 0}));
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        KoConstrainedGeometry* a = take(*group, left);
        KoConstrainedGeometry* b = take(*group, right);
        ASSERT_TRUE(a && b);
        // Counts afresh at each call, so that the checks below can tell when a constraint added a
        // construction line, reused the curve or cleaned up after a refusal.
        auto constructionLines = [&] {
            return group->groupImp()->nodesOf<KoImpConstrained2PointsConstructionLine>().size();
        };
        using K = KoGeomConstraint;
        EXPECT_EQ(add(*group, K::kFixed, {end(a, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kHorizontal, {end(a, Type::kEndImplicit), end(b, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(constructionLines(), 1u);
        EXPECT_EQ(add(*group, K::kVertical, {end(b, Type::kStartImplicit), end(b, Type::kEndImplicit)}), Tarn::eOk);
        EXPECT_EQ(constructionLines(), 1u) << "the line through its own ends is the line itself";
        // One datum line serves the horizontal direction and one the vertical, each made by the
        // first constraint that needed it.
        EXPECT_EQ(group->groupImp()->nodesOf<KoImpConstrainedDatumLine>().size(), 2u);
        EXPECT_EQ(add(*group, K::kHorizontal, {a}), Tarn::eOk);
        EXPECT_EQ(group->groupImp()->nodesOf<KoImpConstrainedDatumLine>().size(), 2u) << "one datum line a direction";
        // The same constraint on the same line is told apart from a contradiction: it answers
        // eAlreadyInGroup, while the impossible one below answers eNotApplicable.
        EXPECT_EQ(add(*group, K::kHorizontal, {a}), Tarn::eAlreadyInGroup);
        // The start of the first line is fixed: holding the end of the second level with it contradicts the
        // horizontal already there only when both are fixed apart.
        EXPECT_EQ(add(*group, K::kFixed, {end(b, Type::kEndImplicit)}), Tarn::eOk);
        // The first line's start is fixed at y = 0 and the second line's end at y = 5, so no
        // solution can bring them level.
        EXPECT_EQ(add(*group, K::kHorizontal, {end(a, Type::kStartImplicit), end(b, Type::kEndImplicit)}),
                  Tarn::eNotApplicable);
        EXPECT_EQ(constructionLines(), 1u) << "the refused constraint's line went with it";
    }
    RecordingCallback callback;
    evaluate(callback);
    EXPECT_TRUE(callback.errors.empty());
    KoDbObjectPointer<KoDbLine> a(left, KoDb::kForRead);
    KoDbObjectPointer<KoDbLine> b(right, KoDb::kForRead);
    // Worked through: the first line is level with its start at the origin, so its end has y = 0,
    // and the second line's start must share that height. The second line is vertical with its end
    // fixed at (7.2, 5), so its start moves from (5, 2) to (7.2, 0).
    EXPECT_NEAR(a->endPoint().y, b->startPoint().y, 1e-8);
    EXPECT_NEAR(a->endPoint().y, a->startPoint().y, 1e-8);
    EXPECT_NEAR(b->startPoint().x, b->endPoint().x, 1e-8);
    EXPECT_NEAR(a->startPoint().distanceTo(KoGePoint3d(0, 0, 0)), 0, 1e-8);
    EXPECT_NEAR(b->endPoint().distanceTo(KoGePoint3d(7.2, 5, 0)), 0, 1e-8);
}

// A vertex path names the implicit point of the edge it belongs to: the ends, a circle's or arc's centre, a line's or
// arc's middle (made on request, with its ties to the curve), a spline's define point; a ray has no middle.
TEST_F(Drawing, AVertexPathFindsTheImplicitPointOfItsEdge)
{
    const KoDbObjectId segment = draw(new KoDbLine({0, 0, 0}, {4, 2, 0}));
    const KoDbObjectId bend = draw(new KoDbArc({10, 0, 0}, 2, 0, std::numbers::pi / 2));
    const KoDbObjectId hub = draw(new KoDbCircle({20, 0, 0}, KoGeVector3d::kZAxis, 1));
    auto* beam = new KoDbRay;
    ASSERT_EQ(beam->setBasePoint({0, 10, 0}), Tarn::eOk);
    ASSERT_EQ(beam->setUnitDir({1, 0, 0}), Tarn::eOk);
    const KoDbObjectId ray = draw(beam);
    const KoDbObjectId curve =
        drawCubic({KoGePoint3d(0, 20, 0), KoGePoint3d(1, 22, 0), KoGePoint3d(3, 22, 0), KoGePoint3d(4, 20, 0)});

    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
    KoConstrainedGeometry* line = take(*group, segment);
    KoConstrainedGeometry* arc = take(*group, bend);
    KoConstrainedGeometry* circle = take(*group, hub);
    KoConstrainedGeometry* spline = take(*group, curve);
    ASSERT_TRUE(line && arc && circle && spline && take(*group, ray));
    // Looks a vertex up and checks that the status and the pointer agree: a geometry comes back
    // exactly when the answer is eOk. The create flag lets the group make a middle point that is
    // not there yet. The lambda returns a value, so it can use EXPECT but not ASSERT.
    auto lookUp = [&](KoDbObjectId entity, std::int64_t vertex, bool create) {
        KoConstrainedGeometry* found = nullptr;
        const Tarn::ErrorStatus s =
            group->getConstrainedGeometry(KoDbFullSubentPath(entity, KoDb::kSubentVertex, vertex), found, create);
        EXPECT_EQ(s == Tarn::eOk, found != nullptr);
        return found;
    };
    // Negative vertex numbers name special points: -1 the start, -3 the end, -5 the centre and,
    // further down, -6 the middle. For the spline, the number 2 names the define point of index 2.
    EXPECT_EQ(lookUp(segment, -1, false), end(line, Type::kStartImplicit));
    EXPECT_EQ(lookUp(segment, -3, false), end(line, Type::kEndImplicit));
    EXPECT_EQ(lookUp(bend, -5, false), end(arc, Type::kCenterImplicit));
    EXPECT_EQ(lookUp(hub, -5, false), end(circle, Type::kCenterImplicit));
    EXPECT_EQ(lookUp(curve, 2, false), end(spline, Type::kDefineImplicit, 2));
    // The ray's geometry was not kept when it was taken above, so it is looked up again through
    // its edge.
    KoConstrainedGeometry* rayLine = nullptr;
    ASSERT_EQ(group->getConstrainedGeometry(KoDbFullSubentPath(ray, KoDb::kSubentEdge, 1), rayLine, false), Tarn::eOk);
    EXPECT_EQ(lookUp(ray, -1, false), end(rayLine, Type::kStartImplicit));

    for (const auto& [entity, geometry] : {std::pair{segment, line}, std::pair{bend, arc}}) {
        EXPECT_EQ(lookUp(entity, -6, false), nullptr) << "no middle until asked for";
        KoConstrainedGeometry* mid = lookUp(entity, -6, true);
        ASSERT_NE(mid, nullptr);
        EXPECT_EQ(KoConstrainedImplicitPoint::cast(mid)->pointType(), Type::kMidImplicit);
        // A second request with the create flag returns the node made by the first, so asking
        // twice does not leave two middles on one curve.
        EXPECT_EQ(lookUp(entity, -6, true), mid) << "made once";
        KoArray<KoGeomConstraint*> ties;
        ASSERT_EQ(mid->getCommonConstraints(geometry, ties), Tarn::eOk);
        // The middle is held by two constraints, one keeping it on the curve and one keeping it
        // halfway. Their order in the array is not relied on, so each kind may be found in either
        // place.
        ASSERT_EQ(ties.length(), 2);
        EXPECT_TRUE(KoPointCurveConstraint::cast(ties[0]) != nullptr || KoPointCurveConstraint::cast(ties[1]));
        EXPECT_TRUE(KoMidPointConstraint::cast(ties[0]) != nullptr || KoMidPointConstraint::cast(ties[1]));
    }
    // The middle of a ray is never made, whichever way it is asked for.
    KoDbAssocGeomDependency probe;
    // The dependency names the ray's edge, and the kind of implicit point is passed beside it
    // through a pointer. This reaches the group without a vertex path, and even with the create
    // flag set it must answer eNotInGroup.
    probe.setDependentOnObject(ray);
    ASSERT_EQ(probe.setSubentity(KoDbSubentId(KoDb::kSubentEdge, 1)), Tarn::eOk);
    KoConstrainedGeometry* none = nullptr;
    Type mid = Type::kMidImplicit;
    EXPECT_EQ(group->getConstrainedGeometry(&probe, none, &mid, -1, true), Tarn::eNotInGroup);
    // The probe is a local object that was never added to the database; it lets go of the ray
    // before it is destroyed.
    probe.setDependentOnObject(KoDbObjectId::kNull);
}

// Each kind of curve gets the implicit points it has: a segment and an arc their ends, a ray its start, circles and
// arcs their centres, an unbounded line none; the same edge cannot be taken twice.
TEST_F(Drawing, EachCurveGetsTheImplicitPointsItHas)
{
    auto* beam = new KoDbRay;
    ASSERT_EQ(beam->setBasePoint({0, 10, 0}), Tarn::eOk);
    ASSERT_EQ(beam->setUnitDir({1, 0, 0}), Tarn::eOk);
    auto* guide = new KoDbXline;
    ASSERT_EQ(guide->setBasePoint({0, 20, 0}), Tarn::eOk);
    ASSERT_EQ(guide->setUnitDir({0, 1, 0}), Tarn::eOk);
    struct Case
    {
        KoDbObjectId entity;
        std::vector<Type> points;
    };
    // The expected types must be listed in the enum's ascending order, since the types found are
    // sorted before the comparison. An empty list, as for the unbounded line, means that no
    // implicit point may appear.
    const Case cases[] = {
        {draw(new KoDbLine({0, 0, 0}, {4, 2, 0})), {Type::kStartImplicit, Type::kEndImplicit}},
        {draw(beam), {Type::kStartImplicit}},
        {draw(guide), {}},
        {draw(new KoDbCircle({20, 0, 0}, KoGeVector3d::kZAxis, 1)), {Type::kCenterImplicit}},
        {draw(new KoDbArc({10, 0, 0}, 2, 0, 1)), {Type::kStartImplicit, Type::kEndImplicit, Type::kCenterImplicit}},
    };
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
    for (const Case& c : cases) {
        KoConstrainedGeometry* g = take(*group, c.entity);
        ASSERT_NE(g, nullptr);
        KoArray<KoConstrainedImplicitPoint*> points;
        KoConstrainedCurve::cast(g)->getConstrainedImplicitPoints(points);
        std::vector<Type> types;
        for (int i = 0; i < points.length(); ++i)
            types.push_back(points[i]->pointType());
        // Sorting removes the order in which the group made the points, which the test does not
        // prescribe.
        std::sort(types.begin(), types.end());
        EXPECT_EQ(types, c.points);
        KoConstrainedGeometry* again = nullptr;
        EXPECT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(c.entity, KoDb::kSubentEdge, 1), again),
                  Tarn::eAlreadyInGroup);
    }
}

// A point entity enters as a vertex of its own and draws a line's end to it; a line's end vertex is refused, being
// reached through its edge, and so is an edge off the work plane.
TEST_F(Drawing, APointEntityIsAVertexOfItsOwn)
{
    const KoDbObjectId marker = draw(new KoDbPoint({3, 4, 0}));
    const KoDbObjectId rod = draw(new KoDbLine({0, 0, 0}, {2, 1, 0}));
    // The ends lie at heights 1 and 2, so the line is neither in the plane of the other entities
    // nor parallel to it.
    const KoDbObjectId raised = draw(new KoDbLine({0, 0, 1}, {2, 1, 2}));
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        KoConstrainedGeometry* point = nullptr;
        ASSERT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(marker, KoDb::kSubentVertex, -1), point), Tarn::eOk);
        ASSERT_NE(KoConstrainedPoint::cast(point), nullptr);
        // The entity is a point in its own right, not one derived from a curve, so the cast to an
        // implicit point must fail.
        EXPECT_EQ(KoConstrainedImplicitPoint::cast(point), nullptr);
        KoConstrainedGeometry* refused = nullptr;
        EXPECT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(rod, KoDb::kSubentVertex, -3), refused),
                  Tarn::eInvalidInput);
        EXPECT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(raised, KoDb::kSubentEdge, 1), refused),
                  Tarn::eNotApplicable);
        // Checked before the duplicate edge is tried, so it speaks for the two refusals above it.
        EXPECT_EQ(refused, nullptr);
        KoConstrainedGeometry* line = take(*group, rod);
        EXPECT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(rod, KoDb::kSubentEdge, 1), refused),
                  Tarn::eAlreadyInGroup);
        // With the marker and the line's start both fixed, the coincidence can be met in one way:
        // the line's end moves from (2, 1) to (3, 4). The check on the marker afterwards shows
        // that it did not meet the line partway.
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {point}), Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {end(line, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kCoincident, {end(line, Type::kEndImplicit), point}), Tarn::eOk);
        KoConstrainedGeometry* found = nullptr;
        EXPECT_EQ(group->getConstrainedGeometry(KoDbFullSubentPath(marker, KoDb::kSubentVertex, -1), found), Tarn::eOk);
        EXPECT_EQ(found, point);
    }
    RecordingCallback callback;
    evaluate(callback);
    EXPECT_TRUE(callback.errors.empty());
    KoDbObjectPointer<KoDbLine> line(rod, KoDb::kForRead);
    EXPECT_NEAR(line->endPoint().distanceTo(KoGePoint3d(3, 4, 0)), 0, 1e-8);
    EXPECT_NEAR(line->startPoint().distanceTo(KoGePoint3d::kOrigin), 0, 1e-8);
    KoDbObjectPointer<KoDbPoint> stays(marker, KoDb::kForRead);
    EXPECT_NEAR(stays->position().distanceTo(KoGePoint3d(3, 4, 0)), 0, 1e-8);
}

// An arc whose middle is fixed follows its entity's start moving along the circle by moving its end the other way,
// and keeps that shape through the solve.
TEST_F(Drawing, AnArcHeldAtItsMiddleMirrorsAMovedEnd)
{
    const KoDbObjectId bend = draw(new KoDbArc({0, 0, 0}, 2, 0, std::numbers::pi / 2));
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        KoConstrainedGeometry* arc = take(*group, bend);
        ASSERT_NE(arc, nullptr);
        KoConstrainedGeometry* mid = nullptr;
        // The middle does not exist until it is asked for, so the create flag is needed before it
        // can be fixed.
        ASSERT_EQ(group->getConstrainedGeometry(KoDbFullSubentPath(bend, KoDb::kSubentVertex, -6), mid, true),
                  Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {mid}), Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {end(arc, Type::kCenterImplicit)}), Tarn::eOk);
    }
    // The first evaluation settles the group on the drawn arc, so that the change of the start
    // angle is met by the second one as an edit.
    RecordingCallback first;
    evaluate(first);
    ASSERT_TRUE(first.errors.empty());
    {
        // The scope closes the arc before the network is evaluated, as the solve has to write to
        // the same entity.
        KoDbObjectPointer<KoDbArc> arc(bend, KoDb::kForWrite);
        ASSERT_EQ(arc->setStartAngle(std::numbers::pi / 16), Tarn::eOk);
    }
    RecordingCallback second;
    evaluate(second);
    EXPECT_TRUE(second.errors.empty());
    KoDbObjectPointer<KoDbArc> arc(bend, KoDb::kForRead);
    EXPECT_NEAR(arc->radius(), 2, 1e-8);
    EXPECT_NEAR(arc->startAngle(), std::numbers::pi / 16, 1e-8);
    // The middle is fixed at 45 degrees. Moving the start from 0 to 11.25 degrees must bring the
    // end from 90 to 78.75, since (11.25 + 78.75) / 2 is 45 again.
    EXPECT_NEAR(arc->endAngle(), std::numbers::pi / 2 - std::numbers::pi / 16, 1e-8);
}

// Edges of one polyline that meet are tied where they meet when the second of them joins the group, and stay
// joined when one of them is moved by the solve.
TEST_F(Drawing, NeighbourEdgesOfAPolylineAreJoined)
{
    // With three vertices the second edge is the last one, and with four another edge follows it.
    // The two cases are named differently, so both are tried. Both polylines go into the same
    // group.
    for (const int vertices : {3, 4}) {
        auto* outline = new KoDbPolyline;
        // The vertices go up and down, (0, 0), (3, 1), (6, 0), so neighbouring edges meet at a
        // corner and are not parts of one straight line.
        for (int i = 0; i < vertices; ++i)
            ASSERT_EQ(outline->addVertexAt(static_cast<unsigned int>(i), KoGePoint2d(3.0 * i, i % 2)), Tarn::eOk);
        const KoDbObjectId entity = draw(outline);
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        KoConstrainedGeometry* first = nullptr;
        ASSERT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(entity, KoDb::kSubentEdge, -1), first), Tarn::eOk);
        KoConstrainedGeometry* second = nullptr;
        // The first edge is named -1 and the last -2; the second of three edges is named by its
        // plain number, 2.
        const std::int64_t next = vertices == 3 ? -2 : 2;
        ASSERT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(entity, KoDb::kSubentEdge, next), second),
                  Tarn::eOk);
        KoArray<KoGeomConstraint*> ties;
        ASSERT_EQ(end(first, Type::kEndImplicit)->getCommonConstraints(end(second, Type::kStartImplicit), ties),
                  Tarn::eOk);
        ASSERT_EQ(ties.length(), 1) << vertices;
        EXPECT_NE(KoPointCoincidenceConstraint::cast(ties[0]), nullptr);
        // The outer ends of the two edges do not meet and must share nothing. The array still
        // holds the tie found above, so a length of 0 also shows that the call replaces its
        // contents.
        EXPECT_EQ(end(first, Type::kStartImplicit)->getCommonConstraints(end(second, Type::kEndImplicit), ties),
                  Tarn::eOk);
        EXPECT_EQ(ties.length(), 0);
    }
}

} // namespace

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

namespace {

// The second edge of a polyline joins the group with each allocation in turn failing: it answers a failure that is
// not eNotApplicable, or eOk with its start tied to the first edge's end; before, a neighbour that could not be
// listed or asked about its vertices for want of memory was passed over and the edges stayed apart with eOk, and a
// dependency whose sub-entity or geometry found no room was refused as one the group cannot take.
TEST_F(Drawing, AnEdgeJoinedUnderShortageIsTiedToItsNeighbourOrAFailure)
{
    // The closing check needs at least one failed allocation, so a build that does not count them
    // skips the test.
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // The group stays open over the whole sweep, and these variables carry results between the
    // three lambdas: the first prepares, the second makes the one call under shortage and the
    // third judges it. An ASSERT in a lambda leaves that lambda and not the test.
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
    KoDbObjectId entity;
    KoDbFullSubentPath secondEdge;
    KoConstrainedGeometry* first = nullptr;
    KoConstrainedGeometry* second = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            // Each round draws a new polyline, because the first edge of an earlier one is already
            // in the group and would be refused.
            auto* outline = new KoDbPolyline;
            for (unsigned int i = 0; i < 3; ++i)
                ASSERT_EQ(outline->addVertexAt(i, KoGePoint2d(3.0 * i, i % 2)), Tarn::eOk);
            entity = draw(outline);
            ASSERT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(entity, KoDb::kSubentEdge, -1), first),
                      Tarn::eOk);
            // The path is the caller's, made while memory lasts.
            secondEdge = KoDbFullSubentPath(entity, KoDb::kSubentEdge, -2);
        },
        [&] { status = group->addConstrainedGeometry(secondEdge, second); },
        [&](bool fired) {
            // A failure is accepted only in a round where an allocation really failed, and it must
            // be reported as eOutOfMemory. If the call got through with eOk, whether or not an
            // allocation failed, the tie between the two edges has to be there.
            if (status != Tarn::eOk) {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory) << "a shortage told as an edge the group cannot take";
                return;
            }
            KoArray<KoGeomConstraint*> ties;
            ASSERT_EQ(end(first, Type::kEndImplicit)->getCommonConstraints(end(second, Type::kStartImplicit), ties),
                      Tarn::eOk);
            EXPECT_EQ(ties.length(), 1);
        });
    // Guards the test itself: had no round ended in a failure, the shortage would never have
    // reached the code being tested.
    EXPECT_GT(failures, 0);
}

} // namespace
