// What a sweep needs to know of its profiles and path before the modeler runs: the checks of profiles and paths,
// the frames that place the profile (the sweep entity transform) and that follow the path's start (the path entity
// transform), the point of the profile that rides on the path, which end of the path the sweep starts from, and
// the transform that brings the profile to the path.

#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/symbols/views/current_ucs.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_sweep_info.h"
#include "solids/entities/curve_evaluation.h"
#include "solids/entities/messages.h"
#include "solids/entities/profile_conversion.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kSamples = 20;

// The kinds taken both as profile and as path. A region is none of them: checkSweepCurve handles
// it before asking, while checkPathCurve does not, which is how a region is refused as a path.
bool isSweepCurve(const KoDbEntity* entity)
{
    return KoDbLine::cast(entity) || KoDbCircle::cast(entity) || KoDbArc::cast(entity) || KoDbEllipse::cast(entity) ||
           KoDbPolyline::cast(entity) || KoDb2dPolyline::cast(entity) || KoDb3dPolyline::cast(entity) ||
           KoDbSpline::cast(entity);
}

Tarn::ErrorStatus refused(Tarn::ErrorStatus status, kodb::MessageId message, bool display)
{
    if (display)
        (void)aprintf(kodb::messageText(message));
    return status;
}

double resolution()
{
    const double resabs = kodb::modelerResabs();
    return resabs > 0.0 ? resabs : 1e-6;
}

KoGeVector3d userZ()
{
    KoGeVector3d normal;
    ucsNormalVector(normal);
    return normal;
}

/// The frame of an origin and three axes.
KoGeMatrix3d frameOf(const KoGePoint3d& origin, const KoGeVector3d& x, const KoGeVector3d& y, const KoGeVector3d& z)
{
    return KoGeMatrix3d().setCoordSystem(origin, x, y, z);
}

/// Points along a curve from start to end.
std::vector<KoGePoint3d> samplesOf(const KoDbCurve& curve, int count, double* first = nullptr, double* last = nullptr)
{
    std::vector<KoGePoint3d> points;
    double from = 0.0;
    double to = 0.0;
    if (curve.getStartParam(from) != Tarn::eOk || curve.getEndParam(to) != Tarn::eOk)
        return points;
    if (first)
        *first = from;
    if (last)
        *last = to;
    // The parameter is spaced evenly, not the length: from 0 to 10 with count 20 the step is 0.5
    // and there are 21 points. A point that cannot be evaluated is left out, so callers must look
    // at the size of the list.
    for (int i = 0; i <= count; ++i) {
        KoGePoint3d point;
        if (curve.getPointAtParam(from + (to - from) * i / count, point) == Tarn::eOk)
            points.push_back(point);
    }
    return points;
}

/// Where a curve passes through a plane, with its tangent there: each change of side between samples narrowed
/// down by halving.
void crossingsWithPlane(const KoDbCurve& curve, const KoGePlane& plane, std::vector<KoGePoint3d>& points,
                        std::vector<KoGeVector3d>& tangents)
{
    constexpr int kSteps = 256;
    double from = 0.0;
    double to = 0.0;
    if (curve.getStartParam(from) != Tarn::eOk || curve.getEndParam(to) != Tarn::eOk)
        return;
    const double tolerance = KoGeContext::gTol.equalPoint();
    // The signed distance from the plane, positive on the side its normal points to. A parameter
    // that cannot be evaluated gives 0 and so looks like a point on the plane, but a crossing is
    // recorded only once its point and tangent have been evaluated.
    auto side = [&](double param, KoGePoint3d& point) {
        if (curve.getPointAtParam(param, point) != Tarn::eOk)
            return 0.0;
        return (point - plane.pointOnPlane()).dotProduct(plane.normal().normal());
    };
    KoGePoint3d point;
    double previous = side(from, point);
    double previousParam = from;
    for (int i = 1; i <= kSteps; ++i) {
        const double param = from + (to - from) * i / kSteps;
        const double current = side(param, point);
        bool found = false;
        double at = param;
        if (std::abs(previous) <= tolerance && i == 1) {
            found = true;
            at = previousParam;
        } else if (std::abs(current) <= tolerance) {
            found = true;
        } else if ((previous < 0.0) != (current < 0.0) && std::abs(previous) > tolerance) {
            // Both samples lie off the plane, on opposite sides. Were previous allowed within the
            // tolerance, leaving a point already recorded would count as a second crossing. Sixty
            // halvings shrink a step of 1 to about 1e-18, finer than a double near 1 can tell
            // apart.
            double low = previousParam;
            double high = param;
            for (int k = 0; k < 60; ++k) {
                const double middle = (low + high) / 2.0;
                KoGePoint3d unused;
                if ((side(middle, unused) < 0.0) == (previous < 0.0))
                    low = middle;
                else
                    high = middle;
            }
            at = (low + high) / 2.0;
            found = true;
        }
        if (found) {
            KoGePoint3d crossing;
            KoGeVector3d tangent;
            // Neighbouring steps can find the same crossing, so it is compared with the last one
            // recorded. The two lists grow together, and tangents[i] belongs to points[i].
            if (curve.getPointAtParam(at, crossing) == Tarn::eOk && curve.getFirstDeriv(at, tangent) == Tarn::eOk &&
                (points.empty() || !points.back().isEqualTo(crossing))) {
                points.push_back(crossing);
                tangents.push_back(tangent);
            }
        }
        previous = current;
        previousParam = param;
    }
}

} // namespace

// Describes one profile by a point, a vector and a length, which getSweepEntities then weighs. The
// vector has two meanings, the direction of a linear profile and the normal of a planar one or a
// region, so planarity has to be looked at before it is used. An open profile refused at the end
// for a solid has its outputs filled all the same.
Tarn::ErrorStatus KoDbImpSweepOptions::checkSweepCurve(const KoDbEntity* entity, KoDb::Planarity& planarity,
                                                       KoGePoint3d& point, KoGeVector3d& vector, bool& closed,
                                                       double& approxArcLen, bool display)
{
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    const KoGeVector3d userNormal = userZ();
    if (!entity || !entity->isReadEnabled())
        return Tarn::eInvalidInput;
    if (const KoDbRegion* region = KoDbRegion::cast(entity)) {
        if (KoDbImpRevolveOptions::isMultiFaceRegion(region) || region->isNull())
            return refused(Tarn::eInvalidInput, kodb::msg::sweepProfileKind, display);
        KoGePlane plane;
        if (const Tarn::ErrorStatus planeStatus = region->getPlane(plane); planeStatus != Tarn::eOk)
            return planeStatus;
        const KoGeVector3d normal = plane.normal().normal();
        // Any two perpendicular axes in the plane will do, since the centroid comes back in these
        // same axes: at (2, 3) it lies 2 along xAxis and 3 along yAxis from the plane's point.
        const KoGeVector3d xAxis = normal.perpVector().normal();
        const KoGeVector3d yAxis = normal.crossProduct(xAxis);
        double perimeter = 0.0;
        double area = 0.0;
        KoGePoint2d centroid;
        double moments[2] = {};
        double product = 0.0;
        double principal[2] = {};
        KoGeVector2d axes[2];
        double radii[2] = {};
        KoGePoint2d low;
        KoGePoint2d high;
        status = region->getAreaProp(plane.pointOnPlane(), xAxis, yAxis, perimeter, area, centroid, moments, product,
                                     principal, axes, radii, low, high);
        point = plane.pointOnPlane() + xAxis * centroid.x + yAxis * centroid.y;
        vector = normal;
        planarity = KoDb::kPlanar;
        closed = true;
        approxArcLen = perimeter;
    } else {
        if (!isSweepCurve(entity))
            return refused(Tarn::eInvalidInput, kodb::msg::sweepProfileKind, display);
        const KoDbCurve& curve = *KoDbCurve::cast(entity);
        KoGePlane plane;
        KoDb::Planarity found = KoDb::kNonPlanar;
        if (const Tarn::ErrorStatus planeStatus = entity->getPlane(plane, found); planeStatus != Tarn::eOk)
            return planeStatus;
        if (found == KoDb::kNonPlanar)
            return refused(Tarn::eNonPlanarEntity, kodb::msg::sweepProfileNotPlanar, display);
        KoGePoint3d start;
        KoGePoint3d end;
        const bool ends = curve.getStartPoint(start) == Tarn::eOk && curve.getEndPoint(end) == Tarn::eOk;
        if (found == KoDb::kLinear) {
            if (!ends || start.isEqualTo(end))
                return Tarn::eInvalidInput;
            vector = (end - start).normal();
        } else {
            const KoGeVector3d normal = plane.normal().normal();
            KoGeMatrix3d ecs;
            entity->getEcs(ecs);
            KoGePoint3d origin;
            KoGeVector3d x;
            KoGeVector3d y;
            KoGeVector3d z;
            ecs.getCoordSystem(origin, x, y, z);
            // A plane's normal may point either way, so the user's normal settles the sign where
            // it can, then the z of the entity's own coordinate system. A circle with normal (0,
            // 0, -1) under a user normal of (0, 0, 1) gets (0, 0, 1).
            if (normal.isParallelTo(userNormal))
                vector = userNormal.normal();
            else if (!z.isZeroLength() && z.isParallelTo(normal))
                vector = z.normal();
            else
                vector = normal;
        }
        planarity = found;
        closed = ends && start.isEqualTo(end);
        // Lines, circles and full ellipses cannot cross themselves, so only the remaining curves
        // are tested and sampled. An ellipse is measured as a circle of its major radius, which is
        // never less than its true length; an elliptical arc is not closed and goes to the sampled
        // branch.
        if (const KoDbLine* line = KoDbLine::cast(entity)) {
            point = line->startPoint() + (line->endPoint() - line->startPoint()) / 2.0;
            approxArcLen = line->startPoint().distanceTo(line->endPoint());
        } else if (const KoDbCircle* circle = KoDbCircle::cast(entity)) {
            point = circle->center();
            approxArcLen = 2.0 * std::numbers::pi * circle->radius();
        } else if (const KoDbEllipse* ellipse = KoDbEllipse::cast(entity); ellipse && closed) {
            point = ellipse->center();
            approxArcLen = 2.0 * std::numbers::pi * ellipse->majorAxis().length();
        } else {
            if (kodb::profileCrossesItself(entity, closed))
                return refused(Tarn::eInvalidInput, kodb::msg::sweepProfileCrossesItself, display);
            double first = 0.0;
            double last = 0.0;
            const std::vector<KoGePoint3d> samples = samplesOf(curve, kSamples, &first, &last);
            if (samples.size() < 2)
                return Tarn::eGeneralModelingFailure;
            approxArcLen = 0.0;
            KoGeVector3d sum;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                if (i > 0)
                    approxArcLen += samples[i - 1].distanceTo(samples[i]);
                sum += (samples[i] - KoGePoint3d());
            }
            // A closed curve is represented by the mean of its samples, an open one by the point
            // at its middle parameter. With 21 samples the closed sum is divided by 20; counting
            // the shared point twice would pull the mean towards the seam.
            if (closed) {
                // The closing sample repeats the first.
                sum -= (samples.back() - KoGePoint3d());
                point = KoGePoint3d() + sum / static_cast<double>(samples.size() - 1);
            } else if (curve.getPointAtParam((first + last) / 2.0, point) != Tarn::eOk) {
                return Tarn::eGeneralModelingFailure;
            }
        }
        status = Tarn::eOk;
    }
    if (!closed && solid)
        status = refused(Tarn::eInvalidInput, kodb::msg::sweepProfileOpenForSolid, display);
    return status;
}

// Judges a path and, when it is planar or linear, records its plane and its kind, 1 for planar and
// 2 for linear. alignmentTransform and setInferredBasePoint rely on that record. Any other path
// leaves both fields as they were.
Tarn::ErrorStatus KoDbImpSweepOptions::checkPathCurve(const KoDbEntity* path, bool display)
{
    if (!path || !path->isReadEnabled())
        return Tarn::eInvalidInput;
    if (!isSweepCurve(path))
        return refused(Tarn::eInvalidInput, kodb::msg::sweepPathKind, display);
    // Scaling is refused along a simple 3D polyline and along a path whose ends meet, where the
    // scaled last section would have to coincide with the unscaled first one.
    const bool scaled = std::abs(scaleFactor - 1.0) > resolution();
    const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(path);
    if (scaled && polyline && polyline->polyType() == KoDb::k3dSimplePoly)
        return refused(Tarn::eInvalidInput, kodb::msg::sweepScaleAlongSimple3dPolyline, display);
    const KoDbCurve* curve = KoDbCurve::cast(path);
    KoGePoint3d start;
    KoGePoint3d end;
    if (curve->getStartPoint(start) != Tarn::eOk || curve->getEndPoint(end) != Tarn::eOk)
        return refused(Tarn::eInvalidInput, kodb::msg::sweepPathNotCurve, display);
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (path->getPlane(plane, planarity) == Tarn::eOk && planarity != KoDb::kNonPlanar) {
        // A planar path that crosses itself is refused, but the path is still described.
        if (planarity == KoDb::kPlanar && kodb::profileCrossesItself(path, start.isEqualTo(end)))
            status = refused(Tarn::eInvalidInput, kodb::msg::sweepPathCrossesItself, display);
        pathKind = planarity == KoDb::kLinear ? 2 : 1;
        pathPlane = plane;
    }
    if (scaled && start.isEqualTo(end))
        return refused(Tarn::eInvalidInput, kodb::msg::sweepScaleAlongClosedPath, display);
    return status;
}

// Folds the profiles one by one into a common kind, starting from the first: linear while they
// share one line, planar while they share one plane, and non-planar from the first misfit on,
// which no later profile undoes. A profile that checkSweepCurve refuses is left out without
// failing the rest. The three lists are expected to come in empty, because vectors is later
// indexed by a profile's place among those taken in this call.
KoDb::Planarity KoDbImpSweepOptions::getSweepEntities(const KoArray<KoDbEntity*>& entities, const KoGeVector3d& xAxis,
                                                      const KoGeVector3d& yAxis, KoArray<KoDbEntity*>& accepted,
                                                      KoArray<KoGeVector3d>& vectors, KoArray<bool>& closedFlags,
                                                      bool& normalsAgree, KoGeMatrix3d& transform, bool display,
                                                      bool* shortOfMemory)
{
    transform = KoGeMatrix3d();
    normalsAgree = true;
    if (shortOfMemory)
        *shortOfMemory = false;
    const KoGeVector3d userNormal = xAxis.crossProduct(yAxis);
    KoDb::Planarity combined = KoDb::kNonPlanar;
    bool any = false;
    bool planeFromProfile = false;
    KoGePlane plane;
    KoGeLine3d line;
    KoGeVector3d weighted;
    double length = 0.0;
    std::vector<KoDb::Planarity> kinds;
    std::vector<KoGePlane> planes;
    std::vector<KoGeLine3d> lines;
    // The three lists go in step, each profile's place the same in all: one that cannot take its entry leaves them
    // as they came and the profiles are taken for none.
    const std::int32_t acceptedBefore = accepted.length();
    const std::int32_t vectorsBefore = vectors.length();
    const std::int32_t closedBefore = closedFlags.length();
    for (std::int32_t i = 0; i < entities.length(); ++i) {
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        KoGePoint3d point;
        KoGeVector3d vector;
        bool closed = false;
        double arcLength = 0.0;
        if (checkSweepCurve(entities[i], planarity, point, vector, closed, arcLength, display) != Tarn::eOk)
            continue;
        const KoGeLine3d own(point, vector);
        const KoGePlane ownPlane(point, vector);
        if (!any) {
            combined = planarity;
            if (planarity == KoDb::kLinear)
                line = own;
            else {
                plane = ownPlane;
                planeFromProfile = true;
            }
            any = true;
        } else if (combined == KoDb::kLinear && planarity == KoDb::kPlanar) {
            combined = ownPlane.isOn(line.pointOnLine()) && line.direction().isPerpendicularTo(ownPlane.normal())
                           ? KoDb::kPlanar
                           : KoDb::kNonPlanar;
            plane = ownPlane;
            planeFromProfile = true;
        } else if (combined == KoDb::kLinear && planarity == KoDb::kLinear) {
            if (line.direction().isParallelTo(vector) && own.isOn(line.pointOnLine())) {
                // colinear: stays linear
            } else {
                // Two lines share a plane when the vector between them has no part along their
                // common normal. A line along x through the origin and one along y through (5, 0,
                // 0) give normal z and distance 0; through (5, 0, 2) the distance is 2 and they
                // are skew. Parallel lines have no such normal, so the vector between them helps
                // to make one.
                const KoGeVector3d across = point - line.pointOnLine();
                KoGeVector3d normal = line.direction().crossProduct(vector);
                if (normal.isZeroLength())
                    normal = line.direction().crossProduct(across);
                if (!normal.isZeroLength() &&
                    std::abs(across.dotProduct(normal.normal())) <= KoGeContext::gTol.equalPoint()) {
                    combined = KoDb::kPlanar;
                    plane = KoGePlane(line.pointOnLine(), normal.normal());
                } else {
                    combined = KoDb::kNonPlanar;
                }
            }
        } else if (combined == KoDb::kPlanar && planarity == KoDb::kLinear) {
            if (!(plane.isOn(point) && vector.isPerpendicularTo(plane.normal())))
                combined = KoDb::kNonPlanar;
        } else if (combined == KoDb::kPlanar && planarity == KoDb::kPlanar) {
            if (plane.isCoplanarTo(ownPlane)) {
                // A normal built from lines has a sign that depends on their order, so only one
                // that came from a planar profile is compared. A disagreement is reported to the
                // caller and does not change the combined kind.
                if (planeFromProfile && plane.normal().dotProduct(vector) < 0.0)
                    normalsAgree = false;
            } else {
                combined = KoDb::kNonPlanar;
            }
        }
        kinds.push_back(planarity);
        planes.push_back(ownPlane);
        lines.push_back(own);
        // Each profile's point counts by its length: a line of length 1 centred at x = 0 and one
        // of length 3 centred at x = 4 give 12 / 4 = 3.
        weighted += (point - KoGePoint3d()) * arcLength;
        length += arcLength;
        // The three appends are tried in turn, so a failure can leave the lists of unequal length
        // until each is cut back. The result is the same kNonPlanar as for a real misfit, and
        // shortOfMemory is what tells the two apart.
        if (accepted.append(entities[i]) < 0 || vectors.append(vector) < 0 || closedFlags.append(closed) < 0) {
            accepted.setLogicalLength(acceptedBefore);
            vectors.setLogicalLength(vectorsBefore);
            closedFlags.setLogicalLength(closedBefore);
            profilePlanarity = KoDb::kNonPlanar;
            if (shortOfMemory)
                *shortOfMemory = true;
            return KoDb::kNonPlanar;
        }
    }
    if (!any)
        return KoDb::kNonPlanar;
    const KoGePoint3d representative = length > 0.0 ? KoGePoint3d() + weighted / length : lines.front().pointOnLine();
    if (combined == KoDb::kPlanar) {
        KoGeVector3d n = plane.normal().normal();
        if (!planeFromProfile && n.dotProduct(userNormal) < 0.0)
            n = -n;
        // A line gives up its direction here: each vector becomes the common normal, whatever the
        // kind of its profile.
        for (std::int32_t i = 0; i < vectors.length(); ++i)
            vectors[i] = n;
        // In a plane parallel to the user's the frame keeps the user's x axis; elsewhere any
        // perpendicular serves. With n = (0, 0, -1) and x = (1, 0, 0), y becomes (0, -1, 0), so
        // the frame stays right-handed.
        const KoGeVector3d x = n.isParallelTo(userNormal) ? xAxis.normal() : n.perpVector().normal();
        transform = frameOf(representative, x, n.crossProduct(x), n);
    } else if (combined == KoDb::kLinear) {
        const KoGeVector3d d = line.direction().normal();
        KoGeVector3d reference;
        if (d.isPerpendicularTo(userNormal))
            reference = userNormal;
        else if (d.isPerpendicularTo(xAxis))
            reference = xAxis;
        else if (d.isPerpendicularTo(yAxis))
            reference = yAxis;
        else {
            // No user axis is perpendicular to the line, so the one that leans least along it is
            // taken. For d = (2, 1, 2) / 3 and axes along the world's, the products are 2/3 with
            // the normal, 2/3 with x and 1/3 with y, and y wins.
            reference = userNormal;
            for (const KoGeVector3d& candidate : {xAxis, yAxis})
                if (std::abs(candidate.dotProduct(d)) < std::abs(reference.dotProduct(d)))
                    reference = candidate;
        }
        // The double product is the part of the reference that stands square to d. A reference
        // parallel to d would make it zero, which the choice above avoids.
        const KoGeVector3d n = d.crossProduct(reference).crossProduct(d).normal();
        for (std::int32_t i = 0; i < vectors.length(); ++i)
            vectors[i] = n;
        transform = frameOf(representative, d, n.crossProduct(d), n);
    } else {
        // A planar profile parallel to every other keeps them: lines take its normal.
        std::size_t chosen = kinds.size();
        // Circles at z = 0 and z = 5 share no plane but are parallel, so both stay in the lists. A
        // circle at z = 0 beside one in the plane x = 0 finds no profile parallel to the rest, and
        // the lists are emptied.
        for (std::size_t i = 0; i < kinds.size() && chosen == kinds.size(); ++i) {
            if (kinds[i] != KoDb::kPlanar)
                continue;
            bool parallel = true;
            for (std::size_t k = 0; k < kinds.size() && parallel; ++k)
                parallel = kinds[k] == KoDb::kPlanar ? planes[k].isParallelTo(planes[i])
                                                     : lines[k].direction().isPerpendicularTo(planes[i].normal());
            if (parallel)
                chosen = i;
        }
        if (chosen == kinds.size()) {
            accepted.setLogicalLength(0);
            vectors.setLogicalLength(0);
            closedFlags.setLogicalLength(0);
        } else {
            for (std::size_t k = 0; k < kinds.size(); ++k)
                if (kinds[k] == KoDb::kLinear)
                    vectors[static_cast<std::int32_t>(k)] = planes[chosen].normal().normal();
        }
    }
    profilePlanarity = combined;
    // profilePlane is written only for a planar result, so profilePlanarity has to be looked at
    // before the plane is used, as setInferredBasePoint does.
    if (combined == KoDb::kPlanar) {
        KoGePoint3d origin;
        KoGeVector3d x;
        KoGeVector3d y;
        KoGeVector3d z;
        transform.getCoordSystem(origin, x, y, z);
        profilePlane = KoGePlane(origin, z);
    }
    return combined;
}

Tarn::ErrorStatus KoDbImpSweepOptions::setSweepEntityTransform(const KoArray<KoDbEntity*>& entities, bool display)
{
    // The base point lives in the translation of sweepTransform, which getSweepEntities
    // overwrites. One already set is therefore read out before the call and put back after it, so
    // that only the axes are new.
    KoGePoint3d keptOrigin;
    if (basePointSet)
        keptOrigin = KoGePoint3d() + sweepTransform.translation();
    KoArray<KoDbEntity*> accepted;
    KoArray<KoGeVector3d> vectors;
    KoArray<bool> closedFlags;
    bool agree = true;
    bool shortOfMemory = false;
    const KoDb::Planarity planarity = getSweepEntities(entities, ucsXDir(), ucsYDir(), accepted, vectors, closedFlags,
                                                       agree, sweepTransform, display, &shortOfMemory);
    // Profiles that could not all be weighed are not told to lie out of plane.
    if (shortOfMemory)
        return Tarn::eOutOfMemory;
    if (accepted.isEmpty() || planarity != KoDb::kPlanar)
        return refused(Tarn::eInvalidInput, kodb::msg::sweepProfileNotPlanar, display);
    sweepTransformComputed = true;
    if (basePointSet)
        sweepTransform.setTranslation((keptOrigin - KoGePoint3d()));
    return Tarn::eOk;
}

// Chooses the end of the path from which the sweep runs: the one nearer the base point. That point
// is read from sweepTransform, which has to be in place first. When the profile is to be aligned
// to the path, alignStart is left as it was set.
Tarn::ErrorStatus KoDbImpSweepOptions::inferAlignStart(const KoDbEntity* path)
{
    if (align == KoDbSweepOptions::kAlignSweepEntityToPath || !KoDbCurve::cast(path))
        return Tarn::eOk;
    const KoDbCurve* curve = KoDbCurve::cast(path);
    KoGePoint3d start;
    KoGePoint3d end;
    const Tarn::ErrorStatus first = curve->getStartPoint(start);
    const Tarn::ErrorStatus second = curve->getEndPoint(end);
    // Where the ends meet there is nothing to choose, so the start is taken and the status is eOk;
    // an end that cannot be read also gives the start, but with its own error.
    if (first != Tarn::eOk || second != Tarn::eOk || start.isEqualTo(end)) {
        alignStart = true;
        return first != Tarn::eOk ? first : second;
    }
    const KoGePoint3d base = KoGePoint3d() + sweepTransform.translation();
    // A start at distance 1 from the base and an end at distance 9 give true. Equal distances give
    // false, so a tie goes to the end.
    alignStart = end.distanceTo(base) > start.distanceTo(base);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSweepOptions::setPathEntityTransform(const KoDbEntity* path, bool display)
{
    const KoDbCurve* curve = KoDbCurve::cast(path);
    if (!curve)
        return refused(Tarn::eInvalidInput, kodb::msg::sweepPathNotCurve, display);
    if (const Tarn::ErrorStatus status = inferAlignStart(path); status != Tarn::eOk)
        return status;
    double param = 0.0;
    if ((alignStart ? curve->getStartParam(param) : curve->getEndParam(param)) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoGePoint3d point;
    KoGeVector3d tangent;
    if (kodb::getPointWithFallback(curve, param, point) != Tarn::eOk ||
        kodb::getFirstDerivWithFallback(curve, param, tangent) != Tarn::eOk || tangent.isZeroLength())
        return Tarn::eInvalidInput;
    tangent.normalize();
    KoGePoint3d origin;
    KoGeVector3d sx;
    KoGeVector3d sy;
    KoGeVector3d sz;
    sweepTransform.getCoordSystem(origin, sx, sy, sz);
    // The profile already stands square to the path. Taking over its own axes makes the later
    // alignment a mere shift; freshly built axes could spin the profile about the tangent.
    if (!sz.isZeroLength() && tangent.isParallelTo(sz)) {
        pathTransform = frameOf(point, sx, sy, sz);
    } else {
        // From the end the sweep runs against the curve's parameter, so the tangent is turned to
        // point into the path.
        if (!alignStart)
            tangent = -tangent;
        const KoGeVector3d ux = ucsXDir();
        const KoGeVector3d uz = userZ();
        // The tangent's part in the user's plane yields a level x axis. For tangent (0.6, 0, 0.8)
        // and uz (0, 0, 1), flat is (0.6, 0, 0), x is (0, 1, 0) and y is (-0.8, 0, 0.6). A tangent
        // along uz has no such part and takes the user's x.
        KoGeVector3d flat = tangent - uz * tangent.dotProduct(uz);
        if (flat.isZeroLength()) {
            pathTransform = frameOf(point, ux, tangent.crossProduct(ux), tangent);
        } else {
            KoGeVector3d x = uz.crossProduct(flat.normal());
            // Both x and its opposite are level; the one that agrees with the profile's x is kept,
            // which spares the profile a needless half turn.
            if (x.dotProduct(sx) < 0.0)
                x = -x;
            pathTransform = frameOf(point, x, tangent.crossProduct(x), tangent);
        }
    }
    pathTransformComputed = true;
    return Tarn::eOk;
}

// Gives the transform that brings the profile to the path without moving either. It stays the
// identity under kNoAlignment or before setPathEntityTransform has succeeded, and the status then
// tells just whether the profile's frame was computed.
Tarn::ErrorStatus KoDbImpSweepOptions::alignmentTransform(KoGeMatrix3d& transform, const KoDbEntity* path,
                                                          bool& alignedAtInferredPoint)
{
    alignedAtInferredPoint = false;
    const Tarn::ErrorStatus status = sweepTransformComputed ? Tarn::eOk : Tarn::eInvalidInput;
    transform = KoGeMatrix3d();
    if (!pathTransformComputed || align == KoDbSweepOptions::kNoAlignment)
        return status;
    KoGePoint3d so;
    KoGeVector3d sx;
    KoGeVector3d sy;
    KoGeVector3d sz;
    sweepTransform.getCoordSystem(so, sx, sy, sz);
    if (pathKind != 0 && !inferredDirection.isZeroLength()) {
        KoGePoint3d start;
        KoGePoint3d end;
        KoGeVector3d startTangent;
        KoGeVector3d endTangent;
        if (const Tarn::ErrorStatus ends = kodb::pathEnds(path, start, end, startTangent, endTangent);
            ends != Tarn::eOk)
            return ends;
        const KoGePoint3d target = alignStart ? start : end;
        const KoGeVector3d tangent = alignStart ? startTangent : endTangent;
        const KoGePoint3d base = inferredBasePoint;
        // Products apply from the right: the profile's origin goes to the crossing, turns about
        // it, and moves on to the path's end. With so (0, 0, 0), base (2, 0, 0) and target (5, 5,
        // 0), the origin reaches (2, 0, 0), stays there during the turn and ends at (5, 5, 0).
        transform = KoGeMatrix3d::translation(base - so);
        // A linear path keeps one direction throughout, so the turn from the tangent at the
        // crossing to that at the end is made for a planar path alone, within its plane.
        if (pathKind == 1) {
            const KoGeVector3d normal = pathPlane.normal().normal();
            const double angle = inferredDirection.angleTo(tangent, normal);
            transform = KoGeMatrix3d::rotation(angle, normal, base) * transform;
        }
        transform = KoGeMatrix3d::translation(target - base) * transform;
        alignedAtInferredPoint = true;
        return Tarn::eOk;
    }
    KoGePoint3d po;
    KoGeVector3d px;
    KoGeVector3d py;
    KoGeVector3d pz;
    pathTransform.getCoordSystem(po, px, py, pz);
    switch (align) {
    case KoDbSweepOptions::kAlignSweepEntityToPath:
        (void)transform.setToAlignCoordSys(so, sx, sy, sz, po, px, py, pz);
        break;
    // Both translations share this transform; for kTranslatePathToSweepEntity it is prepareSweep
    // that applies the inverse to the path.
    case KoDbSweepOptions::kTranslateSweepEntityToPath:
    case KoDbSweepOptions::kTranslatePathToSweepEntity: transform = KoGeMatrix3d::translation(po - so); break;
    default: return Tarn::eInvalidInput;
    }
    return status;
}

// Refuses a path that sets out within the profile's own plane. It refuses only what it can show:
// when a direction, an end or the transform cannot be had, the answer is eOk.
Tarn::ErrorStatus KoDbImpSweepOptions::checkStartVector(const KoDbEntity* profile, const KoDbEntity* path)
{
    KoGeVector3d direction;
    bool planar = false;
    if (const KoDbRegion* region = KoDbRegion::cast(profile)) {
        KoGePlane plane;
        if (region->getPlane(plane) == Tarn::eOk)
            direction = plane.normal();
        planar = true;
    } else if (profile) {
        KoGePlane plane;
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        if (profile->getPlane(plane, planarity) == Tarn::eOk) {
            if (planarity == KoDb::kPlanar) {
                direction = plane.normal();
                planar = true;
            } else if (planarity == KoDb::kLinear) {
                const KoDbCurve* curve = KoDbCurve::cast(profile);
                double start = 0.0;
                if (curve && curve->getStartParam(start) == Tarn::eOk)
                    (void)curve->getFirstDeriv(start, direction);
            }
        }
    }
    if (inferAlignStart(path) != Tarn::eOk)
        return Tarn::eOk;
    if (align == KoDbSweepOptions::kAlignSweepEntityToPath) {
        KoGeMatrix3d transform;
        bool inferred = false;
        if (alignmentTransform(transform, path, inferred) != Tarn::eOk)
            return Tarn::eOk;
        // Alignment will turn the profile before the sweep, so its direction is turned the same
        // way before it meets the tangent.
        direction.transformBy(transform);
    }
    const KoDbCurve* curve = KoDbCurve::cast(path);
    double param = 0.0;
    KoGeVector3d tangent;
    if (!curve || (alignStart ? curve->getStartParam(param) : curve->getEndParam(param)) != Tarn::eOk ||
        curve->getFirstDeriv(param, tangent) != Tarn::eOk)
        return Tarn::eOk;
    if (tangent.isZeroLength() || direction.isZeroLength())
        return Tarn::eOk;
    // A circle in z = 0 has normal (0, 0, 1), and a path starting along (1, 0, 0) is perpendicular
    // to it, hence in the circle's plane. A linear profile gives its own direction instead of a
    // normal, so there the parallel case is the one refused.
    if ((planar && direction.isPerpendicularTo(tangent)) || (!planar && direction.isParallelTo(tangent)))
        return refused(Tarn::eGeneralModelingFailure, kodb::msg::sweepPathInProfilePlane, true);
    return Tarn::eOk;
}

// Looks for the place where the path runs through the profile. Finding none is no error: eOk comes
// back with inferredDirection zero, and alignmentTransform then works from the two frames.
Tarn::ErrorStatus KoDbImpSweepOptions::setInferredBasePoint(const KoArray<KoDbEntity*>& profiles,
                                                            const KoDbEntity* path)
{
    // Cleared before anything can fail, so that an early return leaves no direction from a
    // previous call for alignmentTransform to use.
    inferredDirection = KoGeVector3d();
    if (profiles.isEmpty() || !path)
        return Tarn::eInvalidInput;
    if (!sweepTransformComputed)
        if (const Tarn::ErrorStatus status = setSweepEntityTransform(profiles, false); status != Tarn::eOk)
            return status;
    if (profilePlanarity == KoDb::kNonPlanar)
        return Tarn::eGeneralModelingFailure;
    // A path that is neither planar nor linear does not set the kind, so 0 can outlast the check;
    // the search below then treats the path as non-planar.
    if (pathKind == 0)
        if (const Tarn::ErrorStatus status = checkPathCurve(path, false); status != Tarn::eOk)
            return status;
    KoGePoint3d start;
    KoGePoint3d end;
    KoGeVector3d startTangent;
    KoGeVector3d endTangent;
    if (const Tarn::ErrorStatus status = kodb::pathEnds(path, start, end, startTangent, endTangent);
        status != Tarn::eOk)
        return status;
    if (!alignStart)
        endTangent = -endTangent;
    // The box starts inside out so that the first extents replace it. If no profile gives any, it
    // stays so and no candidate can lie inside.
    KoGePoint3d low(HUGE_VAL, HUGE_VAL, HUGE_VAL);
    KoGePoint3d high(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    for (std::int32_t i = 0; i < profiles.length(); ++i) {
        KoDbExtents extents;
        if (profiles[i] && profiles[i]->getGeomExtents(extents) == Tarn::eOk)
            for (unsigned k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], extents.minPoint()[k]);
                high[k] = std::max(high[k], extents.maxPoint()[k]);
            }
    }
    // The candidates: where the path passes through the profile's plane.
    std::vector<KoGePoint3d> points;
    std::vector<KoGeVector3d> tangents;
    if (const KoDbCurve* curve = KoDbCurve::cast(path); curve && profilePlanarity == KoDb::kPlanar) {
        // Of a non-planar path only the two ends are tried; a planar or linear one is searched
        // along its whole length.
        if (pathKind == 0) {
            for (const auto& [point, tangent] : {std::pair{start, startTangent}, std::pair{end, endTangent}})
                if (profilePlane.isOn(point)) {
                    points.push_back(point);
                    tangents.push_back(tangent);
                }
        } else {
            crossingsWithPlane(*curve, profilePlane, points, tangents);
        }
    }
    const KoGePoint3d reference = alignStart ? start : end;
    const double tolerance = KoGeContext::gTol.equalPoint();
    std::size_t best = points.size();
    // The plane reaches beyond the profiles, so a crossing counts only within their box, widened
    // by the tolerance. Among several the nearest to the chosen end wins, and the first found
    // keeps a tie. An index equal to points.size() stands for none.
    for (std::size_t i = 0; i < points.size(); ++i) {
        bool inside = true;
        for (unsigned k = 0; k < 3; ++k)
            inside = inside && points[i][k] >= low[k] - tolerance && points[i][k] <= high[k] + tolerance;
        if (inside && (best == points.size() || points[i].distanceTo(reference) < points[best].distanceTo(reference)))
            best = i;
    }
    if (best == points.size())
        return Tarn::eOk;
    inferredBasePoint = points[best];
    inferredDirection = tangents[best];
    if (!basePointSet)
        setBasePoint(inferredBasePoint);
    // Aligning is meant to set the profile square to the path, so the angle at the crossing is
    // worth keeping only if it is square already. Otherwise the direction is cleared and
    // alignmentTransform aligns the frames.
    if (align == KoDbSweepOptions::kAlignSweepEntityToPath && !inferredDirection.isParallelTo(profilePlane.normal()))
        inferredDirection = KoGeVector3d();
    return Tarn::eOk;
}

// Runs the steps in the order their data needs: profile frame, base point, path end, path frame,
// transform. Frames already computed are kept. Either the profile or the path is moved in place,
// while transform receives the profile-to-path transform in both cases.
Tarn::ErrorStatus KoDbImpSweepOptions::prepareSweep(KoDbEntity* profile, KoDbEntity* path, KoGeMatrix3d& transform)
{
    transform = KoGeMatrix3d();
    KoArray<KoDbEntity*> profiles;
    profiles.append(profile);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!sweepTransformComputed) {
        status = setSweepEntityTransform(profiles, true);
        if (status == Tarn::eOk && path)
            status = setInferredBasePoint(profiles, path);
    }
    if (status == Tarn::eOk && path) {
        (void)kodbSetEntityThickness(path, 0.0);
        (void)inferAlignStart(path);
        if (!pathTransformComputed)
            status = setPathEntityTransform(path, true);
    }
    if (!path || status != Tarn::eOk)
        return status;
    bool inferred = false;
    if (const Tarn::ErrorStatus aligned = alignmentTransform(transform, path, inferred); aligned != Tarn::eOk)
        return aligned;
    // The inverse on the path gives the same relative placement: where the profile would move by
    // (3, 0, 0), the path moves by (-3, 0, 0). With an inferred point the profile is moved
    // instead.
    if (align == KoDbSweepOptions::kTranslatePathToSweepEntity && !inferred)
        return path->transformBy(transform.inverse());
    return profile->transformBy(transform);
}

Tarn::ErrorStatus KoDbSweepOptions::checkSweepCurve(const KoDbEntity* entity, std::int32_t& planarity,
                                                    KoGePoint3d& point, KoGeVector3d& vector, bool& closed,
                                                    double& approxArcLen, bool displayErrorMessages)
{
    // Options whose implementation found no memory have nowhere to describe the profile.
    if (!m_imp)
        return Tarn::eOutOfMemory;
    KoDb::Planarity found = KoDb::kNonPlanar;
    const Tarn::ErrorStatus status =
        m_imp->checkSweepCurve(entity, found, point, vector, closed, approxArcLen, displayErrorMessages);
    planarity = found;
    return status;
}

Tarn::ErrorStatus KoDbSweepOptions::checkPathCurve(const KoDbEntity* path, bool displayErrorMessages)
{
    return m_imp ? m_imp->checkPathCurve(path, displayErrorMessages) : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbSweepOptions::setSweepEntityTransform(const KoArray<KoDbEntity*>& entities,
                                                            bool displayErrorMessages)
{
    return m_imp ? m_imp->setSweepEntityTransform(entities, displayErrorMessages) : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbSweepOptions::setPathEntityTransform(const KoDbEntity* path, bool displayErrorMessages)
{
    return m_imp ? m_imp->setPathEntityTransform(path, displayErrorMessages) : Tarn::eOutOfMemory;
}

// Fills info with the reference direction for the section along the path. The result is not a
// success flag: true means that the path is planar or a twist is asked for, either of which rules
// banking out. A simple 3D polyline gives false before info is touched, and where no direction can
// be had info.referenceDirection stays as it came.
bool KoDbImpSweepOptions::pathReferenceDirection(const KoDbEntity* path, ModelerSweepInfo& info) const
{
    const KoDbCurve* curve = KoDbCurve::cast(path);
    if (!curve)
        return false;
    if (const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(path);
        polyline && polyline->polyType() == KoDb::k3dSimplePoly)
        return false;
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    const bool planar = path->getPlane(plane, planarity) == Tarn::eOk && planarity != KoDb::kNonPlanar;
    info.pathPlanar = planar;
    const bool noBank = planar || twistAngle != 0.0;
    const bool banking = bank && !noBank;
    double first = 0.0;
    double last = 0.0;
    const bool params = curve->getStartParam(first) == Tarn::eOk && curve->getEndParam(last) == Tarn::eOk;
    const double at = alignStart ? first : last;
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    pathTransform.getCoordSystem(origin, x, y, z);
    // The binormal of the path at a parameter: tangent × the part of the second derivative across it.
    const auto binormalAt = [&](double param, KoGeVector3d& binormal, bool normalOnly) {
        KoGeVector3d tangent;
        KoGeVector3d second;
        if (kodb::getFirstDerivWithFallback(curve, param, tangent) != Tarn::eOk ||
            kodb::getSecondDerivWithFallback(curve, param, second) != Tarn::eOk || tangent.isZeroLength())
            return false;
        const KoGeVector3d unit = tangent.normal();
        // Taking away the part along the tangent leaves the way the curve bends. For tangent (1,
        // 0, 0) and second derivative (3, 2, 0) that is (0, 2, 0), so the normal is (0, 1, 0) and
        // the binormal (0, 0, 1). A straight stretch leaves nothing, and the caller has to do
        // without.
        const KoGeVector3d normal = second - unit * unit.dotProduct(second);
        if (normal.isZeroLength())
            return false;
        binormal = normalOnly ? normal.normal() : unit.crossProduct(normal.normal());
        return true;
    };
    KoGeVector3d found;
    if (!planar) {
        const KoDbHelix* helix = KoDbHelix::cast(path);
        // With banking a helix refers to its bend and other paths to x of the path frame; without
        // it the helix axis and y of the frame take their place.
        if (banking) {
            if (helix) {
                if (params && binormalAt(at, found, true))
                    info.referenceDirection = found;
            } else if (pathTransformComputed) {
                info.referenceDirection = x;
            }
        } else if (helix) {
            info.referenceDirection = helix->axisVector();
        } else if (pathTransformComputed) {
            info.referenceDirection = y;
        } else if (params) {
            // The curve may not bend at its very end, so a second try is made a thousandth of the
            // range further in: for parameters 0 to 10 that is at 0.01 or at 9.99.
            const double inward = (last - first) / 1000.0;
            if (binormalAt(at, found, false) || binormalAt(alignStart ? at + inward : at - inward, found, false))
                info.referenceDirection = found;
        }
    } else if (planarity == KoDb::kLinear) {
        // A straight path leaves the direction round it free: y of the path frame is used when
        // there is one, else any perpendicular to the tangent.
        KoGeVector3d tangent;
        if (pathTransformComputed)
            info.referenceDirection = y;
        else if (params && curve->getFirstDeriv(at, tangent) == Tarn::eOk && !tangent.isZeroLength())
            info.referenceDirection = tangent.perpVector().normal();
    } else {
        info.referenceDirection = plane.normal();
    }
    return noBank;
}
