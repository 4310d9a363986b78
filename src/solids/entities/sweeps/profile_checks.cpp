// The checks of the curves that lofts and revolutions take.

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

namespace {

bool isLoftCurve(const KoDbEntity* entity)
{
    return KoDbLine::cast(entity) || KoDbCircle::cast(entity) || KoDbArc::cast(entity) || KoDbEllipse::cast(entity) ||
           KoDbPolyline::cast(entity) || KoDb2dPolyline::cast(entity) || KoDb3dPolyline::cast(entity) ||
           KoDbSpline::cast(entity);
}

/// Closed when the ends meet, or, when they cannot be had, when the curve says so.
bool isClosedCurve(const KoDbEntity* entity)
{
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return false;
    KoGePoint3d start;
    KoGePoint3d end;
    if (curve->getStartPoint(start) == Tarn::eOk && curve->getEndPoint(end) == Tarn::eOk)
        return start.isEqualTo(end);
    return curve->isClosed();
}

bool isPlanarEntity(const KoDbEntity* entity)
{
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    return entity->getPlane(plane, planarity) == Tarn::eOk && planarity != KoDb::kNonPlanar;
}

bool readable(const KoDbEntity* entity)
{
    return entity && entity->isReadEnabled();
}

Tarn::ErrorStatus refuse(Tarn::ErrorStatus status, kodb::MessageId message, bool display)
{
    if (display)
        (void)aprintf(kodb::messageText(message));
    return status;
}

} // namespace

bool KoDbImpRevolveOptions::isMultiFaceRegion(const KoDbEntity* entity)
{
    const KoDbRegion* region = KoDbRegion::cast(entity);
    if (!region || region->isNull())
        return false;
    Darray faces;
    return kodb::getAllFaces(static_cast<BODY*>(region->body()), faces, 0) == Tarn::eOk && faces.length() >= 2;
}

Tarn::ErrorStatus KoDbLoftOptions::checkCrossSectionCurves(const KoArray<KoDbEntity*>& crossSections, bool& allOpen,
                                                           bool& allClosed, bool& allPlanar, bool display)
{
    for (const KoDbEntity* entity : crossSections)
        if (!readable(entity))
            return Tarn::eInvalidInput;
    int count = crossSections.length();
    if (count >= 2 && crossSections[0] == crossSections[count - 1]) {
        setClosed(true);
        --count;
    }
    if (count < 2)
        return refuse(Tarn::eInvalidInput, kodb::msg::loftTooFewSections, display);
    allOpen = allClosed = allPlanar = true;
    int points = 0;
    for (int i = 0; i < count; ++i) {
        const KoDbEntity* entity = crossSections[i];
        const bool atEnd = i == 0 || i == count - 1;
        if (KoDbPoint::cast(entity)) {
            ++points;
            if (!atEnd)
                return refuse(Tarn::eInvalidInput, kodb::msg::loftPointInMiddle, display);
            continue;
        }
        const bool region = KoDbRegion::cast(entity) != nullptr;
        if (!isLoftCurve(entity) && !(region && !KoDbImpRevolveOptions::isMultiFaceRegion(entity)))
            return refuse(Tarn::eIllegalEntityType, kodb::msg::loftSectionKind, display);
        const bool closedEntry = region || isClosedCurve(entity);
        const bool planar = region || isPlanarEntity(entity);
        (closedEntry ? allOpen : allClosed) = false;
        if (!planar)
            allPlanar = false;
        if (closedEntry && !planar && atEnd)
            return refuse(Tarn::eIllegalEntityType, kodb::msg::loftEndSectionNotPlanar, display);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    const auto fail = [&](kodb::MessageId message) { status = refuse(Tarn::eInvalidInput, message, display); };
    if (points > 2 || (points > 0 && closed()))
        fail(kodb::msg::loftPointsNotAllowed);
    if (points == count)
        fail(kodb::msg::loftOnlyPoints);
    if (!allOpen && !allClosed)
        fail(kodb::msg::loftOpenAndClosed);
    if (m_imp && m_imp->closedSections && !allClosed)
        fail(kodb::msg::loftSectionsMustBeClosed);
    if (points > 0 && !allClosed)
        fail(kodb::msg::loftPointsNeedClosedSections);
    return status;
}

Tarn::ErrorStatus KoDbLoftOptions::checkGuideCurves(const KoArray<KoDbEntity*>& guides, bool display)
{
    for (const KoDbEntity* guide : guides)
        if (!readable(guide))
            return Tarn::eInvalidInput;
    for (const KoDbEntity* guide : guides)
        if (!isLoftCurve(guide))
            return refuse(Tarn::eIllegalEntityType, kodb::msg::loftGuideKind, display);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLoftOptions::checkPathCurve(const KoDbEntity* path, bool display)
{
    if (!readable(path))
        return Tarn::eInvalidInput;
    return isLoftCurve(path) ? Tarn::eOk : refuse(Tarn::eIllegalEntityType, kodb::msg::loftPathKind, display);
}

Tarn::ErrorStatus KoDbLoftOptions::checkLoftCurves(const KoArray<KoDbEntity*>& crossSections,
                                                   const KoArray<KoDbEntity*>& guides, const KoDbEntity* path,
                                                   bool& allOpen, bool& allClosed, bool& allPlanar, bool display)
{
    const Tarn::ErrorStatus status = [&] {
        if (const Tarn::ErrorStatus sections =
                checkCrossSectionCurves(crossSections, allOpen, allClosed, allPlanar, display);
            sections != Tarn::eOk)
            return sections;
        if (!guides.isEmpty() && path)
            return refuse(Tarn::eInvalidInput, kodb::msg::loftGuidesAndPath, display);
        if (!guides.isEmpty()) {
            if (const Tarn::ErrorStatus checked = checkGuideCurves(guides, display); checked != Tarn::eOk)
                return checked;
        } else if (path) {
            if (const Tarn::ErrorStatus checked = checkPathCurve(path, display); checked != Tarn::eOk)
                return checked;
        }
        bool closedRail = path && isClosedCurve(path);
        for (const KoDbEntity* guide : guides)
            closedRail = closedRail || isClosedCurve(guide);
        if (closedRail) {
            setClosed(true);
            return Tarn::eOk;
        }
        int sections = crossSections.length();
        if (sections >= 2 && crossSections[0] == crossSections[sections - 1])
            --sections;
        if (closed() && sections < 3)
            return refuse(Tarn::eInvalidInput, kodb::msg::loftClosedTooFewSections, display);
        return Tarn::eOk;
    }();
    (void)checkOptions(display);
    return status;
}

namespace {

/// The frame of a profile's plane in which the axis runs along y through the origin: the inverse of the coordinate
/// system at the axis projected into the plane. False when the axis stands square to the plane.
bool revolveFrame(const KoGePlane& plane, const KoGeLine3d& axis, KoGeMatrix3d& frame)
{
    const KoGeVector3d normal = plane.normal().normal();
    KoGeVector3d along = axis.direction() - normal * axis.direction().dotProduct(normal);
    if (along.length() <= KoGeContext::gTol.equalVector())
        return false;
    along.normalize();
    const KoGePoint3d onAxis = axis.pointOnLine();
    KoGePoint3d origin = onAxis - normal * (onAxis - plane.pointOnPlane()).dotProduct(normal);
    origin = origin + along * (plane.pointOnPlane() - origin).dotProduct(along);
    frame.setCoordSystem(origin, along.crossProduct(normal), along, normal);
    frame = frame.inverse();
    return true;
}

/// Points along a curve, the ends included.
std::vector<KoGePoint3d> samplesOf(const KoDbCurve& curve, int count)
{
    std::vector<KoGePoint3d> points;
    double first = 0.0;
    double last = 0.0;
    if (curve.getStartParam(first) != Tarn::eOk || curve.getEndParam(last) != Tarn::eOk)
        return points;
    for (int i = 0; i <= count; ++i) {
        KoGePoint3d point;
        if (curve.getPointAtParam(first + (last - first) * i / count, point) == Tarn::eOk)
            points.push_back(point);
    }
    return points;
}

/// The side of the axis on which the curve lies at a parameter: the sign of x in the frame, 0 on the axis.
int sideAt(const KoDbCurve& curve, const KoGeMatrix3d& frame, double param)
{
    KoGePoint3d point;
    if (curve.getPointAtParam(param, point) != Tarn::eOk)
        return 0;
    const double x = (frame * point).x;
    const double tolerance = KoGeContext::gTol.equalPoint();
    return x > tolerance ? 1 : (x < -tolerance ? -1 : 0);
}

enum class AxisMeeting { kNone, kTouching, kCrossing };

/// How the curve meets the axis, seen along the profile's normal: where it passes from one side to the other it
/// crosses; where it comes back to the side it came from it only touches. Where it runs along the axis for a
/// stretch, the side it comes from at the stretch's start and the side it leaves to at its end must be one side,
/// and the same for every such stretch; it neither crosses nor touches there. The ends of an open profile may lie
/// on the axis. The samples bound the stretch of axis that is looked at.
AxisMeeting meetAxis(const KoDbCurve& curve, const KoGeMatrix3d& frame, const KoGeLine3d& axis,
                     const std::vector<KoGePoint3d>& samples, bool closed)
{
    double low = 0.0;
    double high = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double y = (frame * samples[i]).y;
        low = i == 0 ? y : std::min(low, y);
        high = i == 0 ? y : std::max(high, y);
    }
    const KoGeMatrix3d toWorld = frame.inverse();
    const KoGePlane plane(toWorld * KoGePoint3d::kOrigin, toWorld * KoGeVector3d::kZAxis);
    const KoDbLine onAxis(axis.closestPointTo(toWorld * KoGePoint3d(0, low - 1.0, 0)),
                          axis.closestPointTo(toWorld * KoGePoint3d(0, high + 1.0, 0)));
    KoGePoint3dArray points;
    double first = 0.0;
    double last = 0.0;
    if (curve.intersectWith(&onAxis, KoDb::kOnBothOperands, plane, points) != Tarn::eOk ||
        curve.getStartParam(first) != Tarn::eOk || curve.getEndParam(last) != Tarn::eOk || last <= first)
        return AxisMeeting::kNone;
    const double step = (last - first) * 1e-4;
    AxisMeeting found = AxisMeeting::kNone;
    int stretchSide = 0;
    for (const KoGePoint3d& point : points) {
        double param = 0.0;
        if (curve.getParamAtPoint(point, param) != Tarn::eOk)
            continue;
        const bool atStart = param - first <= step;
        const bool atEnd = last - param <= step;
        if (!closed && (atStart || atEnd))
            continue;
        // Either side of the point, past any stretch along the axis; a closed curve goes on over its seam.
        const auto wrap = [&](double t) {
            return t < first ? t + (last - first) : (t > last ? t - (last - first) : t);
        };
        const bool alongBefore = sideAt(curve, frame, wrap(param - step)) == 0;
        const bool alongAfter = sideAt(curve, frame, wrap(param + step)) == 0;
        if (alongBefore && alongAfter)
            continue;
        if (alongBefore || alongAfter) {
            // A stretch along the axis starts or ends here: the side away from the stretch.
            int side = 0;
            const double direction = alongAfter ? -1.0 : 1.0;
            for (double offset = step; side == 0 && offset <= last - first; offset *= 2)
                side = sideAt(curve, frame, wrap(param + direction * offset));
            if (side == 0) {
                if (!closed)
                    continue;
            } else if (stretchSide == 0) {
                stretchSide = side;
            } else if (side != stretchSide) {
                return AxisMeeting::kCrossing;
            }
            continue;
        }
        int before = 0;
        int after = 0;
        for (double offset = step; offset <= (last - first) / 4 && (before == 0 || after == 0); offset *= 4) {
            if (before == 0)
                before = sideAt(curve, frame, wrap(param - offset));
            if (after == 0)
                after = sideAt(curve, frame, wrap(param + offset));
        }
        if (before * after < 0)
            return AxisMeeting::kCrossing;
        found = AxisMeeting::kTouching;
    }
    return found;
}

/// Whether the axis lies in the profile's plane, which the frame maps to z = 0.
bool axisInProfilePlane(const KoGeMatrix3d& frame, const KoGeLine3d& axis)
{
    const double tolerance = KoGeContext::gTol.equalPoint();
    const KoGePoint3d from = frame * axis.pointOnLine();
    const KoGePoint3d to = frame * (axis.pointOnLine() + axis.direction().normal());
    return std::abs(from.z) <= tolerance && std::abs(to.z) <= tolerance;
}

} // namespace

Tarn::ErrorStatus KoDbRevolveOptions::checkRevolveCurve(const KoDbEntity* entity, const KoGePoint3d& axisPoint,
                                                        const KoGeVector3d& axisDirection, bool& closed,
                                                        bool& endPointsOnAxis, bool& planar, bool display)
{
    if (!readable(entity) || axisDirection.isZeroLength())
        return Tarn::eInvalidInput;
    const KoGeLine3d axis(axisPoint, axisDirection);
    const double tolerance = KoGeContext::gTol.equalPoint();
    KoGeMatrix3d frame;
    std::vector<std::unique_ptr<KoDbEntity>> curves;
    bool linear = false;
    if (const KoDbRegion* region = KoDbRegion::cast(entity)) {
        if (KoDbImpRevolveOptions::isMultiFaceRegion(region))
            return Tarn::eInvalidInput;
        KoGePlane plane;
        if (region->getPlane(plane) != Tarn::eOk || !revolveFrame(plane, axis, frame))
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveAxisSquareToProfile, display);
        KoArray<KoDbEntity*> pieces;
        const Tarn::ErrorStatus exploded = region->explode(pieces);
        for (std::int32_t i = 0; i < pieces.length(); ++i)
            curves.emplace_back(pieces[i]);
        if (exploded != Tarn::eOk || curves.empty())
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveRegionBoundary, display);
        closed = true;
        planar = true;
    } else {
        const KoDbCurve* curve = KoDbCurve::cast(entity);
        KoGePoint3d start;
        KoGePoint3d end;
        if (!curve || curve->getStartPoint(start) != Tarn::eOk || curve->getEndPoint(end) != Tarn::eOk)
            return Tarn::eInvalidInput;
        KoGePlane plane;
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        if (entity->getPlane(plane, planarity) != Tarn::eOk)
            planarity = KoDb::kNonPlanar;
        linear = planarity == KoDb::kLinear;
        planar = planarity != KoDb::kNonPlanar;
        closed = start.isEqualTo(end);
        if (linear) {
            // The segment's own frame; a segment that lies on the axis has none, and is refused unannounced.
            if (kodb::segmentAxisFrame(KoGeLineSeg3d(start, end), axis, frame) != Tarn::eOk)
                return Tarn::eInvalidInput;
        } else if (!planar) {
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileNotPlanar, display);
        } else {
            if (!revolveFrame(plane, axis, frame))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveAxisSquareToProfile, display);
            if (kodb::profileCrossesItself(entity, closed))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileCrossesItself, display);
        }
        // Held before the list grows, so that a shortage there takes the clone with it.
        std::unique_ptr<KoDbEntity> clone(static_cast<KoDbEntity*>(entity->clone()));
        curves.push_back(std::move(clone));
    }
    // In the frame the axis is x = 0: the profile may touch it but not reach both sides.
    endPointsOnAxis = false;
    bool below = false;
    bool above = false;
    for (const std::unique_ptr<KoDbEntity>& piece : curves) {
        const KoDbCurve* curve = KoDbCurve::cast(piece.get());
        if (!curve)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveRegionBoundary, display);
        const std::vector<KoGePoint3d> points = samplesOf(*curve, 64);
        if (points.size() < 2)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveRegionBoundary, display);
        for (const KoGePoint3d& point : points) {
            const double side = (frame * point).x;
            below = below || side < -tolerance;
            above = above || side > tolerance;
        }
        if (!closed && !linear)
            endPointsOnAxis =
                std::abs((frame * points.front()).x) <= tolerance && std::abs((frame * points.back()).x) <= tolerance;
        if (linear) {
            // A line may end on the axis but not pass through it; square to the axis, the point nearest the axis
            // must be one of its ends.
            const KoGeLineSeg3d segment(points.front(), points.back());
            KoGePoint3d meeting;
            if (segment.intersectWith(axis, meeting) && !meeting.isEqualTo(segment.startPoint()) &&
                !meeting.isEqualTo(segment.endPoint()))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveLineCrossesAxis, display);
            const bool square = std::abs(segment.direction().normal().dotProduct(axisDirection.normal())) <=
                                KoGeContext::gTol.equalVector();
            const KoGePoint3d nearest = segment.closestPointTo(frame.inverse() * KoGePoint3d::kOrigin);
            if (square && !nearest.isEqualTo(segment.startPoint()) && !nearest.isEqualTo(segment.endPoint()))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveLineAcrossAxis, display);
            continue;
        }
        if (below && above)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileCrossesAxis, display);
        // Between the samples the curve may still pass the axis; a touch is allowed only on an axis in its plane.
        const AxisMeeting meeting = meetAxis(*curve, frame, axis, points, closed || curves.size() > 1);
        if (meeting == AxisMeeting::kCrossing)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileCrossesAxis, display);
        if (meeting == AxisMeeting::kTouching && !axisInProfilePlane(frame, axis))
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileTouchesSkewAxis, display);
    }
    return Tarn::eOk;
}
