/*
 * Keeps the settings of a revolve together with a snapshot of its profile, axis and angle, and
 * works out the transforms that relate a profile to its axis. The public options object owns one
 * implementation object and forwards to it; since that allocation may fail, reads then fall back
 * on default values and writes do nothing. Filing covers the four reals and the two flags but not
 * the snapshot, in a fixed order for one filer and by group code for the other. The snapshot
 * belongs to the implementation object until restoreSnapshot hands it to the caller.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/sweep_options.h>

#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

using namespace kodb::sweeps;

// Revolve options

namespace {

// ztxOut writes under these codes and ztxInItem finds the field by them, so a changed number would
// make values filed earlier come back as eInvalidZtxCode or land in another field.
constexpr std::int16_t kRevolveDraftGroup = 43;
constexpr std::int16_t kRevolveSecondGroup = 44;
constexpr std::int16_t kRevolveThirdGroup = 45;
constexpr std::int16_t kRevolveTwistGroup = 46;
constexpr std::int16_t kRevolveFirstFlagGroup = 290;
constexpr std::int16_t kRevolveCloseGroup = 291;

} // namespace

KoDbImpRevolveOptions::~KoDbImpRevolveOptions()
{
    delete snapshotProfile;
}

KoDbImpRevolveOptions& KoDbImpRevolveOptions::operator=(const KoDbImpRevolveOptions& other)
{
    if (this == &other)
        return *this;
    draftAngle = other.draftAngle;
    secondReal = other.secondReal;
    thirdReal = other.thirdReal;
    twistAngle = other.twistAngle;
    firstFlag = other.firstFlag;
    closeToAxis = other.closeToAxis;
    furtherVector = other.furtherVector;
    // Going through takeSnapshot gives each object its own clone of the profile, so that both
    // destructors can delete what they hold.
    takeSnapshot(other.snapshotProfile, other.snapshotAxisPoint, other.snapshotAxisVector, other.snapshotAngle);
    return *this;
}

void KoDbImpRevolveOptions::takeSnapshot(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                         const KoGeVector3d& axisVector, double angle)
{
    // The clone is made before the old snapshot is deleted, so the profile passed in may be the
    // held snapshot itself.
    KoDbEntity* copy = cloneOf(profile);
    delete snapshotProfile;
    snapshotProfile = copy;
    snapshotAxisPoint = axisPoint;
    snapshotAxisVector = axisVector;
    snapshotAngle = angle;
}

// Moves the snapshot out rather than copying it: the caller's profile is deleted, so it must be
// owned by the caller, and the held pointer is cleared so that the destructor does not delete it a
// second time. A second call without a new snapshot leaves the caller with a null profile.
void KoDbImpRevolveOptions::restoreSnapshot(KoDbEntity*& profile, KoGePoint3d& axisPoint, KoGeVector3d& axisVector,
                                            double& angle)
{
    delete profile;
    profile = snapshotProfile;
    snapshotProfile = nullptr;
    axisPoint = snapshotAxisPoint;
    axisVector = snapshotAxisVector;
    angle = snapshotAngle;
}

Tarn::ErrorStatus KoDbImpRevolveOptions::transformSnapshotBy(const KoGeMatrix3d& transform)
{
    // The axis follows the transform even when the profile refuses it or there is none; the status
    // speaks for the profile alone.
    const Tarn::ErrorStatus status = snapshotProfile ? snapshotProfile->transformBy(transform) : Tarn::eOk;
    snapshotAxisPoint.transformBy(transform);
    snapshotAxisVector.transformBy(transform);
    return status;
}

Tarn::ErrorStatus KoDbImpRevolveOptions::zsfIn(KoDbZsfFiler* filer)
{
    // The values carry no tags here, so the order of reading has to match the order of writing in
    // zsfOut exactly. The single results are dropped because the filer's own status is returned at
    // the end.
    for (double* value : {&draftAngle, &secondReal, &thirdReal, &twistAngle})
        (void)filer->readDouble(value);
    (void)filer->readBool(&firstFlag);
    (void)filer->readBool(&closeToAxis);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpRevolveOptions::zsfOut(KoDbZsfFiler* filer) const
{
    for (const double value : {draftAngle, secondReal, thirdReal, twistAngle})
        (void)filer->writeDouble(value);
    (void)filer->writeBool(firstFlag);
    (void)filer->writeBool(closeToAxis);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpRevolveOptions::ztxInItem(const resbuf& item)
{
    switch (item.restype) {
    case kRevolveDraftGroup: draftAngle = item.resval.rreal; break;
    case kRevolveSecondGroup: secondReal = item.resval.rreal; break;
    case kRevolveThirdGroup: thirdReal = item.resval.rreal; break;
    case kRevolveTwistGroup: twistAngle = item.resval.rreal; break;
    case kRevolveFirstFlagGroup: firstFlag = truthOf(item); break;
    case kRevolveCloseGroup: closeToAxis = truthOf(item); break;
    default: return Tarn::eInvalidZtxCode;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpRevolveOptions::ztxOut(KoDbZtxFiler* filer) const
{
    (void)filer->writeDouble(kRevolveDraftGroup, draftAngle);
    (void)filer->writeDouble(kRevolveSecondGroup, secondReal);
    (void)filer->writeDouble(kRevolveThirdGroup, thirdReal);
    (void)filer->writeDouble(kRevolveTwistGroup, twistAngle);
    (void)filer->writeBool(kRevolveFirstFlagGroup, firstFlag);
    (void)filer->writeBool(kRevolveCloseGroup, closeToAxis);
    return filer->filerStatus();
}

KoDbRevolveOptions::KoDbRevolveOptions() : m_imp(new (std::nothrow) KoDbImpRevolveOptions) {}

// Delegating to the default constructor provides the implementation object first; the assignment
// only copies into an existing one and would otherwise have nowhere to write.
KoDbRevolveOptions::KoDbRevolveOptions(const KoDbRevolveOptions& other) : KoDbRevolveOptions()
{
    *this = other;
}

KoDbRevolveOptions::~KoDbRevolveOptions()
{
    delete m_imp;
}

KoDbRevolveOptions& KoDbRevolveOptions::operator=(const KoDbRevolveOptions& other)
{
    if (m_imp && other.m_imp)
        *m_imp = *other.m_imp;
    return *this;
}

namespace {
// Lets the getters work without an implementation object: they read one shared, constant set of
// defaults instead.
const KoDbImpRevolveOptions& fieldsOf(const KoDbImpRevolveOptions* imp)
{
    static const KoDbImpRevolveOptions defaults;
    return imp ? *imp : defaults;
}
} // namespace

double KoDbRevolveOptions::draftAngle() const
{
    return fieldsOf(m_imp).draftAngle;
}

void KoDbRevolveOptions::setDraftAngle(double angle)
{
    if (m_imp)
        m_imp->draftAngle = angle;
}

double KoDbRevolveOptions::twistAngle() const
{
    return fieldsOf(m_imp).twistAngle;
}

void KoDbRevolveOptions::setTwistAngle(double angle)
{
    if (m_imp)
        m_imp->twistAngle = angle;
}

bool KoDbRevolveOptions::closeToAxis() const
{
    return fieldsOf(m_imp).closeToAxis;
}

void KoDbRevolveOptions::setCloseToAxis(bool value)
{
    if (m_imp)
        m_imp->closeToAxis = value;
}

// The helpers of the revolve operations

namespace {

KoGeVector3d unit(KoGeVector3d vector)
{
    return vector.normalize();
}

} // namespace

Tarn::ErrorStatus kodb::rotateProfileToStartAngle(KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                                  const KoGeVector3d& axisVector, double startAngle,
                                                  KoGeMatrix3d& transform)
{
    // An exact zero skips the rotation, so the profile is not touched at all. In the other case
    // the transform is returned even without a profile.
    if (startAngle == 0.0) {
        transform = KoGeMatrix3d();
        return Tarn::eOk;
    }
    transform = KoGeMatrix3d::rotation(startAngle, axisVector, axisPoint);
    if (profile)
        (void)profile->transformBy(transform);
    return Tarn::eOk;
}

KoGePoint3d kodb::axisFootOfProfile(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                    const KoGeVector3d& axisVector)
{
    KoDbExtents extents;
    // The axis point is the fallback when the extents cannot be had, and it is its own foot. With
    // a box from (2, 0, 0) to (4, 6, 0) the centre is (3, 3, 0), and for an axis along y through
    // the origin the foot is (0, 3, 0).
    KoGePoint3d centre = axisPoint;
    if (profile && profile->getGeomExtents(extents) == Tarn::eOk) {
        const KoGePoint3d low = extents.minPoint();
        const KoGePoint3d high = extents.maxPoint();
        centre = KoGePoint3d((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2);
    }
    return KoGeLine3d(axisPoint, axisVector).closestPointTo(centre);
}

Tarn::ErrorStatus kodb::mirroredIntersectionConfig(std::int32_t config, std::int32_t& mirrored)
{
    switch (config) {
    case 256: mirrored = 512; return Tarn::eOk;
    case 512: mirrored = 256; return Tarn::eOk;
    case 1024: mirrored = 2048; return Tarn::eOk;
    case 2048: mirrored = 1024; return Tarn::eOk;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus kodb::segmentAxisFrame(const KoGeLineSeg3d& segment, const KoGeLine3d& axis, KoGeMatrix3d& transform)
{
    const KoGeVector3d across = unit(segment.direction()).crossProduct(unit(axis.direction()));
    KoGePlane plane;
    // The length of the product of two unit vectors is the sine of their angle, so 0.25 parts the
    // cases at about 14.5 degrees. Nearer to parallel the product is a poor normal, and the plane
    // is laid through three points instead.
    if (across.length() > 0.25) {
        plane = KoGePlane(segment.midPoint(), across);
    } else {
        const KoGePoint3d start = segment.startPoint();
        const KoGePoint3d end = segment.endPoint();
        if (axis.isOn(start) && axis.isOn(end))
            return Tarn::eInvalidInput;
        // The end farther from the axis gives the third point, since an end on the axis would be
        // its own foot and leave the three points on one line.
        const KoGePoint3d farther =
            start.distanceTo(axis.closestPointTo(start)) >= end.distanceTo(axis.closestPointTo(end)) ? start : end;
        plane = KoGePlane(start, end, axis.closestPointTo(farther));
    }
    const std::unique_ptr<KoGeCurve3d> projected(axis.orthoProject(plane));
    const auto* line = dynamic_cast<const KoGeLinearEnt3d*>(projected.get());
    if (!line)
        return Tarn::eInvalidInput;
    const KoGeVector3d along = unit(line->direction());
    const KoGeVector3d normal = plane.normal();
    // The axis becomes y and its distance across the plane becomes x. Inverting turns the frame
    // into the map from world into it, in which the projected axis is x = 0.
    transform.setCoordSystem(line->closestPointTo(plane.pointOnPlane()), along.crossProduct(normal), along, normal);
    return transform.invert();
}
