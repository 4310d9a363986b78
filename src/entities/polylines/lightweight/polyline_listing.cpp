// How a lightweight polyline lists itself.

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/messages.h"
#include "entities/polylines/lightweight/polyline_imp.h"

namespace {

// Beyond this many vertices a closed polyline lists no area: working it out would hold the listing up.
constexpr unsigned int kAreaVertexLimit = 3001;

// Takes world coordinates and converts them in place before printing, so a caller holding a point
// in the polyline's own plane must pass it through toWorld first.
void listPoint(kodb::MessageId label, const KoGePoint3d& world)
{
    double point[3] = {world.x, world.y, world.z};
    cvwtu(point, point);
    (void)aprintf(u"%s X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", kodb::messageText(label), point[0], point[1], point[2]);
}

void listValue(kodb::MessageId label, const char16_t* format, double value)
{
    (void)aprintf(format, kodb::messageText(label), value);
}

} // namespace

// Prints the properties of the whole polyline first, then walks the vertices and gives each one
// its widths and arc data where they apply.
void KoDbPolyline::list() const
{
    KoDbEntity::list();
    const KoDbImpPolyline* p = plineImp();
    (void)aprintf(u"%s\n", kodb::messageText(p->closed() ? kodb::msg::listPlineClosed : kodb::msg::listPlineOpen));
    if (p->thicknessValue() != 0.0)
        listValue(kodb::msg::listPlineThickness, u"%s%9.16q0\n", p->thicknessValue());
    double width = 0.0;
    // The width is printed here only when this is true; otherwise the vertex loop lists a start
    // and end width for each segment.
    const bool uniform = p->widthsUniform(width);
    if (uniform)
        listValue(kodb::msg::listPlineConstantWidth, u"%s%9.16q0\n", width);

    const KoGeVector3d n = p->normalValue();
    double normal[3] = {n.x, n.y, n.z};
    cvwtlv(normal, normal);
    cvltuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The extrusion direction is listed only when the converted normal differs from plus Z.
    if (!sameplane(normal, plusZ)) {
        (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::listPlineExtrusion));
        (void)aprintf(u"%18s X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", u"", normal[0], normal[1], normal[2]);
    }

    const unsigned int n2 = p->numVerts();
    double length = 0.0;
    // The vertex count is tested first, so an empty polyline never has its end parameter measured.
    // If the distance fails, both area and length are left out.
    if (n2 > 0 && getDistAtParam(p->endParam(), length) == Tarn::eOk) {
        // An open polyline lists its area at any size. A closed one does so up to 3000 vertices;
        // at 3001 the message takes its place, while the perimeter still follows.
        if (!p->closed() || n2 < kAreaVertexLimit) {
            double area = 0.0;
            (void)getArea(area);
            (void)aprintf(u"%s  %.16q*\n", kodb::messageText(kodb::msg::listPlineArea), area);
        } else {
            (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::listPlineAreaTooLong));
        }
        (void)aprintf(u"%s  %.16q0\n",
                      kodb::messageText(p->closed() ? kodb::msg::listPlinePerimeter : kodb::msg::listPlineLength),
                      length);
    }

    (void)aprintf(u"\n");
    for (unsigned int i = 0; i < n2; ++i) {
        listPoint(kodb::msg::listPlineVertexAt, p->toWorld(p->points[i]));
        // The last vertex of an open polyline starts no segment, so only its point is listed: with
        // 4 vertices, widths and arcs come from vertices 0 to 2.
        if (!p->closed() && i + 1 == n2)
            break;
        if (!uniform) {
            const KoDbPlineWidths pair = p->widthsAt(i);
            listValue(kodb::msg::listPlineStartWidth, u"%s%9.16q0\n", pair.start);
            listValue(kodb::msg::listPlineEndWidth, u"%s%9.16q0\n", pair.end);
        }
        kodb::polylines::BulgeArc arc;
        const double bulge = p->bulgeAt(i);
        // A segment that yields no arc ends its listing here, after the point and any widths.
        if (kodb::polylines::arcOfBulge(p->points[i], p->points[p->nextIndex(i)], bulge, arc) != Tarn::eOk)
            continue;
        listValue(kodb::msg::listPlineBulge, u"%s%9.16q0\n", bulge);
        // The centre is in the same plane coordinates as the vertices, so it needs the same
        // conversion.
        listPoint(kodb::msg::listPlineCenter, p->toWorld(arc.centre));
        listValue(kodb::msg::listPlineRadius, u"%s%9.16q0\n", arc.radius);
        listValue(kodb::msg::listPlineStartAngle, u"%s%9.16q2\n", arc.startAngle);
        listValue(kodb::msg::listPlineEndAngle, u"%s%9.16q2\n", arc.endAngle);
    }
}
