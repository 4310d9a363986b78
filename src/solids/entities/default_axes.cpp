// The axes that a new solid or surface takes from what it was made from, or from the current view.

#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/solids/entities/default_axes.h>

#include "solids/entities/sweeps/sweep_options_imp.h"

#include <cmath>
#include <numbers>

namespace {

/// Within ten degrees of square to the view direction a plane is seen edge-on; so is every plane without a
/// current viewport to look through.
constexpr double kEdgeOnAngle = 0.17453292519943295;

bool seenEdgeOn(const KoGeVector3d& normal)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    const KoViewport* viewport = internal ? internal->koGetCurVP() : nullptr;
    if (!viewport || normal.isZeroLength() || viewport->viewDirection.isZeroLength())
        return true;
    return std::abs(normal.angleTo(viewport->viewDirection) - std::numbers::pi / 2.0) < kEdgeOnAngle;
}

/// The current UCS's X and Z axes in world coordinates.
void ucsAxes(KoGeVector3d& x, KoGeVector3d& z)
{
    double matrix[4][4];
    getUcsToWcsMatrix(matrix);
    x = KoGeVector3d(matrix[0][0], matrix[1][0], matrix[2][0]);
    z = KoGeVector3d(matrix[0][2], matrix[1][2], matrix[2][2]);
}

} // namespace

namespace kodb {

Tarn::ErrorStatus defaultAxesOf(Tarn::ErrorStatus analysis, KoGeVector3d x, KoGeVector3d normal,
                                const KoDbDatabase* database, KoGeVector3d& xAxis, KoGeVector3d& yAxis)
{
    if (analysis == Tarn::eNonPlanarEntity)
        ucsAxes(x, normal);
    const bool analysed = analysis == Tarn::eOk || analysis == Tarn::eNonPlanarEntity;
    if (analysed && !seenEdgeOn(normal)) {
        xAxis = x;
        yAxis = normal.crossProduct(x);
        return Tarn::eOk;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !database)
        return Tarn::eInvalidInput;
    if (const TarnInternalServices* internal = host->tarnInternalServices()) {
        const KoViewport* viewport = internal->koGetDocsCurVP(getGlobalsOf(database));
        if (!viewport)
            return Tarn::eInvalidInput;
        xAxis = viewport->screenXDirection;
        yAxis = viewport->screenYDirection;
        return Tarn::eOk;
    }
    // Without the host's viewports a definition that gave no axes takes the current UCS's, never zero vectors.
    if (!analysed || x.isZeroLength() || normal.isZeroLength())
        ucsAxes(x, normal);
    xAxis = x;
    yAxis = normal.crossProduct(x);
    return Tarn::eOk;
}

} // namespace kodb

namespace {

/// The plane of profiles, as a sweep combines them: eOk with its X axis and normal, eNonPlanarEntity when they lie
/// in no plane, eInvalidInput when none is a profile.
Tarn::ErrorStatus profilesPlane(const KoArray<KoDbEntity*>& profiles, KoGeVector3d& x, KoGeVector3d& normal)
{
    KoDbImpSweepOptions analysis;
    KoArray<KoDbEntity*> accepted;
    KoArray<KoGeVector3d> vectors;
    KoArray<bool> closedFlags;
    bool agree = true;
    KoGeMatrix3d frame;
    double ucs[4][4];
    getUcsToWcsMatrix(ucs);
    const KoGeVector3d ucsX(ucs[0][0], ucs[1][0], ucs[2][0]);
    const KoGeVector3d ucsY(ucs[0][1], ucs[1][1], ucs[2][1]);
    const KoDb::Planarity planarity =
        analysis.getSweepEntities(profiles, ucsX, ucsY, accepted, vectors, closedFlags, agree, frame, false);
    KoGePoint3d origin;
    KoGeVector3d y;
    frame.getCoordSystem(origin, x, y, normal);
    if (accepted.isEmpty())
        return Tarn::eInvalidInput;
    return planarity == KoDb::kNonPlanar ? Tarn::eNonPlanarEntity : Tarn::eOk;
}

/// The plane of one profile; a line spans one with the direction that the definition adds (the axis of a revolve,
/// the path's start of a sweep), unless it runs along it.
Tarn::ErrorStatus profilePlane(const KoDbEntity* profile, const KoGeVector3d& beside, KoGeVector3d& x,
                               KoGeVector3d& normal)
{
    if (!profile)
        return Tarn::eInvalidInput;
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    const auto* line = KoDbCurve::cast(profile);
    KoGePoint3d start;
    KoGePoint3d end;
    if (line && profile->getPlane(plane, planarity) == Tarn::eOk && planarity == KoDb::kLinear &&
        line->getStartPoint(start) == Tarn::eOk && line->getEndPoint(end) == Tarn::eOk) {
        x = (end - start).normal();
        normal = x.crossProduct(beside);
        if (x.isZeroLength() || normal.isZeroLength())
            return Tarn::eNonPlanarEntity;
        normal.normalize();
        return Tarn::eOk;
    }
    KoArray<KoDbEntity*> profiles;
    profiles.append(const_cast<KoDbEntity*>(profile));
    return profilesPlane(profiles, x, normal);
}

} // namespace

Tarn::ErrorStatus getDefaultAxes(const KoArray<KoDbEntity*>& profiles, const KoDbDatabase* database,
                                 KoGeVector3d& xAxis, KoGeVector3d& yAxis)
{
    if (profiles.isEmpty())
        return Tarn::eInvalidInput;
    KoGeVector3d x;
    KoGeVector3d normal;
    const Tarn::ErrorStatus status = profilesPlane(profiles, x, normal);
    return kodb::defaultAxesOf(status, x, normal, database, xAxis, yAxis);
}

Tarn::ErrorStatus getDefaultAxes(const KoDbEntity* profile, const KoGePoint3d&, const KoGeVector3d& axisDirection,
                                 KoGeVector3d& xAxis, KoGeVector3d& yAxis)
{
    KoGeVector3d x;
    KoGeVector3d normal;
    const Tarn::ErrorStatus status = profilePlane(profile, axisDirection, x, normal);
    return kodb::defaultAxesOf(status, x, normal, profile ? profile->database() : nullptr, xAxis, yAxis);
}

Tarn::ErrorStatus getDefaultAxes(const KoDbEntity* profile, const KoDbEntity* path, KoGeVector3d& xAxis,
                                 KoGeVector3d& yAxis)
{
    KoGeVector3d along;
    if (const auto* curve = KoDbCurve::cast(path)) {
        double start = 0.0;
        if (curve->getStartParam(start) == Tarn::eOk)
            (void)curve->getFirstDeriv(start, along);
    }
    KoGeVector3d x;
    KoGeVector3d normal;
    const Tarn::ErrorStatus status = profilePlane(profile, along, x, normal);
    return kodb::defaultAxesOf(status, x, normal, profile ? profile->database() : nullptr, xAxis, yAxis);
}
