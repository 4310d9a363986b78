// A sketch of every kind of geometry and constraint, solved through the group and checked on the entities.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/strings/ko_string.h>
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

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace kodb::test;
using Type = KoConstrainedImplicitPoint::ImplicitPointType;

class Drawing : public ::testing::Test
{
protected:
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

    KoConstrainedGeometry* take(KoDbAssoc2dConstraintGroup& group, KoDbObjectId entity)
    {
        KoConstrainedGeometry* g = nullptr;
        EXPECT_EQ(group.addConstrainedGeometry(KoDbFullSubentPath(entity, KoDb::kSubentEdge, 1), g), Tarn::eOk);
        return g;
    }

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

    static Tarn::ErrorStatus add(KoDbAssoc2dConstraintGroup& group, KoGeomConstraint::GeomConstraintType type,
                                 std::vector<KoConstrainedGeometry*> list)
    {
        KoArray<KoConstrainedGeometry*> geometries;
        for (KoConstrainedGeometry* g : list)
            geometries.append(g);
        return group.addGeometricalConstraint(type, geometries);
    }

    KoDbObjectId value(double v)
    {
        auto* variable = new KoDbAssocVariable;
        KoDbObjectId variableId;
        EXPECT_EQ(db.addKoDbObject(variableId, variable), Tarn::eOk);
        EXPECT_EQ(variable->setValue(KoDbEvalVariant(v)), Tarn::eOk);
        (void)variable->close();
        {
            KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
            EXPECT_EQ(opened->addAction(variableId, true), Tarn::eOk);
        }
        auto* dependency = new KoDbAssocValueDependency;
        KoDbObjectId id;
        EXPECT_EQ(db.addKoDbObject(id, dependency), Tarn::eOk);
        EXPECT_EQ(dependency->attachToObject(variableId), Tarn::eOk);
        (void)dependency->close();
        return id;
    }

    void evaluate(RecordingCallback& callback)
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        opened->evaluate(&callback);
    }

    AssocHost host;
    KoDbDatabase db;
    KoDbObjectId network;
    KoDbObjectId groupId;
};

// Lines, an arc, a circle, an ellipse and a spline with every kind of constraint: after one evaluation every
// constraint holds on the entities' geometry.
TEST_F(Drawing, EveryKindOfConstraintHoldsAfterTheSolve)
{
    const KoDbObjectId base = draw(new KoDbLine({0.2, 0.1, 0}, {9.7, 0.4, 0}));
    const KoDbObjectId bend = draw(new KoDbArc({10, 3, 0}, 3.2, -std::numbers::pi / 2, 0.1));
    const KoDbObjectId rise = draw(new KoDbLine({13.1, 3.2, 0}, {13.2, 8.1, 0}));
    const KoDbObjectId top = draw(new KoDbLine({0.1, 9.8, 0}, {9.9, 10.2, 0}));
    const KoDbObjectId slant = draw(new KoDbLine({0, 0, 0}, {4, 2.5, 0}));
    const KoDbObjectId hub = draw(new KoDbCircle({10.2, 2.9, 0}, KoGeVector3d::kZAxis, 1.2));
    const KoDbObjectId mirror = draw(new KoDbCircle({16.5, 3.1, 0}, KoGeVector3d::kZAxis, 0.9));
    const KoDbObjectId oval = draw(new KoDbEllipse({16.4, 3.0, 0}, KoGeVector3d::kZAxis, {2.2, 0.1, 0}, 0.5));
    KoGePoint3dArray cps;
    for (const KoGePoint3d p :
         {KoGePoint3d(13.2, 8.1, 0), KoGePoint3d(13.3, 10, 0), KoGePoint3d(15, 11, 0), KoGePoint3d(17, 11.5, 0)})
        cps.append(p);
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(k);
    const KoDbObjectId curve = draw(new KoDbSpline(3, false, false, false, cps, knots, KoGeDoubleArray()));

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
        ASSERT_TRUE(l1 && a1 && l2 && l3 && l4 && c1 && c2 && e1 && s1);
        using K = KoGeomConstraint;
        EXPECT_EQ(add(*group, K::kFixed, {end(l1, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kHorizontal, {l1}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(l1, Type::kEndImplicit), end(a1, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kTangent, {l1, a1}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(a1, Type::kEndImplicit), end(l2, Type::kStartImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kPerpendicular, {l1, l2}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kParallel, {l1, l3}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kEqualLength, {l1, l3}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(l4, Type::kStartImplicit), end(l1, Type::kStartImplicit)}),
                  Tarn::eOk);
        EXPECT_EQ(add(*group, K::kConcentric, {c1, a1}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kSymmetric, {c1, c2, l2}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kConcentric, {e1, c2}), Tarn::eOk);
        EXPECT_EQ(add(*group, K::kCoincident, {end(l2, Type::kEndImplicit), end(s1, Type::kDefineImplicit, 0)}),
                  Tarn::eOk);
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
        EXPECT_EQ(group->addRadiusDiameterConstraint(c1, KoRadiusDiameterConstraint::kDiameter, value(2),
                                                     KoDbObjectId::kNull),
                  Tarn::eOk);
        EXPECT_EQ(group->addRadiusDiameterConstraint(e1, KoRadiusDiameterConstraint::kEllipseMajorRadius, value(2),
                                                     KoDbObjectId::kNull),
                  Tarn::eOk);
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
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {end(c, Type::kCenterImplicit)}), Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {end(e, Type::kCenterImplicit)}), Tarn::eOk);
    }
    RecordingCallback plain;
    evaluate(plain);
    ASSERT_TRUE(plain.errors.empty());

    using Record = KoDbAssoc2dDraggedGeometry;
    auto record = [](Record::Kind kind, KoDbObjectId entity, double value, const KoGeMatrix3d& transform) {
        Record r;
        r.kind = kind;
        r.value = value;
        r.transform = transform;
        r.geometry.append(KoDbFullSubentPath(entity, KoDb::kSubentEdge, 1));
        return r;
    };
    KoArray<Record> dragged;
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(u"DraggedConsGeoms", &dragged));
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
        dragged.append(record(Record::kRadius, wheel, 3 + sample, KoGeMatrix3d::kIdentity));
        dragged.append(record(Record::kMajorRadius, oval, 4, KoGeMatrix3d::kIdentity));
        dragged.append(record(Record::kMinorRadius, oval, 1, KoGeMatrix3d::kIdentity));
        dragged.append(record(Record::kMoveFromStart, rod, 0,
                              KoGeMatrix3d::translation(KoGeVector3d(shift[sample], shift[sample] * 0.4, 0))));
        callback.state = states[sample];
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        ASSERT_EQ(group->setStatus(kAssocStatusChanged, false), Tarn::eOk);
        group->evaluate(&callback);
    }
    EXPECT_TRUE(callback.errors.empty());
    KoDbObjectPointer<KoDbCircle> c(wheel, KoDb::kForRead);
    EXPECT_NEAR(c->radius(), 4, 1e-8);
    EXPECT_NEAR(c->center().distanceTo(KoGePoint3d::kOrigin), 0, 1e-8);
    KoDbObjectPointer<KoDbEllipse> e(oval, KoDb::kForRead);
    EXPECT_NEAR(e->majorAxis().length(), 4, 1e-8);
    EXPECT_NEAR(e->majorAxis().length() * e->radiusRatio(), 1, 1e-8);
    EXPECT_NEAR(e->center().distanceTo(KoGePoint3d(10, 0, 0)), 0, 1e-8);
    KoDbObjectPointer<KoDbLine> l(rod, KoDb::kForRead);
    EXPECT_NEAR(l->startPoint().distanceTo(KoGePoint3d(2.5, 6, 0)), 0, 1e-8);
    EXPECT_NEAR(l->endPoint().distanceTo(KoGePoint3d(6.5, 6, 0)), 0, 1e-8);
}

} // namespace
