// The angular dimensions (three points, two lines) and the arc-length dimension: their points, the arc point that
// each scale keeps, what they measure and their filing.

#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/arc_dimension_imp.h"
#include "annotation/dimensions/kinds/kind_exchange.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/dimension_variable_codes.h"

#include <cmath>
#include <numbers>

// Measures, files and transforms three dimension kinds drawn along an arc, and backs their public
// accessors. Each public class forwards to an implementation object that holds its points, while
// the arc point lives in per-scale context data reached through one shared base. The three-point
// and arc-length kinds keep that point in world space and the two-line kind keeps it in the
// dimension's plane, so measuring, transforming and filing differ accordingly. ZSF filing is an
// untagged sequence whose writer and reader must agree in order; ZTX filing goes by group codes,
// with one point of each kind travelling as the definition point.
KORX_CONS_DEFINE_MEMBERS(KoDb3PointAngularDimension, KoDbDimension, .drawingVersion = KoDb::kZsfR12,
                         .maintenanceVersion = 0, .proxyFlags = 0, .ztxName = u"DIMENSION",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDb2LineAngularDimension, KoDbDimension, .drawingVersion = KoDb::kZsfR12,
                         .maintenanceVersion = 0, .proxyFlags = 0, .ztxName = u"DIMENSION",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbArcDimension, KoDbDimension, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 20,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"ARC_DIMENSION", .appName = u"Plexibase Classes")

namespace {

// The groups of the three-point angular kind.
enum ThreePointGroup : std::int16_t {
    // The arc point has no group here: definitionPoint hands it out, and ztxInKind gets it back as
    // its definition argument.
    k3PointExtensionLine1 = 13,
    k3PointExtensionLine2 = 14,
    k3PointCenter = 15,
    k3PointSparePoint = 16, // written as zeros when defaults are asked for and passed over when read
    k3PointSpareLength = 40,
    k3PointSpareAngle = 50,
};

// The groups of the two-line angular kind.
enum TwoLineGroup : std::int16_t {
    // The end of the second line has no group of its own, because this kind uses it as the
    // definition point. The arc point therefore needs a group here, unlike in the other two kinds.
    k2LineFirstStart = 13,
    k2LineFirstEnd = 14,
    k2LineSecondStart = 15,
    k2LineArcPoint = 16,
    k2LineSpareLength = 40, // written as zeros when defaults are asked for and passed over when read
    k2LineSpareAngle = 50,
};

// The groups of the arc-length kind.
enum ArcGroup : std::int16_t {
    // The code ranges follow the value types used with them below: 13 to 18 carry points, 40 to 50
    // doubles, 70 and 71 short integers that stand for flags.
    kArcExtensionLine1 = 13,
    kArcExtensionLine2 = 14,
    kArcCenter = 15,
    kArcLeader1 = 16,
    kArcLeader2 = 17,
    kArcSparePoint = 18, // written as zeros when defaults are asked for and passed over when read
    kArcStartParameter = 40,
    kArcEndParameter = 41,
    kArcSpareLength = 42,
    kArcSpareAngle = 50,
    kArcPartial = 70,
    kArcHasLeader = 71,
};

// The maintenance version of the newest format from which the arc point of every scale is filed apart.
constexpr std::int32_t kScaleArcPointsMaintenance = 20;

// The angle from a to b counter-clockwise in the plane, 0 up to 2π.
double sweep(const KoGePoint3d& center, const KoGePoint3d& a, const KoGePoint3d& b)
{
    // Height is ignored, so callers must pass points already mapped into the dimension's plane.
    const double from = std::atan2(a.y - center.y, a.x - center.x);
    const double to = std::atan2(b.y - center.y, b.x - center.x);
    // The raw difference can be negative, hence the normalizing. From 170° to -170° the difference
    // is -340°, which becomes a sweep of 20°; with the two points swapped it is 340°.
    return kodbNormalizedAngle(to - from);
}

// A failed lookup reads as off, and so does a value below 1; setExtArcOn writes 1 or 0.
bool extArcOnOf(KoDbDimension* dimension)
{
    std::int32_t on = 0;
    return kodbGetDimAngExtOn(dimension, on) && on >= 1;
}

} // namespace

// What the arc-point kinds share

KoDbDimensionObjectContextData* KoDbImpArcPointDimension::newContextData() const
{
    // The casts in this file expect this data class; per-scale data of another class would be
    // passed over when arc points are stored or moved. Nothing here keeps the pointer, so the new
    // object belongs to the caller.
    return new KoDbAngularDimensionObjectContextData;
}

// Gives null when the current scale has no angular data, so callers test the result before use.
KoDbAngularDimensionObjectContextData* KoDbImpArcPointDimension::angularData() const
{
    return KoDbAngularDimensionObjectContextData::cast(currentData());
}

// The space of the result depends on the kind: a world point for the three-point and arc-length
// kinds, plane coordinates for the two-line kind. A caller that mixes them up gets a wrong angle
// as soon as the plane is not the world XY plane.
KoGePoint3d KoDbImpArcPointDimension::storedArcPoint() const
{
    const KoDbAngularDimensionObjectContextData* data = angularData();
    return data ? data->arcPoint() : KoGePoint3d();
}

// Const because the point goes into the context data and not into a member of this object. It is
// stored as given, so the caller must already have it in the space its kind uses. Without angular
// data at the current scale nothing is stored.
void KoDbImpArcPointDimension::storeArcPoint(const KoGePoint3d& point) const
{
    if (KoDbAngularDimensionObjectContextData* data = angularData())
        (void)data->setArcPoint(point);
}

// Files of the newest format before its maintenance version 20 kept one arc point for all scales.
void KoDbImpArcPointDimension::takeFiledArcPoint(KoDbZsfFiler* filer, const KoGePoint3d& point)
{
    // The version is asked of the filer because the stored layout is the same either way; what
    // differs is how many scales the single point stands for.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    // All three conditions must hold. A 2010 file at maintenance version 19 spreads its point over
    // every scale; at version 20, or with a filer that is not a file filer, the default scale
    // alone takes it.
    if (filer->isFileFiler() && version == KoDb::kZsf2010 && maintenance < kScaleArcPointsMaintenance) {
        // Clearing the rebuild flag after the point is set matters: the point comes from the file
        // together with the dimension, so it must not count as an edit that calls for a new
        // dimension block.
        for (KoDbDimensionObjectContextData* data : everyScale())
            if (auto* angular = KoDbAngularDimensionObjectContextData::cast(data)) {
                (void)angular->setArcPoint(point);
                (void)angular->setRecomputeDimBlock(false);
            }
        return;
    }
    if (auto* data = KoDbAngularDimensionObjectContextData::cast(defaultData())) {
        // The flag is read before the point is set and put back afterwards, so a rebuild that was
        // already due stays due and none is added by reading.
        const bool rebuild = data->recomputeDimBlock();
        (void)data->setArcPoint(point);
        (void)data->setRecomputeDimBlock(rebuild);
    }
}

// Fits the kinds that keep the arc point in world space. The two-line kind must not call this,
// since its stored point is in plane coordinates; it does its own mapping in transformKind.
void KoDbImpArcPointDimension::transformArcPoints(const KoGeMatrix3d& transform)
{
    for (KoDbDimensionObjectContextData* data : everyScale())
        if (auto* angular = KoDbAngularDimensionObjectContextData::cast(data))
            (void)angular->setArcPoint(transform * angular->arcPoint());
}

namespace {

// The arc point of an exchange record goes to the default data, keeping its rebuild flag.
void takeExchangedArcPoint(const KoDbImpArcPointDimension& d, const KoGePoint3d& point)
{
    if (auto* data = KoDbAngularDimensionObjectContextData::cast(d.defaultData())) {
        // Saved first because setting the point must leave the flag as it was, whether a rebuild
        // was due or not.
        const bool rebuild = data->recomputeDimBlock();
        (void)data->setArcPoint(point);
        (void)data->setRecomputeDimBlock(rebuild);
    }
}

// Works on the data it is handed and not on the current scale, which lets the filing methods
// choose: ZSF output passes the default data, definitionPoint the data its caller gives.
KoGePoint3d arcPointOf(const KoDbDimensionObjectContextData* data)
{
    const auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    // Missing data files as the origin, so the number of values written stays the same and the
    // reader keeps in step.
    return angular ? angular->arcPoint() : KoGePoint3d();
}

} // namespace

// The three-point angular and the arc-length dimension keep a centre, two extension-line points and the arc point
// the same way; their accessors are written once here. IMP is the class's accessor of its implementation.
#define KODB_ARC_KIND_POINT_ACCESSORS(CLASS, IMP)                     \
    KODB_DIMENSION_OWN_POINT(CLASS, IMP, centerPoint, setCenterPoint) \
    KODB_DIMENSION_OWN_POINT(CLASS, IMP, xLine1Point, setXLine1Point) \
    KODB_DIMENSION_OWN_POINT(CLASS, IMP, xLine2Point, setXLine2Point) \
    KoGePoint3d CLASS::arcPoint() const                               \
    {                                                                 \
        return IMP()->storedArcPoint();                               \
    }                                                                 \
    Tarn::ErrorStatus CLASS::setArcPoint(const KoGePoint3d& point)    \
    {                                                                 \
        assertWriteEnabled();                                         \
        IMP()->storeArcPoint(point);                                  \
        return Tarn::eOk;                                             \
    }

// The three-point angular kind

Tarn::ErrorStatus KoDbImp3PointAngularDimension::computeMeasurement(double& value) const
{
    // The legs are world vectors from the centre, so no mapping into the plane is needed, and the
    // arc point plays no part in the result.
    const KoGeVector3d first = xLine1Point - centerPoint;
    const KoGeVector3d second = xLine2Point - centerPoint;
    // A leg of zero length has no direction, so the measure is 0 and not an error. Legs (1,0,0)
    // and (0,2,0) give π/2: the angle is in radians and the leg lengths do not matter.
    value = first.isZeroLength() || second.isZeroLength() ? 0.0 : first.angleTo(second);
    return Tarn::eOk;
}

// The order is arc point, first and second extension-line point, centre. The values carry no tags,
// so any change here must be made in zsfInKind too, or points would silently change places.
Tarn::ErrorStatus KoDbImp3PointAngularDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    (void)filer->writePoint3d(arcPointOf(defaultData()));
    (void)filer->writePoint3d(xLine1Point);
    (void)filer->writePoint3d(xLine2Point);
    (void)filer->writePoint3d(centerPoint);
    // The results of the single writes are dropped because the filer's own status is asked once at
    // the end.
    return filer->filerStatus();
}

// Reads into locals first and stops at the first failure, so a record cut short leaves the
// dimension's points and arc points as they were.
Tarn::ErrorStatus KoDbImp3PointAngularDimension::zsfInKind(KoDbZsfFiler* filer)
{
    KoGePoint3d arc;
    KoGePoint3d first;
    KoGePoint3d second;
    KoGePoint3d center;
    if (filer->readPoint3d(&arc) != Tarn::eOk || filer->readPoint3d(&first) != Tarn::eOk ||
        filer->readPoint3d(&second) != Tarn::eOk || filer->readPoint3d(&center) != Tarn::eOk)
        return filer->filerStatus();
    xLine1Point = first;
    xLine2Point = second;
    centerPoint = center;
    // Handed over after every read has succeeded, because it may change the data of all scales at
    // once.
    takeFiledArcPoint(filer, arc);
    return Tarn::eOk;
}

// Depends on the scale passed in, so the definition point can differ from one scale to the next.
KoGePoint3d KoDbImp3PointAngularDimension::definitionPoint(const KoDbDimensionObjectContextData* data) const
{
    return arcPointOf(data);
}

// The context data is not needed here: the arc point, the one value that varies by scale, leaves
// through definitionPoint.
Tarn::ErrorStatus KoDbImp3PointAngularDimension::ztxOutKind(KoDbZtxFiler* filer,
                                                            const KoDbDimensionObjectContextData*) const
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDb3PointAngularDimension");
    (void)filer->writePoint3d(k3PointExtensionLine1, xLine1Point);
    (void)filer->writePoint3d(k3PointExtensionLine2, xLine2Point);
    (void)filer->writePoint3d(k3PointCenter, centerPoint);
    if (filer->includesDefaultValues()) {
        (void)filer->writePoint3d(k3PointSparePoint, KoGePoint3d());
        (void)filer->writeDouble(k3PointSpareLength, 0.0);
        (void)filer->writeDouble(k3PointSpareAngle, 0.0);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImp3PointAngularDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    // The definition point of this kind is its arc point; the subclass groups read next do not
    // contain it.
    takeExchangedArcPoint(*this, definition);
    // The handler answers true for the groups it knows, the spare ones included, and false for
    // others. Values go straight into the members, so a group absent from the record leaves its
    // member unchanged, and groups read before an error stay in place.
    const Tarn::ErrorStatus status =
        kodb::readDimensionSubclass(filer, u"KoDb3PointAngularDimension", [&](const resbuf& item) {
            switch (item.restype) {
            case k3PointExtensionLine1: xLine1Point = kodb::dimensionPointOf(item); return true;
            case k3PointExtensionLine2: xLine2Point = kodb::dimensionPointOf(item); return true;
            case k3PointCenter: centerPoint = kodb::dimensionPointOf(item); return true;
            case k3PointSparePoint:
            case k3PointSpareLength:
            case k3PointSpareAngle: return true;
            default: return false;
            }
        });
    // An error from reading the subclass goes first; otherwise the filer's own status decides.
    return status != Tarn::eOk ? status : filer->filerStatus();
}

// The points are world points, so the transform applies to them directly and the old normal and
// elevation are not needed.
void KoDbImp3PointAngularDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d&, double)
{
    centerPoint = transform * centerPoint;
    xLine1Point = transform * xLine1Point;
    xLine2Point = transform * xLine2Point;
    transformArcPoints(transform);
}

// The two-line angular kind

// Each line is taken as the ray from the lines' meeting point that the arc point lies beside: of the four angles
// the lines make, the measured one is the one that holds the arc point.
Tarn::ErrorStatus KoDbImp2LineAngularDimension::computeMeasurement(double& value) const
{
    // From here on the work is flat: the four ends are mapped into the dimension's plane and their
    // heights play no further part.
    const KoGePoint3d s1 = toPlane(xLine1Start);
    const KoGePoint3d e1 = toPlane(xLine1End);
    const KoGePoint3d s2 = toPlane(xLine2Start);
    const KoGePoint3d e2 = toPlane(xLine2End);
    const double d1x = e1.x - s1.x;
    const double d1y = e1.y - s1.y;
    const double d2x = e2.x - s2.x;
    const double d2y = e2.y - s2.y;
    // The cross product equals the two lengths times the sine of the angle between the lines, so
    // it nears 0 for parallel lines and is the divisor for t below.
    const double cross = d1x * d2y - d1y * d2x;
    // Lines that are parallel or have no length make no angle; the measure is then 0 with eOk. The
    // limit applies to the unscaled product, so it also depends on how long the lines are.
    if (std::fabs(cross) < 1e-12 || std::hypot(d1x, d1y) == 0.0 || std::hypot(d2x, d2y) == 0.0) {
        value = 0.0;
        return Tarn::eOk;
    }
    // The factor along the first line at which it meets the second, not held to 0 to 1, so the
    // lines may meet beyond their ends. For (0,0)-(2,0) and (1,1)-(1,3) cross is 4 and t is (1·2 -
    // 1·0)/4 = 0.5, which puts the meeting point at (1,0).
    const double t = ((s2.x - s1.x) * d2y - (s2.y - s1.y) * d2x) / cross;
    const KoGePoint3d apex(s1.x + t * d1x, s1.y + t * d1y, 0.0);
    // Already in plane coordinates for this kind, so it must not go through toPlane as the line
    // ends did.
    const KoGePoint3d arc = storedArcPoint();
    const KoGePoint3d at(arc.x, arc.y, 0.0);
    const double a1 = std::atan2(d1y, d1x);
    const double a2 = std::atan2(d2y, d2x);
    const double toArc = std::atan2(at.y - apex.y, at.x - apex.x);
    // The four rays; the arc point lies in the angle between two neighbours of different lines.
    const double rays[2][2] = {{a1, a1 + std::numbers::pi}, {a2, a2 + std::numbers::pi}};
    // Stays 0 if no pair of rays takes in the arc point.
    value = 0.0;
    // Greater than any candidate, as the angle between two rays is at most π, so the first match
    // is accepted.
    double best = 2.0 * std::numbers::pi;
    for (const double r1 : rays[0])
        for (const double r2 : rays[1]) {
            // The smaller way round between the two rays; taking the minimum makes the order of
            // the rays irrelevant.
            const double from = std::min(kodbNormalizedAngle(r2 - r1), kodbNormalizedAngle(r1 - r2));
            // The ray from which the other is reached counter-clockwise within π; the arc point's
            // direction is measured from it.
            const double start = kodbNormalizedAngle(r2 - r1) <= std::numbers::pi ? r1 : r2;
            // With lines at 0° and 60° and the arc point at 90°, the pair 180° and 60° starts at
            // 60°, spans 120° and holds the point 30° in, so the measure is 120°. A point right on
            // a ray fits two neighbouring angles, and the smaller is kept.
            if (kodbNormalizedAngle(toArc - start) <= from && from < best) {
                best = from;
                value = from;
            }
        }
    return Tarn::eOk;
}

// The arc point goes out as two coordinates, since its height is the elevation; the four line ends
// follow as full points in the order zsfInKind expects.
Tarn::ErrorStatus KoDbImp2LineAngularDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    const KoGePoint3d arc = arcPointOf(defaultData());
    (void)filer->writePoint2d(KoGePoint2d(arc.x, arc.y));
    (void)filer->writePoint3d(xLine1Start);
    (void)filer->writePoint3d(xLine1End);
    (void)filer->writePoint3d(xLine2Start);
    (void)filer->writePoint3d(xLine2End);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImp2LineAngularDimension::zsfInKind(KoDbZsfFiler* filer)
{
    KoGePoint2d arc;
    KoGePoint3d points[4];
    if (filer->readPoint2d(&arc) != Tarn::eOk)
        return filer->filerStatus();
    // Nothing is assigned until the four ends are read, so a failure partway leaves the lines and
    // the arc point unchanged.
    for (KoGePoint3d& point : points)
        if (filer->readPoint3d(&point) != Tarn::eOk)
            return filer->filerStatus();
    xLine1Start = points[0];
    xLine1End = points[1];
    xLine2Start = points[2];
    xLine2End = points[3];
    // The height is put back from the elevation, which must therefore already hold its value when
    // this method runs.
    takeFiledArcPoint(filer, KoGePoint3d(arc.x, arc.y, elevation));
    return Tarn::eOk;
}

// The same for every scale, as the line ends are shared and do not live in the context data.
KoGePoint3d KoDbImp2LineAngularDimension::definitionPoint(const KoDbDimensionObjectContextData*) const
{
    return xLine2End;
}

Tarn::ErrorStatus KoDbImp2LineAngularDimension::ztxOutKind(KoDbZtxFiler* filer,
                                                           const KoDbDimensionObjectContextData* data) const
{
    // Taken from the data of the scale being written, where zsfOutKind takes the default data.
    const KoGePoint3d arc = arcPointOf(data);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDb2LineAngularDimension");
    (void)filer->writePoint3d(k2LineFirstStart, xLine1Start);
    (void)filer->writePoint3d(k2LineFirstEnd, xLine1End);
    (void)filer->writePoint3d(k2LineSecondStart, xLine2Start);
    (void)filer->writePoint3d(k2LineArcPoint, KoGePoint3d(arc.x, arc.y, elevation));
    if (filer->includesDefaultValues()) {
        (void)filer->writeDouble(k2LineSpareLength, 0.0);
        (void)filer->writeDouble(k2LineSpareAngle, 0.0);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImp2LineAngularDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    // The second line's end arrives this way and not as a group, the counterpart of
    // definitionPoint.
    xLine2End = definition;
    const Tarn::ErrorStatus status =
        kodb::readDimensionSubclass(filer, u"KoDb2LineAngularDimension", [&](const resbuf& item) {
            switch (item.restype) {
            case k2LineFirstStart: xLine1Start = kodb::dimensionPointOf(item); return true;
            case k2LineFirstEnd: xLine1End = kodb::dimensionPointOf(item); return true;
            case k2LineSecondStart: xLine2Start = kodb::dimensionPointOf(item); return true;
            case k2LineArcPoint: {
                const KoGePoint3d arc = kodb::dimensionPointOf(item);
                // The height read with the group is replaced by the elevation, which must be set
                // before this group comes, to keep the rule that this kind's arc point lies in its
                // plane.
                takeExchangedArcPoint(*this, KoGePoint3d(arc.x, arc.y, elevation));
                return true;
            }
            case k2LineSpareLength:
            case k2LineSpareAngle: return true;
            default: return false;
            }
        });
    return status != Tarn::eOk ? status : filer->filerStatus();
}

// The arc point is a point of the old plane at the old elevation; it is carried through the transform into the
// new plane.
void KoDbImp2LineAngularDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal,
                                                 double oldElevation)
{
    // The line ends are world points and take the transform directly; the arc point cannot and
    // goes the longer way below.
    xLine1Start = transform * xLine1Start;
    xLine1End = transform * xLine1End;
    xLine2Start = transform * xLine2Start;
    xLine2End = transform * xLine2End;
    // Needs the old normal from the caller and the new one from the member, so normal and
    // elevation must be updated before this method is called. Otherwise the points would be mapped
    // back into the plane they came from.
    const KoGeMatrix3d fromOldPlane = KoGeMatrix3d::planeToWorld(oldNormal);
    const KoGeMatrix3d toNewPlane = KoGeMatrix3d::worldToPlane(normal);
    for (KoDbDimensionObjectContextData* data : everyScale())
        if (auto* angular = KoDbAngularDimensionObjectContextData::cast(data)) {
            const KoGePoint3d old = angular->arcPoint();
            // Plane to world, transform, world to plane. With both normals along Z, a move by
            // (1,0,5) takes the stored (3,4) at elevation 0 to (4,4,5) in the world, and (4,4) is
            // stored with the new elevation as height.
            const KoGePoint3d moved =
                toNewPlane * (transform * (fromOldPlane * KoGePoint3d(old.x, old.y, oldElevation)));
            (void)angular->setArcPoint(KoGePoint3d(moved.x, moved.y, elevation));
        }
}

// The arc-length kind

Tarn::ErrorStatus KoDbImpArcDimension::computeMeasurement(double& value) const
{
    // Measured to the first extension-line point; the second one adds its direction but not its
    // distance.
    const double radius = centerPoint.distanceTo(xLine1Point);
    // For a part of the arc the parameters act as angles in radians, and neither the
    // extension-line directions nor the arc point counts. Radius 2 from 0.5 to 2.0 gives 2·1.5 =
    // 3, and the same with the two parameters swapped.
    if (isPartial) {
        value = radius * std::fabs(arcEndParam - arcStartParam);
        return Tarn::eOk;
    }
    const KoGePoint3d center = toPlane(centerPoint);
    const KoGePoint3d first = toPlane(xLine1Point);
    const KoGePoint3d second = toPlane(xLine2Point);
    // This kind stores a world point, so it needs the mapping that the two-line kind must leave
    // out.
    const KoGePoint3d arc = toPlane(storedArcPoint());
    double angle = sweep(center, first, second);
    // The arc point tells which of the two arcs is meant. With the first point at 0°, the second
    // at 90° and the arc point at 180°, 180° exceeds 90°, so the angle is 270°, and radius 2 gives
    // a length of 3π.
    if (sweep(center, first, arc) > angle)
        angle = 2.0 * std::numbers::pi - angle;
    value = radius * angle;
    return Tarn::eOk;
}

// Ten untagged values; their order and types are repeated exactly in zsfInKind and must change
// together with it.
Tarn::ErrorStatus KoDbImpArcDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    (void)filer->writePoint3d(arcPointOf(defaultData()));
    (void)filer->writePoint3d(xLine1Point);
    (void)filer->writePoint3d(xLine2Point);
    (void)filer->writePoint3d(centerPoint);
    (void)filer->writeBool(isPartial);
    (void)filer->writeDouble(arcStartParam);
    (void)filer->writeDouble(arcEndParam);
    (void)filer->writeBool(hasLeader);
    (void)filer->writePoint3d(leader1Point);
    (void)filer->writePoint3d(leader2Point);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpArcDimension::zsfInKind(KoDbZsfFiler* filer)
{
    KoGePoint3d arc;
    KoGePoint3d first;
    KoGePoint3d second;
    KoGePoint3d center;
    bool partial = false;
    double start = 0.0;
    double end = 0.0;
    bool leader = false;
    KoGePoint3d leaderFirst;
    KoGePoint3d leaderSecond;
    // The chain stops at the first value that fails, before any member is touched, so the flags,
    // parameters and points never come from two different records.
    if (filer->readPoint3d(&arc) != Tarn::eOk || filer->readPoint3d(&first) != Tarn::eOk ||
        filer->readPoint3d(&second) != Tarn::eOk || filer->readPoint3d(&center) != Tarn::eOk ||
        filer->readBool(&partial) != Tarn::eOk || filer->readDouble(&start) != Tarn::eOk ||
        filer->readDouble(&end) != Tarn::eOk || filer->readBool(&leader) != Tarn::eOk ||
        filer->readPoint3d(&leaderFirst) != Tarn::eOk || filer->readPoint3d(&leaderSecond) != Tarn::eOk)
        return filer->filerStatus();
    xLine1Point = first;
    xLine2Point = second;
    centerPoint = center;
    isPartial = partial;
    arcStartParam = start;
    arcEndParam = end;
    hasLeader = leader;
    leader1Point = leaderFirst;
    leader2Point = leaderSecond;
    takeFiledArcPoint(filer, arc);
    return Tarn::eOk;
}

KoGePoint3d KoDbImpArcDimension::definitionPoint(const KoDbDimensionObjectContextData* data) const
{
    return arcPointOf(data);
}

// Flags go out as the integers 1 and 0. The arc point is missing from the groups because it is
// this kind's definition point.
Tarn::ErrorStatus KoDbImpArcDimension::ztxOutKind(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData*) const
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbArcDimension");
    (void)filer->writePoint3d(kArcExtensionLine1, xLine1Point);
    (void)filer->writePoint3d(kArcExtensionLine2, xLine2Point);
    (void)filer->writePoint3d(kArcCenter, centerPoint);
    (void)filer->writeInt16(kArcPartial, isPartial ? 1 : 0);
    (void)filer->writeDouble(kArcStartParameter, arcStartParam);
    (void)filer->writeDouble(kArcEndParameter, arcEndParam);
    (void)filer->writeInt16(kArcHasLeader, hasLeader ? 1 : 0);
    (void)filer->writePoint3d(kArcLeader1, leader1Point);
    (void)filer->writePoint3d(kArcLeader2, leader2Point);
    if (filer->includesDefaultValues()) {
        (void)filer->writePoint3d(kArcSparePoint, KoGePoint3d());
        (void)filer->writeDouble(kArcSpareLength, 0.0);
        (void)filer->writeDouble(kArcSpareAngle, 0.0);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpArcDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    takeExchangedArcPoint(*this, definition);
    const Tarn::ErrorStatus status = kodb::readDimensionSubclass(filer, u"KoDbArcDimension", [&](const resbuf& item) {
        switch (item.restype) {
        case kArcExtensionLine1: xLine1Point = kodb::dimensionPointOf(item); return true;
        case kArcExtensionLine2: xLine2Point = kodb::dimensionPointOf(item); return true;
        case kArcCenter: centerPoint = kodb::dimensionPointOf(item); return true;
        case kArcLeader1: leader1Point = kodb::dimensionPointOf(item); return true;
        case kArcLeader2: leader2Point = kodb::dimensionPointOf(item); return true;
        case kArcStartParameter: arcStartParam = item.resval.rreal; return true;
        case kArcEndParameter: arcEndParam = item.resval.rreal; return true;
        // Any value other than 0 counts as true, for this flag and for the leader flag.
        case kArcPartial: isPartial = item.resval.rint != 0; return true;
        case kArcHasLeader: hasLeader = item.resval.rint != 0; return true;
        case kArcSparePoint:
        case kArcSpareLength:
        case kArcSpareAngle: return true;
        default: return false;
        }
    });
    if (status != Tarn::eOk)
        return status;
    // A record that comes from a bag filer ends with no rebuild due on the default scale, whatever
    // the flag was before. Placed last, so it overrides the flag that takeExchangedArcPoint kept,
    // and skipped when the groups failed to read.
    if (filer->filerType() == KoDb::kBagFiler)
        if (KoDbDimensionObjectContextData* data = defaultData())
            (void)data->setRecomputeDimBlock(false);
    return filer->filerStatus();
}

// The start and end parameters are angles and stay as they are; a partial length still follows a
// scaling, because its radius is measured anew from the moved points.
void KoDbImpArcDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d&, double)
{
    centerPoint = transform * centerPoint;
    xLine1Point = transform * xLine1Point;
    xLine2Point = transform * xLine2Point;
    leader1Point = transform * leader1Point;
    leader2Point = transform * leader2Point;
    transformArcPoints(transform);
}

// The three-point angular dimension

KoDb3PointAngularDimension::KoDb3PointAngularDimension() : KoDbDimension(new KoDbImp3PointAngularDimension(this)) {}

// Delegates first so that the implementation object exists before the setters reach for it.
KoDb3PointAngularDimension::KoDb3PointAngularDimension(const KoGePoint3d& centerPoint, const KoGePoint3d& xLine1Point,
                                                       const KoGePoint3d& xLine2Point, const KoGePoint3d& arcPoint,
                                                       const char16_t* dimText, KoDbObjectId dimStyle)
    : KoDb3PointAngularDimension()
{
    (void)setCenterPoint(centerPoint);
    (void)setXLine1Point(xLine1Point);
    (void)setXLine2Point(xLine2Point);
    (void)setArcPoint(arcPoint);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDb3PointAngularDimension::~KoDb3PointAngularDimension() = default;

KoDbImp3PointAngularDimension* KoDb3PointAngularDimension::angularImp() const
{
    // Unchecked, and valid because every constructor of this class creates exactly this kind of
    // implementation.
    return static_cast<KoDbImp3PointAngularDimension*>(dimensionImp());
}

// The arc point accessors made here pass the world point through unchanged, in contrast to those
// of the two-line kind.
KODB_ARC_KIND_POINT_ACCESSORS(KoDb3PointAngularDimension, angularImp)

bool KoDb3PointAngularDimension::extArcOn() const
{
    // The lookup takes a non-const dimension, hence the cast.
    return extArcOnOf(const_cast<KoDb3PointAngularDimension*>(this));
}

Tarn::ErrorStatus KoDb3PointAngularDimension::setExtArcOn(bool on)
{
    // The helper reports plain success or failure, and a failure comes back as eInvalidInput.
    return kodbSetDimAngExtOn(this, on ? 1 : 0) ? Tarn::eOk : Tarn::eInvalidInput;
}

// Accepts a null pointer: nothing is written and the result is still eOk. The three kinds here
// have different identifiers.
Tarn::ErrorStatus KoDb3PointAngularDimension::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xBC71DEA1, 0xD6FB, 0x48B8, {0xBB, 0x06, 0xD1, 0x51, 0xC8, 0x1B, 0xBC, 0xDD}};
    return Tarn::eOk;
}

// The two-line angular dimension

KoDb2LineAngularDimension::KoDb2LineAngularDimension() : KoDbDimension(new KoDbImp2LineAngularDimension(this)) {}

// The arc point is mapped with the plane the new dimension has at this moment, so it is stored
// relative to that plane.
KoDb2LineAngularDimension::KoDb2LineAngularDimension(const KoGePoint3d& xLine1Start, const KoGePoint3d& xLine1End,
                                                     const KoGePoint3d& xLine2Start, const KoGePoint3d& xLine2End,
                                                     const KoGePoint3d& arcPoint, const char16_t* dimText,
                                                     KoDbObjectId dimStyle)
    : KoDb2LineAngularDimension()
{
    (void)setXLine1Start(xLine1Start);
    (void)setXLine1End(xLine1End);
    (void)setXLine2Start(xLine2Start);
    (void)setXLine2End(xLine2End);
    (void)setArcPoint(arcPoint);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDb2LineAngularDimension::~KoDb2LineAngularDimension() = default;

KoDbImp2LineAngularDimension* KoDb2LineAngularDimension::angularImp() const
{
    return static_cast<KoDbImp2LineAngularDimension*>(dimensionImp());
}

KODB_DIMENSION_OWN_POINT(KoDb2LineAngularDimension, angularImp, xLine1Start, setXLine1Start)
KODB_DIMENSION_OWN_POINT(KoDb2LineAngularDimension, angularImp, xLine1End, setXLine1End)
KODB_DIMENSION_OWN_POINT(KoDb2LineAngularDimension, angularImp, xLine2Start, setXLine2Start)
KODB_DIMENSION_OWN_POINT(KoDb2LineAngularDimension, angularImp, xLine2End, setXLine2End)

KoGePoint3d KoDb2LineAngularDimension::arcPoint() const
{
    const KoDbImp2LineAngularDimension& d = *angularImp();
    const KoGePoint3d stored = d.storedArcPoint();
    // The height stored with the point is not used; the world point is built from x and y in the
    // dimension's plane.
    return d.toWorld(KoGePoint2d(stored.x, stored.y));
}

Tarn::ErrorStatus KoDb2LineAngularDimension::setArcPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    // Callers give a world point and the plane form is stored, so a point off the plane loses its
    // distance from it. With the normal along Z and elevation 0, (3,4,7) is read back as (3,4,0).
    angularImp()->storeArcPoint(angularImp()->toPlane(point));
    return Tarn::eOk;
}

bool KoDb2LineAngularDimension::extArcOn() const
{
    return extArcOnOf(const_cast<KoDb2LineAngularDimension*>(this));
}

Tarn::ErrorStatus KoDb2LineAngularDimension::setExtArcOn(bool on)
{
    return kodbSetDimAngExtOn(this, on ? 1 : 0) ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDb2LineAngularDimension::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x750AEC19, 0x2E4C, 0x4ED9, {0x9B, 0x9F, 0xF9, 0xCA, 0xFC, 0xD0, 0x60, 0xF3}};
    return Tarn::eOk;
}

// The arc-length dimension

KoDbArcDimension::KoDbArcDimension() : KoDbDimension(new KoDbImpArcDimension(this)) {}

// Starts as a full arc without a leader. The leader points begin at the extension-line points, so
// they hold usable positions if the leader is switched on later, and the parameters stay at 0
// until a partial arc needs them.
KoDbArcDimension::KoDbArcDimension(const KoGePoint3d& centerPoint, const KoGePoint3d& xLine1Point,
                                   const KoGePoint3d& xLine2Point, const KoGePoint3d& arcPoint, const char16_t* dimText,
                                   KoDbObjectId dimStyle)
    : KoDbArcDimension()
{
    (void)setCenterPoint(centerPoint);
    (void)setXLine1Point(xLine1Point);
    (void)setXLine2Point(xLine2Point);
    (void)setArcPoint(arcPoint);
    (void)setIsPartial(false);
    (void)setArcStartParam(0.0);
    (void)setArcEndParam(0.0);
    (void)setHasLeader(false);
    (void)setLeader1Point(xLine1Point);
    (void)setLeader2Point(xLine2Point);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDbArcDimension::~KoDbArcDimension() = default;

KoDbImpArcDimension* KoDbArcDimension::arcImp() const
{
    return static_cast<KoDbImpArcDimension*>(dimensionImp());
}

KODB_ARC_KIND_POINT_ACCESSORS(KoDbArcDimension, arcImp)

bool KoDbArcDimension::isPartial() const
{
    return arcImp()->isPartial;
}

// Switches computeMeasurement between the extension-line points and the two parameters, so the
// data of the scales must be marked for recompute.
Tarn::ErrorStatus KoDbArcDimension::setIsPartial(const bool& partial)
{
    assertWriteEnabled();
    arcImp()->isPartial = partial;
    arcImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

double KoDbArcDimension::arcStartParam() const
{
    return arcImp()->arcStartParam;
}

// An angle in radians that counts in the measure while the dimension is partial. It is stored
// without a range check and may lie above the end parameter, since the measure takes the absolute
// difference.
Tarn::ErrorStatus KoDbArcDimension::setArcStartParam(const double& param)
{
    assertWriteEnabled();
    arcImp()->arcStartParam = param;
    arcImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

double KoDbArcDimension::arcEndParam() const
{
    return arcImp()->arcEndParam;
}

Tarn::ErrorStatus KoDbArcDimension::setArcEndParam(const double& param)
{
    assertWriteEnabled();
    arcImp()->arcEndParam = param;
    arcImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

bool KoDbArcDimension::hasLeader() const
{
    return arcImp()->hasLeader;
}

// Changes the flag alone; the two leader points keep their values while the leader is off and are
// filed in either case.
Tarn::ErrorStatus KoDbArcDimension::setHasLeader(const bool& leader)
{
    assertWriteEnabled();
    arcImp()->hasLeader = leader;
    arcImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

KODB_DIMENSION_OWN_POINT(KoDbArcDimension, arcImp, leader1Point, setLeader1Point)
KODB_DIMENSION_OWN_POINT(KoDbArcDimension, arcImp, leader2Point, setLeader2Point)

int KoDbArcDimension::arcSymbolType() const
{
    kodb::HeaderValue value;
    if (kodb::getOverride(this, kodb::dimvar::kDimarcsym, value, true) != Tarn::eOk)
        return 0;
    return value.integer;
}

Tarn::ErrorStatus KoDbArcDimension::setArcSymbolType(int type)
{
    // Tested before the dimension is asserted open for write, so a refused value has no effect at
    // all; 0, 1 and 2 are accepted.
    if (type < 0 || type > 2)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = kodb::setOverride(this, kodb::dimvar::kDimarcsym, kodb::HeaderValue::ofInt(type));
    if (status != Tarn::eOk)
        return status;
    // Reached after the override is in place, so a failed change does not cause a needless
    // rebuild.
    arcImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArcDimension::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xABBE3F83, 0xD585, 0x4A50, {0x9B, 0x69, 0x19, 0x8B, 0x0F, 0x56, 0x6F, 0x2E}};
    return Tarn::eOk;
}
