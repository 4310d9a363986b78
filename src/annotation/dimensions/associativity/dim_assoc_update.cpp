// Bringing an associative dimension into line with the geometry it measures: the references are evaluated and each
// kind moves its defining points to them, or, when the run only verifies, drops the references it no longer
// matches.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/associativity/dim_assoc_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/kinds/aligned_dimension_imp.h"
#include "annotation/leaders/leader_imp.h"
#include "annotation/leaders/mleader/mleader_imp.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double kSameMove = 1e-6;

using Points = std::array<KoGePoint3d, KoDbDimAssoc::kMaxPointRefs>;

KoGeTol moveTolerance()
{
    KoGeTol tol;
    tol.setEqualVector(kSameMove);
    return tol;
}

bool same(const KoGeVector3d& a, const KoGeVector3d& b)
{
    return a.isEqualTo(b, moveTolerance());
}

bool samePoint(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return same(a - KoGePoint3d::kOrigin, b - KoGePoint3d::kOrigin);
}

// The updating mark holds for the whole run, whatever way it ends.
struct Updating
{
    explicit Updating(bool& mark) : mark(mark) { mark = true; }
    ~Updating() { mark = false; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;
    bool& mark;
};

// The per-kind steps share the association, the new points, which references are there and the update flag.
struct Step
{
    KoDbDimAssoc& assoc;
    Points& points;
    bool update;

    bool has(int i) const { return assoc.pointRef(i) != nullptr; }
    void drop(int i) const { (void)assoc.removePointRef(i); }
};

KoGeVector3d planeVector(const KoDbDimension& d, const KoGeVector3d& v)
{
    return KoGeMatrix3d::worldToPlane(d.normal()) * v;
}

// A pure move of every measured point translates the whole dimension; true when that is what happened.
bool translateWhole(KoDbDimension& d, const Step& step, std::initializer_list<int> measured, const Points& old,
                    Tarn::ErrorStatus& status)
{
    if (!step.update)
        return false;
    for (const int i : measured)
        if (!step.has(i))
            return false;
    const KoGeVector3d move =
        step.points[static_cast<std::size_t>(*measured.begin())] - old[static_cast<std::size_t>(*measured.begin())];
    for (const int i : measured)
        if (!same(step.points[static_cast<std::size_t>(i)] - old[static_cast<std::size_t>(i)], move))
            return false;
    status = move.length() > 0.0 ? d.transformBy(KoGeMatrix3d::translation(move)) : Tarn::eOk;
    return true;
}

// The linear kinds. The dimension line and a text placed by hand follow the origins at every scale.
template <class Linear>
Tarn::ErrorStatus updateLinear(Linear& d, Step& step, double rotation, bool rotated)
{
    KoDbImpDimension& imp = *static_cast<KoDbImpDimension*>(d.imp());
    Points old{d.xLine1Point(), d.xLine2Point(), KoGePoint3d(), KoGePoint3d()};
    if (step.assoc.isTransSpatial() && rotated)
        for (KoGePoint3d& point : old)
            point.z = 0.0;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (translateWhole(d, step, {0, 1}, old, status))
        return status;
    for (const int i : {0, 1}) {
        if (!step.has(i) || samePoint(step.points[static_cast<std::size_t>(i)], old[static_cast<std::size_t>(i)]))
            continue;
        if (!step.update)
            step.drop(i);
        else if (i == 0)
            (void)d.setXLine1Point(step.points[0]);
        else
            (void)d.setXLine2Point(step.points[1]);
    }
    if (rotated && step.has(2) && step.has(3)) {
        const KoGeVector3d direction = step.points[3] - step.points[2];
        if (!direction.isZeroLength()) {
            const KoGeVector3d inPlane = planeVector(d, direction);
            double angle = std::atan2(inPlane.y, inPlane.x);
            if (step.assoc.rotatedDimType() == KoDbDimAssoc::kPerpendicular)
                angle += std::numbers::pi / 2.0;
            angle = kodbNormalizedAngle(angle);
            if (std::fabs(angle - kodbNormalizedAngle(rotation - d.horizontalRotation())) > 0.0) {
                if (step.update)
                    (void)static_cast<KoDbRotatedDimension&>(static_cast<KoDbDimension&>(d)).setRotation(angle);
                else {
                    step.drop(2);
                    step.drop(3);
                }
            }
        }
    }
    if (!step.update || (!step.has(0) && !step.has(1)))
        return Tarn::eOk;
    Points moved = step.points;
    for (const int i : {0, 1})
        if (!step.has(i))
            moved[static_cast<std::size_t>(i)] = old[static_cast<std::size_t>(i)];
    if (!rotated)
        return static_cast<KoDbImpAlignedDimension&>(imp).updateContextPoints(old.data(), moved.data());
    for (KoDbDimensionObjectContextData* data : imp.everyScale())
        if (auto* linear = KoDbAlignedDimensionObjectContextData::cast(data))
            status = linear->updateRotated(old.data(), moved.data(), rotation, d.oblique(), d.elevation(), d.normal());
    return status;
}

// The per-scale step of an angular kind: the arc point and a text placed by hand follow the angle.
using ScaleUpdate = Tarn::ErrorStatus (KoDbAngularDimensionObjectContextData::*)(const KoGePoint3d*, const KoGePoint3d*,
                                                                                 double, const KoGeVector3d&);

// The angular and arc-length kinds move their measured points, then the arc of every scale follows the angle.
template <class Angular>
Tarn::ErrorStatus updateMeasured(Angular& d, Step& step, Points old, std::initializer_list<int> measured,
                                 void (*set)(Angular&, int, const KoGePoint3d&), ScaleUpdate perScale)
{
    if (step.assoc.isTransSpatial())
        for (KoGePoint3d& point : old)
            point.z = 0.0;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (translateWhole(d, step, measured, old, status))
        return status;
    bool anyMeasured = false;
    for (const int i : measured) {
        anyMeasured = anyMeasured || step.has(i);
        if (!step.has(i) || samePoint(step.points[static_cast<std::size_t>(i)], old[static_cast<std::size_t>(i)]))
            continue;
        if (step.update)
            set(d, i, step.points[static_cast<std::size_t>(i)]);
        else
            step.drop(i);
    }
    if (!step.update || !anyMeasured)
        return Tarn::eOk;
    Points moved = step.points;
    for (const int i : measured)
        if (!step.has(i))
            moved[static_cast<std::size_t>(i)] = old[static_cast<std::size_t>(i)];
    KoDbImpDimension& imp = *static_cast<KoDbImpDimension*>(d.imp());
    for (KoDbDimensionObjectContextData* data : imp.everyScale())
        if (auto* angular = KoDbAngularDimensionObjectContextData::cast(data))
            status = (angular->*perScale)(old.data(), moved.data(), d.elevation(), d.normal());
    return status;
}

Tarn::ErrorStatus updateOrdinate(KoDbOrdinateDimension& d, Step& step)
{
    KoDbImpDimension& imp = *static_cast<KoDbImpDimension*>(d.imp());
    KoGePoint3d feature = d.definingPoint();
    if (step.assoc.isTransSpatial())
        feature.z = 0.0;
    if (step.has(1) && !samePoint(step.points[1], feature)) {
        if (step.update) {
            const KoGeVector3d move = step.points[1] - feature;
            (void)d.setDefiningPoint(step.points[1]);
            if (d.isUsingDefaultTextPosition()) {
                KoGeVector3d along = planeVector(d, move);
                (d.isUsingXAxis() ? along.y : along.x) = 0.0;
                along.z = 0.0;
                (void)d.setLeaderEndPoint(d.leaderEndPoint() + KoGeMatrix3d::planeToWorld(d.normal()) * along);
            }
        } else {
            step.drop(1);
        }
    }
    if (step.has(0)) {
        bool differs = false;
        for (KoDbDimensionObjectContextData* data : imp.everyScale())
            if (auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data);
                ordinate && !samePoint(ordinate->origin(), step.points[0])) {
                differs = true;
                if (step.update)
                    (void)ordinate->setOrigin(step.points[0]);
            }
        if (differs && !step.update)
            step.drop(0);
    }
    if (step.has(2) && step.has(3)) {
        const KoGeVector3d direction = step.points[3] - step.points[2];
        if (direction.isZeroLength())
            return Tarn::eOk;
        const KoGeVector3d inPlane = planeVector(d, direction);
        double angle = std::atan2(inPlane.y, inPlane.x);
        if (step.assoc.rotatedDimType() == KoDbDimAssoc::kPerpendicular)
            angle += std::numbers::pi / 2.0;
        const double horizontal = kodbNormalizedAngle(-angle);
        if (horizontal != kodbNormalizedAngle(d.horizontalRotation())) {
            if (step.update)
                (void)d.setHorizontalRotation(horizontal);
            else {
                step.drop(2);
                step.drop(3);
            }
        }
    }
    return Tarn::eOk;
}

// The radial kinds: each scale's chord point keeps its direction from the centre at the new radius, and a text
// placed by hand follows its chord point.
struct Chords
{
    KoDbDimensionObjectContextData* data;
    KoGePoint3d chord;
};

void followChord(const KoDbDimension& d, KoDbDimensionObjectContextData& data, const KoGeVector3d& move)
{
    if (data.defTextLocation() || move.isZeroLength())
        return;
    const KoGeVector3d inPlane = planeVector(d, move);
    const KoGePoint2d text = data.textLocation();
    (void)data.setTextLocation(KoGePoint2d(text.x + inPlane.x, text.y + inPlane.y), false);
}

KoGePoint3d onCircle(const KoGePoint3d& center, const KoGePoint3d& oldCenter, const KoGePoint3d& oldChord,
                     double radius)
{
    const KoGeVector3d out = oldChord - oldCenter;
    return out.isZeroLength() ? center : center + out.normal() * radius;
}

// A radial kind that measures an arc keeps its chord points on the arc: a point off it takes the opposite point
// through the centre, or, when that is off too and the dimension shows an extension arc, a point of the arc.
class ArcKeeper
{
public:
    ArcKeeper(KoDbDimension& d, const Step& step) : mNormal(d.normal())
    {
        std::int32_t flags = 0;
        double start = 0.0;
        double end = 0.0;
        mHadExtension = kodbGetRadialExtensionAngles(&d, flags, start, end);
        for (int i = 0; i < 2 && mArc.isNull(); ++i) {
            KoArray<KoDbFullSubentPath> paths;
            const KoDbPointRef* ref = step.assoc.pointRef(i);
            if (!ref)
                continue;
            if (const Tarn::ErrorStatus listed = ref->getEntities(paths, false); listed != Tarn::eOk) {
                mStatus = listed;
                return;
            }
            if (paths.isEmpty() || paths[0].objectIds().isEmpty())
                continue;
            const KoDbObjectId last = paths[0].objectIds()[paths[0].objectIds().length() - 1];
            KoDbObjectPointer<KoDbArc> arc(last, KoDb::kForRead);
            if (arc.status() != Tarn::eOk)
                continue;
            mArc = last;
            if (step.update)
                (void)kodbSetRadialExtensionAngles(&d, flags | 1, arc->startAngle(), arc->endAngle());
        }
    }

    /// eOk, or the failure to list the paths that tell whether an arc is measured: nothing is changed then.
    Tarn::ErrorStatus status() const { return mStatus; }

    KoGePoint3d keep(const KoGePoint3d& chord, const KoGePoint3d& center) const
    {
        if (mArc.isNull())
            return chord;
        KoDbObjectPointer<KoDbArc> arc(mArc, KoDb::kForRead);
        if (arc.status() != Tarn::eOk || lies(*arc, chord))
            return chord;
        const KoGePoint3d opposite = KoGeMatrix3d::rotation(std::numbers::pi, mNormal, center) * chord;
        if (lies(*arc, opposite))
            return opposite;
        // A quarter of the way along the arc: its parameters are angles, so an arc that does not start at 0 has
        // its quarter past its start, not at a quarter of its end.
        double start = 0.0;
        double end = 0.0;
        KoGePoint3d onArc;
        if (mHadExtension && arc->getStartParam(start) == Tarn::eOk && arc->getEndParam(end) == Tarn::eOk &&
            arc->getPointAtParam(start + (end - start) / 4.0, onArc) == Tarn::eOk)
            return onArc;
        return chord;
    }

private:
    static bool lies(const KoDbArc& arc, const KoGePoint3d& point)
    {
        KoGePoint3d closest;
        return arc.getClosestPointTo(point, closest) == Tarn::eOk && samePoint(closest, point);
    }

    KoDbObjectId mArc;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mHadExtension = false;
    KoGeVector3d mNormal;
};

// The circle or arc that the centre's or a chord's reference names, its centre and radius read from the curve
// itself: a reference to the centre alone says nothing of a change of radius, and one to a chord point of an arc
// says nothing of the far end of its diameter, which lies off the arc.
struct Round
{
    KoGePoint3d center;
    double radius = 0.0;
};

// Paths that cannot be listed, or a curve that cannot be opened for want of memory, are a failure: they do not tell
// that no circle is there.
Tarn::ErrorStatus attachedCircle(const Step& step, std::optional<Round>& round)
{
    round.reset();
    for (const int i : {1, 0}) {
        KoArray<KoDbFullSubentPath> paths;
        const KoDbPointRef* ref = step.assoc.pointRef(i);
        if (!ref)
            continue;
        if (const Tarn::ErrorStatus listed = ref->getEntities(paths, false); listed != Tarn::eOk)
            return listed;
        if (paths.isEmpty() || paths[0].objectIds().isEmpty())
            continue;
        const KoDbObjectId last = paths[0].objectIds()[paths[0].objectIds().length() - 1];
        KoDbObjectPointer<KoDbEntity> entity(last, KoDb::kForRead);
        if (entity.status() == Tarn::eOutOfMemory)
            return entity.status();
        if (entity.status() != Tarn::eOk)
            continue;
        if (const auto* circle = KoDbCircle::cast(entity.object())) {
            round = Round{circle->center(), circle->radius()};
            return Tarn::eOk;
        }
        if (const auto* arc = KoDbArc::cast(entity.object())) {
            round = Round{arc->center(), arc->radius()};
            return Tarn::eOk;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus newRadius(const Step& step, const KoGePoint3d& center, const KoGePoint3d& oldChord,
                            const KoGePoint3d& oldCenter, double& radius)
{
    std::optional<Round> round;
    if (const Tarn::ErrorStatus found = attachedCircle(step, round); found != Tarn::eOk)
        return found;
    if (round)
        radius = round->radius;
    else
        radius = step.has(0) ? step.points[0].distanceTo(center) : oldChord.distanceTo(oldCenter);
    return Tarn::eOk;
}

Tarn::ErrorStatus updateRadial(KoDbRadialDimension& d, Step& step)
{
    KoDbImpDimension& imp = *static_cast<KoDbImpDimension*>(d.imp());
    const KoGePoint3d oldCenter = d.center();
    const KoGePoint3d center = step.has(1) ? step.points[1] : oldCenter;
    const Points old{d.chordPoint(), oldCenter, KoGePoint3d(), KoGePoint3d()};
    Tarn::ErrorStatus status = Tarn::eOk;
    if (translateWhole(d, step, {0, 1}, old, status))
        return status;
    double radius = 0.0;
    if (const Tarn::ErrorStatus found = newRadius(step, center, d.chordPoint(), oldCenter, radius); found != Tarn::eOk)
        return found;
    bool changed = !samePoint(center, oldCenter);
    const ArcKeeper arc(d, step);
    if (arc.status() != Tarn::eOk)
        return arc.status();
    for (KoDbDimensionObjectContextData* data : imp.everyScale())
        if (auto* radial = KoDbRadialDimensionObjectContextData::cast(data)) {
            const KoGePoint3d chord = arc.keep(onCircle(center, oldCenter, radial->chordPoint(), radius), center);
            if (samePoint(chord, radial->chordPoint()))
                continue;
            changed = true;
            if (step.update) {
                followChord(d, *radial, chord - radial->chordPoint());
                (void)radial->setChordPoint(chord);
            }
        }
    if (!step.update) {
        if (changed) {
            step.drop(0);
            step.drop(1);
        }
        return Tarn::eOk;
    }
    if (!samePoint(center, oldCenter))
        (void)d.setCenter(center);
    return Tarn::eOk;
}

// The far chord point is the chord point mirrored through the centre, in the dimension's plane.
Tarn::ErrorStatus updateDiametric(KoDbDiametricDimension& d, Step& step)
{
    KoDbImpDimension& imp = *static_cast<KoDbImpDimension*>(d.imp());
    const Points old{d.chordPoint(), d.farChordPoint(), KoGePoint3d(), KoGePoint3d()};
    Tarn::ErrorStatus status = Tarn::eOk;
    if (translateWhole(d, step, {0, 1}, old, status))
        return status;
    const KoGePoint3d oldMiddle = old[0] + (old[1] - old[0]) * 0.5;
    const KoGePoint3d chord = step.has(0) ? step.points[0] : old[0];
    const KoGePoint3d farChord = step.has(1) ? step.points[1] : old[1];
    KoGePoint3d middle = chord + (farChord - chord) * 0.5;
    double radius = chord.distanceTo(farChord) / 2.0;
    std::optional<Round> round;
    if (const Tarn::ErrorStatus found = attachedCircle(step, round); found != Tarn::eOk)
        return found;
    if (round) {
        middle = round->center;
        radius = round->radius;
    }
    bool changed = false;
    const ArcKeeper arc(d, step);
    if (arc.status() != Tarn::eOk)
        return arc.status();
    for (KoDbDimensionObjectContextData* data : imp.everyScale())
        if (auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data)) {
            const KoGePoint3d near = arc.keep(onCircle(middle, oldMiddle, diametric->chordPoint(), radius), middle);
            const KoGePoint3d far = middle + (middle - near);
            if (samePoint(near, diametric->chordPoint()) && samePoint(far, diametric->farChordPoint()))
                continue;
            changed = true;
            if (step.update) {
                followChord(d, *diametric, near - diametric->chordPoint());
                (void)diametric->setChordPoint(near);
                (void)diametric->setFarChordPoint(far);
            }
        }
    if (!step.update && changed) {
        step.drop(0);
        step.drop(1);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus updateJogged(KoDbRadialDimensionLarge& d, Step& step)
{
    KoDbImpDimension& imp = *static_cast<KoDbImpDimension*>(d.imp());
    const KoGePoint3d oldCenter = d.center();
    const Points old{d.chordPoint(), oldCenter, d.overrideCenter(), d.jogPoint()};
    Tarn::ErrorStatus status = Tarn::eOk;
    if (translateWhole(d, step, {0, 1}, old, status))
        return status;
    const KoGePoint3d center = step.has(1) ? step.points[1] : oldCenter;
    double radius = 0.0;
    if (const Tarn::ErrorStatus found = newRadius(step, center, old[0], oldCenter, radius); found != Tarn::eOk)
        return found;
    bool changed = !samePoint(center, oldCenter);
    const ArcKeeper arc(d, step);
    if (arc.status() != Tarn::eOk)
        return arc.status();
    for (KoDbDimensionObjectContextData* data : imp.everyScale())
        if (auto* large = KoDbRadialDimensionLargeObjectContextData::cast(data)) {
            const KoGePoint3d chord = arc.keep(onCircle(center, oldCenter, large->chordPoint(), radius), center);
            const KoGeVector3d move = chord - large->chordPoint();
            if (move.isZeroLength())
                continue;
            changed = true;
            if (step.update) {
                // The jog goes with its chord point unless its own references say where it is.
                followChord(d, *large, move);
                (void)large->setChordPoint(chord);
                (void)large->setOverrideCenter(step.has(2) ? step.points[2] : large->overrideCenter() + move);
                (void)large->setJogPoint(step.has(3) ? step.points[3] : large->jogPoint() + move);
            }
        }
    if (!step.update) {
        if (changed) {
            step.drop(0);
            step.drop(1);
        }
        return Tarn::eOk;
    }
    if (!samePoint(center, oldCenter))
        (void)d.setCenter(center);
    return Tarn::eOk;
}

// A dimension of part of an arc measures between its two parameters on the arc that the centre's reference names,
// wherever the ends of that arc went. Paths that cannot be listed are a failure, with the points untouched.
Tarn::ErrorStatus measurePartOfArc(const KoDbArcDimension& d, const KoDbPointRef& arcRef, Points& points)
{
    KoArray<KoDbFullSubentPath> paths;
    if (const Tarn::ErrorStatus listed = arcRef.getEntities(paths, false); listed != Tarn::eOk)
        return listed;
    if (paths.isEmpty())
        return Tarn::eOk;
    bool isNew = false;
    bool reversed = false;
    bool isArc = false;
    KoDbEntity* entity = KoDbPointRef::subentPtr(paths[0], isNew, reversed, isArc);
    if (!entity)
        return Tarn::eOk;
    if (const auto* arc = KoDbArc::cast(entity)) {
        const KoGeCircArc3d circle(arc->center(), arc->normal(), arc->normal().perpVector(), arc->radius(),
                                   arc->startAngle(), arc->endAngle() + 2.0 * std::numbers::pi);
        points[0] = circle.evalPoint(d.arcStartParam());
        points[1] = circle.evalPoint(d.arcEndParam());
    }
    if (isNew)
        delete entity;
    else
        (void)entity->close();
    return Tarn::eOk;
}

// A leader's association holds its arrowhead: the first vertex of every scale follows point 0, or, when only
// verifying, a scale whose first vertex moved away loses the reference.
Tarn::ErrorStatus updateLeader(KoDbLeader& leader, const Step& step)
{
    if (!step.has(0))
        return Tarn::eOk;
    bool differs = false;
    for (KoDbLeaderObjectContextData* data : leader.leaderImp()->everyScale()) {
        if (data->numFurtherVertices() < 1 || data->getVertex(0).isEqualTo(step.points[0]))
            continue;
        differs = true;
        if (step.update)
            (void)data->setVertex(0, step.points[0]);
    }
    if (differs && !step.update)
        step.drop(0);
    return Tarn::eOk;
}

// A multileader's lines 0 to 3 carry the points of the references: each first vertex follows its point at every
// scale, and the lines then go to the side of the content where they now belong.
Tarn::ErrorStatus updateMLeader(KoDbMLeader& mleader, const Step& step)
{
    bool moved = false;
    for (int i = 0; i < KoDbDimAssoc::kMaxPointRefs; ++i) {
        KoGePoint3d first;
        if (!step.has(i) || mleader.getFirstVertex(i, first) != Tarn::eOk)
            continue;
        const KoGePoint3d& target = step.points[static_cast<std::size_t>(i)];
        if (first.isEqualTo(target))
            continue;
        if (!step.update) {
            step.drop(i);
            continue;
        }
        (void)mleader.setFirstVertex(i, target);
        moved = true;
    }
    if (moved)
        (void)mleader.mleaderImp()->regroup(mleader.mleaderImp()->current());
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbDimAssoc::updateDimension(bool update, bool keepAssociation)
{
    assertWriteEnabled();
    KoDbImpDimAssoc& a = *assocImp();
    const Updating mark(a.updating);
    Points points{};
    // Every reference is evaluated before any is dropped: one that finds no memory tells nothing of its geometry,
    // and the update then fails with the association as it came.
    bool failed[kMaxPointRefs] = {};
    bool anyLeft = false;
    for (int i = 0; i < kMaxPointRefs; ++i) {
        KoDbPointRef* ref = pointRef(i);
        if (!ref)
            continue;
        const Tarn::ErrorStatus evaluated = ref->evalPoint(points[static_cast<std::size_t>(i)]);
        if (evaluated == Tarn::eOutOfMemory)
            return evaluated;
        failed[i] = evaluated != Tarn::eOk;
        anyLeft = anyLeft || !failed[i];
    }
    for (int i = 0; i < kMaxPointRefs; ++i) {
        if (!failed[i])
            continue;
        if (keepAssociation)
            return Tarn::eOk;
        (void)removePointRef(i);
    }
    if (!anyLeft)
        return keepAssociation ? Tarn::eOk : removeAssociativity(true);

    KoDbObject* served = nullptr;
    Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(served, a.dimension, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // A verifying run changes nothing of the dimension, its linear scale included.
    if (auto* dimension = KoDbDimension::cast(served); update && dimension && kodbManagesLinearScale(*this, *dimension))
        kodbUpdateLinearScale(*this, *dimension);
    Step step{*this, points, update};
    if (auto* rotated = KoDbRotatedDimension::cast(served)) {
        status = updateLinear(*rotated, step, rotated->rotation(), true);
    } else if (auto* aligned = KoDbAlignedDimension::cast(served)) {
        status = updateLinear(*aligned, step, 0.0, false);
    } else if (auto* radial = KoDbRadialDimension::cast(served)) {
        status = updateRadial(*radial, step);
    } else if (auto* jogged = KoDbRadialDimensionLarge::cast(served)) {
        status = updateJogged(*jogged, step);
    } else if (auto* diametric = KoDbDiametricDimension::cast(served)) {
        status = updateDiametric(*diametric, step);
    } else if (auto* twoLine = KoDb2LineAngularDimension::cast(served)) {
        const Points old{twoLine->xLine1Start(), twoLine->xLine1End(), twoLine->xLine2Start(), twoLine->xLine2End()};
        status = updateMeasured<KoDb2LineAngularDimension>(
            *twoLine, step, old, {0, 1, 2, 3},
            [](KoDb2LineAngularDimension& d, int i, const KoGePoint3d& p) {
                (void)(i == 0   ? d.setXLine1Start(p)
                       : i == 1 ? d.setXLine1End(p)
                       : i == 2 ? d.setXLine2Start(p)
                                : d.setXLine2End(p));
            },
            &KoDbAngularDimensionObjectContextData::update2Line);
    } else if (auto* threePoint = KoDb3PointAngularDimension::cast(served)) {
        const Points old{threePoint->xLine1Point(), threePoint->xLine2Point(), threePoint->centerPoint(),
                         KoGePoint3d()};
        status = updateMeasured<KoDb3PointAngularDimension>(
            *threePoint, step, old, {0, 1, 2},
            [](KoDb3PointAngularDimension& d, int i, const KoGePoint3d& p) {
                (void)(i == 0 ? d.setXLine1Point(p) : i == 1 ? d.setXLine2Point(p) : d.setCenterPoint(p));
            },
            &KoDbAngularDimensionObjectContextData::update3Point);
    } else if (auto* ordinate = KoDbOrdinateDimension::cast(served)) {
        status = updateOrdinate(*ordinate, step);
    } else if (auto* arc = KoDbArcDimension::cast(served)) {
        if (!pointRef(0) && !pointRef(1)) {
            (void)removePointRef(2);
            (void)served->close();
            return removeAssociativity(true);
        }
        if (pointRef(0) && pointRef(1) && pointRef(2) && arc->isPartial())
            if (const Tarn::ErrorStatus measured = measurePartOfArc(*arc, *pointRef(2), points);
                measured != Tarn::eOk) {
                (void)served->close();
                return measured;
            }
        const Points old{arc->xLine1Point(), arc->xLine2Point(), arc->centerPoint(), KoGePoint3d()};
        status = updateMeasured<KoDbArcDimension>(
            *arc, step, old, {0, 1, 2},
            [](KoDbArcDimension& d, int i, const KoGePoint3d& p) {
                (void)(i == 0 ? d.setXLine1Point(p) : i == 1 ? d.setXLine2Point(p) : d.setCenterPoint(p));
            },
            &KoDbAngularDimensionObjectContextData::updateArc);
    } else if (auto* leader = KoDbLeader::cast(served)) {
        status = updateLeader(*leader, step);
    } else if (auto* mleader = KoDbMLeader::cast(served)) {
        status = updateMLeader(*mleader, step);
    } else {
        (void)served->close();
        return Tarn::eInvalidInput;
    }
    (void)served->close();
    if (keepAssociation || status != Tarn::eOk)
        return status;
    if (update) {
        for (int i = 0; i < kMaxPointRefs; ++i)
            if (pointRef(i))
                if (const Tarn::ErrorStatus attached = setPointRefReactor(i, true);
                    attached != Tarn::eOk && status == Tarn::eOk)
                    status = attached;
        return status;
    }
    return removeAssociativity(false);
}
