// The grips of swept, extruded, revolved and lofted shapes: the grips at the grip points of profiles, paths and
// cross sections, the frames they are edited in, and their moves.

#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/symbols/views/current_ucs.h>

#include "foundation/basics/whole_append.h"
#include "solids/entities/grip_support.h"
#include "solids/entities/sweeps/sweep_grips.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

#include <functional>
#include <memory>
#include <numbers>

namespace {

/// The move flags that take the offset as an exact position or displacement.
constexpr std::int32_t kExactMove = 1 | 2 | 4 | 16;
/// The flag of a grip record whose grip draws itself.
constexpr std::uint32_t kOwnDrawingFlag = 0x80;

// Parallel arrays filled by one getGripPoints call. The position of a point in points becomes the
// gripIndex of its record, and the move methods pass that index back to moveGripPointsAt, so the
// order must stay as the entity gave it. The modes and ids are asked for but not read here.
struct GripPoints
{
    KoGePoint3dArray points;
    KoArray<std::int32_t> snapModes;
    KoArray<std::int32_t> geometryIds;
};

// Does not test for a null entity; each builder checks the profile, cross section or path before
// it starts a series.
Tarn::ErrorStatus gripPointsOf(const KoDbEntity* entity, GripPoints& out)
{
    return entity->getGripPoints(out.points, out.snapModes, out.geometryIds);
}

// A z axis without length gives the zero vector instead of being normalized. buildSweepGrips
// stores the result as profileGripNormal, where zero means that profile grips move freely.
KoGeVector3d unitZOf(const KoGeMatrix3d& transform)
{
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    transform.getCoordSystem(origin, x, y, z);
    return z.isZeroLength() ? KoGeVector3d() : z.normal();
}

// Reads the axis down the rows of one column, so 0 gives the x axis and 2 the z axis. The vector
// keeps any scale the matrix holds; it is not made unit length.
KoGeVector3d column(const KoGeMatrix3d& transform, int index)
{
    return KoGeVector3d(transform.entry[0][index], transform.entry[1][index], transform.entry[2][index]);
}

/// The grips of one build, handed to the caller whole or not at all when memory runs short: the first grip that the
/// caller's list or the record list has no room for, or a shortage the build meets, takes back every grip and record
/// the build gave. A build that fails for another reason leaves what it handed out.
class GripFill
{
public:
    // The record count at this moment is the mark for taking back: records already in the list
    // before the build stay when dropFrom(mKept) runs.
    GripFill(kodb::GripDataList& records, KoArray<KoDbGripData*>& grips)
        : mRecords(records), mHanded(grips), mKept(records.length())
    {}
    GripFill(const GripFill&) = delete;
    GripFill& operator=(const GripFill&) = delete;

    /// Hands out a grip for the data, which the record list keeps; false once the fill has found no room.
    bool add(std::unique_ptr<ShPrimitiveAppData> data, KoDbGripViewportDrawFunc draw, std::uint32_t flags)
    {
        // Once one grip has failed, the later ones are refused too; otherwise a grip added after
        // the rollback would be handed out without those before it.
        if (mShort || !mHanded.whole())
            return false;
        // The grip holds a plain pointer to the data, so the data must live as long as the grip
        // does. That is why the record list, and not the grip, ends up owning it.
        auto grip = std::make_unique<KoDbGripData>(data->gripPoint, data.get());
        grip->setViewportDraw(draw);
        grip->setFlags(flags);
        // The record is kept before the grip is handed out, so no grip reaches the caller with
        // data that nobody keeps. On failure both unique pointers still own their objects and free
        // them on return.
        if (!mRecords.keep(data.get())) {
            mHanded.undo();
            mRecords.dropFrom(mKept);
            mShort = true;
            return false;
        }
        // The record list has taken the data over; letting go any earlier would leak it when keep
        // fails, any later would free it twice.
        data.release();
        // When the handout has no room, whole() answers false from then on, so mShort is not
        // needed here; only the records have to go back to the mark.
        if (!mHanded.add(grip.release())) {
            mRecords.dropFrom(mKept);
            return false;
        }
        return true;
    }

    /// The build's answer: eOutOfMemory, with nothing handed out, once the fill or the build found no room.
    Tarn::ErrorStatus finish(Tarn::ErrorStatus status)
    {
        // A failed add outranks the status passed in, so callers may ignore the result of add as
        // long as they end with finish.
        if (mShort || !mHanded.whole())
            return Tarn::eOutOfMemory;
        // This shortage arose outside add, for instance while an entity listed its grip points, so
        // nothing has been taken back yet. Other failures pass through and leave the earlier grips
        // with the caller.
        if (status == Tarn::eOutOfMemory) {
            mHanded.undo();
            mRecords.dropFrom(mKept);
        }
        return status;
    }

private:
    kodb::GripDataList& mRecords;
    kodb::WholeHandout<KoDbGripData> mHanded;
    // Length of the record list before this build; everything from this index on belongs to the
    // build.
    std::int32_t mKept;
    bool mShort = false;
};

/// The two directions of a series of sweep grips, from the frame the options give for the series' kind.
Tarn::ErrorStatus sweepGripDirections(KoDbImpSweepOptions& options, const ShPrimitiveAppData& grip,
                                      const KoDbEntity* profile, const KoDbEntity* path,
                                      const KoGeVector3d& viewDirection, KoGeVector3d& first, KoGeVector3d& second)
{
    KoGeVector3d z;
    KoGePoint3d origin;
    KoGeVector3d x;
    // Only the tag of the grip decides which frame comes back, so the answer for the first grip
    // holds for its whole series.
    Tarn::ErrorStatus status = options.gripFrame(grip, path, z, origin, x);
    // A path with no plane of its own gets the axes of the current user coordinate system, and the
    // status is reset so that the test below treats them like any other frame.
    if (status == Tarn::eNonPlanarEntity) {
        x = ucsXDir().normal();
        ucsNormalVector(z);
        status = Tarn::eOk;
    }
    if (status == Tarn::eOk && kodb::isGripDirectionUsable(z, true)) {
        first = x;
        // Normal × x completes a right-handed pair in the plane: z (0,0,1) and x (1,0,0) give
        // second (0,1,0).
        second = z.crossProduct(x);
        return Tarn::eOk;
    }
    // Reached when there is no frame or its normal is not usable as a grip direction. A failure
    // from here on makes sweepSeries leave the directions of its grips unset, but the grips are
    // still made.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !profile || !profile->imp())
        return Tarn::eInvalidInput;
    // With the host's internal services the directions are fitted to the view; without them the
    // frame's own axes are used although the normal did not pass the test.
    if (host->tarnInternalServices()) {
        kodb::screenFrame(x, viewDirection, first, second);
        return Tarn::eOk;
    }
    first = x;
    second = z.crossProduct(x);
    return Tarn::eOk;
}

/// One series of sweep grips (profile or path): each knows the point of the grip before it; the directions of
/// the first, when they can be had, are those of the whole series.
Tarn::ErrorStatus sweepSeries(KoDbImpSweepOptions& options, GripFill& fill, const KoDbEntity* entity, std::uint32_t tag,
                              const KoDbEntity* profile, const KoDbEntity* path, const KoGeVector3d& viewDirection,
                              std::uint32_t nodeId)
{
    GripPoints found;
    // Leaves before any grip of this series is made; what an earlier series handed out is for
    // GripFill::finish to keep or take back.
    if (const Tarn::ErrorStatus status = gripPointsOf(entity, found); status != Tarn::eOk)
        return status;
    bool directed = false;
    KoGeVector3d first;
    KoGeVector3d second;
    for (std::int32_t i = 0; i < found.points.length(); ++i) {
        auto data = std::make_unique<SweptSurfaceAppData>(nodeId);
        data->gripIndex = static_cast<std::uint32_t>(i);
        data->gripTag = tag;
        data->gripPoint = found.points[i];
        data->currentPoint = found.points[i];
        // The first grip has no predecessor, so its previousPoint keeps the value it was
        // constructed with.
        if (i > 0)
            data->previousPoint = found.points[i - 1];
        // The data must already carry its tag here, since gripFrame chooses the profile or path
        // frame by it.
        if (i == 0)
            directed = sweepGripDirections(options, *data, profile, path, viewDirection, first, second) == Tarn::eOk;
        if (directed) {
            data->firstDirection = first;
            data->secondDirection = second;
        }
        // The only way add fails is lack of room, hence the fixed status; the fill has already
        // taken back its grips.
        if (!fill.add(std::move(data), &kodb::drawSquareGrip, kOwnDrawingFlag))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

/// The plane frame of a curve for the grips of a revolve or loft: the plane's point, normal and a direction in
/// it; a straight curve has none of its own.
Tarn::ErrorStatus planeFrame(const KoDbEntity* entity, KoGePlane& plane, KoDb::Planarity& planarity)
{
    // Null is refused here so that the frame methods, which can be called on their own, need no
    // test before asking for the plane.
    if (!entity)
        return Tarn::eInvalidInput;
    return entity->getPlane(plane, planarity);
}

/// A curve's point and first derivative at the middle of its parameters.
Tarn::ErrorStatus middleOf(const KoDbCurve& curve, KoGePoint3d& point, KoGeVector3d& derivative)
{
    double first = 0.0;
    double last = 0.0;
    // Both calls run, in this order, while the list is built; the loop then returns the first
    // failure. The parameters are read only after both have succeeded.
    for (const Tarn::ErrorStatus status : {curve.getStartParam(first), curve.getEndParam(last)})
        if (status != Tarn::eOk)
            return status;
    // The middle of the parameter range, 5 for a range of 0 to 10, which need not be the middle of
    // the curve's length.
    const double middle = (first + last) / 2.0;
    if (const Tarn::ErrorStatus status = curve.getPointAtParam(middle, point); status != Tarn::eOk)
        return status;
    return curve.getFirstDeriv(middle, derivative);
}

/// The axes the grips of a revolve's or loft's curve are drawn and dragged in, from the frame its first grip is
/// edited in: that frame's x axis and normal × x; for a curve in no plane the current user coordinate system's; and
/// where neither gives a usable normal, the current view's screen directions, which need the host's services and an
/// entity in a drawing. False when none of these can be had.
bool curveGripAxes(Tarn::ErrorStatus framed, KoGeVector3d normal, KoGeVector3d x, const KoDbDatabase* database,
                   KoGeVector3d& first, KoGeVector3d& second)
{
    // normal and x are taken by value, so they can be replaced here without touching the caller's
    // frame. Any other failed status skips both this step and the test below and goes on to the
    // view.
    if (framed == Tarn::eNonPlanarEntity) {
        x = ucsXDir();
        ucsNormalVector(normal);
        framed = Tarn::eOk;
    }
    // Parallel vectors have a zero cross product and would leave no second axis, so they count as
    // unusable, as do vectors without length.
    if (framed == Tarn::eOk && !normal.isZeroLength() && !x.isZeroLength() && !normal.isParallelTo(x)) {
        first = x.normal();
        // Both axes come out at unit length whatever the input: normal (0,0,2) and x (3,0,0) give
        // first (1,0,0) and second (0,1,0).
        second = normal.crossProduct(x).normal();
        return true;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The database only has to be present, which is the sign that the entity is in a drawing; the
    // view itself comes from the host's current globals.
    const KoDbGlobals* globals = host && host->tarnInternalServices() && database ? kodbCurrentGlobals(host) : nullptr;
    const KoViewport* view = globals ? globals->currentViewport() : nullptr;
    if (!view || view->screenXDirection.isZeroLength() || view->screenYDirection.isZeroLength())
        return false;
    first = view->screenXDirection.normal();
    second = view->screenYDirection.normal();
    return true;
}

/// The grips of one curve of a revolve or loft, the axes found for its first grip given to all of them and handed
/// back (zero when none were found).
Tarn::ErrorStatus curveSeries(GripFill& fill, const KoDbEntity* entity, std::uint32_t tag, std::uint32_t entityIndex,
                              std::uint32_t nodeId, const KoDbDatabase* database,
                              const std::function<Tarn::ErrorStatus(const ShPrimitiveAppData&, KoGeVector3d&,
                                                                    KoGePoint3d&, KoGeVector3d&)>& frameOf,
                              KoGeVector3d& x, KoGeVector3d& y)
{
    // Cleared before anything can fail, so a caller that reuses x and y from an earlier curve
    // never sees that curve's axes.
    x = KoGeVector3d();
    y = KoGeVector3d();
    GripPoints found;
    if (const Tarn::ErrorStatus status = gripPointsOf(entity, found); status != Tarn::eOk)
        return status;
    for (std::int32_t i = 0; i < found.points.length(); ++i) {
        auto data = std::make_unique<ShPrimitiveAppData>(nodeId);
        data->gripIndex = static_cast<std::uint32_t>(i);
        data->gripTag = tag;
        data->entityIndex = entityIndex;
        data->gripPoint = found.points[i];
        // One frame serves the series because tag and entityIndex are the same for each of its
        // grips. Both are set above, before frameOf is called, since loftGripFrame finds the curve
        // by them.
        if (i == 0) {
            KoGeVector3d normal;
            KoGePoint3d origin;
            KoGeVector3d xAxis;
            const Tarn::ErrorStatus framed = frameOf(*data, normal, origin, xAxis);
            // Having no axes is not an error: the grips are still made, with zero directions.
            if (!curveGripAxes(framed, normal, xAxis, database, x, y))
                x = y = KoGeVector3d();
        }
        data->firstDirection = x;
        data->secondDirection = y;
        if (!fill.add(std::move(data), &kodb::drawSquareGrip, kOwnDrawingFlag))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

/// The point indices of the grips of a kind (and entity): eOutOfMemory, with none, when they find no room.
Tarn::ErrorStatus indicesOf(const KoArray<void*>& appData, std::uint32_t tag, std::uint32_t entityIndex, bool anyEntity,
                            KoArray<std::int32_t>& indices)
{
    // Results of the single adds are dropped because status() answers for the whole append. A
    // caller must check it before moving, or it would move only part of the picked grips.
    kodb::WholeAppend found(indices);
    for (std::int32_t i = 0; i < appData.length(); ++i)
        if (const auto* grip = static_cast<const ShPrimitiveAppData*>(appData[i]);
            grip && grip->gripTag == tag && (anyEntity || grip->entityIndex == entityIndex))
            (void)found.add(static_cast<std::int32_t>(grip->gripIndex));
    return found.status();
}

} // namespace

// The grip editing services of the sweep options.

Tarn::ErrorStatus KoDbImpSweepOptions::gripFrame(const ShPrimitiveAppData& grip, const KoDbEntity* path,
                                                 KoGeVector3d& normal, KoGePoint3d& origin, KoGeVector3d& xAxis)
{
    // The extrusion height grip shares the profile's frame, because it too sits relative to the
    // placed profile.
    if (grip.gripTag == kSweepProfileGrip || grip.gripTag == kExtrusionGrip) {
        if (!sweepTransformComputed)
            return Tarn::eInvalidInput;
        KoGeMatrix3d alignment;
        bool alignedAtInferredPoint = false;
        const Tarn::ErrorStatus status = alignmentTransform(alignment, path, alignedAtInferredPoint);
        // The sweep transform acts first and the alignment on its result; the other order would
        // turn the profile about the wrong origin.
        const KoGeMatrix3d placed = alignment * sweepTransform;
        origin = KoGePoint3d() + placed.translation();
        xAxis = column(placed, 0);
        normal = column(placed, 2);
        // The frame is filled in even when the alignment failed, so a caller must go by the status
        // and not by the values.
        return status;
    }
    if (grip.gripTag == kSweepPathGrip && pathTransformComputed) {
        origin = KoGePoint3d() + pathTransform.translation();
        // The x axis of a path frame is the z column of the path transform, not its x column.
        xAxis = column(pathTransform, 2);
        if (pathKind == 1) {
            normal = pathPlane.normal();
            return Tarn::eOk;
        }
        // For this kind no plane is stored, so any direction square to the x axis serves as
        // normal.
        if (pathKind == 2) {
            normal = xAxis.perpVector();
            return Tarn::eOk;
        }
        // Origin and x axis are set, but there is no normal. sweepGripDirections answers this
        // status by taking the current user coordinate system.
        return Tarn::eNonPlanarEntity;
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbImpSweepOptions::pathStartFrame(const KoDbEntity* path, KoGePoint3d& point,
                                                      KoGeVector3d& tangent) const
{
    // A null path and an entity that is not a curve both end here, so callers need not test first.
    const KoDbCurve* curve = KoDbCurve::cast(path);
    if (!curve)
        return Tarn::eInvalidInput;
    double param = 0.0;
    if (const Tarn::ErrorStatus status = alignStart ? curve->getStartParam(param) : curve->getEndParam(param);
        status != Tarn::eOk)
        return status;
    // Both values are asked for before either status is looked at; the first failure is the one
    // returned.
    for (const Tarn::ErrorStatus status : {curve->getPointAtParam(param, point), curve->getFirstDeriv(param, tangent)})
        if (status != Tarn::eOk)
            return status;
    if (tangent.isZeroLength())
        return Tarn::eInvalidInput;
    tangent.normalize();
    // At the far end the derivative points out of the path, so it is turned to point back along
    // it. For a line from (0,0,0) to (10,0,0) aligned at its end, the point is (10,0,0) and the
    // tangent (-1,0,0).
    if (!alignStart)
        tangent = -tangent;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSweepOptions::realignAfterPathEdit(KoDbEntity* profile, const KoGePoint3d& oldPoint,
                                                            const KoGeVector3d& oldTangent, const KoGePoint3d& newPoint,
                                                            const KoGeVector3d& newTangent)
{
    // Tangents may have any length but zero, as they are normalized below.
    if (!profile || oldTangent.isZeroLength() || newTangent.isZeroLength())
        return Tarn::eInvalidInput;
    KoGeMatrix3d move = KoGeMatrix3d::translation(newPoint - oldPoint);
    const KoGeVector3d from = oldTangent.normal();
    const KoGeVector3d to = newTangent.normal();
    // Equal directions need the translation alone, and their cross product would give no axis to
    // turn about.
    if (!from.isEqualTo(to)) {
        // Opposite directions also have a zero cross product, so the half turn takes any axis
        // square to the tangent.
        if (from.isEqualTo(-to))
            move = KoGeMatrix3d::rotation(std::numbers::pi, from.perpVector(), newPoint) * move;
        else
            move = KoGeMatrix3d::rotation(from.angleTo(to), from.crossProduct(to), newPoint) * move;
    }
    // The translation acts first and the turn is about newPoint, so that point stays put. With the
    // start going from (0,0,0) to (5,0,0) and the tangent from (1,0,0) to (0,1,0), a profile point
    // (0,2,0) goes to (5,2,0) and then to (3,0,0).
    if (const Tarn::ErrorStatus status = profile->transformBy(move); status != Tarn::eOk)
        return status;
    // Follows only after the profile has really moved, so the stored path frame and the profile
    // stay in step.
    if (pathTransformComputed)
        pathTransform = move * pathTransform;
    return Tarn::eOk;
}

// One call edits one kind of grip: path grips come before profile grips, and these before the
// height grip. Picked grips of a lower kind are not moved by themselves when a higher kind is
// present.
Tarn::ErrorStatus KoDbImpSweepOptions::moveSweepGrips(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                      std::int32_t flags, KoDbEntity* profile, KoDbEntity* path,
                                                      KoGeVector3d* vector)
{
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    KoArray<std::int32_t> profileIndices;
    KoArray<std::int32_t> pathIndices;
    const ShPrimitiveAppData* heightGrip = nullptr;
    // A grip left out for want of memory would move the others alone.
    kodb::WholeAppend profileFound(profileIndices);
    kodb::WholeAppend pathFound(pathIndices);
    for (std::int32_t i = 0; i < appData.length(); ++i) {
        const auto* grip = static_cast<const ShPrimitiveAppData*>(appData[i]);
        if (!grip)
            continue;
        if (grip->gripTag == kSweepProfileGrip)
            (void)profileFound.add(static_cast<std::int32_t>(grip->gripIndex));
        else if (grip->gripTag == kSweepPathGrip)
            (void)pathFound.add(static_cast<std::int32_t>(grip->gripIndex));
        else if (grip->gripTag == kExtrusionGrip)
            heightGrip = grip;
    }
    // Both lists are settled before anything is edited, so a shortage here leaves profile, path
    // and vector unchanged.
    if (const Tarn::ErrorStatus listed = kodb::finishAll(profileFound, pathFound); listed != Tarn::eOk)
        return listed;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!pathIndices.isEmpty()) {
        if (!path)
            return Tarn::eInvalidInput;
        KoGePoint3d oldPoint;
        KoGeVector3d oldTangent;
        // The old start must be read before the path moves; afterwards it cannot be had from the
        // path.
        const bool before = pathStartFrame(path, oldPoint, oldTangent) == Tarn::eOk;
        status = path->moveGripPointsAt(pathIndices, offset);
        KoGePoint3d newPoint;
        KoGeVector3d newTangent;
        // The profile follows only when the start is known both before and after the edit. The
        // path's move counts even if the profile could not follow.
        if (status == Tarn::eOk && before && pathStartFrame(path, newPoint, newTangent) == Tarn::eOk)
            (void)realignAfterPathEdit(profile, oldPoint, oldTangent, newPoint, newTangent);
    } else if (!profileIndices.isEmpty()) {
        if (!profile)
            return Tarn::eInvalidInput;
        KoGeVector3d moved = offset;
        // The threshold tells a unit normal from the zero vector that stands for no plane. With
        // normal (0,0,1), an offset of (3,4,5) becomes (3,4,0).
        if (profileGripNormal.lengthSqrd() > 0.5) {
            const KoGeVector3d n = profileGripNormal.normal();
            moved -= n * n.dotProduct(offset);
        }
        status = profile->moveGripPointsAt(profileIndices, moved);
    } else if (heightGrip && vector) {
        if ((flags & kExactMove) != 0) {
            // Without a length there is no direction to project on, so an exact move cannot
            // restore a vector that is zero.
            if (vector->isZeroLength())
                return Tarn::eInvalidInput;
            // The new end is projected on the old direction, so sideways movement is lost: vector
            // (0,0,10) with offset (2,0,5) becomes (0,0,15). An offset that goes back past the
            // base turns the vector round.
            const KoGeVector3d unit = vector->normal();
            *vector = unit * unit.dotProduct(*vector + offset);
        } else {
            double ratio = 0.0;
            // buildSweepGrips puts the height grip at the base plus the sweep vector, so taking
            // the vector away gives the base again. This holds only while vector is the one the
            // grip was built with.
            const KoGePoint3d base = heightGrip->gripPoint - *vector;
            if (const Tarn::ErrorStatus drag =
                    kodb::gripDragRatioInView(base, heightGrip->gripPoint, offset, ratio, true, false);
                drag != Tarn::eOk)
                return drag;
            *vector *= ratio;
        }
    } else {
        return Tarn::eInvalidInput;
    }
    if (status != Tarn::eOk)
        return status;
    // All three kinds of edit end here, since the sweep transform depends on the profile and path
    // just changed.
    KoArray<KoDbEntity*> profiles;
    if (profiles.append(profile) < 0)
        return Tarn::eOutOfMemory;
    return setSweepEntityTransform(profiles, false);
}

// The host's grips point into these records, so a list may be emptied only once the host reports
// that kind as done. Any other status leaves both lists alone.
void KoDbImpSweepOptions::gripStatus(std::int32_t status)
{
    if (status == kGripsDone)
        grips.clear();
    else if (status == kDimensionsDone)
        dimensionGrips.clear();
}

void KoDbImpRevolveOptions::gripStatus(std::int32_t status)
{
    if (status == kGripsDone)
        grips.clear();
    else if (status == kDimensionsDone)
        dimensionGrips.clear();
}

void KoDbImpLoftOptions::gripStatus(std::int32_t status)
{
    if (status == kGripsDone)
        grips.clear();
    else if (status == kDimensionsDone)
        dimensionGrips.clear();
}

namespace kodb {

Tarn::ErrorStatus buildSweepGrips(KoDbImpSweepOptions& options, KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                  const KoGeVector3d& viewDirection, std::int32_t, const KoDbEntity* profile,
                                  const KoDbEntity* path, const KoGeVector3d& sweepVector, std::uint32_t nodeId)
{
    if (!profile)
        return Tarn::eInvalidInput;
    // The plane profile grips move in: across the path's start when the profile is turned onto the path, else
    // the profile's own; none while that frame is not known, and the grips move freely.
    options.profileGripNormal = KoGeVector3d();
    // When the profile is to be aligned to the path but the path transform is not computed, the
    // normal stays zero; the sweep transform is not used in its place.
    if (path && options.align == KoDbSweepOptions::kAlignSweepEntityToPath) {
        if (options.pathTransformComputed)
            options.profileGripNormal = unitZOf(options.pathTransform);
    } else if (options.sweepTransformComputed) {
        options.profileGripNormal = unitZOf(options.sweepTransform);
    }
    GripFill fill(options.grips, grips);
    // The steps run in a lambda called on the spot, so each early return still passes through
    // finish and its rollback.
    return fill.finish([&] {
        if (const Tarn::ErrorStatus status =
                sweepSeries(options, fill, profile, kSweepProfileGrip, profile, path, viewDirection, nodeId);
            status != Tarn::eOk)
            return status;
        if (path)
            return sweepSeries(options, fill, path, kSweepPathGrip, profile, path, viewDirection, nodeId);
        // Leaving out the height grip for an unsuitable view is a normal result, and the profile
        // grips stay.
        if (!isGripDirectionUsable(sweepVector, false))
            return Tarn::eOk;
        auto data = std::make_unique<SweptSurfaceAppData>(nodeId);
        data->gripTag = kExtrusionGrip;
        // The base is where the sweep transform puts the origin: a translation of (1,2,0) and a
        // vector of (0,0,10) place the grip at (1,2,10).
        data->gripPoint = KoGePoint3d() + options.sweepTransform.translation() + sweepVector;
        data->currentPoint = data->gripPoint;
        data->firstDirection = sweepVector;
        // Square to both the sweep vector and the line of sight. The first direction is the sweep
        // vector itself, with its full length.
        data->secondDirection = sweepVector.crossProduct(viewDirection);
        return fill.add(std::move(data), &drawTriangleGrip, 0) ? Tarn::eOk : Tarn::eOutOfMemory;
    }());
}

Tarn::ErrorStatus revolveGripFrame(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                   const KoGeVector3d& axisVector, KoGeVector3d& normal, KoGePoint3d& origin,
                                   KoGeVector3d& xAxis)
{
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    if (const Tarn::ErrorStatus status = planeFrame(profile, plane, planarity); status != Tarn::eOk)
        return status;
    if (planarity == KoDb::kPlanar) {
        origin = plane.pointOnPlane();
        normal = plane.normal();
        // Axis × normal lies in the profile's plane and square to the axis, so x runs along the
        // radius: axis (0,1,0) and normal (0,0,1) give (1,0,0).
        xAxis = axisVector.crossProduct(normal).normal();
        return Tarn::eOk;
    }
    if (planarity != KoDb::kLinear)
        return Tarn::eNonPlanarEntity;
    const KoDbCurve* curve = KoDbCurve::cast(profile);
    if (!curve)
        return Tarn::eInvalidInput;
    KoGeVector3d derivative;
    if (const Tarn::ErrorStatus status = middleOf(*curve, origin, derivative); status != Tarn::eOk)
        return status;
    const KoGeVector3d axis = axisVector.normal();
    // The foot is the point of the axis nearest to the profile's middle. For an axis through
    // (0,0,0) along (0,0,2) and a middle of (3,0,7), the foot is (0,0,7), x is (1,0,0) and the
    // normal (0,-1,0).
    const KoGePoint3d foot = axisPoint + axis * axis.dotProduct(origin - axisPoint);
    xAxis = (origin - foot).normal();
    normal = xAxis.crossProduct(axisVector).normal();
    return Tarn::eOk;
}

Tarn::ErrorStatus buildRevolveGrips(KoDbImpRevolveOptions& options, KoArray<KoDbGripData*>& grips,
                                    const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                    const KoGeVector3d& axisVector, std::uint32_t nodeId, const KoDbDatabase* database)
{
    if (!profile)
        return Tarn::eInvalidInput;
    // The grip is ignored because a revolve has one profile and so one frame.
    const auto frame = [&](const ShPrimitiveAppData&, KoGeVector3d& normal, KoGePoint3d& origin, KoGeVector3d& xAxis) {
        return revolveGripFrame(profile, axisPoint, axisVector, normal, origin, xAxis);
    };
    GripFill fill(options.grips, grips);
    KoGeVector3d x;
    KoGeVector3d y;
    if (const Tarn::ErrorStatus status =
            curveSeries(fill, profile, kRevolveProfileGrip, 0, nodeId, database, frame, x, y);
        status != Tarn::eOk)
        return fill.finish(status);
    // The axis grip is edited in the profile's frame.
    auto data = std::make_unique<ShPrimitiveAppData>(nodeId);
    // Told apart by its tag alone; moveProfileGrips answers it by moving a point, not a grip point
    // of an entity.
    data->gripTag = kRevolveAxisGrip;
    data->gripPoint = axisPoint;
    data->firstDirection = x;
    data->secondDirection = y;
    (void)fill.add(std::move(data), &drawSquareGrip, kOwnDrawingFlag);
    // Reports a shortage met while adding the axis grip, whose own result is dropped above.
    return fill.finish(Tarn::eOk);
}

Tarn::ErrorStatus buildLoftGrips(KoDbImpLoftOptions& options, KoArray<KoDbGripData*>& grips,
                                 const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                 const KoDbEntity* path, std::uint32_t nodeId, const KoDbDatabase* database)
{
    const auto frame = [&](const ShPrimitiveAppData& grip, KoGeVector3d& normal, KoGePoint3d& origin,
                           KoGeVector3d& xAxis) {
        return loftGripFrame(grip, crossSections, guides, path, normal, origin, xAxis);
    };
    GripFill fill(options.grips, grips);
    KoGeVector3d x;
    KoGeVector3d y;
    for (std::int32_t i = 0; i < crossSections.length(); ++i) {
        // A missing section is skipped but keeps its number, so entityIndex remains the position
        // in the caller's array that loftGripFrame and moveLoftGrips look up.
        if (!crossSections[i])
            continue;
        if (const Tarn::ErrorStatus status = curveSeries(fill, crossSections[i], kLoftSectionGrip,
                                                         static_cast<std::uint32_t>(i), nodeId, database, frame, x, y);
            status != Tarn::eOk)
            return fill.finish(status);
    }
    if (!path)
        return fill.finish(Tarn::eOk);
    // The path is numbered after the sections: with three of them, 0 to 2, it gets 3. Lookups for
    // the path go by its tag and do not use this number.
    return fill.finish(curveSeries(fill, path, kLoftPathGrip, static_cast<std::uint32_t>(crossSections.length()),
                                   nodeId, database, frame, x, y));
}

Tarn::ErrorStatus moveProfileGrips(const KoGeVector3d& direction, const KoArray<void*>& appData,
                                   const KoGeVector3d& offset, std::int32_t, KoDbEntity* profile, KoGePoint3d& point)
{
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    KoGeVector3d moved = offset;
    // Zero means no restriction, so the offset is used whole. Otherwise the part along the
    // direction is taken out, for axis grips as well as profile grips.
    if (direction.lengthSqrd() > 0.5) {
        const KoGeVector3d unit = direction.normal();
        moved -= unit * unit.dotProduct(offset);
    }
    KoArray<std::int32_t> indices;
    if (const Tarn::ErrorStatus status = indicesOf(appData, kRevolveProfileGrip, 0, true, indices); status != Tarn::eOk)
        return status;
    // Profile grips win: when any is picked, the axis point stays where it is.
    if (!indices.isEmpty())
        return profile ? profile->moveGripPointsAt(indices, moved) : Tarn::eInvalidInput;
    // Returns at the first axis grip found, so the point moves once even if several records name
    // it.
    for (std::int32_t i = appData.length() - 1; i >= 0; --i)
        if (const auto* grip = static_cast<const ShPrimitiveAppData*>(appData[i]);
            grip && grip->gripTag == kRevolveAxisGrip) {
            point += moved;
            return Tarn::eOk;
        }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus moveLoftGrips(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                KoArray<KoDbEntity*>& crossSections, KoArray<KoDbEntity*>& guides, KoDbEntity* path)
{
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    bool moved = false;
    const auto moveOn = [&](KoDbEntity* entity, std::uint32_t tag, std::uint32_t index) -> Tarn::ErrorStatus {
        KoArray<std::int32_t> indices;
        // The path is called with index 0 although its grips carry the section count, so the index
        // must not be compared for its tag.
        if (const Tarn::ErrorStatus status = indicesOf(appData, tag, index, tag == kLoftPathGrip, indices);
            status != Tarn::eOk)
            return status;
        // A curve without picked grips is no failure, even when the curve itself is null.
        if (indices.isEmpty())
            return Tarn::eOk;
        if (!entity)
            return Tarn::eInvalidInput;
        moved = true;
        return entity->moveGripPointsAt(indices, offset);
    };
    // Sections, then guides, then the path are moved in turn. The first failure ends the call, and
    // curves moved before it stay moved.
    for (std::int32_t i = 0; i < crossSections.length(); ++i)
        if (const Tarn::ErrorStatus status = moveOn(crossSections[i], kLoftSectionGrip, static_cast<std::uint32_t>(i));
            status != Tarn::eOk)
            return status;
    for (std::int32_t i = 0; i < guides.length(); ++i)
        if (const Tarn::ErrorStatus status = moveOn(guides[i], kLoftGuideGrip, static_cast<std::uint32_t>(i));
            status != Tarn::eOk)
            return status;
    if (const Tarn::ErrorStatus status = moveOn(path, kLoftPathGrip, 0); status != Tarn::eOk)
        return status;
    // Non-empty data that matched no curve is refused, for example when its section index lies
    // past the end of the array.
    return moved ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus loftGripFrame(const ShPrimitiveAppData& grip, const KoArray<KoDbEntity*>& crossSections,
                                const KoArray<KoDbEntity*>& guides, const KoDbEntity* path, KoGeVector3d& normal,
                                KoGePoint3d& origin, KoGeVector3d& xAxis)
{
    // The index is compared unsigned: a record that names an entity past the end names none.
    const auto named = [&](const KoArray<KoDbEntity*>& list) -> const KoDbEntity* {
        return grip.entityIndex < static_cast<std::uint32_t>(list.length())
                   ? list[static_cast<std::int32_t>(grip.entityIndex)]
                   : nullptr;
    };
    const KoDbEntity* entity = nullptr;
    if (grip.gripTag == kLoftSectionGrip)
        entity = named(crossSections);
    else if (grip.gripTag == kLoftGuideGrip)
        entity = named(guides);
    else if (grip.gripTag == kLoftPathGrip)
        entity = path;
    // Covers an unknown tag, an index past the end and a null entry in the list alike.
    if (!entity)
        return Tarn::eInvalidInput;
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    if (const Tarn::ErrorStatus status = planeFrame(entity, plane, planarity); status != Tarn::eOk)
        return status;
    if (planarity == KoDb::kPlanar) {
        origin = plane.pointOnPlane();
        normal = plane.normal();
        // The plane gives no preferred direction, so any vector in it serves as x.
        xAxis = normal.perpVector().normal();
        return Tarn::eOk;
    }
    if (planarity != KoDb::kLinear)
        return Tarn::eNonPlanarEntity;
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return Tarn::eInvalidInput;
    KoGeVector3d derivative;
    if (const Tarn::ErrorStatus status = middleOf(*curve, origin, derivative); status != Tarn::eOk)
        return status;
    xAxis = derivative.normal();
    // A straight curve lies in many planes; x follows the curve and any direction square to it is
    // taken as normal. curveGripAxes needs no unit length here, only a normal that is neither zero
    // nor parallel to x.
    normal = derivative.perpVector();
    return Tarn::eOk;
}

} // namespace kodb
