// How an arc draws, where it lies, how it lists itself and what it snaps to.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/curves/curve/messages.h"
#include "entities/curves/round/arc_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <numbers>

namespace {

// Draws the arc and answers for its extents, its snap points and its text listing. Drawing takes
// the sweep straight from the stored angles, while extents and snaps work on the geometry arc from
// workingArc(), whose end is raised above its start. Snap points are gathered in a WholeAppend,
// whose status is the result of the request. The listing depends on the user coordinate system of
// the host's working database: angles are shown against its X axis only when the arc faces the way
// its Z axis does.
constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kFarApart = 10.0 * kTurn;
// Slack in radians that keeps a quadrant point falling on the arc's end from being lost to
// rounding.
constexpr double kQuadrantSlack = 1e-7;

// Only the fraction of a turn is kept, with the sign of the angle.
double singleTurn(double angle)
{
    double whole = 0.0;
    return kTurn * std::modf(angle / kTurn, &whole);
}

// The Z axis of the current user coordinate system of the host's working database; +Z without one.
KoGeVector3d userZAxis()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return KoGeVector3d::kZAxis;
    // Tilemode tells model space from paper space, and each has its own user system. Z is not read
    // directly but follows from X and Y.
    if (database->tilemode())
        return database->ucsxdir().crossProduct(database->ucsydir());
    return database->pucsxdir().crossProduct(database->pucsydir());
}

// The angle of the user system's X axis in the arc's own plane, from which the listing measures the angles.
double userXAngle(const KoGeVector3d& normal)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return 0.0;
    KoGeVector3d x = database->tilemode() ? database->ucsxdir() : database->pucsxdir();
    // In plane coordinates the angle can be read from x and y; whatever part of the axis stands
    // off the plane is dropped.
    x.transformBy(KoGeMatrix3d::worldToPlane(normal));
    return std::atan2(x.y, x.x);
}

} // namespace

// The sweep is drawn as stored: angles filed out of range may give more than a turn.
bool KoDbArc::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImpArc* a = arcImp();
    double sweep = a->endAngle - a->startAngle;
    // An end below the start has passed the zero angle: 3π/2 to π/2 gives -π, and one turn more
    // makes it π.
    if (a->endAngle < a->startAngle)
        sweep += kTurn;
    const KoGePoint3d center = a->worldCenter();
    const KoGeVector3d normal = a->normalVector();
    double radius = 0.0;
    KoGeVector3d startVector = KoGeVector3d::kXAxis;
    if (a->radius > 0.0) {
        double start = a->startAngle;
        double end = a->endAngle;
        // Only the start vector uses the reduced angles; the sweep above keeps its stored size.
        if (std::fabs(end - start) > kFarApart) {
            start = singleTurn(start);
            end = singleTurn(end);
        }
        const KoGeCircArc3d arc(center, normal, normal.perpVector(), a->radius, start, end);
        radius = a->radius;
        startVector = arc.startPoint() - center;
    }
    // Fill depends on the purpose: an arc is an open line on display, when exploded or when saved
    // for a proxy, and is filled for hiding, shading and rendering. Other purposes leave the fill
    // as it was.
    switch (draw->regenType()) {
    case kKoGiStandardDisplay:
    case kKoGiForExplode:
    case kKoGiSaveWorldDrawForProxy: draw->subEntityTraits().setFillType(kKoGiFillNever); break;
    case kKoGiHideOrShadeCommand:
    case kKoGiRenderCommand: draw->subEntityTraits().setFillType(kKoGiFillAlways); break;
    default: break;
    }
    (void)draw->geometry().circularArc(center, radius, normal, startVector, sweep, kKoGiArcSimple);
    return true;
}

Tarn::ErrorStatus KoDbArc::getGeomExtents(KoDbExtents& extents) const
{
    return arcImp()->extentsOf(arcImp()->workingArc(), extents);
}

Tarn::ErrorStatus KoDbArc::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                          const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                          KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    const KoDbImpArc* a = arcImp();
    const KoGeCircArc3d arc = a->workingArc();
    const double start = a->startParam();
    const double end = a->endParam();
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    // The points of the whole circle that lie on the arc.
    const auto addOnArc = [&](const KoGePoint3dArray& both) {
        // Perpendicular and tangent points are worked out for the full circle, so those in the
        // arc's gap are dropped here. A failed add ends the loop, and the status at the end
        // reports it.
        for (int i = 0; i < both.length(); ++i)
            if (arc.isOn(both[i]) && !snaps.add(both[i]))
                return;
    };
    switch (osnapMode) {
    case KoDb::kOsModeEnd: snaps.addAll({arc.startPoint(), arc.endPoint()}); break;
    case KoDb::kOsModeMid: snaps.add(arc.evalPoint((start + end) / 2.0)); break;
    case KoDb::kOsModeCen: snaps.add(a->worldCenter()); break;
    case KoDb::kOsModeQuad:
        // Each quadrant is raised to the first matching angle not below the start before the test.
        // For an arc from 3π/2 to 5π/2, quadrant 0 becomes 2π and counts, while π becomes 3π and
        // does not.
        for (double quadrant : {0.0, std::numbers::pi / 2.0, 3.0 * std::numbers::pi / 2.0, std::numbers::pi}) {
            double p = quadrant;
            if (p < start)
                p += std::ceil((start - p) / kTurn) * kTurn;
            // The break leaves only the loop over the quadrants.
            if (p > start - kQuadrantSlack && p < end + kQuadrantSlack && !snaps.add(arc.evalPoint(p)))
                break;
        }
        break;
    case KoDb::kOsModePerp: {
        KoGePoint3dArray both;
        if (!kodb::appendPerpendicularPoints(a->workingArc(true), lastPoint, both))
            return Tarn::eOutOfMemory;
        addOnArc(both);
        break;
    }
    case KoDb::kOsModeTan: {
        KoGePoint3dArray both;
        if (!kodb::appendTangentPoints(a->ecsCenter, a->radius, a->normalVector(), lastPoint, both))
            return Tarn::eOutOfMemory;
        addOnArc(both);
        break;
    }
    case KoDb::kOsModeNear: {
        // The third row of the view transform is the view's own Z axis in world coordinates, so
        // the nearest point is judged as seen along the line of sight.
        const KoGeVector3d view(viewTransform.entry[2][0], viewTransform.entry[2][1], viewTransform.entry[2][2]);
        KoGePoint3d nearest;
        // Finding no nearest point is no error: nothing is added and the request still succeeds.
        if (getClosestPointTo(pickPoint, view, nearest, false) == Tarn::eOk)
            snaps.add(nearest);
        break;
    }
    default: break;
    }
    return snaps.status();
}

void KoDbArc::list() const
{
    KoDbEntity::list();
    const KoDbImpArc* a = arcImp();
    const KoGePoint3d world = a->worldCenter();
    double center[3] = {world.x, world.y, world.z};
    // Converted in place, the array being both source and target.
    cvwtu(center, center);
    (void)aprintf(u"  %16s %s", kodb::messageText(kodb::msg::listArcCenterPoint),
                  kodb::messageText(kodb::msg::listArcCenterAt));
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", center[0], center[1], center[2]);
    (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::listArcRadius), a->radius);

    const KoGeVector3d n = a->normalVector();
    bool listedNormal = false;
    // Angles against the user's X axis make sense only when the arc turns about the user's Z axis
    // in the same direction. Otherwise the extrusion direction is listed, and the total angle at
    // the end.
    if (n.isCodirectionalTo(userZAxis())) {
        // The user's X axis becomes zero: a stored start of π with that axis at π/2 is listed as
        // π/2.
        const double base = userXAngle(n);
        (void)aprintf(u"  %16s %s%6.20q2\n", kodb::messageText(kodb::msg::listStartAngle),
                      kodb::messageText(kodb::msg::listAngleValue), fixangle(a->startAngle - base));
        (void)aprintf(u"  %16s %s%6.20q2\n", kodb::messageText(kodb::msg::listEndAngle),
                      kodb::messageText(kodb::msg::listAngleValue), fixangle(a->endAngle - base));
    } else {
        listedNormal = true;
        double normal[3] = {n.x, n.y, n.z};
        cvwtlv(normal, normal);
        cvltuv(normal, normal);
        const double plusZ[3] = {0.0, 0.0, 1.0};
        // The normal is left out when it amounts to plain +Z after conversion.
        if (!sameplane(normal, plusZ)) {
            (void)aprintf(kodb::messageText(kodb::msg::listArcExtrusion), u"");
            (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
        }
    }
    // Radius 2 with angles π/2 to π gives sweep π/2 and length π.
    const double sweep = fixangle(a->endAngle - a->startAngle);
    (void)aprintf(kodb::messageText(kodb::msg::listArcLength), u"", sweep * a->radius);
    (void)aprintf(u"\n");
    // The start and end angles were not listed in this case, so the sweep is given in their place.
    if (listedNormal)
        (void)aprintf(kodb::messageText(kodb::msg::listTotalAngle), u"", sweep);
}
