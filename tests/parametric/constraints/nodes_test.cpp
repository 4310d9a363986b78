// The protocol of the group's nodes: implicit points, connections, exchange items, rigid sets, ellipses and arcs.

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>

#include "fields/values/memory_ztx_filer.h"
#include "parametric/constraints/bench_fixture.h"
#include "parametric/constraints/geometry_imp.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace kodb::test;
using Type = KoConstrainedImplicitPoint::ImplicitPointType;

// An implicit point moves its curve's end but not its middle or centre, and one whose curve id names a node that is
// no curve stands at the origin.
TEST_F(Bench, ImplicitPointsMoveOnlyTheEndsOfTheirCurve)
{
    auto* arc = add(new KoConstrainedArc);
    auto* arcImp = static_cast<KoImpConstrainedArc*>(arc->imp());
    arcImp->circle = KoGeCircArc3d(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 2);
    arcImp->start = KoGePoint3d(2, 0, 0);
    arcImp->end = KoGePoint3d(0, 2, 0);
    struct Case
    {
        Type type;
        KoGePoint3d after;
    };
    const KoGePoint3d target(-2, 0, 0);
    const KoGePoint3d middle(std::sqrt(2.0), std::sqrt(2.0), 0);
    for (const Case c : {Case{Type::kMidImplicit, middle}, Case{Type::kCenterImplicit, KoGePoint3d::kOrigin},
                         Case{Type::kStartImplicit, target}}) {
        auto* p = add(new KoConstrainedImplicitPoint(arc->nodeId(), c.type, -1));
        static_cast<KoImpConstrainedImplicitPoint*>(p->imp())->setPoint(target);
        EXPECT_TRUE(p->point().isEqualTo(c.after)) << c.type;
    }
    KoConstrainedPoint* plain = point(1, 1);
    auto* lost = add(new KoConstrainedImplicitPoint(plain->nodeId(), Type::kStartImplicit, -1));
    EXPECT_TRUE(lost->point().isEqualTo(KoGePoint3d::kOrigin));
}

// Connections: a geometry that shares two constraints with another lists it twice; taking a connection away works
// once and on both sides; an owning rigid set id that names a constraint names no set.
TEST_F(Bench, ConnectionsAreKeptOnBothSides)
{
    KoConstrainedPoint* a = point(0, 0);
    KoConstrainedPoint* b = point(1, 0);
    auto* first = join<KoImpGeomConstraint>(new KoPointCoincidenceConstraint, {of(a), of(b)});
    join<KoImpGeomConstraint>(new KoFixedConstraint, {of(a), of(b)});
    KoArray<KoConstrainedGeometry*> joined;
    ASSERT_EQ(a->getConnectedGeometries(joined), Tarn::eOk);
    EXPECT_EQ(joined.length(), 2);
    KoArray<KoGeomConstraint*> common;
    EXPECT_EQ(a->getCommonConstraints(a, common), Tarn::eInvalidInput);
    EXPECT_EQ(a->getCommonConstraints(nullptr, common), Tarn::eInvalidInput);

    EXPECT_EQ(of(a)->disconnectNode(0), Tarn::eInvalidInput);
    EXPECT_EQ(of(a)->disconnectNode(first->nodeId), Tarn::eOk);
    EXPECT_EQ(std::count(first->connected.begin(), first->connected.end(), of(a)->nodeId), 0);
    EXPECT_EQ(of(a)->disconnectNode(first->nodeId), Tarn::eNotInGroup);

    of(b)->owningRigidSet = first->nodeId;
    EXPECT_EQ(b->getOwningRigidSet(), nullptr);
}

// The geometry fields of an exchange record must begin with the dependency's 330: another code is left to be read
// again and refused.
TEST_F(Bench, AGeometryRecordBeginsWithItsDependency)
{
    KoConstrainedRigidSet written(false);
    MemoryZtxFiler exchange(KoDb::kZsfCurrent);
    ASSERT_EQ(written.imp()->ztxOutFields(&exchange), Tarn::eOk);
    // The node's own fields begin with the group's 330; the geometry's follow the connected ids.
    std::size_t at = 1;
    while (at < exchange.groups.size() && exchange.groups[at].code != 330)
        ++at;
    ASSERT_LT(at, exchange.groups.size());
    exchange.groups[at].code = 331;
    KoConstrainedRigidSet read(false);
    EXPECT_EQ(read.imp()->ztxInFields(&exchange), Tarn::eInvalidZtxCode);
    EXPECT_EQ(exchange.cursor, at);
}

// A rigid set: its kit type tells whether it scales, the solver's motions add up until they are written back, and
// indexes outside its members give nothing.
TEST_F(Bench, ARigidSetGathersTheSolversMotions)
{
    KoConstrainedRigidSet scalable(true);
    KoConstrainedRigidSet fixedSize(false);
    EXPECT_EQ(static_cast<KoImpConstrainedRigidSet*>(scalable.imp())->kitGeometryType(), 6);
    auto* set = static_cast<KoImpConstrainedRigidSet*>(fixedSize.imp());
    EXPECT_EQ(set->kitGeometryType(), 7);
    const KoGeMatrix3d t1 = KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0));
    const KoGeMatrix3d t2 = KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kZAxis, KoGePoint3d::kOrigin);
    EXPECT_TRUE(set->transformBy(t1));
    EXPECT_TRUE(set->transformBy(t2));
    EXPECT_TRUE(set->transform.isEqualTo(t1 * t2));
    EXPECT_EQ(fixedSize.getConstrainedGeomAt(-1), nullptr);
    EXPECT_EQ(fixedSize.getConstrainedGeomAt(fixedSize.numOfConstrainedGeoms()), nullptr);
}

// An ellipse whose ratio is above 1 stands across its axis; a new major radius keeps the minor one; a bounded
// ellipse has no middle.
TEST_F(Bench, AnEllipseAboveRatioOneStandsAcrossItsAxis)
{
    KoConstrainedEllipse ellipse;
    auto* e = static_cast<KoImpConstrainedEllipse*>(ellipse.imp());
    e->axis = KoGeVector3d(2, 0, 0);
    e->ratio = 1.5;
    const KoGeEllipArc3d full = e->fullEllipse();
    EXPECT_TRUE(full.majorAxis().isEqualTo(KoGeVector3d(0, -1, 0)));
    EXPECT_NEAR(full.majorRadius(), 3, 1e-12);
    EXPECT_NEAR(full.minorRadius(), 2, 1e-12);
    EXPECT_GT(ellipse.minorRadius(), ellipse.majorRadius());

    e->ratio = 0.5;
    const double minor = ellipse.minorRadius();
    e->setMajorRadius(2 * ellipse.majorRadius());
    EXPECT_NEAR(ellipse.minorRadius(), minor, 1e-12);
    EXPECT_NEAR(ellipse.majorRadius(), 4, 1e-12);

    KoConstrainedBoundedEllipse bounded;
    auto* b = static_cast<KoImpConstrainedBoundedEllipse*>(bounded.imp());
    b->axis = KoGeVector3d(2, 0, 0);
    b->ratio = 0.5;
    b->start = KoGePoint3d(2, 0, 0);
    b->end = KoGePoint3d(-2, 0, 0);
    EXPECT_TRUE(b->midPoint().isEqualTo(KoGePoint3d::kOrigin));
}

// An arc from 350 to 10 degrees has its middle at 0 degrees, and no arc short of a full turn has it at its end.
TEST_F(Bench, AnArcsMiddleLiesBetweenItsEndsAcrossZero)
{
    KoConstrainedArc arc;
    auto* a = static_cast<KoImpConstrainedArc*>(arc.imp());
    a->circle = KoGeCircArc3d(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1);
    const double degree = std::numbers::pi / 180;
    a->start = KoGePoint3d(std::cos(350 * degree), std::sin(350 * degree), 0);
    a->end = KoGePoint3d(std::cos(10 * degree), std::sin(10 * degree), 0);
    EXPECT_TRUE(a->midPoint().isEqualTo(KoGePoint3d(1, 0, 0)));
    EXPECT_FALSE(a->midPoint().isEqualTo(a->endPoint()));
}

// A closed spline of six control points has five define points; the first moves the last control point with it.
TEST_F(Bench, AClosedSplineKeepsItsSeamWhenItsFirstDefinePointMoves)
{
    KoGePoint3dArray cps;
    for (const KoGePoint3d p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 3, 0), KoGePoint3d(5, 2, 0),
                                KoGePoint3d(4, -1, 0), KoGePoint3d(0, 0, 0)})
        cps.append(p);
    KoGeKnotVector knots;
    for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0})
        knots.append(k);
    auto* spline = add(new KoConstrainedSpline(KoDbObjectId::kNull, KoGeNurbCurve3d(3, knots, cps)));
    EXPECT_EQ(spline->numOfDefinePoints(), 5);
    auto* s = static_cast<KoImpConstrainedSpline*>(spline->imp());
    s->setDefinePointAt(KoGePoint3d(-1, -1, 0), 0);
    EXPECT_TRUE(s->spline.controlPointAt(0).isEqualTo(KoGePoint3d(-1, -1, 0)));
    EXPECT_TRUE(s->spline.controlPointAt(5).isEqualTo(KoGePoint3d(-1, -1, 0)));
    s->setDefinePointAt(KoGePoint3d(6, -2, 0), 4);
    EXPECT_TRUE(s->spline.controlPointAt(4).isEqualTo(KoGePoint3d(6, -2, 0)));
    EXPECT_TRUE(s->spline.controlPointAt(5).isEqualTo(KoGePoint3d(-1, -1, 0)));
}

} // namespace
