// Faults of the first design that the group and its nodes must not have: each case here failed before its mend.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>
#include <kodb/parametric/constraints/constrained_curves.h>

#include "database/filers/binary/memory_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "fields/values/memory_ztx_filer.h"
#include "parametric/assoc/assoc_fixture.h"
#include "parametric/constraints/bench_fixture.h"
#include "parametric/constraints/ge_filing.h"
#include "parametric/constraints/group_imp.h"
#include "parametric/constraints/solver/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <numbers>

namespace {

using namespace kodb::test;

// A distance between a point and a line, or between two lines, is measured as well as one between two points; a
// direction stored with a length of 2 measures along its unit.
TEST_F(Bench, DistancesOfEveryPairAreMeasured)
{
    struct Case
    {
        const char* name;
        KoConstrainedGeometry* a;
        KoConstrainedGeometry* b;
        KoDistanceConstraint* constraint;
        double value;
        bool holds;
    };
    KoConstrainedPoint* origin = point(0, 0);
    KoConstrainedPoint* far = point(3, 4);
    KoConstrainedPoint* above = point(1, 2);
    KoConstrainedLine* axis = line(0, 0, 1, 0);
    KoConstrainedLine* parallel = line(5, 3, -2, 0);
    const Case cases[] = {
        {"two points", origin, far, new KoDistanceConstraint, 5, true},
        {"point and line", above, axis, new KoDistanceConstraint, 2, true},
        {"point and line, wrong", above, axis, new KoDistanceConstraint, 3, false},
        {"two lines", axis, parallel, new KoDistanceConstraint, 3, true},
        {"along a vector of length 2", origin, far, new KoDistanceConstraint(KoGeVector3d(2, 0, 0)), 3, true},
        {"across the axis", origin, far, new KoDistanceConstraint(axis->nodeId(), KoDistanceConstraint::kAcrossLine),
         -4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = join<KoImpDistanceConstraint>(c.constraint, {of(c.a), of(c.b)});
        d->valueDependency = valueDependency(c.value);
        EXPECT_EQ(d->isSatisfied(), c.holds);
    }
}

// Angles are reduced with a remainder (a huge value ends at once) and compared modulo a full turn, in every sector.
TEST_F(Bench, AnglesMatchInEverySector)
{
    KoConstrainedLine* east = line(0, 0, 1, 0);
    KoConstrainedLine* north = line(0, 0, 0, 1);
    struct Case
    {
        double degrees;
        KoAngleConstraint::SectorType sector;
        int holds; // -1: too large to hold to the tolerance, it must only end and land in range
    };
    const Case cases[] = {
        {90, KoAngleConstraint::kSameDirectionCounterClockwise, true},
        {450, KoAngleConstraint::kSameDirectionCounterClockwise, true},
        {90 + 360.0 * 1000, KoAngleConstraint::kSameDirectionCounterClockwise, true},
        {90 + 360.0 * 1e300, KoAngleConstraint::kSameDirectionCounterClockwise, -1},
        {90, KoAngleConstraint::kOppositeDirectionClockwise, true},
        {270, KoAngleConstraint::kSameDirectionClockwise, true},
        {270, KoAngleConstraint::kOppositeDirectionCounterClockwise, true},
        {80, KoAngleConstraint::kSameDirectionCounterClockwise, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto* a = join<KoImpAngleConstraint>(new KoAngleConstraint(c.sector), {of(east), of(north)});
        a->valueDependency = valueDependency(c.degrees);
        const double kit = a->kitValue();
        EXPECT_GE(kit, 0.0);
        EXPECT_LE(kit, 2 * std::numbers::pi);
        if (c.holds >= 0) {
            EXPECT_EQ(a->isSatisfied(), c.holds == 1);
        }
    }
    // What the kit is handed: 370 degrees is 10, which the opposite clockwise sector takes from a half turn; a
    // full turn is not reduced.
    const double degree = std::numbers::pi / 180;
    const struct
    {
        double degrees;
        KoAngleConstraint::SectorType sector;
        double kit;
    } handed[] = {
        {370, KoAngleConstraint::kSameDirectionCounterClockwise, 10 * degree},
        {370, KoAngleConstraint::kOppositeDirectionClockwise, std::numbers::pi - 10 * degree},
        {360, KoAngleConstraint::kSameDirectionCounterClockwise, 2 * std::numbers::pi},
        {-90, KoAngleConstraint::kSameDirectionCounterClockwise, 270 * degree},
    };
    for (const auto& h : handed) {
        SCOPED_TRACE(h.degrees);
        auto* a = join<KoImpAngleConstraint>(new KoAngleConstraint(h.sector), {of(east), of(north)});
        a->valueDependency = valueDependency(h.degrees);
        EXPECT_NEAR(a->kitValue(), h.kit, 1e-12);
    }
}

// Equal radii hold within the point tolerance, so that a solved pair is not erased over a rounding difference.
TEST_F(Bench, EqualRadiiHoldWithinTheTolerance)
{
    auto* c = join<KoImpEqualRadiusConstraint>(new KoEqualRadiusConstraint,
                                               {of(circle(0, 0, 1)), of(circle(4, 0, 1 + 1e-13))});
    EXPECT_TRUE(c->isSatisfied());
    auto* d =
        join<KoImpEqualRadiusConstraint>(new KoEqualRadiusConstraint, {of(circle(0, 0, 1)), of(circle(4, 0, 1.1))});
    EXPECT_FALSE(d->isSatisfied());
}

// Ids from a file that name no node of the group are passed over: no lookup follows them.
TEST_F(Bench, IdsThatNameNoNodeArePassedOver)
{
    KoConstrainedPoint* p = point(1, 1);
    auto* pointImp = static_cast<KoImpConstrainedPoint*>(p->imp());
    pointImp->connected.push_back(999);
    pointImp->owningRigidSet = 998;
    KoArray<KoGeomConstraint*> constraints;
    EXPECT_EQ(p->getConnectedConstraints(constraints), Tarn::eOk);
    EXPECT_EQ(constraints.length(), 0);
    EXPECT_EQ(p->getOwningRigidSet(), nullptr);
    auto* orphan = add(new KoConstrainedImplicitPoint(997, KoConstrainedImplicitPoint::kEndImplicit));
    EXPECT_TRUE(orphan->point().isEqualTo(KoGePoint3d::kOrigin));
}

// A rigid set hands the motion the solver gave it to its members before it forgets it.
TEST_F(Bench, ARigidSetMovesItsMembers)
{
    KoConstrainedPoint* member = point(1, 1);
    auto* set = add(new KoConstrainedRigidSet(false));
    auto* setImp = static_cast<KoImpConstrainedRigidSet*>(set->imp());
    setImp->members.push_back(member->nodeId());
    static_cast<KoImpConstrainedPoint*>(member->imp())->owningRigidSet = set->nodeId();
    EXPECT_TRUE(setImp->transformBy(KoGeMatrix3d::translation(KoGeVector3d(2, 0, 0))));
    EXPECT_TRUE(setImp->updateDependency(KoGeMatrix3d::kIdentity));
    EXPECT_TRUE(member->point().isEqualTo(KoGePoint3d(3, 1, 0)));
    EXPECT_TRUE(setImp->transform.isEqualTo(KoGeMatrix3d::kIdentity));
}

// Stored counts allocate nothing: ids are appended as they are read and the first that is missing ends the read.
TEST_F(Bench, StoredCountsAreNotTrusted)
{
    KoDbMemoryZsfFiler filer(&drawing);
    (void)filer.writeUInt32(7);          // node id
    (void)filer.writeUInt32(0x7fffffff); // connected ids, of which two follow
    (void)filer.writeUInt32(1);
    (void)filer.writeUInt32(2);
    (void)filer.seek(0, 0);
    KoConstrainedPoint node;
    EXPECT_NE(node.imp()->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(node.imp()->connected.size(), 2u);

    // A spline refuses a negative number of define points, and gives its base's failure before reading on.
    KoDbMemoryZsfFiler spline(&drawing);
    KoConstrainedSpline written;
    auto* writtenImp = static_cast<KoImpConstrainedSpline*>(written.imp());
    (void)writtenImp->KoImpConstrainedGeometry::zsfOutFields(&spline);
    (void)KoGeZsfIO::outFields(&spline, writtenImp->spline);
    (void)spline.writeInt32(-3);
    (void)spline.seek(0, 0);
    KoConstrainedSpline read;
    EXPECT_EQ(read.imp()->zsfInFields(&spline), Tarn::eInvalidInput);

    // The rigid set's exchange reader takes the members that follow a count far above them, and fails.
    MemoryZtxFiler exchange(KoDb::kZsfCurrent);
    KoConstrainedRigidSet set(false);
    auto* setImp = static_cast<KoImpConstrainedRigidSet*>(set.imp());
    setImp->members = {4, 5};
    ASSERT_EQ(setImp->ztxOutFields(&exchange), Tarn::eOk);
    ASSERT_GE(exchange.groups.size(), 3u);
    exchange.groups[exchange.groups.size() - 3].integer = 0x7fffffff;
    KoConstrainedRigidSet readSet(false);
    auto* readImp = static_cast<KoImpConstrainedRigidSet*>(readSet.imp());
    EXPECT_NE(readImp->ztxInFields(&exchange), Tarn::eOk);
    EXPECT_EQ(readImp->members, (std::vector<std::uint32_t>{4, 5}));
}

// A node of a class this build does not know keeps the group a proxy: its fields cannot be skipped.
TEST_F(Bench, AnUnknownNodeClassKeepsTheGroupAProxy)
{
    KoDbMemoryZsfFiler filer(&drawing);
    ASSERT_EQ(imp->KoDbImpAssocAction::zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(KoGeZsfIO::outFields(&filer, KoGePlane::kXYPlane), Tarn::eOk);
    (void)filer.writeHardOwnershipId(KoDbHardOwnershipId());
    (void)filer.writeUInt32(0); // own dependencies
    (void)filer.writeUInt32(3); // next node id
    (void)filer.writeUInt32(2); // nodes
    (void)filer.writeString(u"KoNoSuchNode");
    (void)filer.writeUInt32(1);
    (void)filer.writeString(u"KoConstrainedPoint");
    (void)filer.seek(0, 0);
    EXPECT_EQ(imp->zsfInFields(&filer), Tarn::eMakeMeProxy);
}

// The solver's ellipse radius callbacks change nothing while the apply switch is off; a new major radius keeps
// the minor one.
TEST_F(Bench, EllipseRadiusCallbacksFollowTheApplySwitch)
{
    KoConstrainedEllipse ellipse;
    auto& e = *static_cast<KoImpConstrainedEllipse*>(ellipse.imp());
    e.axis = KoGeVector3d(2, 0, 0);
    e.ratio = 0.5;
    kodb::constraints::setKitMayApply(false);
    kodb::constraints::setConstrainedEllipseMajorRadius(4, e);
    kodb::constraints::setKitMayApply(true);
    EXPECT_DOUBLE_EQ(ellipse.majorRadius(), 2);
    EXPECT_FALSE(e.modified);
    kodb::constraints::setConstrainedEllipseMajorRadius(4, e);
    EXPECT_DOUBLE_EQ(ellipse.majorRadius(), 4);
    EXPECT_DOUBLE_EQ(ellipse.minorRadius(), 1);
    EXPECT_TRUE(e.modified);
    kodb::constraints::setConstrainedEllipseMinorRadius(3, e);
    EXPECT_DOUBLE_EQ(ellipse.minorRadius(), 3); // above the major one: the ratio passes 1
}

// A spline that the solver refuses takes its define points out with it: none is left naming a curve that is gone.
TEST_F(Bench, ARefusedSplineLeavesNoDefinePoints)
{
    constexpr int kDegree = 16; // more than the solver takes
    KoGePoint3dArray points;
    KoGeDoubleArray knots;
    for (int i = 0; i <= kDegree; ++i)
        points.append(KoGePoint3d(i, (i % 2) * 0.5, 0));
    for (int i = 0; i < 2 * (kDegree + 1); ++i)
        knots.append(i <= kDegree ? 0.0 : 1.0);
    const KoGeNurbCurve3d curve(kDegree, KoGeKnotVector(knots), points);
    ASSERT_TRUE(curve.isValid());
    const std::size_t before = imp->nodes.size();
    auto* spline = new KoConstrainedSpline(KoDbObjectId::kNull, curve);
    EXPECT_EQ(imp->addGeometryNode(static_cast<KoImpConstrainedGeometry*>(spline->imp()), spline),
              Tarn::eNotApplicable);
    EXPECT_EQ(imp->nodes.size(), before);
}

// A spline moved as a whole (with its rigid set) records its change first, so that undo puts it back.
TEST_F(Bench, AMovedSplineComesBackOnUndo)
{
    KoGePoint3dArray points;
    for (const double x : {0.0, 1.0, 2.0, 3.0})
        points.append(KoGePoint3d(x, x == 1.0 || x == 2.0 ? 1.0 : 0.0, 0));
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(k);
    const KoGeNurbCurve3d curve(3, KoGeKnotVector(knots), points);
    ASSERT_TRUE(curve.isValid());
    const std::uint32_t id = add(new KoConstrainedSpline(KoDbObjectId::kNull, curve))->nodeId();
    ASSERT_EQ(group.close(), Tarn::eOk);
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    auto startOf = [&](KoDb::OpenMode mode, const KoGeMatrix3d* move) {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> opened(groupId, mode);
        EXPECT_EQ(opened.status(), Tarn::eOk);
        auto* spline = static_cast<KoImpConstrainedSpline*>(opened->groupImp()->node(id));
        EXPECT_NE(spline, nullptr);
        if (spline == nullptr)
            return KoGePoint3d::kOrigin;
        if (move != nullptr) {
            EXPECT_TRUE(spline->transformBy(*move));
        }
        return spline->spline.controlPointAt(0);
    };
    const KoGeMatrix3d shift = KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0));
    EXPECT_TRUE(startOf(KoDb::kForWrite, &shift).isEqualTo(KoGePoint3d(5, 0, 0)));
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(startOf(KoDb::kForRead, nullptr).isEqualTo(KoGePoint3d::kOrigin));
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_TRUE(startOf(KoDb::kForRead, nullptr).isEqualTo(KoGePoint3d(5, 0, 0)));
}

// Where a spline's help value falls is read against the spline's own parameter range, which need not start at 0:
// the tangent and equal curvature tests and the tangent alignment take a value at the range's start for its start.
TEST_F(Bench, ASplineJointIsReadAgainstItsOwnRange)
{
    // Straight along x from (0, 0) at its start, bending up to (3, 1) at its end, over the range 2 to 5.
    auto spline = [&](double from, double to, double lift) {
        KoGePoint3dArray points;
        for (const double x : {0.0, 1.0, 2.0, 3.0})
            points.append(KoGePoint3d(x, x == 3.0 ? lift : 0.0, 0));
        KoGeDoubleArray knots;
        for (const double k : {from, from, from, from, to, to, to, to})
            knots.append(k);
        return add(new KoConstrainedSpline(KoDbObjectId::kNull, KoGeNurbCurve3d(3, KoGeKnotVector(knots), points)));
    };
    KoConstrainedSpline* shifted = spline(2, 5, 1);
    KoConstrainedLine* axis = line(0, 0, 1, 0);
    auto help = [&](KoImpGeomConstraint* c, KoConstrainedGeometry* on, double value) {
        auto* parameter = new KoHelpParameter;
        EXPECT_EQ(imp->addGroupNode(parameter), Tarn::eOk);
        auto* p = static_cast<KoImpHelpParameter*>(parameter->imp());
        EXPECT_EQ(p->connectNode(c->nodeId), Tarn::eOk);
        EXPECT_EQ(p->connectNode(of(on)->nodeId), Tarn::eOk);
        p->value = value;
        return p;
    };
    auto* tangent = join<KoImpTangentConstraint>(new KoTangentConstraint, {of(shifted), of(axis)});
    auto* curvature = join<KoImpEqualCurvatureConstraint>(new KoEqualCurvatureConstraint, {of(shifted), of(axis)});
    KoImpHelpParameter* onTangent = help(tangent, shifted, 2);
    KoImpHelpParameter* onCurvature = help(curvature, shifted, 2);
    EXPECT_TRUE(tangent->isSatisfied());
    EXPECT_TRUE(curvature->isSatisfied());
    onTangent->value = onCurvature->value = 5; // the end, which leaves the axis
    EXPECT_FALSE(tangent->isSatisfied());
    EXPECT_FALSE(curvature->isSatisfied());

    // Owned by a smooth joint, the tangent answers the alignment: the spline's start, joined to the start of the
    // other curve, is aligned; its end, joined to nothing, is unknown.
    auto* smooth = new KoG2SmoothConstraint;
    ASSERT_EQ(imp->addGroupNode(smooth), Tarn::eOk);
    tangent->owningComposite = smooth->nodeId();
    KoArray<KoConstrainedImplicitPoint*> defined;
    shifted->getConstrainedImplicitPoints(defined);
    ASSERT_GT(defined.length(), 0);
    auto* axisStart = add(new KoConstrainedImplicitPoint(axis->nodeId(), KoConstrainedImplicitPoint::kStartImplicit));
    join<KoImpCoincidentConstraint>(new KoPointCoincidenceConstraint, {of(defined[0]), of(axisStart)});
    EXPECT_EQ(kodb::constraints::tangentAlignmentOf(tangent), DCM_ALIGNMENT_UNKNOWN);
    onTangent->value = 2;
    EXPECT_EQ(kodb::constraints::tangentAlignmentOf(tangent), DCM_ALIGNMENT_ALIGNED);

    // Two splines: both at their starts is aligned, a start and an end opposed, whatever their ranges.
    KoConstrainedSpline* plain = spline(0, 1, -1);
    auto* pair = join<KoImpTangentConstraint>(new KoTangentConstraint, {of(shifted), of(plain)});
    pair->owningComposite = smooth->nodeId();
    KoImpHelpParameter* onShifted = help(pair, shifted, 2);
    KoImpHelpParameter* onPlain = help(pair, plain, 0);
    EXPECT_EQ(kodb::constraints::tangentAlignmentOf(pair), DCM_ALIGNMENT_ALIGNED);
    onPlain->value = 1;
    EXPECT_EQ(kodb::constraints::tangentAlignmentOf(pair), DCM_ALIGNMENT_OPPOSED);
    onShifted->value = 5;
    EXPECT_EQ(kodb::constraints::tangentAlignmentOf(pair), DCM_ALIGNMENT_ALIGNED);
}

// A clone's ids are translated in the nodes too: a geometry's dependency and a dimension's value dependency
// name the objects that the map gives for them.
TEST_F(Bench, TranslatedIdsReachTheNodes)
{
    KoConstrainedPoint* a = point(0, 0);
    KoConstrainedPoint* b = point(3, 4);
    auto* d = join<KoImpDistanceConstraint>(new KoDistanceConstraint, {of(a), of(b)});
    const KoDbObjectId source[] = {valueDependency(5), valueDependency(5)};
    const KoDbObjectId target[] = {valueDependency(5), valueDependency(5)};
    of(a)->geomDependency = source[0];
    d->valueDependency = source[1];
    const std::uint32_t pointId = a->nodeId();
    const std::uint32_t distanceId = d->nodeId; // the group reads its nodes anew
    KoDbIdMapping map;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(map.assign(KoDbIdPair(source[i], target[i], true, true, true)), Tarn::eOk);
    ASSERT_EQ(group->swapReferences(map), Tarn::eOk);
    imp = group->groupImp();
    auto* point = dynamic_cast<KoImpConstrainedGeometry*>(imp->node(pointId));
    auto* distance = dynamic_cast<KoImpDistanceConstraint*>(imp->node(distanceId));
    ASSERT_NE(point, nullptr);
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(point->geomDependency, target[0]);
    EXPECT_EQ(distance->valueDependency, target[1]);
}

// A composite whose exchange data ends early keeps the owned ids it read; an item of another code in their place
// is refused.
TEST_F(Bench, ACompositeReadsTheOwnedIdsThatAreThere)
{
    KoG2SmoothConstraint written;
    auto* writtenImp = static_cast<KoImpCompositeConstraint*>(written.imp());
    writtenImp->owned = {4, 5, 6};
    MemoryZtxFiler complete(KoDb::kZsfCurrent);
    ASSERT_EQ(writtenImp->ztxOutFields(&complete), Tarn::eOk);
    for (const bool otherCode : {false, true}) {
        SCOPED_TRACE(otherCode ? "another code" : "ends early");
        struct Exchange : MemoryZtxFiler
        {
            using MemoryZtxFiler::MemoryZtxFiler;
            void setVAError(Tarn::ErrorStatus, const char16_t*, std::va_list) override {} // the refusal's report
        } exchange(KoDb::kZsfCurrent);
        exchange.groups = complete.groups;
        if (otherCode) {
            exchange.groups.back().code = 40;
        } else {
            exchange.groups.pop_back();
        }
        KoG2SmoothConstraint read;
        auto* readImp = static_cast<KoImpCompositeConstraint*>(read.imp());
        EXPECT_EQ(readImp->ztxInFields(&exchange), otherCode ? Tarn::eInvalidZtxCode : Tarn::eOk);
        if (!otherCode) {
            EXPECT_EQ(readImp->owned, (std::vector<std::uint32_t>{4, 5}));
        }
    }
}

} // namespace
