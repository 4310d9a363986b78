// How an ellipse draws, where it lies, how it moves, its grips and snaps, and its listing.

#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "entities/curves/curve/messages.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/modeler_curve_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kParamTolerance = 1e-7;
constexpr double kAxisTolerance = 1e-10;
constexpr double kChordMinimum = 1e-7;
// The grip framework is done with the grips handed out.
constexpr std::int32_t kStatusGripsDone = 1;
// The host is done with the dimensions of the grips.
constexpr std::int32_t kStatusDimensionsDone = 2;
// The host asks for the dimensions of the grips as it drags them.
constexpr std::int32_t kDynamicDimensions = 4;
// The host's editor service that places dragged grips.
constexpr std::int32_t kEditorServicePlacesGrips = 18;
// Samples of a full turn; an arc takes its share, never fewer than a few.
constexpr int kSamplesPerTurn = 128;

// Whether an index list names the grip.
bool names(const KoArray<std::int32_t>& indices, std::int32_t grip)
{
    for (int i = 0; i < indices.length(); ++i)
        if (indices[i] == grip)
            return true;
    return false;
}

// A quadrant grip 1 or 2 gives the major radius, 3 or 4 the minor radius, as the axis vector's projection on its
// axis.
void setQuadrantAxis(KoDbImpEllipse& ellipse, std::int32_t k, const KoGeVector3d& axis)
{
    const bool modeler = ellipse.modelerEnabled();
    ENTITY* held = modeler ? ellipse.entity() : reinterpret_cast<ENTITY*>(ellipse.geometryArc());
    if (k == 1 || k == 2)
        kodb::modelerSetMajorAxis(held, axis, 0, modeler);
    else
        kodb::modelerSetMinorAxis(held, axis, modeler);
}

} // namespace

bool KoDbEllipse::subWorldDraw(KoGiWorldDraw* draw)
{
    // A curve that the modeler holds is drawn by the modeler.
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->drawCurve(draw, nullptr);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return true;
    const double s = held->startAng();
    const double e = held->endAng();
    const int count = std::max(8, static_cast<int>(std::ceil(kSamplesPerTurn * (e - s) / (2.0 * kPi)))) + 1;
    std::vector<KoGePoint3d> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points.push_back(held->evalPoint(i + 1 == count ? e : s + (e - s) * i / (count - 1)));
    const KoGeVector3d n = held->normal();
    (void)draw->geometry().polyline(static_cast<std::uint32_t>(points.size()), points.data(), &n);
    return true;
}

// Only the modeler's curve asks for a viewport draw, for its silhouettes.
void KoDbEllipse::subViewportDraw(KoGiViewportDraw* draw)
{
    if (ellipseImp()->modelerEnabled())
        (void)ellipseImp()->drawCurve(nullptr, draw);
}

Tarn::ErrorStatus KoDbEllipse::getGeomExtents(KoDbExtents& extents) const
{
    if (ellipseImp()->modelerEnabled()) {
        // The modeler's box of its curve between the two parameters.
        KoGePoint3d low;
        KoGePoint3d high;
        if (const Tarn::ErrorStatus status = ellipseImp()->getBounds(low, high); status != Tarn::eOk)
            return status;
        extents = KoDbExtents(low, high);
        return Tarn::eOk;
    }
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // Each coordinate c + cos t·A + sin t·B has its extremes at atan2(B, A) and half a turn on; those within the
    // arc count with its ends.
    const double s = held->startAng();
    const double e = held->endAng();
    const KoGeVector3d a = held->majorAxis() * held->majorRadius();
    const KoGeVector3d b = held->minorAxis() * held->minorRadius();
    KoDbExtents box(held->startPoint(), held->startPoint());
    box.addPoint(held->endPoint());
    const double along[3][2] = {{a.x, b.x}, {a.y, b.y}, {a.z, b.z}};
    for (const auto& [ca, cb] : along) {
        for (double t : {std::atan2(cb, ca), std::atan2(cb, ca) + kPi}) {
            (void)kodb::normaliseAgainst(t, s);
            if (t <= e)
                box.addPoint(held->evalPoint(t));
        }
    }
    extents = box;
    return Tarn::eOk;
}

// Any affine map takes an ellipse to an ellipse; the axes are made principal again.
Tarn::ErrorStatus KoDbEllipse::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpEllipse* e = ellipseImp();
    const KoGeEllipArc3d* held = e->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // The modeler moves a curve that it holds itself; the inverse goes to undo only when it moved.
    if (e->modelerEnabled())
        return e->KoDbImpModelerGeometry::transformBy(transform);
    KoGeEllipArc3d image(*held);
    if (image.transformBy(transform) != Tarn::eOk || image.majorRadius() < kAxisTolerance ||
        image.minorRadius() < kAxisTolerance)
        return Tarn::eCannotScaleNonUniformly;
    // The whole state goes to undo, and only once the image is known to be an ellipse.
    assertWriteEnabled();
    e->modified(true, false);
    kodb::normaliseAxes(image);
    *e->geometryArc() = image;
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    KoDbEllipse* made = KoDbEllipse::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    if (const Tarn::ErrorStatus status = made->transformBy(transform); status != Tarn::eOk) {
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                             KoArray<std::int32_t>&) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    return ellipseImp()->definingPoints(points);
}

// The arc through its moved curve points about its center, moved or not; a fit that fails about a center that
// stayed is tried once more about the center of the circle through the three points.
Tarn::ErrorStatus KoDbEllipse::moveArcGrips(const KoArray<std::int32_t>& grips, const KoGeVector3d& offset,
                                            KoGePoint3dArray& points)
{
    KoDbImpEllipse* e = ellipseImp();
    for (int i = 0; i < grips.length(); ++i)
        points[grips[i]] += offset;
    KoGeEllipArc3d fitted;
    if (kodb::fitEllipseArc(*e->arc(), points[0], points[1], points[2], points[3], fitted) != Tarn::eOk) {
        if (names(grips, 0))
            return Tarn::eGeneralModelingFailure;
        KoGeCircArc3d circle;
        if (circle.set(points[1], points[2], points[3]) != Tarn::eOk ||
            kodb::fitEllipseArc(*e->arc(), circle.center(), points[1], points[2], points[3], fitted) != Tarn::eOk)
            return Tarn::eGeneralModelingFailure;
    }
    e->holdArc(fitted);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpEllipse* e = ellipseImp();
    kodb::EllipseArcEdit edit(*e);
    KoGeEllipArc3d* held = edit.arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    const bool closed = e->closed();
    const std::int32_t count = closed ? 5 : 4;
    KoArray<std::int32_t> valid;
    for (int i = 0; i < indices.length(); ++i)
        if (indices[i] >= 0 && indices[i] < count)
            valid.append(indices[i]);
    if (valid.isEmpty())
        return Tarn::eOk;
    KoGePoint3dArray points;
    if (const Tarn::ErrorStatus listed = e->definingPoints(points); listed != Tarn::eOk)
        return listed;
    e->modified(true, false);
    if (closed && (names(valid, 0) || valid.length() > 1)) {
        (void)held->transformBy(KoGeMatrix3d::translation(offset));
        return Tarn::eOk;
    }
    if (!closed)
        return moveArcGrips(valid, offset, points);
    const std::int32_t k = valid[0];
    const KoGePoint3d c = held->center();
    setQuadrantAxis(*e, k, (k == 1 || k == 3) ? (points[k] + offset) - c : c - (points[k] + offset));
    return Tarn::eOk;
}

namespace {

void ellipseHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& id, double viewUnitSize,
                                KoArray<void*>& dimensionData)
{
    kodb::ellipseGripDimensionCallback(grip, id, viewUnitSize, dimensionData, true);
}

void ellipseHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& id, double viewUnitSize,
                              KoArray<void*>& dimensionData)
{
    kodb::ellipseGripDimensionCallback(grip, id, viewUnitSize, dimensionData, false);
}

} // namespace

Tarn::ErrorStatus KoDbEllipse::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                             std::int32_t flags) const
{
    const KoDbImpEllipse* e = ellipseImp();
    if (isNull())
        return Tarn::eDegenerateGeometry;
    if (!e->closed())
        return Tarn::eNotImplementedYet;
    KoGePoint3dArray points;
    if (const Tarn::ErrorStatus listed = e->definingPoints(points); listed != Tarn::eOk)
        return listed;
    e->gripAppDataList.clear();
    kodb::WholeHandout handed(grips);
    for (std::int32_t i = 0; i < 5; ++i) {
        e->gripAppDataList.push_back(std::make_unique<KoGripEllipseAppData>(i));
        auto* grip = new KoDbGripData(points[i], e->gripAppDataList.back().get());
        if ((flags & kDynamicDimensions) != 0 && i >= 1) {
            grip->setHoverDimensionFunc(ellipseHoverGripDimensions);
            grip->setHotGripDimensionFunc(ellipseHotGripDimensions);
        }
        if (!handed.add(grip))
            return handed.status();
    }
    return Tarn::eOk;
}

// A quadrant grip's axis vector is the drag itself, unless the host's editor service gives the grip its place:
// then it is the quadrant's direction at the dragged distance from the center.
Tarn::ErrorStatus KoDbEllipse::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    KoDbImpEllipse* e = ellipseImp();
    kodb::EllipseArcEdit edit(*e);
    KoGeEllipArc3d* held = edit.arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!e->closed())
        return Tarn::eNotImplementedYet;
    if (appData.isEmpty())
        return Tarn::eInvalidInput;
    KoGePoint3dArray points;
    if (const Tarn::ErrorStatus listed = e->definingPoints(points); listed != Tarn::eOk)
        return listed;
    e->modified(true, false);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    const bool placed = internal && internal->hostFunction(kEditorServicePlacesGrips) != nullptr;
    for (int i = 0; i < appData.length(); ++i) {
        auto* data = static_cast<KoGripEllipseAppData*>(appData[i]);
        if (!data)
            continue;
        const std::int32_t k = data->index() % 5;
        if (k == 0) {
            (void)held->transformBy(KoGeMatrix3d::translation(offset));
            continue;
        }
        KoGeVector3d axis = offset;
        if (placed) {
            const KoGePoint3d c = held->center();
            axis = (points[k] - c).normal() * (points[k] + offset).distanceTo(c);
            data->axis = axis;
        }
        setQuadrantAxis(*e, k, axis);
        if (data->dimensionData() && !data->dimensionData()->isEmpty()) {
            if (appData.length() > 1)
                kodbHideGripDimensions(*data);
            else
                e->updateGripDimensions(*data, axis);
        }
    }
    return Tarn::eOk;
}

void KoDbEllipse::gripStatus(std::int32_t status)
{
    if (status == kStatusGripsDone) {
        ellipseImp()->gripAppDataList.clear();
    } else if (status == kStatusDimensionsDone) {
        // The host deletes the dimension data it was handed; the grips let go of them.
        for (const auto& data : ellipseImp()->gripAppDataList)
            if (data->dimensionData())
                data->dimensionData()->removeAll();
    }
}

Tarn::ErrorStatus KoDbEllipse::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbEllipse::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpEllipse* e = ellipseImp();
    kodb::EllipseArcEdit edit(*e);
    KoGeEllipArc3d* held = edit.arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (indices.isEmpty())
        return Tarn::eOk;
    if (e->closed()) {
        if (names(indices, 0)) {
            e->modified(true, false);
            (void)held->transformBy(KoGeMatrix3d::translation(offset));
        }
        return Tarn::eOk;
    }
    const bool start = names(indices, 1);
    const bool end = names(indices, 3);
    if (start && end) {
        e->modified(true, false);
        (void)held->transformBy(KoGeMatrix3d::translation(offset));
        return Tarn::eOk;
    }
    if (!start && !end)
        return Tarn::eOk;
    // One end moves: the chord scales, and the middle point and the center keep their offsets across it.
    KoGePoint3dArray points;
    if (const Tarn::ErrorStatus listed = e->definingPoints(points); listed != Tarn::eOk)
        return listed;
    const KoGePoint3d a = points[1];
    const KoGePoint3d b = points[3];
    const KoGeVector3d n = held->normal();
    const double length = a.distanceTo(b);
    if (length <= 0.0)
        return Tarn::eOk;
    const KoGeVector3d u = (b - a) / length;
    const KoGeVector3d w = n.crossProduct(u);
    const KoGePoint3d movedA = start ? a + offset : a;
    const KoGePoint3d movedB = end ? b + offset : b;
    const double movedLength = movedA.distanceTo(movedB);
    if (movedLength <= kChordMinimum)
        return Tarn::eOk;
    const KoGeVector3d movedU = (movedB - movedA) / movedLength;
    const KoGeVector3d movedW = n.crossProduct(movedU);
    const double scale = movedLength / length;
    auto carried = [&](const KoGePoint3d& p) {
        const KoGeVector3d v = p - a;
        return movedA + movedU * (scale * v.dotProduct(u)) + movedW * v.dotProduct(w);
    };
    KoGeEllipArc3d fitted;
    if (const Tarn::ErrorStatus status =
            kodb::fitEllipseArc(*held, carried(points[0]), movedA, carried(points[2]), movedB, fitted);
        status != Tarn::eOk)
        return status;
    e->holdArc(fitted);
    e->modified(true, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                              const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                              KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    const KoDbImpEllipse* e = ellipseImp();
    if (e->closed() && (osnapMode == KoDb::kOsModeEnd || osnapMode == KoDb::kOsModeMid))
        return Tarn::eInvalidInput;
    const KoGeEllipArc3d* held = e->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    const double s = held->startAng();
    const double end = held->endAng();
    const bool modeler = e->modelerEnabled();
    // Beyond the center and the quadrants an ellipse snaps as every free-form curve does.
    if (osnapMode != KoDb::kOsModeCen && osnapMode != KoDb::kOsModeQuad)
        return e->KoDbImpModelerCurve::getOsnapPoints(osnapMode, pickPoint, lastPoint, viewTransform, snapPoints);
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    switch (osnapMode) {
    case KoDb::kOsModeCen: snaps.add(held->center()); break;
    case KoDb::kOsModeQuad:
        for (double t : {0.0, kPi / 2.0, 3.0 * kPi / 2.0, kPi}) {
            (void)kodb::normaliseAgainst(t, s);
            if (!(t > s - kParamTolerance && t < end + kParamTolerance))
                continue;
            KoGePoint3d point;
            if (modeler)
                (void)e->evalPoint(t, point);
            else
                point = held->evalPoint(t);
            if (!snaps.add(point))
                break;
        }
        break;
    default: break;
    }
    return snaps.status();
}

void KoDbEllipse::list() const
{
    KoDbEntity::list();
    const KoGeEllipArc3d held = ellipseImp()->arcOrDefault();
    double length = 0.0;
    (void)getDistAtParam(held.endAng(), length);
    kodb::listCurveMeasures(*this, isClosed(), isClosed(), length);
    const auto printPoint = [](kodb::MessageId label, const KoGePoint3d& p) {
        (void)aprintf(u"%18s%16s ", u"", kodb::messageText(label));
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", p.x, p.y, p.z);
    };
    const auto printVector = [](kodb::MessageId label, const KoGeVector3d& v) {
        (void)aprintf(u"%18s%16s ", u"", kodb::messageText(label));
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", v.x, v.y, v.z);
    };
    printPoint(kodb::msg::listEllipseCenter, held.center());
    printVector(kodb::msg::listMajorAxis, held.majorAxis() * held.majorRadius());
    printVector(kodb::msg::listMinorAxis, held.minorAxis() * held.minorRadius());
    if (!isClosed()) {
        printPoint(kodb::msg::listEllipseStart, held.startPoint());
        printPoint(kodb::msg::listEllipseEnd, held.endPoint());
        (void)aprintf(kodb::messageText(kodb::msg::listEllipseAngle), u"",
                      kodb::messageText(kodb::msg::listEllipseStartAngle), startAngle());
        (void)aprintf(kodb::messageText(kodb::msg::listEllipseAngle), u"",
                      kodb::messageText(kodb::msg::listEllipseEndAngle), endAngle());
    }
    (void)aprintf(kodb::messageText(kodb::msg::listRadiusRatio), u"", held.radiusRatio());
}
