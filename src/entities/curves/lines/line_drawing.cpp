// How a line draws, where it lies and how it lists itself.

#include <kodb/database/entities/extents.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>

#include "entities/curves/curve/messages.h"
#include "entities/curves/lines/line_imp.h"

#include <cmath>

// The thickness reaches the graphics system through the traits; the line itself draws only the segment.
bool KoDbLine::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImpLine* l = lineImp();
    const KoGePoint3d points[2] = {l->start, l->end};
    const KoGeVector3d normal = l->normalVector();
    (void)draw->geometry().polyline(2, points, &normal, -1);
    return true;
}

Tarn::ErrorStatus KoDbLine::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpLine* l = lineImp();
    extents = KoDbExtents();
    extents.addPoint(l->start);
    extents.addPoint(l->end);
    const double height = l->thickness();
    // A negative thickness counts too and stretches the box against the normal.
    if (height != 0.0) {
        const KoGeVector3d normal = l->normalVector();
        // Each corner is a copy, since the conversions work in place and the line's own ends must
        // not change. In the normal's coordinates z runs along the normal, so adding the height
        // there raises the point: with normal (0,0,1) and height 5, z = 0 becomes 5.
        for (KoGePoint3d corner : {l->start, l->end}) {
            wcs2ecs(normal, corner);
            corner.z += height;
            ecs2wcs(normal, corner);
            extents.addPoint(corner);
        }
    }
    return Tarn::eOk;
}

void KoDbLine::getEcs(KoGeMatrix3d& ecs) const
{
    kodbE2WMatrix(lineImp()->normalVector(), ecs);
}

// Many planes hold a line, which kLinear tells the caller. The one given passes through the start,
// and the end may lie off it when the line is not perpendicular to its normal.
Tarn::ErrorStatus KoDbLine::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    planarity = KoDb::kLinear;
    plane = KoGePlane(lineImp()->start, lineImp()->normalVector());
    return Tarn::eOk;
}

namespace {

// Takes world coordinates and converts them before printing, so callers must not convert them
// first.
void listPoint(kodb::MessageId label, const KoGePoint3d& world)
{
    double point[3] = {world.x, world.y, world.z};
    cvwtu(point, point);
    (void)aprintf(u"  %16s %s", kodb::messageText(label), kodb::messageText(kodb::msg::listPointAt));
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", point[0], point[1], point[2]);
}

} // namespace

void KoDbLine::list() const
{
    KoDbEntity::list();
    const KoDbImpLine* l = lineImp();
    listPoint(kodb::msg::listFromPoint, l->start);
    listPoint(kodb::msg::listToPoint, l->end);

    const KoGeVector3d n = l->normalVector();
    double normal[3] = {n.x, n.y, n.z};
    cvwtlv(normal, normal);
    cvltuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The extrusion is listed only when the converted normal differs from plus Z.
    if (!sameplane(normal, plusZ)) {
        (void)aprintf(kodb::messageText(kodb::msg::listExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }

    double from[3] = {l->start.x, l->start.y, l->start.z};
    double to[3] = {l->end.x, l->end.y, l->end.z};
    cvwtu(from, from);
    cvwtu(to, to);
    // Compared after the conversion, so whether a line climbs depends on the current coordinate
    // system and not on world z.
    const bool climbs = !fuzzeq(from[2], to[2]);
    if (climbs)
        (void)aprintf(kodb::messageText(kodb::msg::listInCurrentUcs), u"");
    else
        (void)aprintf(u"%10s", u"");
    // The length with z left out. From (0,0,0) to (3,4,12) it is 5, the length in space listed
    // below is 13, and the deltas are 3, 4 and 12.
    const double flat = distan2(from, to);
    // A line straight up has no angle in the plane, so only its zero length is printed.
    if (fuzzeq(flat, 0.0))
        (void)aprintf(kodb::messageText(kodb::msg::listFlatLength), flat);
    else
        (void)aprintf(kodb::messageText(kodb::msg::listFlatLengthAngle), flat, angle2(from, to));
    if (climbs) {
        const double length = std::sqrt(distsq3(from, to));
        (void)aprintf(kodb::messageText(kodb::msg::listLength3d), u"", length,
                      fixangle(tarn_atan2(to[2] - from[2], flat)));
    }
    (void)aprintf(kodb::messageText(kodb::msg::listDeltas), u"", to[0] - from[0], to[1] - from[1], to[2] - from[2]);
}
